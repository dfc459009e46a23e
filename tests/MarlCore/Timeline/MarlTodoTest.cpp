#include "TimelineTestUtil.h"

#include "Timeline/MarlTodo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace marl;
using namespace marl::test;

namespace {

QJsonObject macTask()
{
    return QJsonDocument::fromJson(R"({"id":"t1","day":"2024-05-07","activityId":"a1","title":" Book \n","evidence":"",
        "status":"ready","updatedAt":"2024-05-07T10:00:00Z","kind":"mac_task",
        "plan":{"provider":"claude","instruction":"do it"}})")
        .object();
}

QJsonObject email()
{
    return QJsonDocument::fromJson(R"({"id":"t2","day":"2024-05-07","activityId":"a1","title":"Mail","evidence":"",
        "status":"ready","updatedAt":"2024-05-07T10:00:00Z","kind":"email",
        "plan":{"to":["x"],"subject":"","body":""}})")
        .object();
}

QJsonObject patched(QJsonObject o, const char *json)
{
    const QJsonObject patch = QJsonDocument::fromJson(json).object();
    for (auto it = patch.begin(); it != patch.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

TEST(MarlTodo, DecodeDropsWhatTheRulesDrop)
{
    const QString id128(128, QLatin1Char('i'));
    struct Case {
        QJsonObject object;
        bool kept;
        const char *why;
    };
    const Case cases[] = {
        {macTask(), true, "base"},
        {patched(macTask(), ("{\"id\":\"" + id128.toLatin1() + "\"}").constData()), true, "128 characters"},
        {patched(macTask(), ("{\"id\":\"" + id128.toLatin1() + "i\"}").constData()), false, "129 characters"},
        {patched(macTask(), R"({"id":""})"), false, "empty id"},
        {patched(macTask(), R"({"id":"   "})"), true, "blank id"},
        {patched(macTask(), R"({"day":"2024-1-05"})"), false, "short day"},
        {patched(macTask(), R"({"day":"2024-05-07T10:00:00Z"})"), false, "time behind"},
        {patched(macTask(), R"({"day":"2024-05-07\n"})"), false, "final newline"},
        {patched(macTask(), R"({"title":" \n "})"), false, "blank title"},
        {patched(macTask(), R"({"status":"archived"})"), false, "unknown status"},
        {patched(macTask(), R"({"dismissed":true})"), false, "dismissed flag"},
        {patched(macTask(), R"({"dismissed":false})"), true, "not dismissed"},
        {patched(macTask(), R"({"status":"dismissed"})"), false, "dismissed without change"},
        {patched(macTask(), R"({"status":"dismissed","lastChange":{"id":"c","source":"person"}})"), false, "unresolved"},
        {patched(macTask(), R"({"status":"dismissed","lastChange":{"id":"c","source":"person","resolved":"done"}})"), false, "done"},
        {patched(macTask(), R"({"status":"dismissed","lastChange":{"id":"c","source":"person","resolved":"dismissed"}})"), true, "called off"},
        {patched(macTask(), R"({"status":"dismissed","lastChange":{"source":"person","resolved":"dismissed"}})"), false, "change without id"},
        {patched(macTask(), R"({"status":"dismissed","lastChange":{"id":"c","source":"robot","resolved":"dismissed"}})"), false, "bad source"},
        {patched(macTask(), R"({"plan":{"provider":"marl","instruction":"x"}})"), false, "marl provider"},
        {patched(macTask(), R"({"kind":"sms"})"), false, "unknown kind"},
        {patched(email(), R"({"plan":{"to":[],"body":""}})"), false, "no subject"},
        {patched(macTask(), R"({"title":5})"), false, "title not a string"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bool(MarlTodo::decode(c.object)), c.kept) << c.why;

    const auto task = MarlTodo::decode(patched(macTask(), R"({"plan":{"provider":"codex","instruction":"  "},
        "startedAt":"soon","finishedAt":"2024-05-07T10:05:00Z","executor":"robot",
        "steps":[{"label":"a","state":"done"},{"label":"b"},{"label":"c","state":"running","object":"file"}],
        "pendingApproval":{"summary":" \n"}})"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->title, "Book");
    EXPECT_FALSE(task->planReady);
    EXPECT_FALSE(task->startedAt);
    EXPECT_EQ(task->finishedAt, "2024-05-07T10:05:00Z");
    EXPECT_FALSE(task->executor);
    EXPECT_FALSE(task->pendingApproval);
    EXPECT_EQ(task->steps, (QList<MarlTodo::Step>{{"a", std::nullopt, "done"}, {"c", "file", "running"}}));

    const auto mail = MarlTodo::decode(patched(email(), R"({"plan":{"to":[],"subject":"","body":""},
        "executor":"marl","startedAt":"2024-05-07T10:00:00Z","steps":[{"label":"a","state":"running"}]})"));
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->planReady);
    EXPECT_FALSE(mail->executor || mail->startedAt);
    EXPECT_TRUE(mail->steps.isEmpty());
}

TEST(MarlTodo, ListAndSingleReplies)
{
    EXPECT_FALSE(MarlTodo::decodeList(R"({"data":{}})"));
    EXPECT_FALSE(MarlTodo::decodeList("nope"));
    EXPECT_EQ(MarlTodo::decodeList(R"({"data":[]})"), QList<MarlTodo>{});
    EXPECT_EQ(MarlTodo::decodeList(R"({"data":[1,{"id":""}]})"), QList<MarlTodo>{});
    const QByteArray one = QJsonDocument(QJsonObject{{"data", macTask()}}).toJson();
    EXPECT_TRUE(MarlTodo::decodeOne(one));
    EXPECT_FALSE(MarlTodo::decodeOne(R"({"todo":{}})"));
}

TEST(MarlTodo, LineTexts)
{
    const QDateTime now = utc("2024-05-07T10:10:00Z");
    MarlTodo t = *MarlTodo::decode(macTask());
    t.status = MarlTodo::Status::failed;
    EXPECT_EQ(t.statusLine(), QStringLiteral("Didn\u2019t finish"));
    EXPECT_TRUE(t.startsOnTap());
    t.uncertain = true;
    EXPECT_EQ(t.statusLine(), "Check if this happened");
    EXPECT_FALSE(t.startsOnTap());
    t.uncertain = false;

    t.status = MarlTodo::Status::running;
    EXPECT_FALSE(t.startsOnTap());
    t.executor = MarlTodo::Executor::claude;
    EXPECT_EQ(t.statusLine(), QStringLiteral("Working on your computer\u2026"));
    EXPECT_FALSE(t.canStop());
    t.executor = MarlTodo::Executor::marl;
    EXPECT_EQ(t.statusLine(), QStringLiteral("Marl is working on this\u2026"));
    EXPECT_TRUE(t.canStop());

    t.steps = {{"a", std::nullopt, "done"}, {"Write reply", std::nullopt, "running"}, {"c", std::nullopt, "pending"}};
    EXPECT_EQ(t.liveNote(now), (MarlTodo::LiveNote{"Write reply", std::nullopt, false}));
    t.startedAt = QStringLiteral("2024-05-07T10:20:00Z"); // after now
    EXPECT_EQ(t.liveNote(now)->clock, "0:00");
    t.startedAt = QStringLiteral("2024-05-07T10:08:55Z");
    EXPECT_EQ(t.liveNote(now)->clock, "1:05");
    EXPECT_EQ(t.note(now, std::nullopt), "");
    EXPECT_EQ(t.note(now, QStringLiteral("Could not")), "Could not");
    t.pendingApproval = true;
    EXPECT_EQ(t.liveNote(now), (MarlTodo::LiveNote{"Needs your input", std::nullopt, true}));

    MarlTodo done = t;
    done.status = MarlTodo::Status::done;
    done.pendingApproval = false;
    done.startedAt = QStringLiteral("2024-05-07T10:00:00Z");
    done.finishedAt = QStringLiteral("2024-05-07T10:01:30Z");
    EXPECT_EQ(done.note(now, std::nullopt), QStringLiteral("Done \u00B7 1m 30s"));
    done.finishedAt.reset(); // updatedAt ends it
    EXPECT_EQ(done.note(now, std::nullopt), QStringLiteral("Done \u00B7 0s"));
    done.startedAt.reset();
    EXPECT_EQ(done.note(now, std::nullopt), "");
    done.lastChange = MarlTodo::Change{"person", std::nullopt, false};
    EXPECT_FALSE(done.rowTag());
    done.lastChange->source = QStringLiteral("conversation");
    EXPECT_EQ(done.note(now, std::nullopt), "Updated from conversation");

    for (const auto &[seconds, text] : std::initializer_list<std::pair<double, const char *>>{
             {5, "0:05"}, {65.9, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-3, "0:00"}})
        EXPECT_EQ(MarlTodo::formatClock(seconds), text) << seconds;
    for (const auto &[seconds, text] : std::initializer_list<std::pair<double, const char *>>{
             {0, "0s"}, {45, "45s"}, {59.5, "1m"}, {61, "1m 1s"}, {120, "2m"}, {3600, "1h"}, {3661, "1h 1m"},
             {7199, "1h 59m"}, {90061, "25h 1m"}, {-4, "0s"}})
        EXPECT_EQ(MarlTodo::formatDuration(seconds), text) << seconds;
}

TEST(MarlTodo, LooseAndNoteTodos)
{
    const auto make = [](const char *id, const char *activity, const char *title, MarlTodo::Kind kind,
                         MarlTodo::Status status = MarlTodo::Status::ready) {
        MarlTodo t;
        t.id = QString::fromLatin1(id);
        t.activityId = QString::fromLatin1(activity);
        t.title = QString::fromUtf8(title);
        t.kind = kind;
        t.status = status;
        return t;
    };
    using K = MarlTodo::Kind;
    const auto attached = make("1", "shown", "send the deck", K::email);
    const auto hidden = make("2", "gone", "Send the deck!", K::email);
    const auto otherKind = make("3", "gone", "Send the deck!", K::macTask);
    const auto archived = make("4", "old", "x", K::email);
    const auto preparing = make("5", "gone", "send the deck", K::email, MarlTodo::Status::preparing);
    const auto twin = make("6", "gone", "Twin", K::email);
    const QList all{attached, hidden, otherKind, archived, preparing, twin, twin};
    EXPECT_EQ(MarlTodo::orphans(all, {"shown"}, {"old"}, true), (QList{otherKind, twin, twin}));
    EXPECT_TRUE(MarlTodo::orphans(all, {"shown"}, {"old"}, false).isEmpty());

    auto withEvidence = attached;
    withEvidence.evidence = QStringLiteral("said");
    auto dismissed = withEvidence;
    dismissed.status = MarlTodo::Status::dismissed;
    EXPECT_EQ(MarlTodo::noteTodos({attached, withEvidence, dismissed}), QList{withEvidence});
}
