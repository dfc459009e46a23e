/*
 * Tests the timeline store against a backend that answers nothing by itself, so each test decides
 * which reply lands when. Calls on the store send requests at once; the test finds them by path,
 * answers them in the order it wants and calls settle() to let the waiting tasks run on. Time
 * comes from a virtual clock, which drives polls, review follow-ups and tap locks. Notices and
 * analytics events are collected in lists for the checks.
 */
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"
#include "TimelineStore/TimelineStore.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ctime>

using namespace marl;
using namespace std::chrono_literals;

namespace {

// Holds every request until the test answers it, so replies can arrive in any order.
class ScriptedBackend final : public TimelineBackend {
public:
    struct Request {
        QString method;
        QString path;
        QMap<QString, QString> query;
        std::optional<QJsonObject> body;
        QMap<QString, QString> headers;
        double timeout = 0;
        // Each request waits on its own waker, which is what lets a later one be answered first.
        std::shared_ptr<Waker> waker = Waker::make();
        Result<QByteArray> reply = QByteArray();
        // Set by answer() alone. A cancelled request stays unanswered here and so is still listed
        // by open().
        bool answered = false;
    };

    // Records the request and suspends; the reply is whatever answer() or a cancellation has put
    // in the record by the time the waker fires.
    QCoro::Task<Result<QByteArray>> send(QString method, QString path, QMap<QString, QString> query,
                                         std::optional<QJsonObject> body, QMap<QString, QString> headers,
                                         double timeout, CancelToken token) override
    {
        // Shared by the list, the cancel callback and this coroutine, so the record lives until
        // the last of them is done with it.
        auto r = std::make_shared<Request>();
        r->method = method;
        r->path = path;
        r->query = query;
        r->body = body;
        r->headers = headers;
        r->timeout = timeout;
        requests.append(r);
        // Cancelling queues the wake-up, so the waiting task does not resume inside the store call
        // that cancelled it.
        const int id = token.onCancel([r] {
            r->reply = failCancelled();
            Waker::fireQueued(r->waker, 1);
        });
        co_await wait(r->waker);
        // Dropped once the wait is over, so a cancellation coming later cannot overwrite a reply
        // already given.
        token.removeOnCancel(id);
        co_return Result<QByteArray>(r->reply);
    }

    // Keeps the order of sending, so first() is the oldest request and an index tells an earlier
    // read from a later one.
    QList<std::shared_ptr<Request>> open(const QString &path) const
    {
        QList<std::shared_ptr<Request>> out;
        for (const auto &r : requests) {
            if (r->path == path && !r->answered)
                out.append(r);
        }
        return out;
    }
    // Counts the answered requests as well, so the difference between two calls shows how many
    // were sent in between.
    int count(const QString &path) const
    {
        return int(std::count_if(requests.cbegin(), requests.cend(), [&](const auto &r) { return r->path == path; }));
    }
    static void answer(const std::shared_ptr<Request> &r, Result<QByteArray> reply)
    {
        r->answered = true;
        // In place before the waker fires, as the resumed task reads it from the record.
        r->reply = std::move(reply);
        r->waker->fire(0);
    }
    // Answers the oldest open request of the path.
    void answer(const QString &path, Result<QByteArray> reply)
    {
        const auto list = open(path);
        // A failed ASSERT leaves only this helper, not the calling test, and names the path
        // nothing was sent to.
        ASSERT_FALSE(list.isEmpty()) << path.toStdString();
        answer(list.first(), std::move(reply));
    }

