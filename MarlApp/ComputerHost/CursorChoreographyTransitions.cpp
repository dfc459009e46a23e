// The changes of the cursor's animation: cues, the first sight of the target, the task's end,
// pausing and resuming. Each is immediate; the motion comes from evaluating the new state.
#include "ComputerHost/CursorChoreography.h"

#include <algorithm>
#include <cmath>

namespace marl {

using Kind = CursorChoreography::Mode::Kind;

namespace {

// Changes the animation state when a cue, pause, resume or end arrives, and draws nothing.
// apply(), end(), pause() and resume() first call commit(), which makes a lapse into idle
// permanent. They then capture the visible pose with snapshot() and hand it to set() as the start
// of the next mode. The capture has to precede the change of mode or glide, or the mark would
// jump. set() leaves idleAt alone, so a caller that needs a new deadline, or none, must see to
// that itself.
template<class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets a braced list of lambdas form one visitor without naming their types; std::visit then
// compiles only if each alternative has a handler.
template<class... F>
Overloaded(F...) -> Overloaded<F...>;

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

CursorChoreography::Base CursorChoreography::snapshot(double t) const
{
    const CursorPose p = pose(t);
    Base out;
    // Cancels the panel shift that pose() makes while entering or scattering, which gives the
    // centroid in unshifted box terms; (8, 3) must match pose().
    out.centroid = p.centroid + p.panelOrigin - p.hotspot + QPointF(8, 3);
    out.rotation = p.rotation;
    out.spread = p.spread;
    out.scale = p.scale;
    out.opacity = p.opacity;
    out.morph = p.morph;
    out.angularVelocity = (pose(t + 0.05).rotation - pose(t - 0.05).rotation) / 0.1;
    return out;
}

void CursorChoreography::set(const Mode &m, double t, const Base &base)
{
    // Must be read before the mode changes, while pose() still shows the old one.
    fromParts = pose(t).parts;
    mode = m;
    start = t;
    from = base;
    if (glide) {
        // The tilt of travel is added on top of every pose, so it is taken out of the captured base.
        const double lean0 = hotspot(t).lean;
        const double lean1 = hotspot(t + 0.05).lean;
        from.rotation = base.rotation - lean0;
        from.angularVelocity = base.angularVelocity - (lean1 - lean0) / 0.05;
    }
    readAt.reset();
    // Default blend. move() and the asking cue overwrite blend or stepBlend after this call;
    // values set before it would be lost.
    blend = reduceMotion ? 0 : 240;
    stepBlend = false;
}

void CursorChoreography::appear(const QRectF &window, double t)
{
    appear(window.center(), t);
}

void CursorChoreography::appear(QPointF at, double t)
{
    if (!mode.is(Kind::hidden))
        return;
    target = at;
    anchor = at + QPointF(4, 4);
    glide.reset();
    ring.reset();
    readAt.reset();
    set(Mode::of(Kind::entering), t, Base::logo());
    idleAt = t + 320 + 400;
}

void CursorChoreography::commit(double t)
{
    const Effective eff = effective(t);
    if (eff.passed && !(mode == eff.mode && start == eff.start)) {
        mode = eff.mode;
        start = eff.start;
        from = eff.from;
        blend = 0;
        stepBlend = false;
        // The lapsed idle was shown with resting triangles. Old parts kept here would be blended
        // in again, now that the stored mode and start match.
        fromParts = {};
        // set() would carry a spent deadline into the next mode, which could then lapse at once.
        idleAt.reset();
    }
    if (glide && t >= glide->start + glide->duration) {
        anchor = glide->to;
        glide.reset();
    }
}

void CursorChoreography::move(QPointF to, double t)
{
    if (mode.is(Kind::pointing) && target == to)
        return;
    target = to;
    const QPointF destination = to + QPointF(4, 4);
    const QPointF here = hotspot(t).point;
    const QPointF delta = destination - here;
    const double distance = length(delta);
    const QPointF velocity = glide ? travel(*glide, t).velocity : QPointF();
    const Base base0 = snapshot(t);
    // Both tests matter: a mark passing over its destination at speed still needs a glide to slow
    // down.
    if (distance < 0.5 && length(velocity) < 0.001) {
        glide.reset();
        anchor = destination;
        set(Mode::of(Kind::pointing), t, base0);
        blend = reduceMotion ? 0 : 240;
        return;
    }
    if (reduceMotion) {
        glide = Glide{here, destination, here, t, 160, true, QPointF()};
        set(Mode::of(Kind::pointing), t, base0);
        // The shape switches at the midpoint, while the fading hotspot is invisible.
        blend = 80;
        stepBlend = true;
        return;
    }
    // 300 points take 176 ms with a bend of 36; 800 points hit both caps, 240 ms and 56. The
    // curve's middle lies off the straight line by half the bend.
    const double duration = std::min(std::max(0.22 * distance + 110, 110.0), 240.0);
    const double bend = std::min(0.12 * distance, 56.0);
    const QPointF normal = distance > 0 ? QPointF(delta.y() / distance, -delta.x() / distance) : QPointF();
    // The carried velocity gives the new glide the same lean at t as the old one, so set() can
    // subtract it from base0, which was captured before the switch.
    glide = Glide{here, destination, here + delta / 2 + normal * bend, t, duration, false, velocity};
    set(Mode::of(Kind::pointing), t, base0);
    blend = 240;
}

void CursorChoreography::freezeGlide(double t)
{
    if (!glide)
        return;
    const Glide &g = *glide;
    if (t >= g.start + g.duration)
        anchor = g.to;
    else if (g.reduced)
        anchor = (t - g.start) / g.duration < 0.5 ? g.from : g.to;
    else
        anchor = travel(g, t).point;
    glide.reset();
}

void CursorChoreography::apply(const CursorCue::Value &cue, double t)
{
    commit(t);
    std::visit(Overloaded{
                   [&](const CursorCue::Reading &reading) {
                       // appear() clears readAt and ring, so it has to run before they are set
                       // below.
                       if (mode.is(Kind::hidden))
                           appear(reading.window, t);
                       if (!readAt || t - *readAt >= 300)
                           readAt = t;
                       if (!ring || t - ring->start >= 380)
                           ring = Ring{RingKind::read, t};
                       // Reading may bring idle nearer, but not before the mode has played out. On
                       // first sight appear() sets t + 720 and this lowers it to t + 400, still
                       // past the 320 ms entry.
                       if (!mode.is(Kind::idle) && !mode.is(Kind::asking) && !mode.is(Kind::paused))
                           idleAt = std::max(std::min(t + 400, idleAt.value_or(t + 400)), start + ownHold(mode));
                   },
                   [&](const CursorCue::Moving &moving) {
                       // Right after appear() the distance is zero, so move() makes no glide and
                       // the mark blends into the pointer on the spot.
                       if (mode.is(Kind::hidden))
                           appear(moving.to, t);
                       move(moving.to, t);
                       idleAt.reset();
                   },
                   [&](const CursorCue::Acting &acting) {
                       if (mode.is(Kind::hidden))
                           return;
                       idleAt.reset();
                       const Mode next = std::visit(Overloaded{
                                                        [](const CursorAction::Scroll &s) { return Mode::scroll(s.direction); },
                                                        [](const CursorAction::Press &) { return Mode::of(Kind::pressing); },
                                                        [](const CursorAction::PointClick &) { return Mode::of(Kind::pressing); },
                                                        [](const CursorAction::Write &) { return Mode::of(Kind::writing); },
                                                        [](const CursorAction::Key &) { return Mode::of(Kind::keyTap); },
                                                    },
                                                    acting.action);
                       set(next, t, snapshot(t));
                   },
                   [&](const CursorCue::Finished &finished) {
                       if (mode.is(Kind::hidden))
                           return;
                       const ComputerStatus status = finished.status;
                       if (status == ComputerStatus::uncertain || status == ComputerStatus::stale
                           || status == ComputerStatus::blocked) {
                           set(Mode::troubled(status == ComputerStatus::blocked), t, snapshot(t));
                           idleAt.reset();
                           return;
                       }
                       if (status == ComputerStatus::done) {
                           const auto &action = finished.action;
                           if (std::holds_alternative<CursorAction::Press>(action)
                               || std::holds_alternative<CursorAction::PointClick>(action))
                               ring = Ring{RingKind::confirm, t};
                           else if (std::holds_alternative<CursorAction::Write>(action)
                                    || std::holds_alternative<CursorAction::Key>(action))
                               ring = Ring{RingKind::small, t};
                       }
                       // effective() ignores idleAt while writing or asking, so the mode has to
                       // become pointing for the deadline below to work.
                       if (mode.is(Kind::writing) || mode.is(Kind::asking))
                           set(Mode::of(Kind::pointing), t, snapshot(t));
                       // A scroll begun at 1000 and finished at 1050 idles at 1560, not 1450, so
                       // its nudge completes.
                       idleAt = std::max(t + 400, start + ownHold(mode));
                   },
                   [&](const CursorCue::Asking &asking) {
                       if (mode.is(Kind::hidden))
                           appear(asking.at, t);
                       const QPointF resting = glide ? glide->to : anchor;
                       if (asking.at + QPointF(4, 4) != resting)
                           move(asking.at, t);
                       // A reduced-motion glide begun just now leaves 160 ms, and the blend
                       // becomes 160; with motion on, no glide outlasts 240, so 240 wins.
                       const double remaining = glide ? std::max(glide->start + glide->duration - t, 0.0) : 0.0;
                       set(Mode::of(Kind::asking), t, snapshot(t));
                       // The shape keeps blending until the glide has arrived.
                       blend = std::max(reduceMotion ? 0.0 : 240.0, remaining);
                       idleAt.reset();
                   },
               },
               cue);
}

void CursorChoreography::end(StopReason reason, double t)
{
    commit(t);
    if (mode.is(Kind::hidden) || mode.is(Kind::scatter) || mode.is(Kind::settle))
        return;
    // Captured while the glide still exists, so its lean is part of the base. After freezeGlide(),
    // set() no longer subtracts that lean, and the angle stays continuous.
    const Base base0 = snapshot(t);
    freezeGlide(t);
    idleAt.reset();
    ring.reset();
    readAt.reset();
    if (reason == StopReason::userInput || reason == StopReason::userStop || reason == StopReason::secureInput) {
        scatterShift = reduceMotion ? QPointF() : base0.centroid - QPointF(32, 32);
        set(Mode::of(Kind::scatter), t, base0);
    } else {
        set(Mode::of(Kind::settle), t, base0);
    }
}

void CursorChoreography::pause(double t)
{
    commit(t);
    // Asking is left untouched, so a question stays on view during a pause and resume() then has
    // nothing to undo.
    if (mode.is(Kind::hidden) || mode.is(Kind::asking) || mode.is(Kind::paused))
        return;
    const Base base0 = snapshot(t);
    freezeGlide(t);
    set(Mode::of(Kind::paused), t, base0);
    idleAt.reset();
}

void CursorChoreography::resume(double t)
{
    commit(t);
    if (mode.is(Kind::paused))
        set(Mode::of(Kind::idle), t, snapshot(t));
}

void CursorChoreography::hide()
{
    // Needs no time or snapshot, because pose() returns the hidden pose as soon as the mode says
    // so.
    mode = Mode::of(Kind::hidden);
    glide.reset();
    ring.reset();
    readAt.reset();
    idleAt.reset();
}

} // namespace marl
