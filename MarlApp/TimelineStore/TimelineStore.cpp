/*
 * Keeps the data of one selected timeline day and fills it from the service through coroutines. A
 * change of day or account passes through clearDay, which raises the generation, empties the day's
 * data and cancels the refresh and review in progress. Tasks that carry the generation they
 * started with drop their results once it differs, and to-do lists are also matched by a read id.
 * While the store is active and has an owner, a poller refreshes at once and then wakes every five
 * seconds. Archive, run and stop mark local state first, send a request, then settle the mark from
 * the reply.
 */
#include "TimelineStore/TimelineStore.h"

#include "Runtime/Assign.h"
#include "Timeline/TimelineCalendar.h"
#include "Timeline/TimelineRow.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

namespace marl {

using namespace std::chrono_literals;

namespace {

const QString mutationEvent = QStringLiteral("mac_timeline_mutation_result");
const QString unreadableReply = QStringLiteral("Marl sent an answer this app can\u2019t read.");

QString zoneIdentifier()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

// The outcome is used as the index, so this table must keep the order of ReviewOutcome:
// rateLimited is 2 and gives "rate_limited". The index is not range checked, so a new enum value
// needs a new entry here.
QString reviewOutcomeValue(int outcome)
{
    static const char *const values[] = {"accepted", "current", "rate_limited", "failed"};
    return QString::fromLatin1(values[outcome]);
}

} // namespace

// One full refresh, shared by the callers of refresh() that arrive while it runs. They wait on
// done and then read result. It is held by shared_ptr because waiters and runRefresh may still
// need it after the store has let go of it.
struct TimelineStore::Flight {
    CancelSource cancel;
    std::shared_ptr<Waker> done = Waker::make();
    std::optional<bool> result;
};

TimelineStore::TimelineStore(TimelineBackend &backend, Clock &clock, TimelineAnalytics analytics, QObject *parent)
    : QObject(parent), m_backend(backend), m_clock(clock), m_analytics(std::move(analytics))
{
    // m_day is derived from m_today, so the time has to be read first. The store starts on the
    // current day.
    m_today = now();
    m_day = dayKeyOf(m_today);
}

TimelineStore::~TimelineStore()
{
    // The tasks are not owned by the store. Cancelling their tokens asks them to end, and the
    // QPointer they hold turns null once the object is gone.
    if (m_poller)
        m_poller->cancel();
    if (m_review)
        m_review->cancel();
    if (m_inflight)
        m_inflight->cancel.cancel();
}

const QMap<QString, QString> &TimelineStore::todoHeaders()
{
    static const QMap<QString, QString> headers{{QStringLiteral("x-marl-todo-statuses"), QStringLiteral("stopped, resolved")}};
    return headers;
}

Result<QString> TimelineStore::path(const QStringList &components)
{
    QStringList encoded;
    for (const QString &component : components) {
        const QString e = QString::fromLatin1(QUrl::toPercentEncoding(component));
        if (e.isEmpty() || e == QLatin1String(".") || e == QLatin1String(".."))
            return failUser(QStringLiteral("Invalid request."));
        encoded.append(e);
    }
    return encoded.join(QLatin1Char('/'));
}

QString TimelineStore::dayKeyOf(const QDateTime &date) const
{
    return TimelineTime::dayKey(date, GregorianCalendar::current());
}

// ---- observed setters ----

void TimelineStore::setExpandedActivity(std::optional<QString> id)
{
    // The return value of assign decides whether the signal goes out. The other setters here
    // follow the same pattern.
    if (assign(m_expandedActivity, std::move(id)))
        emit expandedActivityChanged();
}

void TimelineStore::setExpandedLog(std::optional<QString> id)
{
    if (assign(m_expandedLog, std::move(id)))
        emit expandedLogChanged();
}

void TimelineStore::setCalendarOpen(bool open)
{
    if (assign(m_calendarOpen, open))
        emit calendarOpenChanged();
}

void TimelineStore::setToday(const QDateTime &date)
{
    if (assign(m_today, date))
        emit todayChanged();
}

void TimelineStore::setReviewing(bool on)
{
    if (assign(m_reviewing, on))
        emit reviewingChanged();
}

void TimelineStore::setTodos(QList<MarlTodo> todos)
{
    if (assign(m_todos, std::move(todos)))
        emit todosChanged();
}

// ---- account, day and activity ----

void TimelineStore::reset(const std::optional<QString> &owner)
{
    // The owner must be in place before start(), which makes no poller without one. With no owner
    // the store ends up cleared, and an active poller is stopped and not replaced.
    m_owner = owner;
    // Markers belong to the account and not to one day, so they are cleared here and left alone by
    // clearDay.
    if (!m_markers.isEmpty()) {
        m_markers.clear();
        emit markersChanged();
    }
    setCalendarOpen(false);
    setToday(now());
    // Comes after setToday because the key is computed from m_today.
    clearDay(dayKeyOf(m_today));
    if (m_active)
        start();
}

void TimelineStore::select(const QDateTime &date)
{
    if (!m_owner)
        return;
    setCalendarOpen(false);
    const QString key = dayKeyOf(date);
    // Picking the day already shown is not reported as an action, but it still clears and reloads
    // that day below.
    if (key != m_day && m_analytics.capture)
        m_analytics.capture(QStringLiteral("mac_timeline_action"), {{QStringLiteral("action"), QStringLiteral("select_day")}});
    clearDay(key);
    if (m_active)
        start();
}

void TimelineStore::clearDay(const QString &key)
{
    // Raised before anything else, so a task or signal handler that runs during the steps below
    // already sees the new generation.
    ++m_generation;
    m_markerRequests.clear();
    // refreshTodos carries no generation. Dropping the read id is what makes receiveTodos refuse a
    // list that was requested for the previous day.
    m_todoReadID.reset();
    if (assign(m_day, key))
        emit dayChanged();
    if (assign(m_state, TimelineActivityState()))
        emit stateChanged();
    setTodos({});
    if (assign(m_logs, QList<LogGroup>()))
        emit logsChanged();
    if (assign(m_todoBusy, QHash<QString, TodoBusy>()))
        emit todoBusyChanged();
    if (assign(m_todoErrors, QHash<QString, QString>()))
        emit todoErrorsChanged();
    m_stopLocks.clear();
    setExpandedActivity(std::nullopt);
    setExpandedLog(std::nullopt);
    // Callers waiting in refresh() hold their own pointer to the flight. They still wake when
    // runRefresh notices the change and finishes with an empty result.
    if (m_inflight) {
        m_inflight->cancel.cancel();
        m_inflight.reset();
    }
    // reviewTask skips its own cleanup when the generation has moved on, so the review must be
    // released and the flag lowered here.
    if (m_review) {
        m_review->cancel();
        m_review.reset();
    }
    setReviewing(false);
}

void TimelineStore::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    if (on) {
        start();
    } else if (m_poller) {
        // Only the poller stops. A refresh or review already under way continues, though
        // reviewTask sends no refreshes while the store is inactive.
        m_poller->cancel();
        m_poller.reset();
    }
}