    QList<std::shared_ptr<Request>> requests;
};

const QString activitiesPath = QStringLiteral("timeline/activities");
const QString todosPath = QStringLiteral("todos");
const QString logsPath = QStringLiteral("logs/day");

// Without a review time the key is left out altogether, which stands for a day never reviewed.
QByteArray dayReply(const QStringList &ids, bool refreshing = false, const char *reviewedAt = nullptr)
{
    QJsonArray list;
    for (const QString &id : ids) {
        list.append(QJsonObject{{"id", id}, {"headline", "Talk"}, {"firstHeardAt", "2026-01-01T09:00:00Z"},
                                {"lastHeardAt", "2026-01-01T09:30:00Z"}, {"participants", QJsonArray()},
                                {"details", QJsonArray()}});
    }
    QJsonObject data{{"activities", list}, {"refreshing", refreshing}};
    if (reviewedAt)
        data.insert("reviewedAt", reviewedAt);
    return QJsonDocument(QJsonObject{{"data", data}}).toJson();
}

// The update time decides which of two copies of a to-do is newer, so tests choose it with care.
// By default the to-do is one Marl itself can run or stop.
QJsonObject todoJson(const char *id, const char *status, const char *updatedAt, const char *executor = "marl")
{
    return QJsonObject{{"id", id},         {"day", "2026-01-01"},       {"activityId", "a1"},
                       {"title", "Do it"}, {"evidence", ""},            {"status", status},
                       {"updatedAt", updatedAt}, {"kind", "mac_task"}, {"executor", executor},
                       {"plan", QJsonObject{{"provider", "claude"}, {"instruction", "go"}}}};
}

QByteArray todoList(std::initializer_list<QJsonObject> todos)
{
    QJsonArray list;
    for (const auto &t : todos)
        list.append(t);
    return QJsonDocument(QJsonObject{{"data", list}}).toJson();
}

// The shape of a run or stop reply: a single to-do under data, not a list.
QByteArray one(const QJsonObject &todo)
{
    return QJsonDocument(QJsonObject{{"data", todo}}).toJson();
}

void settle()
{
    // A reply passes through several tasks, each of which may queue the next turn.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Fixture : ::testing::Test {
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        tzset();
        // Connected before the test body runs, so no notice is missed.
        store.onNotice = [this](const AppModelNotice &n) { notices.append(n); };
    }
    void TearDown() override
    {
        // Unanswered requests would leave their tasks suspended for ever.
        for (const auto &r : backend.requests) {
            // Cancelled requests are answered here too, as cancelling does not mark them.
            if (!r->answered)
                ScriptedBackend::answer(r, failUser(QStringLiteral("gone")));
        }
        settle();
    }
    // Answers the three loads of the open refresh.
    void answerDay(const QByteArray &activities, const QByteArray &todos = todoList({}), const QByteArray &logs = "{}")
    {
        // Expects one open request for each of the three paths and takes the oldest. An empty
        // object is a readable log reply with no logs, so it does not fail the refresh.
        backend.answer(activitiesPath, activities);
        backend.answer(todosPath, todos);
        backend.answer(logsPath, logs);
        settle();
    }

    VirtualClock clock{QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)};
    ScriptedBackend backend;
    // The store asks for this through the lambda, so a test can change it while a request is in
    // flight.
    QUuid analyticsContext = QUuid::createUuid();
    QList<std::pair<QString, QVariantMap>> events;
    // The store comes after the clock, backend and event list it uses, and is destroyed before
    // them.
    TimelineStore store{backend, clock,
                        TimelineAnalytics{[this] { return analyticsContext; },
                                          [this](const QString &e, const QVariantMap &p) { events.append({e, p}); }}};
    QList<AppModelNotice> notices;
};

} // namespace

TEST_F(Fixture, RefreshLoadsThreeThingsOnceForConcurrentCallers)
{
    store.reset(QStringLiteral("user"));
    auto first = store.refresh();
    auto second = store.refresh();
    // Six would mean that the second call had started its own loads; it has to join the running
    // one.
    EXPECT_EQ(backend.requests.size(), 3);
    const auto a = backend.open(activitiesPath).first();
    EXPECT_EQ(a->query, (QMap<QString, QString>{{"day", "2026-01-01"}, {"timezone", "UTC"}}));
    EXPECT_EQ(a->timeout, 8);
    EXPECT_EQ(backend.open(todosPath).first()->headers, TimelineStore::todoHeaders());
    // The activities fail: to-dos and logs are still applied, and the never-loaded day is failed.
    backend.answer(activitiesPath, failUser(QStringLiteral("nope")));
    backend.answer(todosPath, todoList({todoJson("t1", "ready", "2026-01-01T10:00:00Z")}));
    backend.answer(logsPath, QByteArray(R"({"workouts":[{"id":"w","exercise":"Run","done_at":"2026-01-01T08:00:00Z"}]})"));
    settle();
    // Both callers get the result of the shared refresh. False means it ran and failed, unlike
    // nullopt, which means it did not count.
    EXPECT_EQ(QCoro::waitFor(first), std::optional<bool>(false));
    EXPECT_EQ(QCoro::waitFor(second), std::optional<bool>(false));
    EXPECT_EQ(store.todos().size(), 1);
    EXPECT_EQ(store.logs().size(), 1);
    // Nothing had loaded for this day yet, so the failure is shown in place of the activities.
    EXPECT_EQ(store.dayState().kind(), TimelineDayState::Kind::unavailable);

    auto third = store.refresh();
    answerDay(dayReply({"a1"}));
    EXPECT_EQ(QCoro::waitFor(third), std::optional<bool>(true));
    auto fourth = store.refresh();
    // Text that is not JSON counts as a failed load just as an error reply does.
    answerDay("broken");
    EXPECT_EQ(QCoro::waitFor(fourth), std::optional<bool>(false));
    EXPECT_EQ(store.state().activities().size(), 1); // a later failure keeps what loaded
    EXPECT_FALSE(store.state().failed());
}

