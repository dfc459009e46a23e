#include "Models/AssistantProvider.h"
#include "Models/MacSession.h"
#include "Runtime/Text.h"

#include "ModelsTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace marl;

namespace {

MacSession makeSession(AssistantProvider provider, MacSessionState state, bool connected,
                       const QString &title = QStringLiteral("t"), const QString &cwd = QStringLiteral("/w"),
                       const QString &id = QStringLiteral("s1"), const QString &device = QStringLiteral("d1"))
{
    return MacSession(id, device, provider, title, cwd, state, connected, std::nullopt, std::nullopt, false, false,
                      false);
}

} // namespace

TEST(AssistantProvider, RawValuesAreExact)
{
    for (const auto p : allAssistantProviders)
        EXPECT_EQ(fromRaw<AssistantProvider>(rawValue(p)), p);
    EXPECT_EQ(displayName(AssistantProvider::claude), QStringLiteral("Claude Code"));
    EXPECT_EQ(displayName(AssistantProvider::codex), QStringLiteral("Codex"));
    EXPECT_EQ(displayName(AssistantProvider::grok), QStringLiteral("Revudad"));
    EXPECT_FALSE(fromRaw<AssistantProvider>(QStringLiteral("Claude")));
    EXPECT_FALSE(fromRaw<AssistantProvider>(QStringLiteral(" codex")));
}

