/*
 * Checks how dictated pieces are joined and how the result is fitted to the text already in front
 * of the caret. Both decide whether a space belongs between two neighbouring characters, from
 * punctuation and script. The characters outside ASCII are written as escapes.
 */
#include "Dictation/DictationText.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(DictationText, JoinsWithSpacesOnlyWhereTheScriptWantsThem)
{
    struct Case {
        QStringList pieces;
        QString expected;
    };
    // Pieces are trimmed and blank ones vanish before joining. No space goes before closing
    // punctuation, after an opening mark or next to a Chinese character. "@" takes a space before
    // it but none after, hence "mail @home".
    const Case cases[] = {
        {{}, QString()},
        {{QStringLiteral("  "), QStringLiteral("\n")}, QString()},
        {{QStringLiteral("Hello"), QStringLiteral(","), QStringLiteral("world")}, QStringLiteral("Hello, world")},
        {{QStringLiteral(" yes "), QStringLiteral("no")}, QStringLiteral("yes no")},
        {{QStringLiteral("("), QStringLiteral("aside"), QStringLiteral(")")}, QStringLiteral("(aside)")},
        {{QStringLiteral("mail"), QStringLiteral("@"), QStringLiteral("home")}, QStringLiteral("mail @home")},
        {{QStringLiteral("50"), QStringLiteral("%")}, QStringLiteral("50%")},
        {{QStringLiteral("\u201Cquote"), QStringLiteral("\u201D")}, QStringLiteral("\u201Cquote\u201D")},
        {{QStringLiteral("wait"), QStringLiteral("\u2026")}, QStringLiteral("wait\u2026")},
        {{QStringLiteral("\u4F60\u597D"), QStringLiteral("\u4E16\u754C")}, QStringLiteral("\u4F60\u597D\u4E16\u754C")},
        {{QStringLiteral("Marl"), QStringLiteral("\u4E16")}, QStringLiteral("Marl\u4E16")},
        {{QStringLiteral("\u00BF"), QStringLiteral("Qu\u00E9")}, QStringLiteral("\u00BFQu\u00E9")},
        {{QStringLiteral("a"), QStringLiteral("\U0001F44B\U0001F3FD")}, QStringLiteral("a \U0001F44B\U0001F3FD")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictationText::join(c.pieces), c.expected) << c.pieces.join(QLatin1Char('|')).toStdString();
}

TEST(DictationText, PreparesTextForTheCharacterBeforeTheCaret)
{
    struct Case {
        QString text;
        std::optional<QString> before;
        QString expected;
    };
    const QString hi = QStringLiteral(" hi \n");
    // Hangul before "Hi" gets a space, as Korean is written with spaces, while Chinese text after
    // "a" gets none. Without a known character before the caret no space is added. Blank text
    // stays empty even after a letter, so no lone space is inserted, and spacing inside the text
    // is left as it is.
    const Case cases[] = {
        {hi, std::nullopt, QStringLiteral("hi")},
        {hi, QStringLiteral("a"), QStringLiteral(" hi")},
        {hi, QStringLiteral(" "), QStringLiteral("hi")},
        {hi, QStringLiteral("\n"), QStringLiteral("hi")},
        {hi, QStringLiteral("("), QStringLiteral("hi")},
        {QStringLiteral(", then"), QStringLiteral("a"), QStringLiteral(", then")},
        {QStringLiteral("hello"), QStringLiteral("\u3002"), QStringLiteral("hello")},
        {QStringLiteral("\u4F60\u597D"), QStringLiteral("a"), QStringLiteral("\u4F60\u597D")},
        {QStringLiteral("Hi"), QStringLiteral("\uD55C"), QStringLiteral(" Hi")},
        {QStringLiteral("  "), QStringLiteral("a"), QString()},
        {QStringLiteral("Keep  inner,spacing"), QStringLiteral("."), QStringLiteral(" Keep  inner,spacing")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictationText::prepared(c.text, c.before), c.expected) << c.text.toStdString();
}

} // namespace
} // namespace marl
