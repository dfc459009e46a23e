/*
 * Turns the state of the TimelineStore into what the timeline page draws, and passes the page's
 * actions back to that store. Store signals that affect the rows lead through scheduleRebuild to
 * one queued rebuild, which refreshes the header texts, builds the rows, updates the feed model
 * and then derives the day status and the loose to-dos. Expanding, archiving or checking something
 * changes the store, and the rows follow when its signals come back. Between appear and disappear
 * the store is active according to the window's visibility. Row maps and log totals are kept
 * across rebuilds, so unchanged rows are not made again.
 */
#include "Timeline/TimelinePageModel.h"

#include "AppModel/AppModel.h"
#include "Desktop/EmailComposer.h"
#include "Runtime/Assign.h"
#include "Components/ViewClock.h"
#include "Timeline/ActivityText.h"
#include "Timeline/Pebble.h"
#include "Timeline/TimelineRow.h"
#include "Timeline/TimelineRowTexts.h"
#include "TimelineStore/TimelineStore.h"
#include "Timeline/TimelineViewRules.h"

#include <QClipboard>
#include <QGuiApplication>

namespace marl {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a kind is added. A value outside the listed ones gives a null string.
QString dayStateName(TimelineDayState::Kind kind)
{
    switch (kind) {
    case TimelineDayState::Kind::building:
        return QStringLiteral("building");
    case TimelineDayState::Kind::activities:
        return QStringLiteral("activities");
    case TimelineDayState::Kind::loading:
        return QStringLiteral("loading");
    case TimelineDayState::Kind::archived:
        return QStringLiteral("archived");
    case TimelineDayState::Kind::starting:
        return QStringLiteral("starting");
    case TimelineDayState::Kind::off:
        return QStringLiteral("off");
    case TimelineDayState::Kind::quiet:
        return QStringLiteral("quiet");
    case TimelineDayState::Kind::unavailable:
        return QStringLiteral("unavailable");
    case TimelineDayState::Kind::upcoming:
        return QStringLiteral("upcoming");
    }
    return {};
}

// The order is kept, and rebuildFeed compares these lists: to-dos that only changed places count
// as a change of their activity's row.
QStringList idsOf(const QList<MarlTodo> &todos)
{
    QStringList out;
    for (const auto &t : todos)
        out.append(t.id);
    return out;
}

} // namespace

TimelinePageModel::TimelinePageModel(QObject *parent) : TimelinePageModel(AppModel::instance(), parent) {}

TimelinePageModel::TimelinePageModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    // A null model fails here, since store() dereferences it at once.
    TimelineStore &s = store();
    connect(&s, &TimelineStore::dayChanged, this, &TimelinePageModel::dayMoved);
    // These signals often come in bursts, so they share the queued path. The reviewing and
    // calendar signals below are forwarded directly, because their getters read the store and need
    // no rebuild.
    for (auto signal : {&TimelineStore::todayChanged, &TimelineStore::stateChanged, &TimelineStore::logsChanged,
                        &TimelineStore::todosChanged, &TimelineStore::expandedActivityChanged,
                        &TimelineStore::expandedLogChanged})
        connect(&s, signal, this, &TimelinePageModel::scheduleRebuild);
    connect(&s, &TimelineStore::reviewingChanged, this, &TimelinePageModel::reviewingChanged);
    connect(&s, &TimelineStore::calendarOpenChanged, this, &TimelinePageModel::calendarOpenChanged);
    connect(&m_looseTodos, &KeyListModel::countChanged, this, &TimelinePageModel::looseTodoCountChanged);
    connect(model, &AppModel::windowVisibleChanged, this, &TimelinePageModel::windowVisibilityChanged);
    // The refresh command of the menu reviews the day while this page shows.
    connect(model, &AppModel::timelinePullRequested, this, [this] { store().pull(); });
    // The first build runs directly, so the texts and rows are filled when the constructor
    // returns. The page is not shown yet, so this build asks for no scrolling.
    rebuild();
}

