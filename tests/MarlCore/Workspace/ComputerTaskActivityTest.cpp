/*
 * Checks how JSON about a computer task becomes verified values, and what the app may then do with
 * the task and show of it. The helpers build one valid reference and one valid snapshot; the tests
 * change a member or two and send the result through decoding. Decoding settles types and known
 * words, validate() then holds a snapshot against a reference and the size limits, and allows()
 * tells which actions the task takes in its present state. The feed tests wrap decoded snapshots
 * with a read count and an attempt time to check polling and labels.
 */
#include "Workspace/MarlChatToolCall.h"
#include "Workspace/MarlComputerTaskFeed.h"
#include "Workspace/MarlComputerTaskSnapshot.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace marl {
namespace {

// Kept in upper case on purpose of the tests: decoding must hand it back unchanged, and the same
// UUID in lower case must count as another task.
const QString taskId = QStringLiteral("5B9F3C2E-1D4A-4C7B-9E0F-123456789ABC");

// The reference that snapshots are validated against. Its kind and task id match snapshotJson(),
// so with the default provider a refusal comes from what the case changed.
MarlComputerTaskReference reference(QString provider = QStringLiteral("marl"))
{
    return {QStringLiteral("computer_task"), taskId, std::move(provider)};
}

// The time is in milliseconds, and the item is final. Tests that need a bad or optional member
// insert it over this valid base.
QJsonObject item(const QString &id, const QString &kind = QStringLiteral("output"), const QString &text = QStringLiteral("done"))
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("kind"), kind}, {QStringLiteral("text"), text},
                       {QStringLiteral("at"), 1000.0}, {QStringLiteral("final"), true}};
}

// The valid base that cases edit. It offers cancel, resume and a pending decision all at once, so
// a test can show that an offered control is still refused when the state of the task rules it
// out.
QJsonObject snapshotJson(QJsonArray items = QJsonArray() << item(QStringLiteral("i1")))
{
    return QJsonObject{{QStringLiteral("taskId"), taskId},
                       {QStringLiteral("provider"), QStringLiteral("marl")},
                       {QStringLiteral("status"), QStringLiteral("running")},
                       {QStringLiteral("connected"), true},
                       {QStringLiteral("needsReview"), true},
                       {QStringLiteral("revision"), QString(64, QLatin1Char('a'))},
                       {QStringLiteral("items"), items},
                       {QStringLiteral("truncated"), false},
                       {QStringLiteral("controls"),
                        QJsonObject{{QStringLiteral("cancel"), true},
                                    {QStringLiteral("resume"), true},
                                    {QStringLiteral("decision"),
                                     QJsonObject{{QStringLiteral("approvalId"), QStringLiteral("ap-1")},
                                                 {QStringLiteral("summary"), QStringLiteral("Open Files")},
                                                 {QStringLiteral("choices"), QJsonArray{QStringLiteral("approve"), QStringLiteral("deny")}}}}}}};
}

// For JSON that must decode. A failure is recorded with the JSON printed, and an empty snapshot is
// returned so that the optional is never dereferenced while empty. EXPECT is needed because the
// ASSERT macros return without a value and so do not compile in a function that returns one.
MarlComputerTaskSnapshot decode(const QJsonObject &json)
{
    auto snapshot = MarlComputerTaskSnapshot::decode(json);
    EXPECT_TRUE(snapshot.has_value()) << QJsonDocument(json).toJson().constData();
    return snapshot ? *snapshot : MarlComputerTaskSnapshot{};
}