TEST_F(Fixture, ADayChangeDropsWhatWasInFlight)
{
    auto signedOut = store.refresh();
    // No user, no result: the call ends at once, and nullopt keeps it apart from a failed load.
    EXPECT_EQ(QCoro::waitFor(signedOut), std::nullopt);
    store.select(clock.now().addDays(-1)); // signed out: nothing at all
    EXPECT_EQ(store.day(), "2026-01-01");

    store.reset(QStringLiteral("user"));
    auto running = store.refresh();
    store.setCalendarOpen(true);
    store.select(clock.now().addDays(-1));
    settle();
    EXPECT_FALSE(store.calendarOpen());
    // The superseded refresh ends with nullopt, so its caller cannot mistake it for a failure of
    // the new day.
    EXPECT_EQ(QCoro::waitFor(running), std::nullopt);
    EXPECT_EQ(store.day(), "2025-12-31");
    // Only the accepted selection is recorded; the one made while signed out left no event.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, "mac_timeline_action");
    store.select(clock.now().addDays(-1)); // the same day again reloads without an event
    EXPECT_EQ(events.size(), 1);
    // The to-dos belong to a day, so the new day starts without those of the old one.
    EXPECT_TRUE(store.todos().isEmpty());
}

TEST_F(Fixture, LatestToDoReadWinsAndNewerStoredCopiesSurvive)
{
    store.reset(QStringLiteral("user"));
    store.setActive(true); // the poll refreshes at once, then reads to-dos every 5 s while one runs
    // The poll's requests have to be open before answerDay() looks for them.
    settle();
    answerDay(dayReply({"a1"}), todoList({todoJson("t1", "running", "2026-01-01T10:00:00Z"),
                                         todoJson("t2", "ready", "2026-01-01T10:00:00Z")}));
    // Started before the clock moves, so its to-do read is older than the one the next poll tick
    // sends.
    auto manual = store.refresh();
    clock.advance(5s);
    // Taken once and kept, as open() drops answered requests and the indexes would shift.
    const auto reads = backend.open(todosPath);
    ASSERT_EQ(reads.size(), 2); // the refresh's read, then the poll's
    ScriptedBackend::answer(reads[1], todoList({todoJson("t1", "running", "2026-01-01T10:00:00Z")}));
    settle();
    // The newer list replaces the old one, so t2, which it no longer names, is gone.
    EXPECT_EQ(store.todos().size(), 1);
    backend.answer(activitiesPath, dayReply({"a1"}));
    ScriptedBackend::answer(reads[0], todoList({})); // started before the poll's read: dropped
    backend.answer(logsPath, "{}");
    settle();
    EXPECT_EQ(QCoro::waitFor(manual), std::optional<bool>(true));
    // Had the older empty list been applied, t1 would be gone. Its refresh still reports success,
    // as all its loads were answered.
    EXPECT_EQ(store.todos().size(), 1);

    clock.advance(5s);
    // The reply says done at 09:00 while the stored copy says running at 10:00, so the stored one
    // stays. t3 has an unreadable time but nothing stored to compare with, and is taken in.
    backend.answer(todosPath, todoList({todoJson("t1", "done", "2026-01-01T09:00:00Z"), todoJson("t3", "ready", "bad")}));
    settle();
    ASSERT_EQ(store.todos().size(), 2);
    EXPECT_EQ(store.todos()[0].status, MarlTodo::Status::running); // the stored copy is newer
    EXPECT_EQ(store.todos()[1].id, "t3");
    // One load by the poll's start and one by the manual refresh; the two 5 s ticks added none.
    EXPECT_EQ(backend.count(activitiesPath), 2); // to-do ticks fetch no whole day
    store.setActive(false);
}