void TimelineStore::start()
{
    // Ends the previous poller first, so that two loops don't poll side by side after a change of
    // day.
    if (m_poller) {
        m_poller->cancel();
        m_poller.reset();
    }
    if (!m_owner)
        return;
    m_poller = std::make_unique<CancelSource>();
    // A QCoro task starts running when called and goes on after the returned object is dropped, so
    // the first refresh begins here.
    poll(QPointer<TimelineStore>(this), m_poller->token());
}

QCoro::Task<void> TimelineStore::poll(QPointer<TimelineStore> store, CancelToken token)
{
    // The store can be destroyed during any wait. That is why it is reached through a QPointer and
    // tested again after a wait before it is used.
    if (!store)
        co_return;
    co_await store->refresh();
    if (token.isCancelled())
        co_return;
    qint64 tick = 0;
    while (true) {
        if (!store)
            co_return;
        co_await sleepFor(store->m_clock, 5s, token);
        if (!store || token.isCancelled())
            co_return;
        ++tick;
        const QDateTime current = store->now();
        // m_today moves only when the day key changes, such as on the first tick after midnight.
        // The selected day stays where it is, so a page left open on today then shows a past day.
        if (store->dayKeyOf(current) != store->dayKeyOf(store->m_today))
            store->setToday(current);
        bool refreshed = false;
        // Six ticks of five seconds make about 30 seconds between full refreshes, plus the time
        // the requests take. A past day that has loaded is not fetched again here, while one that
        // has not loaded is retried.
        if (tick % 6 == 0 && (store->m_day == store->dayKeyOf(store->m_today) || !store->m_state.loaded())) {
            co_await store->refresh();
            refreshed = true;
        }
        // A full refresh already includes the to-dos. On other ticks they are read alone, and just
        // while one is running or has a request pending.
        if (!refreshed && store) {
            const bool running = std::any_of(store->m_todos.cbegin(), store->m_todos.cend(),
                                             [](const MarlTodo &t) { return t.status == MarlTodo::Status::running; });
            if (running || !store->m_todoBusy.isEmpty())
                co_await store->refreshTodos();
        }
        if (token.isCancelled())
            co_return;
    }
}