TEST(ComputerTaskReference, DecodesOnlyWellFormedReferences)
{
    // Takes raw JSON values rather than strings so that a case can pass a wrong type, such as the
    // number 7 for the id.
    const auto ref = [](QJsonValue kind, QJsonValue id, QJsonValue provider) {
        return QJsonObject{{QStringLiteral("kind"), kind}, {QStringLiteral("taskId"), id}, {QStringLiteral("provider"), provider}};
    };
    struct Case {
        const char *name;
        QJsonValue json;
        bool valid;
    };
    // The provider limit is tested on both sides: "a" plus 47 letters makes 48 and passes, "a"
    // plus 48 makes 49 and fails. The first case must stay a valid one, since the last check of
    // this test dereferences its result.
    const Case cases[] = {
        {"upper-case uuid kept", ref(QStringLiteral("computer_task"), taskId, QStringLiteral("marl")), true},
        {"other kind", ref(QStringLiteral("computer"), taskId, QStringLiteral("marl")), false},
        {"not a uuid", ref(QStringLiteral("computer_task"), QStringLiteral("task-1"), QStringLiteral("marl")), false},
        {"provider upper case", ref(QStringLiteral("computer_task"), taskId, QStringLiteral("Marl")), false},
        {"provider of 48", ref(QStringLiteral("computer_task"), taskId, QStringLiteral("a") + QString(47, QLatin1Char('b'))), true},
        {"provider of 49", ref(QStringLiteral("computer_task"), taskId, QStringLiteral("a") + QString(48, QLatin1Char('b'))), false},
        {"provider starting with a digit", ref(QStringLiteral("computer_task"), taskId, QStringLiteral("1x")), false},
        {"id a number", ref(QStringLiteral("computer_task"), 7, QStringLiteral("marl")), false},
        {"not an object", QJsonValue(QStringLiteral("x")), false},
    };
    for (const Case &c : cases) {
        const auto decoded = MarlComputerTaskReference::decode(c.json);
        EXPECT_EQ(decoded.has_value(), c.valid) << c.name;
        if (decoded) {
            // The id joins provider and task, as in "marl:" followed by the UUID, so equal task
            // ids from two providers stay apart.
            EXPECT_EQ(decoded->id(), decoded->provider + QLatin1Char(':') + decoded->taskId) << c.name;
        }
    }
    // The UUID must come back letter for letter. Passing it through a UUID type and back would
    // turn it into lower case and break the comparison with a snapshot's task id.
    EXPECT_EQ(MarlComputerTaskReference::decode(cases[0].json)->taskId, taskId);
}

// The references are built directly, not decoded, so name() also meets providers with capital
// letters, such as "Codex".
TEST(ComputerTaskReference, NamesItsProvider)
{
    // Two providers share the name "Revudad". An unlisted one is built from its own text:
    // "my_helper-bot" splits at the underscore and the hyphen into three words, each with a
    // capital, and "deepAGENT" shows that the letters after the first are lowered.
    const std::pair<const char *, const char *> names[] = {
        {"codex", "Codex"}, {"claude", "Claude"}, {"grok", "Revudad"}, {"revudad", "Revudad"}, {"marl", "Marl"},
        {"Codex", "Codex"}, {"my_helper-bot", "My Helper Bot"}, {"deepAGENT", "Deepagent"},
    };
    for (const auto &[provider, name] : names)
        EXPECT_EQ(MarlComputerTaskReference({QStringLiteral("computer_task"), taskId, QString::fromLatin1(provider)}).name(),
                  QString::fromLatin1(name))
            << provider;
}

// A tool call survives bad members. The activity has a kind that is not "computer_task" and no
// task id, and the state is a number, so both end up empty while the call itself decodes. A value
// that is not an object is still refused.
TEST(ChatToolCall, ToleratesEveryMember)
{
    const auto call = MarlChatToolCall::decode(QJsonObject{{QStringLiteral("activity"),
                                                            QJsonObject{{QStringLiteral("kind"), QStringLiteral("computer")}}},
                                                           {QStringLiteral("state"), 3}});
    ASSERT_TRUE(call);
    // QString compares null and empty as equal, so this holds for either form of a missing id.
    EXPECT_EQ(call->id, QString());
    EXPECT_FALSE(call->activity);
    EXPECT_FALSE(call->state);
    EXPECT_FALSE(MarlChatToolCall::decode(QJsonValue(QStringLiteral("call"))));
}

