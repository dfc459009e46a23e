#include "Models/MessageBlock.h"

#include "Runtime/Text.h"

#include <QStringList>

namespace marl {

namespace {

constexpr qsizetype maximumLanguage = 20;

// Blanks: the tab and the Unicode space separators (not line breaks).
bool isBlank(char32_t c)
{
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString trimmedBlanks(const QString &line)
{
    const auto ucs4 = line.toUcs4();
    qsizetype begin = 0;
    qsizetype end = ucs4.size();
    while (begin < end && isBlank(ucs4[begin]))
        ++begin;
    while (end > begin && isBlank(ucs4[end - 1]))
        --end;
    if (begin == 0 && end == ucs4.size())
        return line;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()) + begin, end - begin);
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedLineBreaks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLineBreak(text.at(begin)))
        ++begin;
    while (end > begin && isLineBreak(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Lines end at each line feed that is a character of its own; "\r\n" is one character and ends
// no line.
QStringList lines(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r')) {
            out.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(text.mid(start));
    return out;
}

// Begins with three backquotes as whole characters (a combining mark on the third one would
// make it another character).
bool isFence(const QString &trimmed)
{
    if (!trimmed.startsWith(QStringLiteral("```")))
        return false;
    return trimmed.size() == 3 || text::graphemePrefix(trimmed, 3).size() == 3;
}

} // namespace

QList<MessageBlock> MessageBlock::split(const QString &text)
{
    QList<MessageBlock> blocks;
    QStringList prose;
    QStringList code;
    std::optional<QString> language;
    bool open = false;

    const auto flushProse = [&] {
        const QString joined = trimmedLineBreaks(prose.join(u'\n'));
        if (!joined.isEmpty())
            blocks.append(MessageBlock{Text{joined}});
        prose.clear();
    };

    for (const QString &line : lines(text)) {
        const QString trimmed = trimmedBlanks(line);
        if (isFence(trimmed)) {
            if (!open) {
                flushProse();
                const QString word = trimmedBlanks(trimmed.mid(3));
                language = word.isEmpty() ? std::nullopt
                                          : std::optional<QString>(word.size() <= maximumLanguage
                                                                       ? word
                                                                       : text::graphemePrefix(word, maximumLanguage));
                open = true;
            } else {
                blocks.append(MessageBlock{Code{language, code.join(u'\n')}});
                code.clear();
                language.reset();
                open = false;
            }
            continue;
        }
        (open ? code : prose).append(line);
    }
    if (open)
        blocks.append(MessageBlock{Code{language, code.join(u'\n')}});
    flushProse();
    return blocks;
}

} // namespace marl