// ---- derived values ----

QDateTime TimelineStore::selectedDate() const
{
    // Falls back to m_today when the key can't be turned into a date.
    return TimelineTime::day(m_day, GregorianCalendar::current()).value_or(m_today);
}

bool TimelineStore::isToday() const
{
    return m_day == dayKeyOf(m_today);
}

TimelineDayState TimelineStore::dayState() const
{
    return TimelineDayState::of(m_state.loaded(), m_state.failed(), m_state.activities().size(),
                                m_state.archived().size(), m_day, dayKeyOf(m_today), false, false, m_state.review());
}

QList<MarlTodo> TimelineStore::looseTodos() const
{
    return looseTodos(TimelineRow::build(m_state.activities(), m_logs, GregorianCalendar::current()));
}

QList<MarlTodo> TimelineStore::looseTodos(const QList<TimelineRow> &rows) const
{
    if (m_todos.isEmpty())
        return {};
    // Collects the ids of rows that hold an activity; rows with other content are skipped.
    // Archived ids are passed to orphans as a separate set.
    QSet<QString> shown;
    for (const auto &row : rows) {
        if (const auto *a = std::get_if<TimelineActivity>(&row.content))
            shown.insert(a->id);
    }
    QSet<QString> archived;
    for (const auto &a : m_state.archived())
        archived.insert(a.id);
    QList<MarlTodo> out;
    for (const auto &t : MarlTodo::orphans(m_todos, shown, archived, m_state.loaded())) {
        if (t.shownOnTimeline())
            out.append(t);
    }
    return out;
}

QList<MarlTodo> TimelineStore::todos(const QString &activityId) const
{
    QList<MarlTodo> out;
    for (const auto &t : m_todos) {
        if (t.activityId == activityId && t.shownOnTimeline())
            out.append(t);
    }
    return out;
}

// ---- loading ----

QCoro::Task<Result<QByteArray>> TimelineStore::load(QStringList components, QMap<QString, QString> query,
                                                    QMap<QString, QString> headers, double timeout, CancelToken token)
{
    const auto p = path(components);
    if (!p)
        co_return std::unexpected(p.error());
    // The store may be gone when the reply arrives, so nothing of this object is used after the
    // wait. A refused path has already returned above without reaching the backend.
    co_return co_await m_backend.send(QStringLiteral("GET"), *p, query, std::nullopt, headers, timeout, token);
}

QCoro::Task<std::optional<bool>> TimelineStore::refresh()
{
    if (!m_owner)
        co_return std::nullopt;
    // The local copy keeps the flight alive while waiting, even if clearDay resets m_inflight in
    // the meantime.
    if (auto flight = m_inflight) {
        co_await wait(flight->done);
        co_return std::optional<bool>(flight->result);
    }
    QPointer<TimelineStore> self(this);
    const qint64 gen = m_generation;
    const QUuid readID = QUuid::createUuid();
    // The newest read wins. A to-do list requested earlier under another id is ignored when it
    // arrives.
    m_todoReadID = readID;
    auto flight = std::make_shared<Flight>();
    m_inflight = flight;
    // Day, revision and zone are copied now, so the replies are handled with the values that held
    // when the requests were made.
    runRefresh(self, flight, gen, m_day, m_state.revision(), zoneIdentifier(), readID);
    co_await wait(flight->done);
    // After a change of day m_inflight may already hold the flight of the new day. Comparing the
    // pointer makes sure that only this flight is released.
    if (self && self->m_generation == gen && self->m_inflight == flight)
        self->m_inflight.reset();
    co_return std::optional<bool>(flight->result);
}