TEST_F(Fixture, PollingFollowsTheCalendarDay)
{
    // Two seconds before midnight, so the 5 s step below ends at 00:00:03 on 2 January.
    clock.setNow(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 58), Qt::UTC));
    store.reset(QStringLiteral("user"));
    store.setActive(true);
    // Called twice on purpose: being active already must not start a second poll.
    store.setActive(true);
    settle();
    EXPECT_EQ(backend.open(activitiesPath).size(), 1); // one poller
    answerDay(dayReply({}));
    clock.advance(5s);
    EXPECT_EQ(TimelineTime::dayKey(store.today(), GregorianCalendar::utc()), "2026-01-02");
    // Today moves on with the clock while the selected day stays, or the page would change under
    // the reader.
    EXPECT_EQ(store.day(), "2026-01-01");
    const int loads = backend.count(activitiesPath);
    // Twice the 30 s after which a shown today would be loaded again.
    clock.advance(60s); // a loaded day other than today is not fetched again
    EXPECT_EQ(backend.count(activitiesPath), loads);
    store.setActive(false);
    settle();
    EXPECT_FALSE(store.polling());
}

TEST_F(Fixture, MarkersFromTheLatestRequestPerDay)
{
    // Signed out, and below with a user but no days: neither sends a request.
    store.loadMarkers({"2026-01-01"});
    EXPECT_TRUE(backend.requests.isEmpty());
    store.reset(QStringLiteral("user"));
    store.loadMarkers({});
    EXPECT_TRUE(backend.requests.isEmpty());
    // Given out of order; the request spans from the earliest to the latest day.
    store.loadMarkers({"2026-01-02", "2026-01-01"});
    // Asks again for one of the two days, so that day now belongs to this request and 1 January
    // still to the first.
    store.loadMarkers({"2026-01-02"});
    const auto open = backend.open(QStringLiteral("intents/notes/activity"));
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0]->query.value("from"), "2026-01-01");
    EXPECT_EQ(open[0]->query.value("to"), "2026-01-02");
    // The newer request is answered first and finds nothing. The older one then reports both days,
    // but only 1 January is taken from it, so 2 January stays unmarked.
    ScriptedBackend::answer(open[1], QByteArray(R"({"data":{"days":[]}})"));
    ScriptedBackend::answer(open[0], QByteArray(R"({"data":{"days":["2026-01-01","2026-01-02"]}})"));
    settle();
    EXPECT_EQ(store.markers(), (QHash<QString, bool>{{"2026-01-01", true}, {"2026-01-02", false}}));
}

TEST_F(Fixture, ReviewFollowsUntilItLands)
{
    store.reset(QStringLiteral("user"));
    store.setActive(true);
    settle();
    // The review time of 08:00 is what later replies are measured against.
    answerDay(dayReply({}, false, "2026-01-01T08:00:00Z"));
    store.pull();
    EXPECT_TRUE(store.reviewing());
    const auto review = backend.open(QStringLiteral("timeline/review"));
    ASSERT_EQ(review.size(), 1);
    EXPECT_EQ(review[0]->body, (QJsonObject{{"day", "2026-01-01"}, {"timezone", "UTC"}}));
    // The review and the reload of the first pull are both still open at this point.
    store.pull(); // no second review request, but another reload (joined with the first)
    EXPECT_EQ(backend.open(QStringLiteral("timeline/review")).size(), 1);
    // The service says it is refreshing, but the review time is the old one, so the review has not
    // landed.
    answerDay(dayReply({}, true, "2026-01-01T08:00:00Z"));
    ScriptedBackend::answer(review[0], QByteArray(R"({"data":{"status":"queued"}})"));
    settle();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].second.value("outcome"), "accepted");
    // The follow-up reloads the day every 3 s for as long as the review is out.
    clock.advance(3s);
    answerDay(dayReply({}, true, "2026-01-01T08:00:00Z")); // not landed yet
    EXPECT_TRUE(store.reviewing());
    clock.advance(3s);
    // The pull was made at 12:00:00, and 12:00:03 is later. The reply still says it is refreshing,
    // so it is the review time that ends the wait.
    answerDay(dayReply({}, true, "2026-01-01T12:00:03Z")); // a new review time after the request
    EXPECT_FALSE(store.reviewing());
    EXPECT_FALSE(store.reviewRunning());
    store.setActive(false);
}

