/*
 * Keeps one to-do line in step with its page's store. Store signals, page visibility, a new id and
 * the one-second ticker all lead to refresh(), which looks the to-do up afresh, rebuilds the whole
 * line and emits changed() only on a difference. Before componentComplete() the setters just store
 * their values, because refresh() returns early and reconnect() connects nothing.
 */
#include "Timeline/TimelineTodoLine.h"

#include "Components/ViewClock.h"
#include "Timeline/TimelinePageModel.h"
#include "TimelineStore/TimelineStore.h"

namespace marl {

using namespace std::chrono_literals;

TimelineTodoLine::TimelineTodoLine(QObject *parent) : QObject(parent) {}

TimelineTodoLine::~TimelineTodoLine() = default;

void TimelineTodoLine::setPage(TimelinePageModel *page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
    reconnect();
}

void TimelineTodoLine::setTodoId(const QString &id)
{
    if (id == m_todoId)
        return;
    m_todoId = id;
    emit todoIdChanged();
    refresh();
}

void TimelineTodoLine::componentComplete()
{
    m_complete = true;
    // The schedule starts now: the texts move on once a second from the line's creation.
    m_ticker = std::make_unique<Repeater>(ViewClock::current(), [this] { refresh(); });
    reconnect();
}

void TimelineTodoLine::reconnect()
{
    // The old page's store may live on, so its connections have to go, or it would keep triggering
    // refreshes here.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_page && m_complete) {
        TimelineStore &store = m_page->store();
        for (auto signal : {&TimelineStore::todosChanged, &TimelineStore::todoBusyChanged, &TimelineStore::todoErrorsChanged})
            m_connections.append(connect(&store, signal, this, &TimelineTodoLine::refresh));
        // Visibility matters because refresh() is the place that starts and stops the ticker.
        m_connections.append(connect(m_page, &TimelinePageModel::shownChanged, this, &TimelineTodoLine::refresh));
    }
    // Also runs without a page, which resets the line to its empty state.
    refresh();
}

QString TimelineTodoLine::icon() const
{
    switch (m_line.icon) {
    case TodoLine::Icon::waiting:
        return QStringLiteral("waiting");
    case TodoLine::Icon::live:
        return QStringLiteral("live");
    case TodoLine::Icon::symbol:
        return QStringLiteral("symbol");
    }
    return {};
}

void TimelineTodoLine::refresh()
{
    if (!m_complete)
        return;
    std::optional<MarlTodo> todo;
    std::optional<TimelineStore::TodoBusy> busy;
    std::optional<QString> error;
    if (m_page) {
        const TimelineStore &store = m_page->store();
        for (const auto &t : store.todos()) {
            if (t.id == m_todoId) {
                todo = t;
                break;
            }
        }
        if (const auto b = store.todoBusy().constFind(m_todoId); b != store.todoBusy().constEnd())
            busy = *b;
        if (const auto e = store.todoErrors().constFind(m_todoId); e != store.todoErrors().constEnd())
            error = *e;
    }
    const TodoLine next = todo ? TodoLine::of(*todo, busy, error, ViewClock::current().now()) : TodoLine();
    // Not on a page kept hidden: each tick would ask the window for a frame; showing it again
    // brings the texts up to now.
    const bool ticking = todo && TodoLine::ticks(*todo, busy) && m_page->shown();
    // Touches the ticker only on a change of state, since refresh() is itself the tick's callback
    // and runs far more often than the state changes.
    if (m_ticker && ticking != m_ticker->isActive()) {
        if (ticking)
            m_ticker->start(1s);
        else
            m_ticker->stop();
    }
    const bool exists = todo.has_value();
    // A tick that alters no text ends here, so bindings are not evaluated again for nothing.
    if (next == m_line && exists == m_exists)
        return;
    m_line = next;
    m_exists = exists;
    emit changed();
}

void TimelineTodoLine::check()
{
    if (m_page)
        m_page->check(m_todoId);
}

} // namespace marl