QCoro::Task<void> TimelineStore::runRefresh(QPointer<TimelineStore> store, std::shared_ptr<Flight> flight, qint64 gen,
                                            QString day, qint64 revision, QString zone, QUuid readID)
{
    const CancelToken token = flight->cancel.token();
    // The result is stored before the waker fires, because waiters read it as soon as they resume.
    // Each exit has to call finish, or the callers of refresh() would wait on and m_inflight would
    // stay set.
    const auto finish = [](const std::shared_ptr<Flight> &f, std::optional<bool> result) {
        f->result = result;
        f->done->fire(0);
    };
    if (!store || token.isCancelled() || store->m_generation != gen) {
        finish(flight, std::nullopt);
        co_return;
    }
    // The three loads run side by side; their replies are applied together.
    const QMap<QString, QString> dayQuery{{QStringLiteral("day"), day}};
    QMap<QString, QString> activitiesQuery = dayQuery;
    activitiesQuery.insert(QStringLiteral("timezone"), zone);
    const QStringList activitiesPath{QStringLiteral("timeline"), QStringLiteral("activities")};
    const QStringList todosPath{QStringLiteral("todos")};
    const QStringList logsPath{QStringLiteral("logs"), QStringLiteral("day")};
    // QCoro tasks start when called, so all three requests are out before the first co_await.
    // Awaiting each call in place would run them one after another.
    auto activities = store->load(activitiesPath, activitiesQuery, {}, 8, token);
    auto todos = store->load(todosPath, dayQuery, todoHeaders(), 10, token);
    auto logs = store->load(logsPath, dayQuery, {}, 8, token);
    const Result<QByteArray> activitiesReply = co_await std::move(activities);
    const Result<QByteArray> todosReply = co_await std::move(todos);
    const Result<QByteArray> logsReply = co_await std::move(logs);
    // One check after the last reply covers all three, since the day may have changed during any
    // of the waits.
    if (!store || token.isCancelled() || store->m_generation != gen) {
        finish(flight, std::nullopt);
        co_return;
    }
    // A failed or unreadable to-do or log reply leaves the list already held. It does not affect
    // the result of the refresh, which depends on the activities alone.
    if (todosReply) {
        if (const auto list = MarlTodo::decodeList(*todosReply))
            store->receiveTodos(*list, readID);
    }
    if (logsReply) {
        if (auto groups = DayLogs::decode(*logsReply)) {
            if (assign(store->m_logs, std::move(*groups)))
                emit store->logsChanged();
        }
    }
    std::optional<TimelineDay> decoded;
    if (activitiesReply)
        decoded = TimelineDay::decode(*activitiesReply);
    if (decoded)
        store->m_state.receive(*decoded, revision);
    else
        store->m_state.fail();
    // Sent for success and failure alike, since receive and fail both act on the state.
    emit store->stateChanged();
    finish(flight, bool(decoded));
}

QCoro::Task<void> TimelineStore::refreshTodos()
{
    if (!m_owner)
        co_return;
    QPointer<TimelineStore> self(this);
    const QUuid readID = QUuid::createUuid();
    // Replaces the id of a full refresh that is still running. The to-dos of that refresh are then
    // ignored, while its activities and logs still apply.
    m_todoReadID = readID;
    // Lists are built outside the awaited call: g++ 12 cannot copy braced lists into a coroutine frame.
    const QStringList components{QStringLiteral("todos")};
    const QMap<QString, QString> query{{QStringLiteral("day"), m_day}};
    const auto reply = co_await load(components, query, todoHeaders(), 10, {});
    if (!self || !reply)
        co_return;
    if (const auto list = MarlTodo::decodeList(*reply))
        self->receiveTodos(*list, readID);
}