TEST_F(Fixture, ReviewOutcomesWithoutFollowUp)
{
    store.reset(QStringLiteral("user"));
    store.setActive(true);
    settle();
    answerDay(dayReply({}));
    store.pull();
    // Answered one by one and without settle(), so the refused review arrives together with the
    // loads.
    backend.answer(activitiesPath, dayReply({}));
    backend.answer(todosPath, todoList({}));
    backend.answer(logsPath, "{}");
    backend.answer(QStringLiteral("timeline/review"), fail(Error(BackendError{429, std::nullopt, "slow down"})));
    settle();
    EXPECT_EQ(events.last().second.value("outcome"), "rate_limited");
    // Ending it with the fast refusal would make the sign flash, so it stays for a full second.
    EXPECT_TRUE(store.reviewing()); // shown for a second after the request
    clock.advance(1s);
    EXPECT_FALSE(store.reviewing());
    // A refused review has nothing to wait for, so no follow-up load may start.
    EXPECT_TRUE(backend.open(activitiesPath).isEmpty());

    store.setActive(false);
    store.pull(); // not on a shown page: the request goes out, nothing is shown or followed
    EXPECT_FALSE(store.reviewing());
    // The store compares the context at the start with the one at the reply; they differ, so the
    // outcome is not recorded.
    analyticsContext = QUuid::createUuid(); // consent changed meanwhile: no event
    backend.answer(QStringLiteral("timeline/review"), QByteArray(R"({"data":{"status":"running"}})"));
    settle();
    // Still the single event of the refused review above.
    EXPECT_EQ(events.size(), 1);
    EXPECT_FALSE(store.reviewRunning());
}

TEST_F(Fixture, ArchiveIsOptimisticAndUndoneWithANotice)
{
    store.reset(QStringLiteral("user"));
    auto r = store.refresh();
    answerDay(dayReply({"a1", "a2"}));
    // A copy, as the store's own list changes once the activity is archived.
    const TimelineActivity a1 = store.state().activities()[0];
    // Another activity is open, which shows that archiving collapses whatever is expanded.
    store.setExpandedActivity(QStringLiteral("a2"));
    store.setArchived(a1, true);
    EXPECT_EQ(store.state().archived().size(), 1);
    EXPECT_FALSE(store.expandedActivity());
    // Opened again as a probe: an archive call that took effect would collapse it, so finding it
    // open shows that the second call was ignored.
    store.setExpandedActivity(QStringLiteral("a2"));
    store.setArchived(a1, false); // still in flight: nothing happens
    EXPECT_EQ(store.expandedActivity(), "a2");
    const auto req = backend.open(QStringLiteral("timeline/activities/a1/archive")).first();
    EXPECT_EQ(req->method, "PATCH");
    EXPECT_EQ(req->body, (QJsonObject{{"day", "2026-01-01"}, {"archived", true}}));
    // The request succeeds but the answer says not archived. It contradicts what was asked, so it
    // counts as a failure and is undone.
    ScriptedBackend::answer(req, QByteArray(R"({"data":{"activityId":"a1","archived":false}})"));
    settle();
    EXPECT_TRUE(store.state().archived().isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].text, "Could not archive activity. Try again.");
    EXPECT_EQ(notices[0].tone, AppModelNotice::Tone::warning);

    // The failed attempt no longer blocks the activity, so the same call now sends a new request.
    store.setArchived(a1, true);
    backend.answer(QStringLiteral("timeline/activities/a1/archive"), QByteArray(R"({"data":{"activityId":"a1","archived":true}})"));
    settle();
    EXPECT_EQ(store.state().archived().size(), 1);
    EXPECT_EQ(events.last().second, (QVariantMap{{"action", "archive"}, {"outcome", "accepted"}}));

    auto dots = a1;
    // The id becomes a segment of the request path, and two dots there would name a different
    // path.
    dots.id = QStringLiteral("..");
    store.setArchived(dots, true);
    settle();
    EXPECT_EQ(notices.size(), 2); // refused before anything was sent
    EXPECT_EQ(backend.count(QStringLiteral("timeline/activities/../archive")), 0);
}