// The cases here must all decode; the limits are applied later, by validate(). That is why
// decoding is asserted first and the expected outcome is compared with the validation result.
TEST(ComputerTaskSnapshot, ValidationLimits)
{
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> change;
        bool valid;
    };
    // The array is captured by value because the changes run in the loop below, long after the
    // temporary passed in has gone.
    const auto withItems = [](QJsonArray items) { return [items](QJsonObject &o) { o.insert(QStringLiteral("items"), items); }; };
    const auto many = [](int n) {
        QJsonArray items;
        // Numbered ids keep the items distinct. With equal ids the case of 32 items would fail as
        // duplicates and say nothing about the count.
        for (int i = 0; i < n; ++i)
            items.append(item(QStringLiteral("i%1").arg(i)));
        return items;
    };
    // Sets one member of an otherwise valid item, so the limit under test is the one thing that
    // can refuse it.
    const auto itemWith = [](const char *key, QJsonValue value) {
        QJsonObject i = item(QStringLiteral("i1"));
        i.insert(QLatin1String(key), value);
        return QJsonArray{i};
    };
    const QString e = QStringLiteral("\u00e9"); // two UTF-8 bytes, one character
    // Tells bytes from characters: 700 of these are 2100 bytes, over the limit of 2048 for text,
    // though far fewer characters than that.
    const QString threeBytes = QStringLiteral("\u20ac");
    // Ids are counted in characters, unlike text: 200 two-byte letters are 400 bytes and pass, 201
    // fail. Most limits come in pairs, the last value allowed and the first one refused. The
    // provider and the task id must equal the reference exactly, case included.
    const Case cases[] = {
        {"as given", [](QJsonObject &) {}, true},
        {"32 items", withItems(many(32)), true},
        {"33 items", withItems(many(33)), false},
        {"duplicate ids", withItems(QJsonArray{item(QStringLiteral("a")), item(QStringLiteral("a"))}), false},
        {"empty id", withItems(QJsonArray{item(QString())}), false},
        {"id of 200 multi-byte letters", withItems(QJsonArray{item(e.repeated(200))}), true},
        {"id of 201", withItems(QJsonArray{item(e.repeated(201))}), false},
        {"text of 2048 bytes", withItems(QJsonArray{item(QStringLiteral("i"), QStringLiteral("output"), QString(2048, QLatin1Char('x')))}), true},
        {"text of 700 three-byte characters", withItems(QJsonArray{item(QStringLiteral("i"), QStringLiteral("output"), threeBytes.repeated(700))}), false},
        {"label of 160 bytes", withItems(itemWith("label", QString(160, QLatin1Char('l')))), true},
        {"label of 161 bytes", withItems(itemWith("label", QString(161, QLatin1Char('l')))), false},
        {"command of 2000 bytes", withItems(itemWith("command", QString(2000, QLatin1Char('c')))), true},
        {"command of 2001 bytes", withItems(itemWith("command", QString(2001, QLatin1Char('c')))), false},
        {"at zero", withItems(itemWith("at", 0.0)), true},
        {"negative at", withItems(itemWith("at", -1.0)), false},
        {"session id of 512", [](QJsonObject &o) { o.insert(QStringLiteral("sessionId"), QString(512, QLatin1Char('s'))); }, true},
        {"session id of 513", [](QJsonObject &o) { o.insert(QStringLiteral("sessionId"), QString(513, QLatin1Char('s'))); }, false},
        {"upper-case revision", [](QJsonObject &o) { o.insert(QStringLiteral("revision"), QString(64, QLatin1Char('A'))); }, false},
        {"63 digits", [](QJsonObject &o) { o.insert(QStringLiteral("revision"), QString(63, QLatin1Char('a'))); }, false},
        {"65 digits", [](QJsonObject &o) { o.insert(QStringLiteral("revision"), QString(65, QLatin1Char('a'))); }, false},
        {"provider in other case", [](QJsonObject &o) { o.insert(QStringLiteral("provider"), QStringLiteral("Marl")); }, false},
        {"other task", [](QJsonObject &o) { o.insert(QStringLiteral("taskId"), QStringLiteral("5b9f3c2e-1d4a-4c7b-9e0f-123456789abc")); }, false},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so no change leaks into the next one.
        QJsonObject json = snapshotJson();
        c.change(json);
        const auto snapshot = MarlComputerTaskSnapshot::decode(json);
        // Must be an ASSERT: it leaves the test when decoding fails, before the empty optional is
        // used on the next line.
        ASSERT_TRUE(snapshot.has_value()) << c.name;
        const auto checked = snapshot->validate(reference());
        EXPECT_EQ(checked.has_value(), c.valid) << c.name;
        if (!checked) {
            // Whatever the reason for the refusal, the message is the same one.
            EXPECT_EQ(checked.error().message(), QStringLiteral("Task activity could not be verified.")) << c.name;
        }
    }
}