void TimelineStore::receiveTodos(const QList<MarlTodo> &incoming, const QUuid &readID)
{
    // The id is empty after clearDay or after a run or stop reply was merged, and different when a
    // newer read has begun. The list is dropped in each case.
    if (!m_todoReadID || *m_todoReadID != readID)
        return;
    QHash<QString, MarlTodo> current;
    for (const auto &t : std::as_const(m_todos)) {
        // With duplicate ids the first entry is the one compared.
        if (!current.contains(t.id))
            current.insert(t.id, t);
    }
    // The result follows the incoming order, and a to-do missing from the incoming list
    // disappears. A stored copy survives only when both dates can be read and its own is later:
    // stored 10:05 against incoming 10:03 keeps the stored one, while equal times take the
    // incoming one.
    QList<MarlTodo> next;
    for (const auto &t : incoming) {
        const auto it = current.constFind(t.id);
        if (it != current.constEnd()) {
            const auto stored = TimelineTime::date(it->updatedAt);
            const auto arriving = TimelineTime::date(t.updatedAt);
            if (stored && arriving && *stored > *arriving) {
                next.append(*it);
                continue;
            }
        }
        next.append(t);
    }
    setTodos(std::move(next));
}

void TimelineStore::loadMarkers(const QStringList &days)
{
    if (!m_owner || days.isEmpty())
        return;
    const QUuid requestID = QUuid::createUuid();
    // The last request for a day wins. If one request covers days 1 to 31 and a later one days 10
    // to 20, a late reply to the first fills just 1 to 9 and 21 to 31.
    for (const QString &d : days)
        m_markerRequests.insert(d, requestID);
    markersTask(QPointer<TimelineStore>(this), m_generation, days, requestID);
}

QCoro::Task<void> TimelineStore::markersTask(QPointer<TimelineStore> store, qint64 gen, QStringList days, QUuid requestID)
{
    if (!store || store->m_generation != gen)
        co_return;
    // The list must not be empty, which loadMarkers ensures. Keys are compared as text, so the
    // range is right only as long as text order matches date order.
    const QString from = *std::min_element(days.cbegin(), days.cend());
    const QString to = *std::max_element(days.cbegin(), days.cend());
    const QStringList components{QStringLiteral("intents"), QStringLiteral("notes"), QStringLiteral("activity")};
    const QMap<QString, QString> query{{QStringLiteral("from"), from}, {QStringLiteral("to"), to},
                                       {QStringLiteral("tz"), zoneIdentifier()}};
    const auto reply = co_await store->load(components, query, {}, 10, {});
    if (!reply || !store || store->m_generation != gen)
        co_return;
    const auto decoded = TimelineCalendar::decodeMarkers(*reply, days);
    if (!decoded)
        co_return;
    bool changed = false;
    for (auto it = decoded->cbegin(); it != decoded->cend(); ++it) {
        if (store->m_markerRequests.value(it.key()) == requestID) {
            // Days outside the reply keep their markers, so the table grows as months are viewed
            // until reset empties it.
            store->m_markers.insert(it.key(), it.value());
            changed = true;
        }
    }
    if (changed)
        emit store->markersChanged();
}

// ---- day review ----

void TimelineStore::pull()
{
    if (!m_owner)
        return;
    const qint64 gen = m_generation;
    // Does nothing when a review is already running, but the refresh below is still requested.
    startReview();
    pullTask(QPointer<TimelineStore>(this), gen);
}

QCoro::Task<void> TimelineStore::pullTask(QPointer<TimelineStore> store, qint64 gen)
{
    if (store && store->m_generation == gen)
        co_await store->refresh();
}

void TimelineStore::startReview()
{
    if (m_review)
        return;
    // Remembered before the request so that captureResult can drop the event if the context has
    // changed by the time the reply comes.
    const QUuid context = m_analytics.context ? m_analytics.context() : QUuid();
    // Progress is shown just for today on an active page. Otherwise the review is still requested,
    // but the task ends after recording the outcome.
    const bool live = isToday() && m_active;
    setReviewing(live);
    // Must be set before reviewTask starts. The task runs at once, and its cleanup resets this
    // pointer to allow the next review.
    m_review = std::make_unique<CancelSource>();
    reviewTask(QPointer<TimelineStore>(this), m_review->token(), m_generation, context, live,
               m_state.review().reviewedAt, now());
}

