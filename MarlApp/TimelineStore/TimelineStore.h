/*
 * Gives the timeline page one Qt object to read from: getters return the held values, and each
 * observed field has a change signal. Polling needs both an owner, set through reset, and
 * setActive(true); the order of the two calls does not matter. Without an owner, loading and
 * changing calls return early. Work that waits for the network or the clock runs in coroutines,
 * and the static ones reach the store through a QPointer because they can outlive it.
 */
#pragma once

#include "ModelKit/AppModelNotice.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Waker.h"
#include "Timeline/DayLogs.h"
#include "Timeline/MarlTodo.h"
#include "Timeline/TimelineActivityState.h"
#include "TimelineStore/TimelineBackend.h"
#include "Timeline/TimelineDayState.h"
#include "Timeline/TimelineRow.h"
#include "Timeline/TimelineTime.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace marl {

// Everything the timeline page shows for the selected day, loaded from the service and thrown
// away when the day or the account changes. Every asynchronous result is guarded by the
// generation, which grows whenever the day's data is thrown away.
class TimelineStore : public QObject {
    Q_OBJECT

public:
    enum class TodoBusy { running, stopping };

    // The backend and the clock are kept as references, so both must outlive the store.
    TimelineStore(TimelineBackend &backend, Clock &clock, TimelineAnalytics analytics = {}, QObject *parent = nullptr);
    ~TimelineStore() override;

    static const QMap<QString, QString> &todoHeaders();
    // Joins path components, each percent-encoded; refuses empty, "." and ".." components.
    static Result<QString> path(const QStringList &components);

    // Also returns to the current day, closes the calendar and drops the markers, even when the
    // owner is the same as before.
    void reset(const std::optional<QString> &owner);
    void select(const QDateTime &date);
    void setActive(bool on);

    // True when the activities were decoded, false when they could not be loaded or read, and
    // empty when there is no owner or the refresh was abandoned. Calls made during a running
    // refresh join it and get its result.
    QCoro::Task<std::optional<bool>> refresh();
    // Fetches the range from the smallest to the largest key in one request, but results are
    // matched to the days listed.
    void loadMarkers(const QStringList &days);
    void pull();
    void setArchived(const TimelineActivity &activity, bool archived);
    // Handles a tap: starts or stops the to-do, or sends a notice when it can do neither.
    void check(const MarlTodo &todo);

    // May be left unset, in which case notices are dropped.
    std::function<void(const AppModelNotice &)> onNotice;

    // Observed fields.
    const QString &day() const { return m_day; }
    // The time at which the current day was last noted, not a running clock. It moves on reset and
    // when the poller sees a new day.
    const QDateTime &today() const { return m_today; }
    const TimelineActivityState &state() const { return m_state; }
    const QList<MarlTodo> &todos() const { return m_todos; }
    const QList<LogGroup> &logs() const { return m_logs; }
    const QHash<QString, bool> &markers() const { return m_markers; }
    bool reviewing() const { return m_reviewing; }
    const QHash<QString, TodoBusy> &todoBusy() const { return m_todoBusy; }
    const QHash<QString, QString> &todoErrors() const { return m_todoErrors; }
    const std::optional<QString> &expandedActivity() const { return m_expandedActivity; }
    const std::optional<QString> &expandedLog() const { return m_expandedLog; }
    bool calendarOpen() const { return m_calendarOpen; }
    void setExpandedActivity(std::optional<QString> id);
    void setExpandedLog(std::optional<QString> id);
    void setCalendarOpen(bool open);

    // Derived values.
    QDateTime selectedDate() const;
    bool isToday() const;
    TimelineDayState dayState() const;
    QList<MarlTodo> looseTodos() const;
    // The same for the feed rows the caller already built from this store's activities and logs.
    QList<MarlTodo> looseTodos(const QList<TimelineRow> &rows) const;
    QList<MarlTodo> todos(const QString &activityId) const;