TimelinePageModel::~TimelinePageModel()
{
    // A page destroyed while it still shows would otherwise leave the store active and the
    // calendar open.
    disappear();
}

AppModel &TimelinePageModel::appModel() const
{
    return *m_model;
}

TimelineStore &TimelinePageModel::store() const
{
    return m_model->timeline();
}

QString TimelinePageModel::day() const
{
    return store().day();
}

bool TimelinePageModel::reviewing() const
{
    return store().reviewing();
}

bool TimelinePageModel::calendarOpen() const
{
    return store().calendarOpen();
}

void TimelinePageModel::setCalendarOpen(bool open)
{
    store().setCalendarOpen(open);
}

// The signal goes out only when the value differs, which also ends a binding loop between the view
// and this property. The next rebuildFeed reads the value when it decides whether to follow.
void TimelinePageModel::setAtEnd(bool atEnd)
{
    if (assign(m_atEnd, atEnd))
        emit atEndChanged();
}

void TimelinePageModel::setFollowed(const QString &followed)
{
    if (assign(m_followed, followed))
        emit followedChanged();
}

// ---- lifecycle ----

void TimelinePageModel::appear()
{
    // A second appear without a disappear between them does nothing, so the view is not scrolled
    // again.
    if (m_shown)
        return;
    m_shown = true;
    (void)Pebble::isRegistered();
    store().setActive(m_model->windowVisible());
    // With rows already there the page goes to the end now and notes the day as followed. With
    // none, the decision falls to the rebuild that brings them.
    if (hasRows()) {
        setFollowed(store().day());
        emit scrollToEnd();
    }
    emit shownChanged();
}

void TimelinePageModel::disappear()
{
    // The model is held by a QPointer and may be gone before the page, as when the destructor
    // calls this. It has to be checked before store(), which dereferences it.
    if (!m_shown || !m_model)
        return;
    m_shown = false;
    store().setActive(false);
    store().setCalendarOpen(false);
    emit shownChanged();
}

void TimelinePageModel::windowVisibilityChanged()
{
    // A hidden page ignores the window; appear reads the visibility afresh.
    if (m_shown)
        store().setActive(m_model->windowVisible());
}

void TimelinePageModel::dayMoved()
{
    // Cleared before the rebuild is queued, so that rebuild does not take the new day for one
    // already followed. The old rows stay in the feed until it runs, while dayChanged and the
    // scroll to the top go out at once.
    setFollowed(QString());
    emit dayChanged();
    emit scrollToTop();
    scheduleRebuild();
}

// ---- what the page shows ----

void TimelinePageModel::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The queued call runs once control is back in the event loop. Five store signals in one turn
    // thus give one rebuild: the first sets the flag and the other four return early.
    QMetaObject::invokeMethod(this, &TimelinePageModel::rebuild, Qt::QueuedConnection);
}

void TimelinePageModel::rebuild()
{
    // Cleared first, so a store change caused by the signals below can queue another rebuild
    // instead of being lost.
    m_rebuildPending = false;
    refreshDayTexts();
    if (assign(m_writing, store().state().review().refreshing))
        emit writingChanged();
    const auto rows = TimelineRow::build(store().state().activities(), store().logs(), GregorianCalendar::current());
    rebuildFeed(rows);
    refreshDayStatus();
    m_looseTodos.setKeys(idsOf(store().looseTodos(rows)));
}