TEST_F(Fixture, ToDoTapsRunStopOrExplain)
{
    // A zone with a half-hour offset, so an offset sent in whole hours would be noticed.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    store.reset(QStringLiteral("user"));
    auto r = store.refresh();
    answerDay(dayReply({"a1"}), todoList({todoJson("run", "ready", "2026-01-01T10:00:00Z"),
                                         todoJson("stop", "running", "2026-01-01T10:00:00Z"),
                                         todoJson("other", "running", "2026-01-01T10:00:00Z", "claude")}));
    // Returns a copy of what is stored now, as a tap from an up-to-date line would pass it. The id
    // must be in the list, as the result is dereferenced unchecked.
    const auto find = [&](const char *id) {
        return *std::find_if(store.todos().cbegin(), store.todos().cend(), [&](const MarlTodo &t) { return t.id == id; });
    };
    store.check(find("stop"));
    store.check(find("stop")); // stopping: ignored
    EXPECT_EQ(backend.count(QStringLiteral("todos/stop/stop")), 1);
    EXPECT_EQ(store.todoBusy().value("stop"), TimelineStore::TodoBusy::stopping);
    // The answer is about another to-do, so it is treated as unreadable and shown as an error on
    // the one that was tapped.
    backend.answer(QStringLiteral("todos/stop/stop"), one(todoJson("elsewhere", "stopped", "2026-01-01T11:00:00Z")));
    settle();
    EXPECT_EQ(backend.open(todosPath).size(), 1); // the list is reloaded; the busy mark goes when it has
    EXPECT_EQ(store.todoErrors().value("stop"), QStringLiteral("Marl sent an answer this app can\u2019t read."));
    // The same list again: the busy mark goes because a fresh list was applied, not because the
    // status changed.
    backend.answer(todosPath, todoList({todoJson("run", "ready", "2026-01-01T10:00:00Z"),
                                       todoJson("stop", "running", "2026-01-01T10:00:00Z"),
                                       todoJson("other", "running", "2026-01-01T10:00:00Z", "claude")}));
    settle();
    EXPECT_TRUE(store.todoBusy().isEmpty());

    store.check(find("run"));
    const auto run = backend.open(QStringLiteral("todos/run/run")).first();
    // India is 5 h 30 min ahead of UTC: 5 times 60 plus 30 gives 330.
    EXPECT_EQ(run->body->value("tzOffsetMinutes").toInt(), 330);
    EXPECT_EQ(run->body->value("timeZone").toString(), "Asia/Kolkata");
    EXPECT_EQ(run->timeout, 60);
    store.check(find("run")); // within a second: nothing
    EXPECT_TRUE(notices.isEmpty());
    // Just past the one-second lock, with the run request still unanswered.
    clock.advance(1100ms);
    store.check(find("run")); // still in flight after the lock: the notice
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].text, "Open this to-do in the Marl app on your phone to see the details.");
    ScriptedBackend::answer(run, fail(Error(BackendError{409, std::nullopt, QStringLiteral("Already running.")})));
    settle();
    EXPECT_EQ(store.todoErrors().value("run"), "Already running.");

    // Running under another executor, so it cannot be stopped from here and the tap gets the
    // notice.
    store.check(find("other"));
    EXPECT_EQ(notices.size(), 2);
    auto changed = find("run");
    // The tap carries a title that no longer matches the stored to-do; it is dropped without a
    // notice.
    changed.title = QStringLiteral("older render");
    store.check(changed);
    EXPECT_EQ(notices.size(), 2);
    // The zone belongs to the whole process, so it is put back for the code that runs after this
    // test.
    qputenv("TZ", "UTC");
    tzset();
}

TEST_F(Fixture, TheWholeDayReloadsEverySixthTickOnly)
{
    store.reset(QStringLiteral("user"));
    store.setActive(true);
    settle();
    answerDay(dayReply({"a1"}), todoList({todoJson("t1", "running", "2026-01-01T10:00:00Z")}));
    // Each to-do read is answered before the next tick, so the poll is never held up by an open
    // request.
    for (int tick = 1; tick <= 5; ++tick) {
        clock.advance(5s);
        backend.answer(todosPath, todoList({todoJson("t1", "running", "2026-01-01T10:00:00Z")}));
        settle();
    }
    EXPECT_EQ(backend.count(activitiesPath), 1) << "a whole day before 30 s";
    // One read came with the first whole load and five with the ticks.
    EXPECT_EQ(backend.count(todosPath), 6); // the to-dos alone, every 5 s while one runs
    // The sixth tick, 30 s after the whole load: activities are fetched again, beside the to-dos.
    clock.advance(5s);
    EXPECT_EQ(backend.count(activitiesPath), 2);
    // The to-do is done in this reply, so nothing is left running when the test ends.
    answerDay(dayReply({"a1"}), todoList({todoJson("t1", "done", "2026-01-01T10:05:00Z")}));
    store.setActive(false);
}