QCoro::Task<void> TimelineStore::reviewTask(QPointer<TimelineStore> store, CancelToken token, qint64 gen, QUuid context,
                                            bool live, std::optional<QString> before, QDateTime requestedAt)
{
    if (!store || store->m_generation != gen)
        co_return;
    // Counted from the moment of the request, so a slow reply uses up part of the waiting time.
    const QDateTime deadline = requestedAt.addMSecs(qint64(ReviewProgress::timeout * 1000));
    const auto outcome = co_await requestReview(store, token);
    if (outcome && store && store->m_generation == gen && !token.isCancelled()) {
        store->captureResult(context, QStringLiteral("review"), reviewOutcomeValue(int(*outcome)));
        if (live && *outcome != ReviewOutcome::accepted) {
            // Keeps the progress flag up for the flash time measured from the request. If the
            // reply took 300 ms, the wait is the flash time less 300 ms; if it took longer than
            // the flash time, there is no wait.
            const qint64 left = store->now().msecsTo(requestedAt.addMSecs(qint64(ReviewProgress::flash * 1000)));
            if (left > 0)
                co_await sleepFor(store->m_clock, std::chrono::milliseconds(left), token);
        } else if (live) {
            // An accepted review is still being worked on, so the day is refreshed until the
            // result lands, time runs out or the task is cancelled.
            while (store && store->now() < deadline && !token.isCancelled() && store->m_generation == gen) {
                co_await sleepFor(store->m_clock, ReviewProgress::poll, token);
                if (!store || token.isCancelled())
                    break;
                if (store->m_active) {
                    const auto r = co_await store->refresh();
                    // An empty or false result does not equal true, so landed is asked only after
                    // a refresh that decoded the activities.
                    if (store && r == true && ReviewProgress::landed(before, store->m_state.review(), requestedAt))
                        break;
                }
            }
        }
    }
    // With a newer generation, clearDay has already cleaned up and m_review may belong to another
    // review, so it must not be touched.
    if (store && store->m_generation == gen) {
        store->setReviewing(false);
        store->m_review.reset();
    }
}

QCoro::Task<std::optional<TimelineStore::ReviewOutcome>> TimelineStore::requestReview(QPointer<TimelineStore> store,
                                                                                      CancelToken token)
{
    if (!store || token.isCancelled() || !store->m_owner)
        co_return std::nullopt;
    const qint64 gen = store->m_generation;
    const QJsonObject body{{QStringLiteral("day"), store->m_day}, {QStringLiteral("timezone"), zoneIdentifier()}};
    Result<QByteArray> reply = std::unexpected(Error::user(QStringLiteral("Invalid request.")));
    const QStringList components{QStringLiteral("timeline"), QStringLiteral("review")};
    if (const auto p = path(components))
        reply = co_await store->m_backend.send(QStringLiteral("POST"), *p, {}, body, {}, 8, token);
    if (!store || store->m_generation != gen)
        co_return std::nullopt;
    if (reply)
        co_return ReviewProgress::pending(*reply) ? ReviewOutcome::accepted : ReviewOutcome::current;
    // A cancelled request is no outcome. The empty value keeps it from being recorded as a
    // failure.
    if (reply.error().isCancelled())
        co_return std::nullopt;
    // HTTP 429 means too many requests and is kept apart from other failures.
    if (const auto *b = reply.error().backend(); b && b->status == 429)
        co_return ReviewOutcome::rateLimited;
    co_return ReviewOutcome::failed;
}

// ---- archive ----

void TimelineStore::setArchived(const TimelineActivity &activity, bool archived)
{
    if (!m_owner)
        return;
    const auto mutation = m_state.begin(activity, archived);
    // Goes out even when begin returns no mutation and no request follows.
    emit stateChanged();
    if (!mutation)
        return;
    const QUuid context = m_analytics.context ? m_analytics.context() : QUuid();
    setExpandedActivity(std::nullopt);
    archiveTask(QPointer<TimelineStore>(this), m_generation, activity, m_day, archived, *mutation, context);
}

