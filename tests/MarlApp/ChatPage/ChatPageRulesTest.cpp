// The chat page's plain rules: greeting, widths, composer limits, links, bubble parts and the
// computer-task card's rows.
#include "ChatPage/ChatPageRules.h"
#include "Components/InlineMarkdown.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace marl {
namespace {

using namespace chatPage;

TEST(ChatPageRules, Greeting)
{
    struct Case {
        int hour;
        bool signedIn;
        QString name;
        QString expected;
    };
    const std::vector<Case> cases = {
        {11, true, QStringLiteral("Ada Lovelace"), QStringLiteral("Good morning, Ada")},
        {0, true, QStringLiteral("Ada"), QStringLiteral("Good morning, Ada")},
        {12, true, QStringLiteral("Ada"), QStringLiteral("Good afternoon, Ada")},
        {17, true, QStringLiteral("Ada"), QStringLiteral("Good afternoon, Ada")},
        {18, true, QStringLiteral("Ada"), QStringLiteral("Good evening, Ada")},
        {23, true, QStringLiteral("Ada"), QStringLiteral("Good evening, Ada")},
        {9, true, QStringLiteral("   Grace   Brewster Hopper"), QStringLiteral("Good morning, Grace")},
        {9, true, QStringLiteral("Marl user"), QStringLiteral("Good morning, Marl")},
        {9, true, QStringLiteral("    "), QStringLiteral("Welcome to Marl")},
        {9, false, QStringLiteral("Ada"), QStringLiteral("Welcome to Marl")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(greeting(c.hour, c.signedIn, c.name), c.expected) << c.hour << " " << c.name.toStdString();
}

TEST(ChatPageRules, WidthsDecideTheInspectorAndTheCompactConnections)
{
    struct Case {
        double width;
        bool showing;
        bool reference;
        bool history;
        bool column;
        bool popover;
        bool compact;
    };
    const std::vector<Case> cases = {
        {1009, true, true, true, false, true, false},
        {1010, true, true, true, true, false, true},   // 1010 − 244 − 302 = 464
        {1010, true, false, true, false, false, true},
        {1200, true, true, true, true, false, true},   // 654 < 710
        {1200, true, true, false, true, false, false}, // 898
        {1200, false, true, true, false, false, false},
        {1256, true, true, true, true, false, false},  // exactly 710
        {1255, true, true, true, true, false, true},
        {800, false, true, true, false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(inspectorColumnShown(c.width, c.showing, c.reference), c.column) << c.width;
        EXPECT_EQ(inspectorPopoverShown(c.width, c.showing), c.popover) << c.width;
        EXPECT_EQ(compactConnections(c.width, c.showing, c.history), c.compact) << c.width << " " << c.history;
    }
}

TEST(ChatPageRules, MessageLimitCountsUtf16Units)
{
    EXPECT_FALSE(exceedsMessageLimit(QString(4000, QLatin1Char('a'))));
    EXPECT_TRUE(exceedsMessageLimit(QString(4000, QLatin1Char('a')) + QLatin1Char(' ')));
    EXPECT_TRUE(exceedsMessageLimit(QString(3999, QLatin1Char('a')) + QStringLiteral("\U0001F600")));
    EXPECT_FALSE(exceedsMessageLimit(QString(3998, QLatin1Char('a')) + QStringLiteral("\U0001F600")));
}

TEST(ChatPageRules, PastedFilesReachTheStoreOnlyWhenItCanTakeThem)
{
    // hasSources, owner, ready, sending, preparing → taken
    EXPECT_TRUE(takesPastedAttachments(true, true, true, false, false));
    EXPECT_FALSE(takesPastedAttachments(false, true, true, false, false));
    EXPECT_FALSE(takesPastedAttachments(true, true, true, true, false)) << "a reply streams: paste the text form";
    EXPECT_FALSE(takesPastedAttachments(true, true, true, false, true)) << "a preparation runs";
    EXPECT_FALSE(takesPastedAttachments(true, true, false, false, false)) << "the history loads";
    EXPECT_FALSE(takesPastedAttachments(true, false, true, false, false));
}

TEST(ChatPageRules, LinksInsideReplies)
{
    struct Case {
        const char *link;
        LinkAction action;
    };
    const std::vector<Case> cases = {
        {"marl://connect?target=claude", LinkAction::showMac},
        {"marl://connect/?target=codex", LinkAction::showMac},
        {"marl://connect?target=grok", LinkAction::ignore},
        {"marl://auth-callback?code=abc", LinkAction::ignore},
        {"https://example.com/page", LinkAction::openExternally},
        {"mailto:ada@example.com", LinkAction::openExternally},
        {"https://user:secret@example.com/", LinkAction::ignore},
        {"https://user@example.com/", LinkAction::ignore},
        {"ftp://example.com/file", LinkAction::ignore},
        {"file:///etc/passwd", LinkAction::ignore},
        {"javascript:alert(1)", LinkAction::ignore},
        {"https:///nohost", LinkAction::ignore},
    };
    for (const Case &c : cases)
        EXPECT_EQ(linkAction(QUrl(QString::fromLatin1(c.link))), c.action) << c.link;
    EXPECT_FALSE(InlineMarkdown::isActivatable(QUrl(QStringLiteral("https://a:b@example.com"))));
}

const QString taskA = QStringLiteral("0d4bd4a8-6a8b-4f3e-9a36-0d1f2d6c5e11");
const QString taskB = QStringLiteral("5c0f3f64-1f57-4d1e-8d8b-7f0e3e0b5a22");

QJsonObject call(const QString &task, const char *provider, std::optional<const char *> state = std::nullopt)
{
    QJsonObject o{{QStringLiteral("id"), task + QString::fromLatin1(provider)},
                  {QStringLiteral("activity"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("computer_task")},
                                                           {QStringLiteral("taskId"), task},
                                                           {QStringLiteral("provider"), QString::fromLatin1(provider)}}}};
    if (state)
        o.insert(QStringLiteral("state"), QString::fromLatin1(*state));
    return o;
}

MarlChatMessage message(const char *role, QJsonObject content, std::optional<const char *> status = "complete")
{
    QJsonObject o{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("seq"), 1},
                  {QStringLiteral("role"), QString::fromLatin1(role)}, {QStringLiteral("kind"), QStringLiteral("text")},
                  {QStringLiteral("content"), content}};
    if (status)
        o.insert(QStringLiteral("status"), QString::fromLatin1(*status));
    auto decoded = MarlChatMessage::decode(o);
    EXPECT_TRUE(decoded.has_value());
    return decoded.value_or(MarlChatMessage{});
}

QJsonObject note(const char *, const char *title)
{
    return {{QStringLiteral("id"), QStringLiteral("7b1d0c5e-3f0a-4f51-9b2e-6a3c1d2e4f50")},
            {QStringLiteral("title"), QString::fromLatin1(title)}};
}

TEST(ChatPageRules, BubbleParts)
{
    using Notes = BubbleParts::Notes;
    // The user's own message: the strip and the text as typed.
    const auto user = bubbleParts(message("user", {{QStringLiteral("text"), QStringLiteral("Hi")}}), {});
    EXPECT_TRUE(user.user);
    EXPECT_EQ(user.text, QStringLiteral("Hi"));
    EXPECT_FALSE(user.attachments);

    // Streaming: text, no copy; complete: copy; failed: notice and copy; absent status: no notice.
    const QJsonObject text{{QStringLiteral("text"), QStringLiteral("**Done**")}};
    EXPECT_FALSE(bubbleParts(message("assistant", text, "streaming"), {}).copy);
    EXPECT_TRUE(bubbleParts(message("assistant", text, "complete"), {}).copy);
    const auto failed = bubbleParts(message("assistant", text, "failed"), {});
    EXPECT_TRUE(failed.interrupted);
    EXPECT_TRUE(failed.copy);
    EXPECT_EQ(failed.text, QStringLiteral("**Done**"));
    EXPECT_FALSE(bubbleParts(message("assistant", text, std::nullopt), {}).interrupted);
    EXPECT_TRUE(bubbleParts(message("assistant", text, "error"), {}).interrupted);
    EXPECT_FALSE(bubbleParts(message("assistant", text, "Failed"), {}).interrupted) << "statuses compare exactly";

    // A text that only restates the card's status: no text, no copy, the card.
    const auto restated = bubbleParts(
        message("assistant", {{QStringLiteral("text"), QStringLiteral("Codex is working on it.")},
                              {QStringLiteral("toolCalls"), QJsonArray{call(taskA, "codex")}}}),
        {});
    EXPECT_TRUE(restated.text.isEmpty());
    EXPECT_FALSE(restated.copy);
    ASSERT_EQ(restated.tasks.size(), 1);

    // The summary case with a single note: rows, not a chip, and the summary as text.
    const auto summary = bubbleParts(
        message("assistant", {{QStringLiteral("text"), QStringLiteral("raw")},
                              {QStringLiteral("noteRef"), note("n1", "Groceries")},
                              {QStringLiteral("noteListSummary"), QStringLiteral("One note matches.")}}),
        {});
    EXPECT_EQ(summary.text, QStringLiteral("One note matches."));
    EXPECT_EQ(summary.notes, Notes::rows);
    const auto chip = bubbleParts(message("assistant", {{QStringLiteral("text"), QStringLiteral("Here it is.")},
                                                        {QStringLiteral("noteRef"), note("n1", "Groceries")}}),
                                  {});
    EXPECT_EQ(chip.notes, Notes::chip);

    // Sources: ftp and credentials show nothing; an empty title gives the host.
    const auto sourced = bubbleParts(
        message("assistant",
                {{QStringLiteral("text"), QStringLiteral("See these.")},
                 {QStringLiteral("sources"),
                  QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("ftp://example.com/a")}},
                             QJsonObject{{QStringLiteral("url"), QStringLiteral("https://ada:pw@example.com/")}},
                             QJsonObject{{QStringLiteral("url"), QStringLiteral("https://docs.example.org/x")},
                                         {QStringLiteral("title"), QStringLiteral("")}},
                             QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.net/")},
                                         {QStringLiteral("title"), QStringLiteral("Guide")}}}}}),
        {});
    ASSERT_EQ(sourced.sources.size(), 2);
    EXPECT_EQ(sourced.sources[0].label, QStringLiteral("docs.example.org"));
    EXPECT_EQ(sourced.sources[1].label, QStringLiteral("Guide"));

    // A task since settled folds the text under "Earlier response".
    const auto settledMessage = message("assistant", {{QStringLiteral("text"), QStringLiteral("Started the task.")},
                                                      {QStringLiteral("toolCalls"), QJsonArray{call(taskA, "marl", "failed")}}});
    MarlComputerTaskFeed feed;
    MarlComputerTaskSnapshot snapshot;
    snapshot.status = MarlComputerTaskSnapshot::Status::completed;
    feed.snapshot = snapshot;
    EXPECT_FALSE(bubbleParts(settledMessage, {}).folded);
    EXPECT_TRUE(bubbleParts(settledMessage, {{QStringLiteral("marl:") + taskA, feed}}).folded);
}