TEST_F(Fixture, AnAcceptedRunDropsAnOlderToDoRead)
{
    store.reset(QStringLiteral("user"));
    store.setActive(true);
    settle();
    answerDay(dayReply({"a1"}), todoList({todoJson("run", "ready", "2026-01-01T10:00:00Z"),
                                         todoJson("t2", "ready", "2026-01-01T10:00:00Z")}));
    store.check(store.todos()[0]);
    // Neither to-do is running yet; the unanswered run alone is enough for the poll to read after
    // 5 s.
    clock.advance(5s); // the run is pending: the poll reads the to-dos
    const auto read = backend.open(todosPath);
    ASSERT_EQ(read.size(), 1);
    backend.answer(QStringLiteral("todos/run/run"), one(todoJson("run", "running", "2026-01-01T10:00:05Z")));
    settle();
    // The read began before the run was accepted: what it says is older than the reply.
    ScriptedBackend::answer(read[0], todoList({todoJson("run", "ready", "2026-01-01T10:00:00Z")}));
    settle();
    ASSERT_EQ(store.todos().size(), 2);
    EXPECT_EQ(store.todos()[0].status, MarlTodo::Status::running);
    EXPECT_EQ(store.todos()[1].id, "t2");
    store.setActive(false);
}

TEST_F(Fixture, AReviewThatNeverLandsEndsAtItsDeadline)
{
    store.reset(QStringLiteral("user"));
    store.setActive(true);
    settle();
    answerDay(dayReply({}, false, "2026-01-01T08:00:00Z"));
    store.pull();
    // Answers the reload that comes with the pull; the review time stays at 08:00 here and in the
    // loop below, so the review never lands.
    answerDay(dayReply({}, true, "2026-01-01T08:00:00Z"));
    backend.answer(QStringLiteral("timeline/review"), QByteArray(R"({"data":{"status":"running"}})"));
    settle();
    int seconds = 0;
    // Forty steps of 3 s, well past the deadline, with the state checked up to 87 s.
    while (seconds < 120) {
        clock.advance(3s);
        seconds += 3;
        // Not every step sends a load, and answerDay() would fail without one.
        if (!backend.open(activitiesPath).isEmpty())
            answerDay(dayReply({}, true, "2026-01-01T08:00:00Z")); // never landed
        if (seconds < 90) {
            EXPECT_TRUE(store.reviewing()) << seconds;
        }
    }
    EXPECT_FALSE(store.reviewing());
    EXPECT_FALSE(store.reviewRunning());
    // The follow-up reloaded at most once per 3 s up to the deadline; after it only the poll does.
    const int loads = backend.count(activitiesPath);
    // The opening load and the pull's make 2. Steps of 3 s over 90 s give 30, with one to spare,
    // and a poll every 30 s over 120 s adds 4, so 37 at most.
    EXPECT_LE(loads, 2 + 31 + 4);
    // One poll interval: a follow-up still going would add about ten loads here, not one.
    clock.advance(30s);
    EXPECT_LE(backend.count(activitiesPath), loads + 1);
    store.setActive(false);
}