// Two degrees of strictness. An unknown status, an unknown item kind or missing items refuse the
// whole snapshot, while a bad screenshot or control is dropped and the rest is kept.
TEST(ComputerTaskSnapshot, DecodingIsWholeButScreenshotAndControlsAreLenient)
{
    QJsonObject paused = snapshotJson();
    paused.insert(QStringLiteral("status"), QStringLiteral("paused"));
    EXPECT_FALSE(MarlComputerTaskSnapshot::decode(paused));
    // One item of unknown kind refuses the snapshot; it is not skipped with the others kept.
    QJsonObject badKind = snapshotJson(QJsonArray{item(QStringLiteral("i"), QStringLiteral("thought"))});
    EXPECT_FALSE(MarlComputerTaskSnapshot::decode(badKind));
    QJsonObject noItems = snapshotJson();
    noItems.remove(QStringLiteral("items"));
    EXPECT_FALSE(MarlComputerTaskSnapshot::decode(noItems));

    // Goes through the decode() helper, so a case also fails if a bad screenshot brings down the
    // whole snapshot instead of leaving the screenshot empty.
    const auto shot = [](QJsonValue url, double at) {
        QJsonObject o = snapshotJson();
        o.insert(QStringLiteral("screenshot"), QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("at"), at}});
        return decode(o).screenshot();
    };
    // The address must be exactly this path followed by a full UUID. Dropping one character leaves
    // 35 of 36, and a query at the end or a host in front is refused too. A time of 0 is accepted,
    // a negative one is not.
    const QString good = QStringLiteral("/v1/assistant-images/") + taskId;
    EXPECT_TRUE(shot(good, 0));
    EXPECT_FALSE(shot(good.chopped(1), 5));
    EXPECT_FALSE(shot(good + QStringLiteral("?x=1"), 5));
    EXPECT_FALSE(shot(QStringLiteral("https://evil.example") + good, 5));
    EXPECT_FALSE(shot(good, -1));

    // The string "yes" is not taken as true: cancel falls back to false, and resume beside it
    // keeps its value.
    QJsonObject mixed = snapshotJson();
    mixed.insert(QStringLiteral("controls"), QJsonObject{{QStringLiteral("cancel"), QStringLiteral("yes")}, {QStringLiteral("resume"), true}});
    const auto controls = decode(mixed).controls();
    ASSERT_TRUE(controls);
    EXPECT_FALSE(controls->cancel);
    EXPECT_TRUE(controls->resume);
    // Controls of the wrong type count as no controls at all, not as a set with everything off.
    QJsonObject array = snapshotJson();
    array.insert(QStringLiteral("controls"), QJsonArray{});
    EXPECT_FALSE(decode(array).controls());

    QJsonObject longApp = snapshotJson();
    // QJsonObject::value() returns a copy, so the edited decision has to be put back into the
    // controls and those into the snapshot.
    QJsonObject c = longApp.value(u"controls").toObject();
    QJsonObject d = c.value(u"decision").toObject();
    // An app name of 121 letters is too long. It costs the decision, so approving is refused, but
    // the controls around it remain and cancel still works.
    d.insert(QStringLiteral("app"), QString(121, QLatin1Char('a')));
    c.insert(QStringLiteral("decision"), d);
    longApp.insert(QStringLiteral("controls"), c);
    const MarlComputerTaskSnapshot dropped = decode(longApp);
    EXPECT_FALSE(dropped.controls()->decision);
    EXPECT_FALSE(dropped.allows(MarlComputerTaskAction::decision(QStringLiteral("ap-1"), MarlComputerTaskAction::Choice::approve)));
    EXPECT_TRUE(dropped.allows(MarlComputerTaskAction::cancel()));
}