void TimelinePageModel::refreshDayTexts()
{
    const TimelineStore &s = store();
    const QString todayKey = TimelineTime::dayKey(s.today(), GregorianCalendar::current());
    // Both keys matter: at midnight the selected day stays the same, but its label relative to
    // today may not.
    if (s.day() == m_textsDay && todayKey == m_textsToday)
        return;
    m_textsDay = s.day();
    m_textsToday = todayKey;
    const QDateTime selected = s.selectedDate();
    const QLocale locale;
    bool changed = assign(m_dayLabel, TimelineTime::relativeDay(selected, s.today(), GregorianCalendar::current(), locale));
    // The assign stands left of the || so that it runs even when an earlier text has already
    // changed. With the operands swapped, the remaining texts would be skipped.
    changed = assign(m_dayAccessibleName, TimelineTime::fullDate(selected) + QStringLiteral(". Choose day")) || changed;
    changed = assign(m_dateDetail, TimelineTime::dateDetail(selected, locale)) || changed;
    if (changed)
        emit dayTextsChanged();
}

void TimelinePageModel::refreshDayStatus()
{
    const TimelineDayState state = store().dayState();
    // Not each state has texts, and a state with a title may lack a detail. Missing ones become
    // null strings, which clears what the previous state left.
    const auto copy = state.copy();
    bool changed = assign(m_dayStatus, dayStateName(state.kind()));
    changed = assign(m_dayStatusTitle, copy ? copy->title : QString()) || changed;
    changed = assign(m_dayStatusDetail, copy ? copy->detail.value_or(QString()) : QString()) || changed;
    if (changed)
        emit dayStatusChanged();
}

void TimelinePageModel::rebuildFeed(const QList<TimelineRow> &rows)
{
    const TimelineStore &s = store();
    const GregorianCalendar calendar = GregorianCalendar::current();
    const QLocale locale;
    const QDateTime now = ViewClock::current().now();
    // The flag tells totals never made from totals made for an empty list of logs, as m_totalsOf
    // starts out empty too.
    if (!m_haveTotals || m_totalsOf != s.logs()) {
        m_totals = DayLogs::runningTotals(s.logs(), [&locale](const QString &at) { return LogRowText::clock(at, locale); });
        m_totalsOf = s.logs();
        m_haveTotals = true;
    }
    const QHash<QString, QString> &totals = m_totals;

    // Rows drawn before are taken as they are unless what they show changed; the cache keeps only
    // the rows of this build.
    const quint64 stamp = ++m_stamp;
    QList<TimelineFeedEntry> entries;
    entries.reserve(rows.size());
    for (const auto &row : rows) {
        TimelineFeedEntry entry{row.id, {}, row.first, row.last, false, {}};
        if (const auto *a = std::get_if<TimelineActivity>(&row.content)) {
            entry.kind = QStringLiteral("activity");
            // Expansion is kept out of the cached map, so opening or closing a row does not make
            // its texts again.
            entry.expanded = s.expandedActivity() == a->id;
            const QStringList todoIds = idsOf(s.todos(a->id));
            // The subscript inserts a default entry for a new id. Its stamp is 0, and real stamps
            // start at 1, so 0 marks an entry not filled yet. The reference is used only until the
            // next insertion, which may move entries.
            CachedActivity &cached = m_activities[a->id];
            // An unchanged activity is still made again if its texts depended on the time at the
            // last making.
            if (cached.stamp == 0 || cached.source != *a || cached.todoIds != todoIds || cached.movesWithTime) {
                QVariantMap fresh = TimelineRowTexts::activity(*a, todoIds, now, calendar, locale);
                // When the new map equals the old one, the old one stays, so a row whose wording
                // did not move keeps its shared data.
                if (cached.stamp == 0 || cached.row != fresh)
                    cached.row = std::move(fresh);
                cached.source = *a;
                cached.todoIds = todoIds;
                cached.movesWithTime = TimelineRowTexts::movesWithTime(*a, now);
            }
            cached.stamp = stamp;
            entry.row = cached.row;
        } else {
            const auto &g = std::get<LogGroup>(row.content);
            entry.kind = QStringLiteral("log");
            entry.expanded = s.expandedLog() == g.id;
            const auto totalIt = totals.constFind(g.id);
            // A group without a total gives nullopt, so gaining or losing a total also counts as a
            // change.
            const std::optional<QString> total = totalIt == totals.constEnd() ? std::nullopt : std::optional<QString>(*totalIt);
            CachedLog &cached = m_logs[g.id];
            if (cached.stamp == 0 || cached.source != g || cached.total != total) {
                cached.row = TimelineRowTexts::log(g, total, locale);
                cached.source = g;
                cached.total = total;
            }
            cached.stamp = stamp;
            entry.row = cached.row;
        }
        entries.append(std::move(entry));
    }
    // In build 7 the rows met above carry stamp 7. An entry still at 6 was not in this build and
    // goes, so the caches do not grow as days are visited.
    m_activities.removeIf([stamp](const auto &it) { return it.value().stamp != stamp; });
    m_logs.removeIf([stamp](const auto &it) { return it.value().stamp != stamp; });

    // Both values are read before apply, which replaces the list they come from.
    const QStringList before = m_feed.ids();
    const bool hadRows = hasRows();
    m_feed.apply(std::move(entries));
    if (hadRows != hasRows())
        emit hasRowsChanged();
    // The followed day is recorded before the scroll is requested. A page that is not shown skips
    // this, and appear does its own scrolling.
    if (m_shown && TimelineFollow::follows(before, m_feed.ids(), m_followed, s.day(), m_atEnd)) {
        setFollowed(s.day());
        emit scrollToEnd();
    }
}

