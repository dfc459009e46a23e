#include "Adapters/Keystroke.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

using M = KeyModifier;

struct Parsed {
    const char *text;
    quint16 code;
    std::set<KeyModifier> modifiers;
    const char *canonical;
};

struct Refused {
    const char *text;
    const char *message;
};

} // namespace

TEST(Keystroke, ParsesEveryWayOfWritingACombination)
{
    const Parsed cases[] = {
        {"Shift + CMD + T", 17, {M::command, M::shift}, "cmd+shift+t"},
        {"⌘+⇧+t", 17, {M::command, M::shift}, "cmd+shift+t"},
        {"cmd+shift+t", 17, {M::command, M::shift}, "cmd+shift+t"},
        {"enter", 36, {}, "return"},
        {"Backspace", 51, {}, "delete"},
        {"PgDn", 121, {}, "pagedown"},
        {"page_up", 116, {}, "pageup"},
        {"option+escape", 53, {M::option}, "alt+escape"},
        {"cmd+cmd+t", 17, {M::command}, "cmd+t"},
        {"cmd+ctrl+alt+shift+a", 0, {M::command, M::control, M::option, M::shift}, "cmd+ctrl+alt+shift+a"},
        {"control+[", 33, {M::control}, "ctrl+["},
        {"  \t alt + 7\n", 26, {M::option}, "alt+7"},
        {"/", 44, {}, "/"},
        {"opt+=", 24, {M::option}, "alt+="},
    };
    for (const Parsed &c : cases) {
        const auto parsed = Keystroke::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message.toStdString();
        EXPECT_EQ(*parsed, (Keystroke{c.code, c.modifiers, QString::fromLatin1(c.canonical)})) << c.text;
    }
}

TEST(Keystroke, RefusesWithTheSentenceThatSaysWhy)
{
    const QString fortyOne(41, u'a');
    const Refused cases[] = {
        {"   ", "Name the keys to press."},
        {"⌘⇧t", "Marl does not know the key '⌘⇧t'."},
        {"cmd++", "'cmd++' has only modifiers. Name a key as well."},
        {"+++", "'+++' is not a key combination."},
        {"a+b+c+d+e+f", "'a+b+c+d+e+f' is not a key combination."},
        {"f1", "Marl does not know the key 'f1'."},
        {"ctrl+.", "Marl does not know the key '.'."},
        {"Hyper+A", "'hyper' is not a modifier. Use cmd, ctrl, alt or shift."},
        {"Cmd+Shift", "'Cmd+Shift' has only modifiers. Name a key as well."},
    };
    for (const Refused &c : cases) {
        const auto parsed = Keystroke::parse(QString::fromUtf8(c.text));
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), ComputerError::badRequest(QString::fromUtf8(c.message))) << c.text;
    }
    // Too long is refused before anything else, even when it would parse.
    const QString padded = QStringLiteral("cmd+") + QString(36, u' ') + QStringLiteral("+t");
    ASSERT_EQ(padded.size(), 42);
    EXPECT_EQ(Keystroke::parse(padded).error().message, QStringLiteral("The key combination is too long."));
    EXPECT_EQ(Keystroke::parse(fortyOne).error().message, QStringLiteral("The key combination is too long."));
    EXPECT_EQ(Keystroke::parse(QString(40, u'a')).error().message, QStringLiteral("Marl does not know the key '")
                                                                          + QString(40, u'a') + QStringLiteral("'."));
}

TEST(Keystroke, Constants)
{
    EXPECT_EQ(Keystroke::returnKey(), *Keystroke::parse(QStringLiteral("return")));
    EXPECT_EQ(Keystroke::selectAll(), *Keystroke::parse(QStringLiteral("cmd+a")));
    EXPECT_EQ(Keystroke::canonicalForm({M::shift, M::option, M::control, M::command}, QStringLiteral("x")),
              QStringLiteral("cmd+ctrl+alt+shift+x"));
    EXPECT_EQ(KeyCodes::key(QStringLiteral("esc")), (KeyCodes::Key{53, QStringLiteral("escape")}));
    EXPECT_FALSE(KeyCodes::key(QStringLiteral("+")).has_value());
    EXPECT_EQ(KeyModifiers::named(QStringLiteral("⌃")), M::control);
    EXPECT_FALSE(KeyModifiers::named(QStringLiteral("CMD")).has_value());
}
