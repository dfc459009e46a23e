#include "AwakeControl/LidMonitor.h"

namespace marl {

LidMonitor::LidMonitor(LidSensor &sensor, Clock &clock, QObject *parent)
    : QObject(parent), m_sensor(sensor), m_clock(clock)
{
}

LidMonitor::~LidMonitor()
{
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
    const LidReading reading = m_sensor.read();
    // An unreadable lid counts as open, and closing it as sleeping.
    const bool closed = reading.closed.value_or(false);
    const bool causesSleep = reading.causesSleep.value_or(true);
    if (closed != m_closed) {
        m_closed = closed;
        emit closedChanged();
    }
    if (causesSleep != m_causesSleep) {
        m_causesSleep = causesSleep;
        emit lidCausesSleepChanged();
    }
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
    const bool before = m_closed;
    refresh();
    if (m_closed != before && onChange)
        onChange(m_closed);
}

} // namespace marl