// ---- actions ----

void TimelinePageModel::toggleCalendar()
{
    store().setCalendarOpen(!store().calendarOpen());
}

// The store holds one expanded activity id, so opening a second activity closes the first. Only
// opening is captured as an event, not closing.
void TimelinePageModel::toggleActivity(const QString &activityId)
{
    TimelineStore &s = store();
    if (s.expandedActivity() == activityId) {
        s.setExpandedActivity(std::nullopt);
        return;
    }
    m_model->capture(QStringLiteral("mac_timeline_action"), {{QStringLiteral("action"), QStringLiteral("expand_activity")}});
    s.setExpandedActivity(activityId);
}

void TimelinePageModel::toggleLog(const QString &groupId)
{
    TimelineStore &s = store();
    if (s.expandedLog() == groupId) {
        s.setExpandedLog(std::nullopt);
        return;
    }
    m_model->capture(QStringLiteral("mac_timeline_action"), {{QStringLiteral("action"), QStringLiteral("expand_log")}});
    s.setExpandedLog(groupId);
}

// Gives a copy, which stays valid when the store's list changes later. The search covers the
// activities of the store's current state only, and an id not among them gives nullopt.
std::optional<TimelineActivity> TimelinePageModel::activity(const QString &activityId) const
{
    for (const auto &a : store().state().activities()) {
        if (a.id == activityId)
            return a;
    }
    return std::nullopt;
}

void TimelinePageModel::archive(const QString &activityId)
{
    if (const auto a = activity(activityId))
        store().setArchived(*a, true);
}

void TimelinePageModel::check(const QString &todoId)
{
    for (const auto &t : store().todos()) {
        if (t.id == todoId) {
            // The loop ends right after the call, so it does not go on through a list the call may
            // have changed.
            store().check(t);
            return;
        }
    }
}

bool TimelinePageModel::copyShare(const QString &activityId)
{
    const auto a = activity(activityId);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!a || !clipboard)
        return false;
    const QString message = ActivityText::shareText(*a, store().todos(activityId), ViewClock::current().now()).message;
    clipboard->setText(message);
    // Setting the text reports no result, so it is read back: true means the clipboard really
    // holds the message.
    return clipboard->text() == message;
}

void TimelinePageModel::emailShare(const QString &activityId)
{
    const auto a = activity(activityId);
    if (!a)
        return;
    const auto share = ActivityText::shareText(*a, store().todos(activityId), ViewClock::current().now());
    EmailComposer::shared().compose(share.title, share.message);
}

} // namespace marl