TEST(AssistantProvider, ConnectLinks)
{
    const struct {
        const char *link;
        std::optional<AssistantProvider> expected;
    } cases[] = {
        {"marl://connect?target=claude", AssistantProvider::claude},
        {"MARL://Connect/?target=codex", AssistantProvider::codex},
        {"marl://connect?target=codex&target=claude", AssistantProvider::codex},
        {"marl://connect?other=1&target=codex", AssistantProvider::codex},
        {"marl://connect?target=co%64ex", AssistantProvider::codex},
        {"marl://connect?target=grok", std::nullopt},
        {"marl://connect/claude", std::nullopt},
        {"marl://connect/claude?target=claude", std::nullopt},
        {"marl://connect?target=Claude", std::nullopt},
        {"marl://connect?Target=claude", std::nullopt},
        {"marl://connect?target", std::nullopt},
        {"marl://connect?target=", std::nullopt},
        {"marl://connect", std::nullopt},
        {"marl://auth-callback?target=claude", std::nullopt},
        {"https://connect?target=claude", std::nullopt},
        {"connect?target=claude", std::nullopt},
        {"marl:connect?target=claude", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(assistantProviderFromConnectLink(QUrl(QString::fromUtf8(c.link))), c.expected) << c.link;
}

TEST(MacSession, ClaudeConnectedInSetupIsViewOnly)
{
    const auto claude = makeSession(AssistantProvider::claude, MacSessionState::setup, true);
    EXPECT_EQ(claude.state(), MacSessionState::viewOnly);
    EXPECT_EQ(label(claude.state()), QStringLiteral("View only"));
    const auto codex = makeSession(AssistantProvider::codex, MacSessionState::setup, true);
    EXPECT_EQ(codex.state(), MacSessionState::setup);
    EXPECT_EQ(label(codex.state()), QStringLiteral("Needs setup"));
    EXPECT_EQ(makeSession(AssistantProvider::claude, MacSessionState::setup, false).state(), MacSessionState::setup);
    EXPECT_EQ(makeSession(AssistantProvider::claude, MacSessionState::busy, true).state(), MacSessionState::busy);
}

TEST(MacSession, Selectable)
{
    for (const auto state : allMacSessionStates) {
        const bool live = state == MacSessionState::ready || state == MacSessionState::busy;
        EXPECT_EQ(makeSession(AssistantProvider::codex, state, true).selectable(), live) << rawValue(state).toStdString();
        EXPECT_FALSE(makeSession(AssistantProvider::codex, state, false).selectable());
    }
}

TEST(MacSession, KeyHashAndEquality)
{
    const auto a = makeSession(AssistantProvider::codex, MacSessionState::ready, true, QStringLiteral("one"));
    const auto b = makeSession(AssistantProvider::codex, MacSessionState::ready, true, QStringLiteral("two"));
    EXPECT_EQ(a.conversationKey(), QStringLiteral("d1/codex/s1"));
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, b);
    const auto other = makeSession(AssistantProvider::codex, MacSessionState::ready, true, QStringLiteral("one"),
                                   QStringLiteral("/w"), QStringLiteral("s1"), QStringLiteral("d2"));
    EXPECT_NE(a.conversationKey(), other.conversationKey());
    QSet<MacSession> set{a, b};
    EXPECT_EQ(set.size(), 2);

    const MacSession withModel(QStringLiteral("s1"), QStringLiteral("d1"), AssistantProvider::codex,
                               QStringLiteral("one"), QStringLiteral("/w"), MacSessionState::ready, true,
                               QStringLiteral("m"), std::nullopt, false, false, false);
    EXPECT_NE(a, withModel);
    EXPECT_EQ(a, makeSession(AssistantProvider::codex, MacSessionState::ready, true, QStringLiteral("one")));
}

TEST(MacSession, VisibleTitle)
{
    const struct {
        QString title;
        QString visible;
    } cases[] = {
        {QStringLiteral("<command-name>/clear</command-name>\n  Fix the build"), QStringLiteral("Fix the build")},
        {QStringLiteral("<system-reminder>note"), QString()},
        {QStringLiteral("<b>bold</b>"), QStringLiteral("<b>bold</b>")},
        {QStringLiteral("<command-namex>"), QStringLiteral("<command-namex>")},
        {QStringLiteral("<COMMAND-NAME>x</command-name>rest"), QStringLiteral("rest")},
        {QStringLiteral("<command-name"), QString()},
        {QStringLiteral("<command-name attr=1>x</command-name>y"), QStringLiteral("y")},
        {QStringLiteral("<command-name>a</command-name><command-args>b</command-args>\n\nAsk"), QStringLiteral("Ask")},
        {QStringLiteral("<command-name>a</command-name> <b>keep</b>"), QStringLiteral("<b>keep</b>")},
        {QStringLiteral("  line one\n   line two  "), QStringLiteral("line one\n   line two")},
        {QStringLiteral("Fix <pasted_content id=1>a\nb</pasted_content> now"), QStringLiteral("Fix now")},
        {QStringLiteral("<bash-input>ls</bash-input><pasted_content id=1>a\nb</pasted_content>"), QStringLiteral("a b")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MacSession::visibleTitle(c.title), c.visible) << c.title.toStdString();
}

TEST(MacSession, PasteRemoval)
{
    const struct {
        QString text;
        QString result;
    } cases[] = {
        {QStringLiteral("Fix <pasted_content id=1>a\nb</pasted_content> now"), QStringLiteral("Fix now")},
        {QStringLiteral("Hi <pasted_content id=2>rest"), QStringLiteral("Hi")},
        {QStringLiteral("<pasted_content id=1>a\nb</pasted_content>"), QStringLiteral("a b")},
        {QStringLiteral("<pasted_content>x</pasted_content>"), QStringLiteral("<pasted_content>x</pasted_content>")},
        {QStringLiteral("<PASTED_CONTENT ID=3>x</Pasted_Content>  tail\tend"), QStringLiteral("tail end")},
        {QStringLiteral("a <pasted_content id=1>x</pasted_content> b <pasted_content id=2>y</pasted_content> c"),
         QStringLiteral("a b c")},
        {QStringLiteral("keep\n  inner  spacing"), QStringLiteral("keep\n  inner  spacing")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MacSession::withoutPastes(c.text), c.result) << c.text.toStdString();
}

TEST(MacSession, DisplayTitleFallsBackToAssistantName)
{
    EXPECT_EQ(makeSession(AssistantProvider::grok, MacSessionState::ready, true, QStringLiteral("  \n ")).displayTitle(),
              QStringLiteral("Revudad session"));
    EXPECT_EQ(makeSession(AssistantProvider::codex, MacSessionState::ready, true,
                          QStringLiteral("<system-reminder>x</system-reminder>"))
                  .displayTitle(),
              QStringLiteral("Codex session"));
    EXPECT_EQ(makeSession(AssistantProvider::codex, MacSessionState::ready, true, QStringLiteral(" Plan ")).displayTitle(),
              QStringLiteral("Plan"));
}

// A megabyte of title costs a view no more than a long one: it lays out the first few thousand
// characters and an ellipsis, cut between whole characters.
TEST(MacSession, AHugeTitleIsBoundedForTheViews)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character of five code points
    const QString huge = QString(text::displayedTextLimit - 1, u'a') + family + QString(1 << 20, u'b');
    const QString shown = makeSession(AssistantProvider::claude, MacSessionState::ready, true, huge).displayTitle();
    EXPECT_EQ(shown, QString(text::displayedTextLimit - 1, u'a') + family + u'\u2026');
    EXPECT_EQ(text::graphemeCount(shown), text::displayedTextLimit + 1);

    // The wrapper elements go first, then the bound applies to what is left.
    const QString wrapped = QStringLiteral("<system-reminder>") + QString(5000, u'x') + QStringLiteral("</system-reminder> ")
        + QString(text::displayedTextLimit + 10, u'c');
    EXPECT_EQ(makeSession(AssistantProvider::claude, MacSessionState::ready, true, wrapped).displayTitle(),
              QString(text::displayedTextLimit, u'c') + u'\u2026');
    // At the bound exactly: as it is.
    const QString atBound(text::displayedTextLimit, u'd');
    EXPECT_EQ(makeSession(AssistantProvider::claude, MacSessionState::ready, true, atBound).displayTitle(), atBound);
}

TEST(MacSession, ChangeBlockedSentence)
{
    EXPECT_EQ(MacSession::changeBlockedMessage(std::nullopt),
              QStringLiteral("Marl is busy. Try again when the current operation finishes."));
    const struct {
        AssistantProvider provider;
        QString cwd;
        QString sentence;
    } cases[] = {
        {AssistantProvider::codex, QStringLiteral("/Users/ana/shop"),
         QStringLiteral("Codex is working in shop. Wait for that task to finish, then try again.")},
        {AssistantProvider::codex, QStringLiteral("/Users/ana/shop//"),
         QStringLiteral("Codex is working in shop. Wait for that task to finish, then try again.")},
        {AssistantProvider::claude, QStringLiteral("/"),
         QStringLiteral("Claude Code is working. Wait for that task to finish, then try again.")},
        {AssistantProvider::claude, QString(),
         QStringLiteral("Claude Code is working. Wait for that task to finish, then try again.")},
        {AssistantProvider::grok, QStringLiteral("proj"),
         QStringLiteral("Revudad is working in proj. Wait for that task to finish, then try again.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MacSession::changeBlockedMessage(makeSession(c.provider, MacSessionState::busy, true,
                                                               QStringLiteral("t"), c.cwd)),
                  c.sentence);
}
