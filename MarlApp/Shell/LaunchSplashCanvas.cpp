#include "Shell/LaunchSplashCanvas.h"

#include "Shell/LaunchSplashArtwork.h"
#include "Components/ViewClock.h"

#include <QPainter>
#include <QPointer>

namespace marl {

LaunchSplashCanvas::LaunchSplashCanvas(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(false);
}

LaunchSplashCanvas::~LaunchSplashCanvas()
{
    if (m_timer)
        ViewClock::current().cancel(m_timer);
}

double LaunchSplashCanvas::now() const
{
    return ViewClock::current().monotonic().count() / 1000.0;
}

void LaunchSplashCanvas::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

void LaunchSplashCanvas::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    emit reduceMotionChanged();
}

void LaunchSplashCanvas::setFrozenElapsed(double seconds)
{
    if (seconds == m_frozenElapsed)
        return;
    m_frozenElapsed = seconds;
    emit frozenElapsedChanged();
    update();
}

void LaunchSplashCanvas::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    m_started = now();
    schedule();
}

void LaunchSplashCanvas::schedule()
{
    QPointer<LaunchSplashCanvas> self(this);
    // Frames at 60 per second (15 with reduced motion); each frame also checks the timing.
    const auto interval = std::chrono::milliseconds(m_reduceMotion ? 66 : 16);
    m_timer = ViewClock::current().schedule(interval, [self] {
        if (!self)
            return;
        self->m_timer = 0;
        self->poll();
    });
}

void LaunchSplashCanvas::poll()
{
    if (m_done || m_frozenElapsed >= 0)
        return;
    const double t = now();
    if (!m_opening && LaunchSplashTiming::shouldOpen(t - m_started, m_ready, m_reduceMotion))
        m_opening = t;
    update();
    if (m_opening && t - *m_opening >= LaunchSplashTiming::closingDuration(m_reduceMotion)) {
        m_done = true;
        emit finished();
        return;
    }
    schedule();
}

void LaunchSplashCanvas::paint(QPainter *painter)
{
    const double t = m_frozenElapsed >= 0 ? m_frozenElapsed : now() - m_started;
    double reveal = 0;
    if (m_frozenElapsed < 0 && m_opening)
        reveal = std::min(1.0, (now() - *m_opening) / LaunchSplashTiming::closingDuration(m_reduceMotion));
    LaunchSplashArtwork::draw(*painter, QSizeF(width(), height()), t, reveal, m_reduceMotion);
}

} // namespace marl
