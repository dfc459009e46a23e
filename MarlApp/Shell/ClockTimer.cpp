/*
 * Keeps at most one callback scheduled on the view clock: each restart cancels the pending one and
 * schedules anew only if the component is complete and running. A changed interval leaves a
 * pending callback alone: going from 1000 to 200 counts from the next restart.
 */
#include "Shell/ClockTimer.h"

#include "Components/ViewClock.h"

#include <QPointer>

namespace marl {

ClockTimer::ClockTimer(QObject *parent)
    : QObject(parent)
{
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::setInterval(int interval)
{
    if (interval == m_interval)
        return;
    m_interval = interval;
    emit intervalChanged();
}

void ClockTimer::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
    restart();
}

void ClockTimer::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit keyChanged();
    restart();
}

void ClockTimer::componentComplete()
{
    m_complete = true;
    restart();
}

void ClockTimer::stop()
{
    if (m_timer)
        ViewClock::current().cancel(m_timer);
    m_timer = 0;
}

void ClockTimer::restart()
{
    stop();
    if (!m_complete || !m_running)
        return;
    QPointer<ClockTimer> self(this);
    m_timer = ViewClock::current().schedule(std::chrono::milliseconds(m_interval), [self] {
        if (!self)
            return;
        // Cleared before the signal, so a handler that changes the key can schedule anew without
        // cancelling a spent id.
        self->m_timer = 0;
        emit self->triggered();
    });
}

} // namespace marl