// The base snapshot allows approve, deny and cancel; the changed cases each take away one
// condition that an action depends on.
TEST(ComputerTaskSnapshot, AllowsOnlyWhatTheControlsOffer)
{
    using Choice = MarlComputerTaskAction::Choice;
    const auto approve = MarlComputerTaskAction::decision(QStringLiteral("ap-1"), Choice::approve);
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> change;
        MarlComputerTaskAction action;
        bool allowed;
    };
    // Wraps an edit of the nested decision: it copies controls and decision out, applies the edit,
    // then writes both back from the inside out.
    const auto decisionWith = [](std::function<void(QJsonObject &)> edit) {
        return [edit](QJsonObject &o) {
            QJsonObject c = o.value(u"controls").toObject();
            QJsonObject d = c.value(u"decision").toObject();
            edit(d);
            c.insert(QStringLiteral("decision"), d);
            o.insert(QStringLiteral("controls"), c);
        };
    };
    // Resume is offered in the base snapshot yet refused, because a decision is pending. The last
    // case replaces the controls with resume alone; needsReview is still true there, so it is the
    // decision that blocks resuming and not the review flag. A decision needs that flag, a
    // matching approval id and its choice in the list.
    const Case cases[] = {
        {"approve", [](QJsonObject &) {}, approve, true},
        {"deny", [](QJsonObject &) {}, MarlComputerTaskAction::decision(QStringLiteral("ap-1"), Choice::deny), true},
        {"cancel", [](QJsonObject &) {}, MarlComputerTaskAction::cancel(), true},
        {"resume while a decision is pending", [](QJsonObject &) {}, MarlComputerTaskAction::resume(), false},
        {"no choices", decisionWith([](QJsonObject &d) { d.remove(QStringLiteral("choices")); }), approve, false},
        {"deny only", decisionWith([](QJsonObject &d) { d.insert(QStringLiteral("choices"), QJsonArray{QStringLiteral("deny")}); }), approve, false},
        {"needs no review", [](QJsonObject &o) { o.insert(QStringLiteral("needsReview"), false); }, approve, false},
        {"another approval", [](QJsonObject &) {}, MarlComputerTaskAction::decision(QStringLiteral("ap-2"), Choice::approve), false},
        {"approval id with a space", [](QJsonObject &) {}, MarlComputerTaskAction::decision(QStringLiteral("ap 1"), Choice::approve), false},
        {"another provider", [](QJsonObject &o) { o.insert(QStringLiteral("provider"), QStringLiteral("claude")); }, MarlComputerTaskAction::cancel(), false},
        {"disconnected", [](QJsonObject &o) { o.insert(QStringLiteral("connected"), false); }, MarlComputerTaskAction::cancel(), false},
        {"not running", [](QJsonObject &o) { o.insert(QStringLiteral("status"), QStringLiteral("completed")); }, MarlComputerTaskAction::cancel(), false},
        {"no controls", [](QJsonObject &o) { o.remove(QStringLiteral("controls")); }, MarlComputerTaskAction::cancel(), false},
        {"resume without a decision", [](QJsonObject &o) {
             o.insert(QStringLiteral("controls"), QJsonObject{{QStringLiteral("resume"), true}});
         }, MarlComputerTaskAction::resume(), true},
    };
    for (const Case &c : cases) {
        QJsonObject json = snapshotJson();
        c.change(json);
        EXPECT_EQ(decode(json).allows(c.action), c.allowed) << c.name;
    }
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(approve.body(), (QMap<QString, QString>{{QStringLiteral("approvalId"), QStringLiteral("ap-1")}, {QStringLiteral("choice"), QStringLiteral("approve")}}));
    EXPECT_TRUE(MarlComputerTaskAction::cancel().body().isEmpty());
}

