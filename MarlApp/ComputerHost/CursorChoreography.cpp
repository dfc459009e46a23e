// The evaluation side of the cursor's animation: effective mode, glide, shapes, parts, ring, pose.
#include "ComputerHost/CursorChoreography.h"

#include "ComputerHost/CursorGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marl {

using namespace CursorGeometry;
using Kind = CursorChoreography::Mode::Kind;

namespace {

// Turns the stored animation state and a time in milliseconds into a drawable pose, without
// changing the state. pose() asks effective() which mode is in force, then combines hotspot() for
// the screen position, base() for the whole mark, parts() for the three triangles and ringPose()
// for the ring. A lapse into idle is worked out from its deadline at evaluation time, so skipped
// frames do not alter the result. isAnimating() repeats phase lengths used elsewhere here, so a
// changed duration must be changed there too.
constexpr double pi = std::numbers::pi;
constexpr double pointingRotation = -0.41887902047863906; // -24 degrees
constexpr double maxLean = 0.13962634015954636;           // 8 degrees
constexpr double enteringTurn = 0.6108652381980153;       // 35 degrees
constexpr double scatterTurn = 0.6981317007977318;        // 40 degrees
constexpr std::array<double, 3> turnSign{1, -1, 1};

double easeOut(double x)
{
    const double u = 1 - clamp01(x);
    return 1 - u * u;
}

QPointF lerp(QPointF a, QPointF b, double u)
{
    return a + (b - a) * u;
}

double lerp(double a, double b, double u)
{
    return a + (b - a) * u;
}

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// The direction in which triangle i sits from the mark's centre.
QPointF direction(int i)
{
    const QPointF v = (partCentroids()[i] - markCentroid()) * pointerScale;
    const double l = length(v);
    return l > 0 ? v / l : QPointF();
}

QPointF scrollDirection(ScrollDirection d)
{
    switch (d) {
    case ScrollDirection::up: return {0, -1};
    case ScrollDirection::down: return {0, 1};
    case ScrollDirection::left: return {-1, 0};
    case ScrollDirection::right: return {1, 0};
    }
    return {};
}

} // namespace

// Direction and blocked count only in the mode that uses them. pose(), base() and commit() compare
// mode and start time to tell whether they hold the stored mode.
bool CursorChoreography::Mode::operator==(const Mode &other) const
{
    if (kind != other.kind)
        return false;
    if (kind == Kind::scrolling)
        return direction == other.direction;
    if (kind == Kind::trouble)
        return blocked == other.blocked;
    return true;
}

CursorChoreography::Base CursorChoreography::Base::pointing()
{
    return Base{pointingCentroid(), pointingRotation, 1, 1, 1, 1, 0};
}

CursorChoreography::Base CursorChoreography::Base::logo()
{
    return Base{idleCentroid(), 0, 1, 1, 1, 0, 0};
}

double CursorChoreography::ringStartOpacity(RingKind kind)
{
    return kind == RingKind::read ? 0.5 : 1.0;
}

double CursorChoreography::ringDuration(RingKind kind)
{
    switch (kind) {
    case RingKind::confirm: return 320;
    case RingKind::small: return 240;
    case RingKind::read: return 380;
    }
    return 320;
}

double CursorChoreography::ringGrowth(RingKind kind)
{
    switch (kind) {
    case RingKind::confirm: return 0.7;
    case RingKind::small: return 0.4;
    case RingKind::read: return 0.6;
    }
    return 0.7;
}

// Shortest time a mode needs to play out, which apply() uses as a floor for idleAt. The sums match
// base(): scrolling is 240 of blend plus 320 of nudge, pressing is 70 down plus 200 back.
double CursorChoreography::ownHold(const Mode &m) const
{
    switch (m.kind) {
    case Kind::scrolling: return 560;
    case Kind::entering: return 320;
    case Kind::pressing: return reduceMotion ? 120 : 270;
    case Kind::keyTap: return 120;
    default: return 0;
    }
}