TEST_F(Fixture, LateRepliesOfAnotherDayChangeNothing)
{
    store.reset(QStringLiteral("user"));
    auto r = store.refresh();
    answerDay(dayReply({"a1"}), todoList({todoJson("run", "ready", "2026-01-01T10:00:00Z"),
                                         todoJson("stop", "running", "2026-01-01T10:00:00Z")}));
    const TimelineActivity a1 = store.state().activities()[0];
    // Copies from before the day changes, as the store's list is replaced by every load.
    const QList<MarlTodo> todos = store.todos();
    std::vector<QCoro::Task<std::optional<bool>>> loads;
    // Both outcomes are tried, since accepted and refused replies are handled on different paths
    // and either could leak into the new day.
    for (const bool success : {false, true}) {
        SCOPED_TRACE(success ? "accepted" : "failed");
        // Brings the second pass back from the day before. The clock stands still between the
        // passes, so the tap lock of the first must not outlast the day change, or the second run
        // request would not go out.
        store.select(clock.now());
        loads.push_back(store.refresh());
        answerDay(dayReply({"a1"}), todoList({todoJson("run", "ready", "2026-01-01T10:00:00Z"),
                                             todoJson("stop", "running", "2026-01-01T10:00:00Z")}));
        // Cleared here, so only what happens from the archive on is counted.
        events.clear();
        store.setArchived(a1, true);
        store.check(todos[0]);
        store.check(todos[1]);
        // Picked up while they are the only open ones on their paths, then answered after the day
        // has changed.
        const auto archive = backend.open(QStringLiteral("timeline/activities/a1/archive"));
        const auto run = backend.open(QStringLiteral("todos/run/run"));
        const auto stop = backend.open(QStringLiteral("todos/stop/stop"));
        ASSERT_EQ(archive.size(), 1);
        ASSERT_EQ(run.size(), 1);
        ASSERT_EQ(stop.size(), 1);
        store.select(clock.now().addDays(-1));
        loads.push_back(store.refresh());
        // The other day has an activity with the same id, so an archive reply matched by id alone
        // would show up in its state.
        answerDay(dayReply({"a1"}), todoList({}));
        // Taken after the new day's own load, so a read caused by a late reply would raise the
        // count.
        const int reads = backend.count(todosPath);
        const Error refused(BackendError{422, std::nullopt, QStringLiteral("Not now.")});
        ScriptedBackend::answer(archive[0], success ? Result<QByteArray>(QByteArray(R"({"data":{"activityId":"a1","archived":true}})"))
                                                    : Result<QByteArray>(fail(refused)));
        ScriptedBackend::answer(run[0], success ? Result<QByteArray>(one(todoJson("run", "running", "2026-01-01T10:00:05Z")))
                                                : Result<QByteArray>(fail(refused)));
        ScriptedBackend::answer(stop[0], success ? Result<QByteArray>(one(todoJson("stop", "stopped", "2026-01-01T10:00:05Z")))
                                                 : Result<QByteArray>(fail(refused)));
        settle();
        EXPECT_TRUE(notices.isEmpty());
        // A late accepted reply must not be recorded as an outcome either.
        EXPECT_EQ(events.size(), 1); // the day selection, nothing of the replies
        EXPECT_TRUE(store.state().archived().isEmpty());
        EXPECT_TRUE(store.todos().isEmpty());
        EXPECT_TRUE(store.todoErrors().isEmpty());
        EXPECT_TRUE(store.todoBusy().isEmpty());
        EXPECT_EQ(backend.count(todosPath), reads); // no reload of the to-dos either
    }
}

TEST_F(Fixture, TheServicesOwnSentenceForARefusedRunOrStop)
{
    store.reset(QStringLiteral("user"));
    auto r = store.refresh();
    answerDay(dayReply({"a1"}), todoList({todoJson("run", "ready", "2026-01-01T10:00:00Z")}));
    struct Case {
        int status;
        QString shown;
    };
    // For 409, 422 and 429 the service's sentence is shown to the user; 400 and 500 get the app's
    // own wording instead, whatever the service wrote.
    const Case cases[] = {
        {409, QStringLiteral("The service says no.")},
        {422, QStringLiteral("The service says no.")},
        {429, QStringLiteral("The service says no.")},
        {400, QStringLiteral("Couldn\u2019t start this. Try again.")},
        {500, QStringLiteral("Couldn\u2019t start this. Try again.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        clock.advance(2s); // past the tap lock
        // Read from the store each time, since the reload at the end of a pass replaces the list.
        store.check(store.todos()[0]);
        backend.answer(QStringLiteral("todos/run/run"), fail(Error(BackendError{c.status, std::nullopt, QStringLiteral("The service says no.")})));
        settle();
        EXPECT_EQ(store.todoErrors().value("run"), c.shown);
        // A refused run reloads the to-dos, and the busy mark stays until that is answered; left
        // open, it would block the next case's tap.
        backend.answer(todosPath, todoList({todoJson("run", "ready", "2026-01-01T10:00:00Z")}));
        settle();
        EXPECT_TRUE(store.todoBusy().isEmpty());
    }
}
