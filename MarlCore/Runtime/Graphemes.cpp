#include "Runtime/Graphemes.h"

#include <unicode/ubrk.h>

#include <memory>

namespace marl::text {

namespace {

UBreakIterator *characterIterator()
{
    thread_local std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator(nullptr, &ubrk_close);
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    }
    return iterator.get();
}

} // namespace

QStringList graphemes(const QString &text)
{
    QStringList out;
    if (text.isEmpty())
        return out;
    UBreakIterator *it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(it, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    qsizetype start = ubrk_first(it);
    for (qsizetype end = ubrk_next(it); end != UBRK_DONE; end = ubrk_next(it)) {
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

QString lastGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    UBreakIterator *it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(it, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    const qsizetype start = ubrk_preceding(it, int32_t(text.size()));
    return start == UBRK_DONE ? text : text.mid(start);
}

char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

} // namespace marl::text