    qint64 generation() const { return m_generation; }
    bool polling() const { return bool(m_poller); }
    bool reviewRunning() const { return bool(m_review); }

signals:
    void dayChanged();
    void todayChanged();
    void stateChanged();
    void todosChanged();
    void logsChanged();
    void markersChanged();
    void reviewingChanged();
    void todoBusyChanged();
    void todoErrorsChanged();
    void expandedActivityChanged();
    void expandedLogChanged();
    void calendarOpenChanged();

private:
    struct Flight;
    // The values index a table of names in the source file, so the order must match there.
    enum class ReviewOutcome { accepted, current, rateLimited, failed };

    void start();
    void clearDay(const QString &key);
    void setToday(const QDateTime &now);
    void setReviewing(bool on);
    void setTodos(QList<MarlTodo> todos);
    void receiveTodos(const QList<MarlTodo> &incoming, const QUuid &readID);
    void startReview();
    void notice(AppModelNotice::Tone tone, const QString &text);
    void captureResult(const QUuid &context, const QString &action, const QString &outcome);
    QString dayKeyOf(const QDateTime &date) const;
    QDateTime now() const { return m_clock.now(); }

    QCoro::Task<Result<QByteArray>> load(QStringList components, QMap<QString, QString> query,
                                         QMap<QString, QString> headers, double timeout, CancelToken token);
    QCoro::Task<void> refreshTodos();

    // The arguments of these tasks are taken by value, since a reference to a caller's variable
    // could dangle after the first wait.
    static QCoro::Task<void> poll(QPointer<TimelineStore> store, CancelToken token);
    static QCoro::Task<void> runRefresh(QPointer<TimelineStore> store, std::shared_ptr<Flight> flight, qint64 gen,
                                        QString day, qint64 revision, QString zone, QUuid readID);
    static QCoro::Task<void> markersTask(QPointer<TimelineStore> store, qint64 gen, QStringList days, QUuid requestID);
    static QCoro::Task<void> pullTask(QPointer<TimelineStore> store, qint64 gen);
    static QCoro::Task<void> reviewTask(QPointer<TimelineStore> store, CancelToken token, qint64 gen, QUuid context,
                                        bool live, std::optional<QString> before, QDateTime requestedAt);
    static QCoro::Task<std::optional<ReviewOutcome>> requestReview(QPointer<TimelineStore> store, CancelToken token);
    static QCoro::Task<void> archiveTask(QPointer<TimelineStore> store, qint64 gen, TimelineActivity activity,
                                         QString day, bool archived, TimelineActivityState::Mutation mutation,
                                         QUuid context);
    static QCoro::Task<void> todoTask(QPointer<TimelineStore> store, qint64 gen, MarlTodo todo, bool run,
                                      std::optional<QJsonObject> body, QUuid context);

    TimelineBackend &m_backend;
    Clock &m_clock;
    TimelineAnalytics m_analytics;

    QString m_day;
    QDateTime m_today;
    TimelineActivityState m_state;
    QList<MarlTodo> m_todos;
    QList<LogGroup> m_logs;
    QHash<QString, bool> m_markers;
    bool m_reviewing = false;
    QHash<QString, TodoBusy> m_todoBusy;
    QHash<QString, QString> m_todoErrors;
    std::optional<QString> m_expandedActivity;
    std::optional<QString> m_expandedLog;
    bool m_calendarOpen = false;

    // Tested for presence only; the value itself is not put into a request by this class.
    std::optional<QString> m_owner;
    // Grows and is not set back, so a value remembered by an old task can't match again.
    qint64 m_generation = 0;
    bool m_active = false;
    std::unique_ptr<CancelSource> m_poller;
    // Set while a refresh runs, which is how later callers find it and join instead of sending the
    // requests again.
    std::shared_ptr<Flight> m_inflight;
    // Set while a review runs, and so also the guard against starting a second one.
    std::unique_ptr<CancelSource> m_review;
    // Id of the newest to-do read. While it is empty, arriving lists are refused.
    std::optional<QUuid> m_todoReadID;
    // Newest request for each day key; a reply fills just the days that still carry its id.
    QHash<QString, QUuid> m_markerRequests;
    // For each to-do, the time before which taps are ignored after a start.
    QHash<QString, QDateTime> m_stopLocks;
};

} // namespace marl