CursorChoreography::Effective CursorChoreography::effective(double t) const
{
    // Trouble lapses by itself 260 ms after its start and ignores idleAt; the modes listed below
    // lapse at idleAt. Writing, asking and paused are in neither branch, so they last until a cue
    // or call replaces them.
    std::optional<double> deadline;
    if (mode.is(Kind::trouble) && t >= start + 260) {
        deadline = start + 260;
    } else if ((mode.is(Kind::scrolling) || mode.is(Kind::entering) || mode.is(Kind::pointing) || mode.is(Kind::pressing)
                || mode.is(Kind::keyTap))
               && idleAt && *idleAt <= t) {
        deadline = *idleAt;
    }
    if (!deadline)
        return Effective{mode, start, from, blend, false};
    // Idle starts at the deadline, not at t, from the base the old mode had at that instant, so
    // the change shows no jump however late the next frame comes.
    return Effective{Mode::of(Kind::idle), *deadline, base(mode, start, from, blend, *deadline), 0, true};
}

CursorChoreography::Travel CursorChoreography::travel(const Glide &g, double t)
{
    if (g.reduced || t >= g.start + g.duration)
        return Travel{g.to, QPointF()};
    const double u = clamp01((t - g.start) / g.duration);
    const double s = smooth(u);
    // A quadratic curve run by eased time s, plus a term that is zero at both ends but starts with
    // the slope of initialVelocity. An interrupted glide thus bends into the new one without a
    // jolt.
    const QPointF point = g.from * ((1 - s) * (1 - s)) + g.control * (2 * s * (1 - s)) + g.to * (s * s)
        + g.initialVelocity * (g.duration * u * std::pow(1 - u, 3));
    // Has to stay the derivative of point: 30u^2(1-u)^2 is the slope of the ease 6u^5-15u^4+10u^3,
    // and (1-u)^2(1-4u) that of u(1-u)^3. At u = 0 it gives initialVelocity back.
    const QPointF velocity = ((g.control - g.from) * (2 * (1 - s)) + (g.to - g.control) * (2 * s))
            * (30 * u * u * (1 - u) * (1 - u) / g.duration)
        + g.initialVelocity * ((1 - u) * (1 - u) * (1 - 4 * u));
    return Travel{point, velocity};
}

CursorChoreography::Hotspot CursorChoreography::hotspot(double t) const
{
    if (!glide)
        return Hotspot{anchor, 1, 0};
    const Glide &g = *glide;
    if (t >= g.start + g.duration)
        return Hotspot{g.to, 1, 0};
    const double u = (t - g.start) / g.duration;
    if (g.reduced) {
        // Sampling just before the start, as snapshot() does, would otherwise give a fade above 1.
        // In a 160 ms glide the fade is 0.5 at 40 ms, 0 at 80 ms where the point jumps, and 0.5 at
        // 120 ms.
        if (u <= 0)
            return Hotspot{g.from, 1, 0};
        if (u < 0.5)
            return Hotspot{g.from, 1 - 2 * u, 0};
        return Hotspot{g.to, 2 * (u - 0.5), 0};
    }
    const Travel now = travel(g, t);
    const double lean = reduceMotion ? 0 : maxLean * std::clamp(0.5 * now.velocity.x(), -1.0, 1.0);
    return Hotspot{now.point, 1, lean};
}

CursorChoreography::Base CursorChoreography::blendBase(const Base &a, const Base &b, double u)
{
    Base out;
    out.centroid = lerp(a.centroid, b.centroid, u);
    out.spread = lerp(a.spread, b.spread, u);
    out.scale = lerp(a.scale, b.scale, u);
    out.opacity = lerp(a.opacity, b.opacity, u);
    out.morph = lerp(a.morph, b.morph, u);
    // Idle turning lets the angle grow without bound, so the remainder picks the shorter way
    // round: 350 to 0 degrees turns by +10, not -350.
    out.rotation = a.rotation + u * std::remainder(b.rotation - a.rotation, 2 * pi);
    out.angularVelocity = 0;
    return out;
}