MarlComputerTaskSnapshot snapshotOf(const char *provider, MarlComputerTaskSnapshot::Status status)
{
    MarlComputerTaskSnapshot s;
    s.taskId = taskA;
    s.provider = QString::fromLatin1(provider);
    s.status = status;
    s.connected = true;
    return s;
}

MarlComputerTaskSnapshot::Item item(const char *id, MarlComputerTaskSnapshot::Item::Kind kind, const char *text,
                                    bool final = false)
{
    MarlComputerTaskSnapshot::Item i;
    i.id = QString::fromLatin1(id);
    i.kind = kind;
    i.text = QString::fromLatin1(text);
    i.at = 1'700'000'000'000;
    i.final = final;
    return i;
}

void setControls(MarlComputerTaskSnapshot &s, MarlComputerTaskSnapshot::Controls controls)
{
    s.controlsField = Lenient<MarlComputerTaskSnapshot::Controls>{controls};
}

TEST(ChatPageRules, ComputerTaskCardRows)
{
    using Status = MarlComputerTaskSnapshot::Status;
    using Kind = MarlComputerTaskSnapshot::Item::Kind;
    using Mark = TaskCardRows::Mark;
    using Time = TaskCardRows::FooterTime;
    const MarlComputerTaskReference marl{QStringLiteral("computer_task"), taskA, QStringLiteral("marl")};

    // Never read: the header only.
    const auto unread = taskCardRows(marl, {}, std::nullopt, false);
    EXPECT_EQ(unread.mark, Mark::clock);
    EXPECT_EQ(unread.label, QStringLiteral("Checking task\u2026"));
    EXPECT_FALSE(unread.footer);
    MarlComputerTaskFeed loading;
    loading.loading = true;
    EXPECT_EQ(taskCardRows(marl, loading, std::nullopt, false).mark, Mark::spinner);
    EXPECT_FALSE(taskCardRows(marl, loading, std::nullopt, false).refreshEnabled);

    // Running without items: the waiting line, no activity button.
    MarlComputerTaskFeed running;
    running.snapshot = snapshotOf("marl", Status::running);
    const auto waiting = taskCardRows(marl, running, std::nullopt, false);
    EXPECT_EQ(waiting.waiting, QStringLiteral("Waiting for the first update from Marl."));
    EXPECT_TRUE(waiting.footer);
    EXPECT_EQ(waiting.footerTime, Time::automatic);
    EXPECT_FALSE(waiting.activityButton);
    EXPECT_EQ(waiting.mark, Mark::spinner);

    // Completed after a failed re-read: the clock, and the finished time in the footer.
    MarlComputerTaskFeed rereadFailed;
    rereadFailed.snapshot = snapshotOf("marl", Status::completed);
    rereadFailed.snapshot->items = {item("1", Kind::output, "All done", true)};
    rereadFailed.error = MarlComputerTaskFeed::readError;
    const auto failedRead = taskCardRows(marl, rereadFailed, std::nullopt, false);
    EXPECT_EQ(failedRead.mark, Mark::clock);
    EXPECT_EQ(failedRead.readError, MarlComputerTaskFeed::readError);
    EXPECT_EQ(failedRead.footerTime, Time::finishedAt);
    EXPECT_FALSE(failedRead.controls);
    rereadFailed.error.reset();
    EXPECT_EQ(taskCardRows(marl, rereadFailed, std::nullopt, false).mark, Mark::done);

    // Paused: the last status item above Resume and Stop.
    MarlComputerTaskFeed paused;
    paused.snapshot = snapshotOf("marl", Status::running);
    paused.snapshot->items = {item("1", Kind::status, "Paused for the login"), item("2", Kind::output, "Opened the page"),
                              item("3", Kind::status, "Waiting for you to sign in")};
    setControls(*paused.snapshot, {true, true, std::nullopt});
    const auto pausedRows = taskCardRows(marl, paused, std::nullopt, false);
    EXPECT_EQ(pausedRows.pauseReason, QStringLiteral("Waiting for you to sign in"));
    EXPECT_TRUE(pausedRows.resume);
    EXPECT_TRUE(pausedRows.stop);
    EXPECT_TRUE(pausedRows.activityButton);
    EXPECT_FALSE(taskCardRows(marl, paused, std::nullopt, true).controlsEnabled);

    // A decision whose choices lack "deny": Approve only, and no Resume while it is pending.
    MarlComputerTaskFeed deciding;
    deciding.snapshot = snapshotOf("marl", Status::running);
    deciding.snapshot->needsReview = true;
    setControls(*deciding.snapshot,
                {true, true,
                 MarlComputerTaskSnapshot::Controls::Decision{QStringLiteral("ap-1"), QStringLiteral("Send the e-mail?"),
                                                              std::nullopt, QStringList{QStringLiteral("approve")}}});
    const auto decision = taskCardRows(marl, deciding, QStringLiteral("Could not send."), false);
    EXPECT_EQ(decision.decisionSummary, QStringLiteral("Send the e-mail?"));
    EXPECT_TRUE(decision.approve);
    EXPECT_FALSE(decision.deny);
    EXPECT_FALSE(decision.resume);
    EXPECT_EQ(decision.controlError, QStringLiteral("Could not send."));

    // Another provider: the decision line and the status, never the controls.
    const MarlComputerTaskReference codex{QStringLiteral("computer_task"), taskA, QStringLiteral("codex")};
    MarlComputerTaskFeed other = deciding;
    other.snapshot->provider = QStringLiteral("codex");
    const auto otherRows = taskCardRows(codex, other, std::nullopt, false);
    EXPECT_FALSE(otherRows.controls);
    EXPECT_FALSE(otherRows.approve);
    EXPECT_EQ(otherRows.decisionSummary, QStringLiteral("Send the e-mail?"));
    EXPECT_EQ(otherRows.name, QStringLiteral("Codex"));

    // Truncated activity says so; a read error with an earlier good read shows "Last update".
    MarlComputerTaskFeed truncated = running;
    truncated.snapshot->truncated = true;
    truncated.snapshot->items = {item("1", Kind::output, "Step one")};
    EXPECT_TRUE(taskCardRows(marl, truncated, std::nullopt, false).truncatedNote);
    truncated.error = MarlComputerTaskFeed::readError;
    EXPECT_EQ(taskCardRows(marl, truncated, std::nullopt, false).footerTime, Time::none);
    truncated.checkedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    EXPECT_EQ(taskCardRows(marl, truncated, std::nullopt, false).footerTime, Time::lastUpdate);
}

} // namespace
} // namespace marl
