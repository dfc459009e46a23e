#include "Runtime/Text.h"

#include <cmath>

#include <unicode/ubrk.h>

#include <memory>

namespace marl::text {

namespace {

// ICU's character break iterator: Qt 6.4's grapheme finder splits a flag that follows an emoji
// sequence. One iterator per thread, since opening one costs far more than resetting its text.
class Graphemes {
public:
    explicit Graphemes(const QString &text)
    {
        thread_local std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator(nullptr, &ubrk_close);
        UErrorCode status = U_ZERO_ERROR;
        if (!iterator)
            iterator.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        m_iterator = iterator.get();
        status = U_ZERO_ERROR;
        ubrk_setText(m_iterator, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
        ubrk_first(m_iterator);
    }
    // The next boundary after the current one, or -1 at the end.
    qsizetype next() { return ubrk_next(m_iterator); }

private:
    UBreakIterator *m_iterator = nullptr;
};

// Index after the n-th grapheme cluster, or -1 when the text has fewer than n clusters.
qsizetype boundaryAfter(const QString &text, qsizetype n)
{
    Graphemes graphemes(text);
    qsizetype count = 0;
    for (qsizetype position = graphemes.next(); position != UBRK_DONE; position = graphemes.next()) {
        if (++count == n)
            return position;
    }
    return -1;
}

} // namespace

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    Graphemes graphemes(text);
    qsizetype count = 0;
    while (graphemes.next() != UBRK_DONE)
        ++count;
    return count;
}

QString graphemePrefix(const QString &text, qsizetype n)
{
    if (n <= 0)
        return {};
    const qsizetype end = boundaryAfter(text, n);
    return end < 0 ? text : text.left(end);
}

bool exceedsGraphemes(const QString &text, qsizetype n)
{
    if (text.size() <= n)
        return false;
    const qsizetype end = boundaryAfter(text, n);
    return end >= 0 && end < text.size();
}

QString boundedForDisplay(const QString &text, qsizetype limit)
{
    if (!exceedsGraphemes(text, limit))
        return text;
    return graphemePrefix(text, limit) + u'\u2026';
}

QString graphemePrefixWithinUtf8(const QString &text, qsizetype bytes)
{
    if (bytes <= 0 || text.isEmpty())
        return {};
    Graphemes graphemes(text);
    qsizetype kept = 0;
    qsizetype used = 0;
    for (qsizetype end = graphemes.next(); end != UBRK_DONE; end = graphemes.next()) {
        used += QStringView(text).mid(kept, end - kept).toUtf8().size();
        if (used > bytes)
            break;
        kept = end;
    }
    return text.left(kept);
}

bool isWhitespace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return QChar::category(c) == QChar::Separator_Space;
    }
}

QString trimmed(const QString &text)
{
    const auto ucs4 = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = ucs4.size();
    while (begin < end && isWhitespace(ucs4[begin]))
        ++begin;
    while (end > begin && isWhitespace(ucs4[end - 1]))
        --end;
    if (begin == 0 && end == ucs4.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()) + begin, end - begin);
}

QStringList splitWhitespace(const QString &text)
{
    QStringList parts;
    const auto ucs4 = text.toUcs4();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= ucs4.size(); ++i) {
        const bool space = i == ucs4.size() || isWhitespace(ucs4[i]);
        if (space && start >= 0) {
            parts.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()) + start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return parts;
}

QString nfc(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool equalNFC(const QString &a, const QString &b)
{
    return a == b || nfc(a) == nfc(b);
}

QString decimal(double value)
{
    QString out = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !out.contains(u'.'))
        out += QStringLiteral(".0");
    return out;
}

QLocale collationLocale()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QCollator standardCollator()
{
    QCollator collator(collationLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace marl::text