CursorChoreography::Base CursorChoreography::base(const Mode &m, double s, const Base &f, double b, double t) const
{
    const double e = t - s;
    switch (m.kind) {
    case Kind::hidden:
    case Kind::entering:
        return Base::logo();
    case Kind::scatter:
        return f;
    case Kind::paused: {
        Base out = f;
        out.opacity += easeOut(e / 200) * (0.35 - f.opacity);
        return out;
    }
    case Kind::settle: {
        Base out = f;
        out.spread += easeOut(e / 120) * (1 - f.spread);
        // The mark reaches 1.12 at 140 ms, then shrinks and fades to nothing by 340, when pose()
        // reports hidden. At 240 ms the scale is 0.84 and half the opacity is left.
        if (e < 140) {
            out.scale += easeOut(e / 140) * (1.12 - f.scale);
        } else {
            const double q = clamp01((e - 140) / 200);
            out.scale = 1.12 - 1.12 * q * q;
            out.opacity = f.opacity * (1 - q);
        }
        return out;
    }
    case Kind::idle: {
        const double p = clamp01(e / 420);
        const double w = smooth(e / 420);
        Base out = f;
        out.centroid = lerp(f.centroid, idleCentroid(), w);
        out.spread = lerp(f.spread, 1.08, w);
        out.scale = lerp(f.scale, 1, w);
        out.opacity = lerp(f.opacity, 1, w);
        out.morph = lerp(f.morph, 0, w);
        if (reduceMotion) {
            out.angularVelocity = 0;
            out.rotation = f.rotation;
        } else {
            const double w0 = f.angularVelocity;
            const double wI = pi / 1800;
            // Speed eases from the inherited w0 to wI, one turn in 3600 ms, by the factor
            // 3p^2-2p^3. The angle is the integral of that speed, so both formulas must change
            // together, or a later blend would start with the wrong spin.
            out.rotation = f.rotation + e * w0 + (wI - w0) * (std::max(e - 420, 0.0) + 420 * (std::pow(p, 3) - std::pow(p, 4) / 2));
            out.angularVelocity = w0 + (3 - 2 * p) * p * p * (wI - w0);
            out.scale *= 1 + 0.02 * (1 - std::cos(2 * pi * e / 2400));
        }
        return out;
    }
    case Kind::scrolling: {
        Base out = base(Mode::of(Kind::pointing), s, f, b, t);
        const double n = e - 240;
        // After the 240 ms blend, the squared sine gives two pushes of 1.5 units in the scroll
        // direction, peaking at 320 and 480 ms. It is back at zero at 560, the hold in ownHold().
        if (!reduceMotion && n > 0 && n < 320) {
            const double nudge = std::sin(pi * n / 160);
            out.centroid += scrollDirection(m.direction) * (1.5 * nudge * nudge);
        }
        return out;
    }
    default:
        break;
    }
    // Blending towards the pointer.
    double u = 1;
    if (b > 0) {
        // The step applies only to the stored mode. With the blend of 80 from move(), the old
        // shape holds until 80 ms and the pointer shape then replaces it at once.
        if (stepBlend && m == mode && s == start)
            u = e >= b ? 1 : 0;
        else
            u = smooth(e / b);
    }
    Base out = blendBase(f, Base::pointing(), u);
    if (!reduceMotion && b > 0 && e < b) {
        const double p = clamp01(e / b);
        const double d = std::remainder(Base::pointing().rotation - f.rotation, 2 * pi);
        const double w0 = f.angularVelocity;
        // Adds the inherited spin as a term that starts with slope w0 and is zero at both ends, so
        // the mark still lands on the pointer angle. The next line is the slope of the whole turn.
        out.rotation += b * w0 * p * (1 - p) * (1 - p);
        out.angularVelocity = (b * w0 * (1 - 4 * p + 3 * p * p) + 30 * d * p * p * (1 - p) * (1 - p)) / b;
    }
    switch (m.kind) {
    case Kind::pressing:
        if (reduceMotion) {
            if (e < 60)
                out.opacity *= e <= 0 ? 1 : 1 - 0.4 * std::min(e / 60, 1.0);
            else
                out.opacity *= 0.6 + 0.4 * clamp01((e - 60) / 60);
        } else if (e < 70) {
            const double q = clamp01(e / 70);
            out.scale *= 1 - 0.08 * q * q;
        } else {
            const double q = clamp01((e - 70) / 200);
            if (q < 1) {
                const double omega = 6.681317235396026;
                // A damped spring back from 0.92. The factor 0.6585 is 4.4/omega, which makes the
                // release start at zero speed; the scale passes 1 by about one percent near 94 ms
                // into the release.
                out.scale *= 0.92 + 0.08 * (1 - std::exp(-4.4 * q) * (std::cos(omega * q) + 0.6585527740981747 * std::sin(omega * q)));
            }
        }
        break;
    case Kind::writing:
        if (!reduceMotion) {
            const double w = std::sin(pi * e / 600);
            out.scale *= 1 - 0.018 * w * w;
        }
        break;
    case Kind::keyTap:
        if (!reduceMotion && e < 120) {
            const double w = std::sin(pi * e / 120);
            out.scale *= 1 - 0.035 * w * w;
        }
        break;
    case Kind::asking:
        if (!reduceMotion)
            out.scale *= 1 + 0.05 * (1 - std::cos(2 * pi * e / 1600));
        break;
    default:
        break;
    }
    return out;
}

