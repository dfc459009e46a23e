/*
 * Drives the on-screen cursor: callers feed cues, pauses and sightings in, the choreography turns
 * them into a pose for a given time, and that pose is drawn on the surface. Callers' changes pass
 * through change(), which mutates the choreography and draws at once unless a frame run is already
 * going. render() and scheduleFrame() then keep a chain of single-shot clock callbacks alive while
 * the choreography reports movement. hide() bypasses that path and clears the remembered pose, so
 * the next visible one is presented again.
 */
#include "ComputerHost/MarlCursor.h"

#include "ComputerHost/CursorWindow.h"
#include "Components/Theme.h"

#include <QGuiApplication>
#include <QPointer>

#include <cmath>

namespace marl {

namespace CursorPlacement {

Placed aligned(const CursorPose &pose, double scale)
{
    // Rounding happens in device pixels, then goes back to points. At scale 2 an x of 10.3 becomes
    // floor(20.6) / 2 = 10, so the frame's left edge is 10 - 16 = -6.
    const double k = std::max(scale, 1.0);
    const double x0 = std::floor(k * pose.panelOrigin.x()) / k;
    const double y0 = std::floor(k * pose.panelOrigin.y()) / k;
    Placed out;
    out.frame = QRectF(x0 - 16, y0 - 16, 96, 96);
    const QPointF origin = out.frame.topLeft();
    // Holds the 16 point margin plus the fraction lost to rounding: 10.3 - (-6) = 16.3. Adding it
    // to both centroids cancels the snapping, so the mark does not jump between pixels while it
    // moves.
    const QPointF delta = pose.panelOrigin - origin;
    out.pose = pose;
    out.pose.panelOrigin = origin;
    out.pose.centroid += delta;
    if (out.pose.ring)
        out.pose.ring->centroid += delta;
    return out;
}

} // namespace CursorPlacement

namespace {

MarlCursor::Options withDefaults(MarlCursor::Options options)
{
    if (!options.clock)
        options.clock = &Clock::system();
    if (!options.makeSurface)
        options.makeSurface = [] { return std::make_unique<CursorWindow>(); };
    if (!options.reduceMotion)
        options.reduceMotion = [] { return Theme::currentReduceMotion(); };
    if (!options.hasScreen)
        options.hasScreen = [] { return !QGuiApplication::screens().isEmpty(); };
    return options;
}

} // namespace

MarlCursor::MarlCursor(QObject *parent) : MarlCursor(Options{}, parent) {}

MarlCursor::MarlCursor(Options options, QObject *parent) : QObject(parent), m_options(withDefaults(std::move(options))) {}

MarlCursor::~MarlCursor()
{
    // Cancels the pending callback, so the clock does not keep an entry for a cursor that is gone.
    stopFrames();
}

double MarlCursor::now() const
{
    return double(m_options.clock->monotonic().count());
}

void MarlCursor::apply(const CursorCue::Value &cue)
{
    change([&cue](CursorChoreography &c, double t) { c.apply(cue, t); });
}

void MarlCursor::end(StopReason reason)
{
    change([reason](CursorChoreography &c, double t) { c.end(reason, t); });
}

void MarlCursor::targetSeen(const QRectF &window)
{
    change([&window](CursorChoreography &c, double t) { c.appear(window, t); });
}

void MarlCursor::pause()
{
    change([](CursorChoreography &c, double t) { c.pause(t); });
}

void MarlCursor::resume()
{
    change([](CursorChoreography &c, double t) { c.resume(t); });
}

bool MarlCursor::isHidden() const
{
    return m_choreography.mode.is(CursorChoreography::Mode::Kind::hidden);
}

void MarlCursor::hide()
{
    m_choreography.hide();
    stopFrames();
    if (m_surface)
        m_surface->hide();
    m_lastPose.reset();
}

void MarlCursor::change(const std::function<void(CursorChoreography &, double)> &mutation)
{
    m_choreography.reduceMotion = m_options.reduceMotion();
    // Time handed to the choreography never runs behind the last drawn frame.
    const double t = std::max(now(), m_lastFrameTime);
    mutation(m_choreography, t);
    // While frames run, the next one draws the change.
    if (framesRunning())
        return;
    // Drawing comes first because it creates the surface. With no surface yet nothing has been
    // visible, and no frames are started.
    render(t);
    if (m_surface && m_choreography.isAnimating(t))
        scheduleFrame();
}

void MarlCursor::render(double t)
{
    m_lastFrameTime = t;
    const CursorPose pose = m_choreography.pose(t);
    if (!pose.visible || !m_options.hasScreen()) {
        if (m_surface)
            m_surface->hide();
        stopFrames();
        return;
    }
    if (!m_surface)
        m_surface = m_options.makeSurface();
    // An unchanged pose is not presented again, so m_rendered counts real draws rather than clock
    // ticks.
    if (!m_lastPose || *m_lastPose != pose) {
        const CursorPlacement::Placed placed = CursorPlacement::aligned(pose, m_surface->scale());
        m_surface->present(placed.frame, placed.pose);
        ++m_rendered;
        m_lastPose = pose;
    }
    if (!m_surface->isShown())
        m_surface->show();
    if (!m_choreography.isAnimating(t))
        stopFrames();
}

void MarlCursor::scheduleFrame()
{
    m_running = true;
    // One callback at most is pending; a second would double the frame rate.
    if (m_frame)
        return;
    QPointer<MarlCursor> self(this);
    m_frame = m_options.clock->schedule(m_options.frameInterval, [self] {
        if (self)
            self->frame();
    });
}

void MarlCursor::stopFrames()
{
    m_running = false;
    if (m_frame)
        m_options.clock->cancel(m_frame);
    m_frame = 0;
}

void MarlCursor::frame()
{
    // This callback has fired, so its handle is spent. Left set, it would make scheduleFrame()
    // return early and the animation would stall.
    m_frame = 0;
    // A frame that finds the animation at rest ends the run.
    render(std::max(m_lastFrameTime, now()));
    // render() clears m_running through stopFrames() when the pose is invisible, no screen is
    // there or the movement has ended.
    if (m_running)
        scheduleFrame();
}

} // namespace marl
