/*
 * Places the segment from the clock's absolute time instead of counting ticks, so a late tick
 * costs smoothness but never position. The setters may run before componentComplete(); until then
 * update() and frame() return early, and componentComplete() creates the ticker and applies the
 * stored running state.
 */
#include "Timeline/TimelineRefreshFrames.h"

#include "Components/ViewClock.h"

#include <cmath>

namespace marl {

namespace {
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

TimelineRefreshFrames::TimelineRefreshFrames(QObject *parent) : QObject(parent) {}

TimelineRefreshFrames::~TimelineRefreshFrames() = default;

void TimelineRefreshFrames::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
    update();
}

void TimelineRefreshFrames::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit widthChanged();
    frame();
}

void TimelineRefreshFrames::componentComplete()
{
    m_complete = true;
    m_ticker = std::make_unique<Repeater>(ViewClock::current(), [this] { frame(); });
    update();
}

qreal TimelineRefreshFrames::offsetAt(double seconds, qreal width)
{
    double t = std::fmod(seconds, 1.4);
    // std::fmod keeps the sign of its first argument, so a clock before the reference date needs
    // this shift into 0 to 1.4.
    if (t < 0)
        t += 1.4;
    const double p = t / 1.4;
    const double e = p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2;
    // At width 100 the offset goes from -28 (p = 0) through 36 (p = 0.5) towards 100.
    return qreal(e * width * 1.28 - 0.28 * width);
}

void TimelineRefreshFrames::update()
{
    if (!m_ticker)
        return;
    if (m_running && !m_ticker->isActive()) {
        frame();
        m_ticker->start(std::chrono::milliseconds(16));
    } else if (!m_running) {
        m_ticker->stop();
    }
}

void TimelineRefreshFrames::frame()
{
    if (!m_complete)
        return;
    const double seconds = double(referenceDate.msecsTo(ViewClock::current().now())) / 1000.0;
    const qreal next = offsetAt(seconds, m_width);
    if (next == m_offset)
        return;
    m_offset = next;
    emit offsetChanged();
}

} // namespace marl