CursorChoreography::Base CursorChoreography::base(double t) const
{
    const Effective eff = effective(t);
    Base out = base(eff.mode, eff.start, eff.from, eff.blend, t);
    if (readAt && *readAt <= t && t < *readAt + 300)
        out.spread += 0.12 * (1 - out.morph) * (1 - std::cos(2 * pi * (t - *readAt) / 300)) / 2;
    return out;
}

std::array<CursorPart, 3> CursorChoreography::parts(const Mode &m, double tau) const
{
    std::array<CursorPart, 3> out{};
    if (m.is(Kind::entering)) {
        const double p = clamp01(tau / 320);
        if (reduceMotion) {
            for (CursorPart &part : out)
                part.opacity = p;
            return out;
        }
        const double q = p - 1;
        // Runs from 1 to 0 but dips below on the way: it crosses zero near p = 0.47 and reaches
        // about -0.05 at p = 0.64, so the triangles fly in from 18 units, pass their places
        // slightly and come back.
        const double overshoot = 1 - (1 + 2.15 * q * q * q + 1.15 * q * q);
        for (int i = 0; i < 3; ++i) {
            out[i].offset = direction(i) * (18 * overshoot);
            out[i].rotation = turnSign[i] * enteringTurn * overshoot;
            out[i].opacity = p;
        }
        return out;
    }
    if (m.is(Kind::scatter)) {
        const double p = clamp01(tau / 240);
        for (int i = 0; i < 3; ++i) {
            const CursorPart &f = fromParts[i];
            if (!reduceMotion) {
                out[i].offset = f.offset + direction(i) * (18 * p * p);
                out[i].rotation = f.rotation + p * turnSign[i] * scatterTurn;
            }
            out[i].opacity = (1 - p) * f.opacity;
        }
        return out;
    }
    return out;
}

std::optional<CursorRing> CursorChoreography::ringPose(double t, const CursorPose &pose) const
{
    if (!ring || t < ring->start)
        return std::nullopt;
    const double w = std::max((t - ring->start) / ringDuration(ring->kind), 0.0);
    if (w >= 1)
        return std::nullopt;
    const double k = reduceMotion ? 1.2 : 1 + ringGrowth(ring->kind) * easeOut(w);
    CursorRing out;
    if (ring->kind == RingKind::read) {
        out.centroid = pose.centroid;
    } else {
        const QPointF tipPoint = transform(0, pose).map(tip);
        // Moving the centroid by the same factor k makes the ring grow about the tip, so the tip
        // stays in place while the rest spreads outwards.
        out.centroid = tipPoint + (pose.centroid - tipPoint) * k;
    }
    out.rotation = pose.rotation;
    out.morph = pose.morph;
    out.scale = k * pose.scale;
    const QRectF box = ringPath(out).boundingRect().adjusted(-0.75, -0.75, 0.75, 0.75);
    // Pushes the outline back between 1 and 63 on each axis: a left edge at -2 moves it by 3. The
    // low side is tested first, so it wins if both sides stick out.
    const auto fit = [](double low, double high) {
        if (low < 1)
            return 1 - low;
        if (high > 63)
            return 63 - high;
        return 0.0;
    };
    out.centroid += QPointF(fit(box.left(), box.right()), fit(box.top(), box.bottom()));
    out.opacity = ringStartOpacity(ring->kind) * (1 - w) * pose.opacity;
    return out;
}