QCoro::Task<void> TimelineStore::archiveTask(QPointer<TimelineStore> store, qint64 gen, TimelineActivity activity,
                                             QString day, bool archived, TimelineActivityState::Mutation mutation,
                                             QUuid context)
{
    if (!store || store->m_generation != gen)
        co_return;
    const QJsonObject body{{QStringLiteral("day"), day}, {QStringLiteral("archived"), archived}};
    // Stands as the reply if path refuses the activity id, for example an empty one. No request is
    // sent then, and the change is settled as failed below.
    Result<QByteArray> reply = std::unexpected(Error::user(QStringLiteral("Invalid request.")));
    const QStringList components{QStringLiteral("timeline"), QStringLiteral("activities"), activity.id,
                                 QStringLiteral("archive")};
    if (const auto p = path(components))
        reply = co_await store->m_backend.send(QStringLiteral("PATCH"), *p, {}, body, {}, 8, {});
    // The request carries no cancel token, so it may still complete after a change of day. Its
    // reply is ignored then, because the mutation belongs to a state that clearDay has replaced.
    if (!store || store->m_generation != gen)
        co_return;
    bool success = false;
    if (reply) {
        const QJsonDocument doc = QJsonDocument::fromJson(*reply);
        const QJsonValue data = doc.object().value(QLatin1String("data"));
        const QJsonObject d = data.toObject();
        // The reply must name the same activity and the requested flag; a successful request alone
        // is not enough. The isBool test matters for restoring: toBool() gives false for a missing
        // value, which would otherwise look like a confirmed restore.
        success = doc.isObject() && data.isObject() && d.value(QLatin1String("activityId")).isString()
                  && d.value(QLatin1String("activityId")).toString() == activity.id
                  && d.value(QLatin1String("archived")).isBool() && d.value(QLatin1String("archived")).toBool() == archived;
    }
    // Called for either result, so that the mutation opened by begin is settled.
    store->m_state.finish(mutation, success);
    emit store->stateChanged();
    const QString action = archived ? QStringLiteral("archive") : QStringLiteral("restore");
    store->captureResult(context, action, success ? QStringLiteral("accepted") : QStringLiteral("failed"));
    if (!success) {
        store->notice(AppModelNotice::Tone::warning, archived ? QStringLiteral("Could not archive activity. Try again.")
                                                              : QStringLiteral("Could not restore activity. Try again."));
    }
}

// ---- to-do run and stop ----

void TimelineStore::check(const MarlTodo &todo)
{
    // The tapped copy must still compare equal to an entry in the list; a tap on one that has
    // since been replaced is ignored.
    if (!m_owner || !m_todos.contains(todo))
        return;
    const auto busy = m_todoBusy.constFind(todo.id);
    const bool isBusy = busy != m_todoBusy.constEnd();
    if (isBusy && *busy == TodoBusy::stopping)
        return;
    // For one second after a start, further taps do nothing. A start at 12:00:00.0 ignores a tap
    // at 12:00:00.4, so a double tap can't start a to-do and stop it again; a tap at 12:00:01.0
    // counts.
    if (const auto lock = m_stopLocks.constFind(todo.id); lock != m_stopLocks.constEnd() && now() < *lock)
        return;
    const QString openOnPhone = QStringLiteral("Open this to-do in the Marl app on your phone to see the details.");
    const QUuid context = m_analytics.context ? m_analytics.context() : QUuid();
    // The busy mark is set before the task starts, because the task begins at once and removes the
    // mark when it ends.
    const auto begin = [&](bool run, TodoBusy mark, std::optional<QJsonObject> body) {
        if (m_todoErrors.remove(todo.id))
            emit todoErrorsChanged();
        m_todoBusy.insert(todo.id, mark);
        emit todoBusyChanged();
        todoTask(QPointer<TimelineStore>(this), m_generation, todo, run, std::move(body), context);
    };
    if (todo.canStop() && !isBusy) {
        begin(false, TodoBusy::stopping, QJsonObject());
        return;
    }
    // Comes after the stop case, so a running to-do reaches this point when it can't be stopped or
    // a request for it is pending.
    if (todo.status == MarlTodo::Status::running || isBusy || todo.status == MarlTodo::Status::done
        || (todo.lastChange && todo.lastChange->resolved)) {
        notice(AppModelNotice::Tone::info, openOnPhone);
        return;
    }
    if (todo.startsOnTap()) {
        m_stopLocks.insert(todo.id, now().addSecs(1));
        const QDateTime current = now();
        // Positive east of UTC: UTC+05:30 gives 19800 seconds and is sent as 330 minutes,
        // UTC-03:00 gives -180. The offset is taken for the current moment, so daylight saving
        // time is included.
        const int offsetSeconds = QTimeZone::systemTimeZone().offsetFromUtc(current);
        const QJsonObject body{{QStringLiteral("updatedAt"), todo.updatedAt},
                               {QStringLiteral("tzOffsetMinutes"), offsetSeconds / 60},
                               {QStringLiteral("timeZone"), zoneIdentifier()}};
        begin(true, TodoBusy::running, body);
        return;
    }
    notice(AppModelNotice::Tone::info, openOnPhone);
}

