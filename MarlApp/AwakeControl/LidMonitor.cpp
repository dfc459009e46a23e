/*
 * Follows the lid through asynchronous sensor reads. A sensor signal starts or restarts the
 * debounce timer, the timer calls refresh(), and readLid() passes the answer to apply(), which
 * updates the values, emits the signals and settles a pending notice.
 */
#include "AwakeControl/LidMonitor.h"

namespace marl {

LidMonitor::LidMonitor(LidSensor &sensor, Clock &clock, QObject *parent)
    : QObject(parent), m_sensor(sensor), m_clock(clock)
{
}

LidMonitor::~LidMonitor()
{
    // The scheduled callback captures a bare this, so it must not outlive the monitor.
    if (m_debounce)
        m_clock.cancel(m_debounce);
}

void LidMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    refresh();
    connect(&m_sensor, &LidSensor::changed, this, &LidMonitor::scheduleRead);
    m_sensor.start();
}

void LidMonitor::refresh()
{
    readLid(QPointer<LidMonitor>(this), &m_sensor, ++m_read);
}

QCoro::Task<void> LidMonitor::readLid(QPointer<LidMonitor> self, LidSensor *sensor, quint64 read)
{
    const LidReading reading = co_await sensor->read();
    // During the wait the monitor may have gone or a newer read begun: read 3 answering after read
    // 4 started is dropped.
    if (!self || self->m_read != read)
        co_return;
    self->apply(reading);
}

void LidMonitor::apply(const LidReading &reading)
{
    // An unreadable lid counts as open, and closing it as sleeping.
    const bool closed = reading.closed.value_or(false);
    const bool causesSleep = reading.causesSleep.value_or(true);
    // Taken out before the signals, so one notice is settled once. Open, closed and open again
    // within the delay compares equal and stays quiet.
    const std::optional<bool> noticeFrom = std::exchange(m_noticeFrom, std::nullopt);
    if (closed != m_closed) {
        m_closed = closed;
        emit closedChanged();
    }
    if (causesSleep != m_causesSleep) {
        m_causesSleep = causesSleep;
        emit lidCausesSleepChanged();
    }
    if (noticeFrom && *noticeFrom != m_closed && onChange)
        onChange(m_closed);
}

void LidMonitor::scheduleRead()
{
    if (m_debounce)
        m_clock.cancel(m_debounce);
    m_debounce = m_clock.schedule(debounceDelay, [this] { debouncedRead(); });
}

void LidMonitor::debouncedRead()
{
    m_debounce = 0;
    // Whichever read answers last settles the notice: a refresh meanwhile does not swallow it.
    if (!m_noticeFrom)
        m_noticeFrom = m_closed;
    refresh();
}

} // namespace marl