CursorPose CursorChoreography::pose(double t) const
{
    if (mode.is(Kind::hidden) || (mode.is(Kind::scatter) && t - start >= 240) || (mode.is(Kind::settle) && t - start >= 340))
        return CursorPose::hidden();
    const Effective eff = effective(t);
    const double tau = t - eff.start;
    const Hotspot spot = hotspot(t);
    QPointF panelOrigin = spot.point - QPointF(8, 3);
    const Base b = base(t);
    std::array<CursorPart, 3> partList = parts(eff.mode, tau);
    // fromParts belongs to the stored mode. An idle reached by deadline has a later start, so
    // blending from fromParts there would throw the triangles back to an old position.
    if (!eff.mode.is(Kind::entering) && !eff.mode.is(Kind::scatter) && eff.mode == mode && eff.start == start) {
        const double w = reduceMotion ? 1 : smooth(tau / 240);
        for (int i = 0; i < 3; ++i) {
            partList[i].offset = lerp(fromParts[i].offset, partList[i].offset, w);
            partList[i].rotation = lerp(fromParts[i].rotation, partList[i].rotation, w);
            partList[i].opacity = lerp(fromParts[i].opacity, partList[i].opacity, w);
        }
    }
    QPointF centroid = b.centroid;
    CursorFill fill = CursorFill::ink;
    std::optional<QPointF> shift;
    switch (eff.mode.kind) {
    case Kind::trouble:
        if (eff.mode.blocked && tau < 260)
            fill = CursorFill::danger;
        if (!reduceMotion && tau < 260)
            centroid.rx() += 4 * std::sin(6 * pi * tau / 260);
        break;
    case Kind::asking:
        fill = CursorFill::amber;
        break;
    case Kind::entering:
        if (!reduceMotion && tau < 320)
            shift = idleCentroid() - QPointF(32, 32);
        break;
    case Kind::scatter:
        shift = scatterShift;
        break;
    default:
        break;
    }
    // Moving the panel one way and the centroid the other leaves the mark where it was on screen.
    // With motion on, it puts the mark at (32, 32) in its box, which leaves room for the flying
    // triangles. snapshot() cancels this shift.
    if (shift) {
        panelOrigin += *shift;
        centroid -= *shift;
    }
    CursorPose out;
    out.visible = true;
    out.hotspot = spot.point;
    out.panelOrigin = panelOrigin;
    out.centroid = centroid;
    out.rotation = b.rotation + spot.lean;
    out.morph = b.morph;
    out.spread = b.spread;
    out.scale = b.scale;
    out.opacity = b.opacity * spot.fade;
    out.fill = fill;
    out.parts = partList;
    // Has to come last, since the ring takes its place, angle, scale and opacity from the finished
    // pose.
    out.ring = ringPose(t, out);
    return out;
}

bool CursorChoreography::isAnimating(double t) const
{
    const bool ringOrRead = (ring && t < ring->start + 380) || (readAt && t < *readAt + 300);
    const bool gliding = glide && t < glide->start + glide->duration;
    const Effective eff = effective(t);
    const double tau = t - eff.start;
    switch (eff.mode.kind) {
    case Kind::hidden:
        return false;
    case Kind::pointing:
        // A pending idleAt keeps frames coming for a still pointer, since nothing else would show
        // it turning idle.
        return tau < eff.blend || gliding || ringOrRead || idleAt.has_value();
    case Kind::idle:
        return reduceMotion ? (tau < 420 || ringOrRead) : true;
    case Kind::writing:
    case Kind::asking:
        return !reduceMotion || tau < eff.blend || gliding || ringOrRead;
    case Kind::paused:
    case Kind::scatter:
        return tau < 240;
    case Kind::settle:
        return tau < 340;
    case Kind::scrolling:
    case Kind::trouble:
    case Kind::entering:
    case Kind::pressing:
    case Kind::keyTap:
        return true;
    }
    return false;
}

} // namespace marl