QCoro::Task<void> TimelineStore::todoTask(QPointer<TimelineStore> store, qint64 gen, MarlTodo todo, bool run,
                                          std::optional<QJsonObject> body, QUuid context)
{
    if (!store || store->m_generation != gen)
        co_return;
    const QString action = run ? QStringLiteral("run") : QStringLiteral("stop");
    Result<QByteArray> reply = std::unexpected(Error::user(QStringLiteral("Invalid request.")));
    const QStringList components{QStringLiteral("todos"), todo.id, action};
    if (const auto p = path(components))
        reply = co_await store->m_backend.send(QStringLiteral("POST"), *p, {}, body, todoHeaders(), run ? 60 : 10, {});
    if (!store)
        co_return;
    if (store->m_generation == gen) {
        if (!reply) {
            store->captureResult(context, action, QStringLiteral("failed"));
            QString sentence = run ? QStringLiteral("Couldn\u2019t start this. Try again.")
                                   : QStringLiteral("Couldn\u2019t stop this. Try again.");
            // For these three statuses the message from the service is shown; other errors get the
            // general sentence.
            if (const auto *b = reply.error().backend(); b && (b->status == 409 || b->status == 422 || b->status == 429))
                sentence = b->message;
            store->m_todoErrors.insert(todo.id, sentence);
            emit store->todoErrorsChanged();
            // Reads the list again after a failure, since the held copy may be out of date. The
            // busy mark stays until this read is over.
            co_await store->refreshTodos();
        } else {
            const auto decoded = MarlTodo::decodeOne(*reply);
            // A reply for another to-do or another day is not merged and is treated as unreadable.
            if (decoded && decoded->id == todo.id && decoded->day == store->m_day) {
                store->captureResult(context, action, QStringLiteral("accepted"));
                // A list requested before this reply may still show the old status, so reads in
                // progress are made void before merging.
                store->m_todoReadID.reset();
                QList<MarlTodo> next = store->m_todos;
                auto it = std::find_if(next.begin(), next.end(), [&](const MarlTodo &t) { return t.id == todo.id; });
                if (it == next.end()) {
                    next.append(*decoded);
                } else {
                    const auto stored = TimelineTime::date(it->updatedAt);
                    const auto arriving = TimelineTime::date(decoded->updatedAt);
                    // The same rule as in receiveTodos: the held copy stays only if both dates can
                    // be read and its own is later.
                    if (!(stored && arriving && *stored > *arriving))
                        *it = *decoded;
                }
                store->m_todos = std::move(next);
                emit store->todosChanged();
            } else {
                store->captureResult(context, action, QStringLiteral("failed"));
                store->m_todoErrors.insert(todo.id, unreadableReply);
                emit store->todoErrorsChanged();
                co_await store->refreshTodos();
            }
        }
    }
    // Tested again because refreshTodos may have waited. After a change of day the marks are
    // already cleared, and one with the same id would belong to a newer request.
    if (store && store->m_generation == gen) {
        if (store->m_todoBusy.remove(todo.id))
            emit store->todoBusyChanged();
    }
}

// ---- notices and analytics ----

void TimelineStore::notice(AppModelNotice::Tone tone, const QString &text)
{
    if (onNotice)
        onNotice(AppModelNotice::make(tone, text));
}

void TimelineStore::captureResult(const QUuid &context, const QString &action, const QString &outcome)
{
    if (!m_analytics.capture)
        return;
    // Drops the event when the context differs from the one taken at the start of the action.
    // Without a context function this test is skipped.
    if (m_analytics.context && m_analytics.context() != context)
        return;
    m_analytics.capture(mutationEvent, {{QStringLiteral("action"), action}, {QStringLiteral("outcome"), outcome}});
}

} // namespace marl