TEST(ComputerTaskSnapshot, LatestAndLabels)
{
    QJsonObject o = snapshotJson(QJsonArray{item(QStringLiteral("a"), QStringLiteral("output"), QStringLiteral("first")),
                                            item(QStringLiteral("b"), QStringLiteral("tool"), QStringLiteral("clicked")),
                                            item(QStringLiteral("c"), QStringLiteral("status"), QStringLiteral("thinking"))});
    // The array and its items are copies, so the item is changed, put back at its index and the
    // array inserted again. Despite its name, last holds the first item, "a".
    QJsonArray items = o.value(u"items").toArray();
    QJsonObject last = items.at(0).toObject();
    last.insert(QStringLiteral("final"), false);
    items.replace(0, last);
    o.insert(QStringLiteral("items"), items);
    o.insert(QStringLiteral("status"), QStringLiteral("completed"));
    // Finished, but its output is not final: the newest non-status item stands.
    EXPECT_EQ(decode(o).latest()->id, QStringLiteral("b"));
    // Status items are never the latest one, so a snapshot that holds nothing else has none.
    const MarlComputerTaskSnapshot statuses = decode(snapshotJson(QJsonArray{item(QStringLiteral("s"), QStringLiteral("status"))}));
    EXPECT_FALSE(statuses.latest());

    QJsonObject claude = snapshotJson();
    claude.insert(QStringLiteral("provider"), QStringLiteral("claude"));
    const MarlComputerTaskSnapshot other = decode(claude);
    // A tool item with a raw command as its text and a label of its own. For the provider "claude"
    // both are replaced with general wording; for "marl" they are shown as they are.
    MarlComputerTaskSnapshot::Item tool{QStringLiteral("t"), MarlComputerTaskSnapshot::Item::Kind::tool, QStringLiteral("rm -rf"), 1, false, QStringLiteral("Shell"), std::nullopt, std::nullopt};
    EXPECT_EQ(other.displayLabel(tool), QStringLiteral("Activity"));
    EXPECT_EQ(tool.displayText(QStringLiteral("claude")), QStringLiteral("Working on the task\u2026"));
    // The failed status changes the general wording only. With "marl" the raw text still wins, as
    // the check two lines down shows.
    tool.status = QStringLiteral("failed");
    EXPECT_EQ(tool.displayText(QStringLiteral("claude")), QStringLiteral("A step failed."));
    EXPECT_EQ(tool.displayText(QStringLiteral("marl")), QStringLiteral("rm -rf"));
    EXPECT_EQ(decode(snapshotJson()).displayLabel(tool), QStringLiteral("Shell"));
    // Without a label of its own the item is named after its kind.
    tool.label.reset();
    EXPECT_EQ(decode(snapshotJson()).displayLabel(tool), QStringLiteral("Tool"));
    // Comes from the single item's time of 1000 milliseconds, one second after the epoch.
    EXPECT_EQ(decode(snapshotJson()).updatedAt(), QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
}

TEST(ComputerTaskFeed, RefreshPacingAndLabels)
{
    // The time is handed to shouldRefresh(), so the ages below are exact and the test does not
    // depend on the clock.
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QJsonObject running = snapshotJson();
    running.insert(QStringLiteral("needsReview"), false);
    running.insert(QStringLiteral("controls"), QJsonObject{});
    const MarlComputerTaskSnapshot live = decode(running);
    QJsonObject completedJson = snapshotJson();
    completedJson.insert(QStringLiteral("status"), QStringLiteral("completed"));
    const MarlComputerTaskSnapshot completed = decode(completedJson);
    // Copied from the running task, with review switched on again: the label must still say
    // "Disconnected".
    QJsonObject offJson = running;
    offJson.insert(QStringLiteral("connected"), false);
    offJson.insert(QStringLiteral("needsReview"), true);
    const MarlComputerTaskSnapshot disconnected = decode(offJson);

    // Sets the last attempt the given number of seconds before now. The error flag keeps the
    // snapshot, as when a read fails after earlier ones succeeded.
    const auto feed = [&](std::optional<MarlComputerTaskSnapshot> s, int reads, int secondsAgo, bool error = false) {
        MarlComputerTaskFeed f;
        f.snapshot = std::move(s);
        f.reads = reads;
        f.attemptedAt = now.addSecs(-secondsAgo);
        if (error)
            f.error = MarlComputerTaskFeed::readError;
        return f;
    };
    struct Case {
        const char *name;
        MarlComputerTaskFeed feed;
        bool refresh;
        const char *label;
    };
    // Up to 119 reads a live task is read again at once. At 120 it has to wait: 5 seconds are too
    // few, 30 are enough. A failed read waits as well, after only 3 reads: not at 10 seconds, but
    // at 31. A completed task is not read again even after 999 seconds.
    const Case cases[] = {
        {"new", MarlComputerTaskFeed{}, true, "Checking task\u2026"},
        {"live at 119", feed(live, 119, 0), true, "Working"},
        {"live at 120, just read", feed(live, 120, 5), false, "Working"},
        {"live at 120, 30 s later", feed(live, 120, 30), true, "Working"},
        {"completed", feed(completed, 0, 999), false, "Completed"},
        {"disconnected", feed(disconnected, 0, 10), false, "Disconnected"},
        {"failed read", feed(live, 3, 10, true), false, "Activity unavailable"},
        {"failed read 30 s ago", feed(live, 3, 31, true), true, "Activity unavailable"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.feed.shouldRefresh(now), c.refresh) << c.name;
        // The ellipsis takes several bytes in UTF-8, so a Latin-1 conversion would yield the wrong
        // characters.
        EXPECT_EQ(c.feed.label(), QString::fromUtf8(c.label)) << c.name;
    }
    // Both snapshots have the status "running"; the lost connection alone makes the second one not
    // working.
    EXPECT_TRUE(feed(live, 0, 0).working());
    EXPECT_FALSE(feed(disconnected, 0, 0).working());
}

} // namespace
} // namespace marl
