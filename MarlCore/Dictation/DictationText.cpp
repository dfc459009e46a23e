/*
 * Joins pieces of recognised speech and fits a transcript to the text before the caret. Both
 * public functions ask needsSpace about the two characters that would meet, after trimming the new
 * text.
 */
#include "Dictation/DictationText.h"

#include "Runtime/Graphemes.h"
#include "Runtime/Text.h"

namespace marl::DictationText {

namespace {

// The sets hold single UTF-16 units, so a character made of several units does not match.
bool isOneOf(const QString &character, QStringView set)
{
    return character.size() == 1 && set.contains(character.at(0));
}

bool inUnspacedScript(char32_t c)
{
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF)
        || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)
        || (c >= 0x20000 && c <= 0x2FA1F);
}

bool anyUnspaced(const QString &character)
{
    for (char32_t c : character.toUcs4()) {
        if (inUnspacedScript(c))
            return true;
    }
    return false;
}

// One character from an unspaced script on either side is enough to leave the space out. Straight
// quotes count as opening only: no space follows them, but one may precede them.
bool needsSpace(const QString &last, const QString &first)
{
    if (text::isWhitespace(text::firstCodePoint(last)) || text::isWhitespace(text::firstCodePoint(first)))
        return false;
    static const QString opening = QStringLiteral("([{\"'\u201C\u2018\u00AB\u00BF\u00A1/@#");
    static const QString closing = QStringLiteral(".,;:!?)]}%\u201D\u2019\u00BB\u2026");
    if (isOneOf(last, opening) || isOneOf(first, closing))
        return false;
    return !anyUnspaced(last) && !anyUnspaced(first);
}

// The cut to 64 units avoids splitting a long text just for its first character.
QString firstGrapheme(const QString &text)
{
    return text::graphemes(text.left(64)).value(0);
}

} // namespace

QString join(const QStringList &pieces)
{
    QString out;
    for (const QString &raw : pieces) {
        const QString piece = text::trimmed(raw);
        if (piece.isEmpty())
            continue;
        if (!out.isEmpty() && needsSpace(text::lastGrapheme(out), firstGrapheme(piece)))
            out += QLatin1Char(' ');
        out += piece;
    }
    return out;
}

QString prepared(const QString &transcript, const std::optional<QString> &before)
{
    const QString trimmed = text::trimmed(transcript);
    if (trimmed.isEmpty() || !before || before->isEmpty())
        return trimmed;
    // Only the first character of before is examined, so callers must pass just the one next to
    // the caret.
    if (!needsSpace(text::graphemes(*before).value(0), firstGrapheme(trimmed)))
        return trimmed;
    return QLatin1Char(' ') + trimmed;
}

} // namespace marl::DictationText
