/*
 * Runs a polling coroutine that alternates one scan on a pool thread with a cancellable sleep.
 * start() gives each loop its own cancel token, and the loop checks that token and a guarded
 * pointer to the watcher after each wait, since either may have changed meanwhile.
 */
#include "Meetings/MeetingCallWatcher.h"

#include "Runtime/Clock.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace marl {

namespace {

// Takes the shared pointer by value, so the scanner outlives a watcher destroyed during the scan.
MeetingCallScan scanOff(std::shared_ptr<MeetingCallScanner> scanner)
{
    return scanner->scan();
}

} // namespace

MeetingCallWatcher::MeetingCallWatcher(Clock &clock, std::shared_ptr<MeetingCallScanner> scanner, QObject *parent)
    : QObject(parent), m_clock(clock), m_scanner(std::move(scanner))
{
}

MeetingCallWatcher::~MeetingCallWatcher()
{
    cancel();
}

MeetingCallWatcher::Reading MeetingCallWatcher::reading(const MeetingCallScan &scan, const std::optional<MeetingEvent> &event)
{
    Reading r;
    r.calls = MeetingCalls::calls(scan.users, scan.running, event);
    for (const MeetingMicUser &user : scan.users) {
        if (const auto app = MeetingCalls::app(user.bundleID))
            r.onMic.insert(app->id);
    }
    return r;
}

void MeetingCallWatcher::start()
{
    if (m_running)
        return;
    m_running = true;
    m_task = std::make_unique<CancelSource>();
    loop(QPointer<MeetingCallWatcher>(this), m_task->token());
}

void MeetingCallWatcher::cancel()
{
    if (m_task)
        m_task->cancel();
    // A loop still winding down keeps its own cancelled token, so a start() right after this
    // cannot revive it.
    m_task.reset();
    m_running = false;
}

QCoro::Task<> MeetingCallWatcher::loop(QPointer<MeetingCallWatcher> self, CancelToken token)
{
    while (!token.isCancelled() && self) {
        co_await self->read(token);
        if (token.isCancelled() || !self)
            co_return;
        // Taken afresh each round, so a changed interval applies from the next sleep and does not
        // shorten the current one.
        const std::chrono::milliseconds pause = self->interval;
        Clock &clock = self->m_clock;
        if (!co_await sleepFor(clock, pause, token))
            co_return;
    }
}

QCoro::Task<> MeetingCallWatcher::read(CancelToken token)
{
    if (!isEnabled())
        co_return;
    QPointer<MeetingCallWatcher> self(this);
    QFuture<MeetingCallScan> pending = QtConcurrent::run(&scanOff, m_scanner);
    const MeetingCallScan scan = co_await pending;
    // The watcher may be gone once the scan returns, so self is tested before any member is used.
    if (token.isCancelled() || !self || !self->isEnabled())
        co_return;
    const auto current = self->event();
    if (self->onReading)
        self->onReading(reading(scan, current));
}

} // namespace marl
