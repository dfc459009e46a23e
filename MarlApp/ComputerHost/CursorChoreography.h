#pragma once

#include "Broker/BrokerEvent.h"
#include "ComputerHost/CursorPose.h"

#include <QRectF>

#include <array>
#include <optional>

namespace marl {

// The agent cursor's whole animation state: a plain value whose pose is a pure function of time
// (milliseconds on a monotonic clock). Cues and the lease's life change it; the overlay evaluates
// it for every frame while isAnimating says frames must keep coming.
struct CursorChoreography {
    struct Mode {
        enum class Kind { scrolling, trouble, hidden, entering, pointing, idle, pressing, writing, keyTap, asking, paused,
                          scatter, settle };
        Kind kind = Kind::hidden;
        ScrollDirection direction = ScrollDirection::down; // scrolling only
        bool blocked = false;                              // trouble only

        static Mode of(Kind kind) { return Mode{kind}; }
        static Mode scroll(ScrollDirection d) { return Mode{Kind::scrolling, d, false}; }
        static Mode troubled(bool blocked) { return Mode{Kind::trouble, ScrollDirection::down, blocked}; }
        bool is(Kind k) const { return kind == k; }
        bool operator==(const Mode &other) const;
    };

    // The placement and shape of the whole mark in the box.
    struct Base {
        QPointF centroid;
        double rotation = 0;
        double spread = 1;
        double scale = 1;
        double opacity = 1;
        double morph = 0;
        double angularVelocity = 0; // radians per ms, carried into the next blend
        bool operator==(const Base &) const = default;

        static Base pointing();
        static Base logo();
    };

    // The hotspot's travel: a quadratic curve, or a fade out and in for reduced motion.
    struct Glide {
        QPointF from;
        QPointF to;
        QPointF control;
        double start = 0;
        double duration = 0;
        bool reduced = false;
        QPointF initialVelocity; // points per ms, from an interrupted glide
        bool operator==(const Glide &) const = default;
    };

    enum class RingKind { confirm, small, read };
    struct Ring {
        RingKind kind = RingKind::confirm;
        double start = 0;
        bool operator==(const Ring &) const = default;
    };
    static double ringStartOpacity(RingKind kind);
    static double ringDuration(RingKind kind);
    static double ringGrowth(RingKind kind);

    struct Hotspot {
        QPointF point;
        double fade = 1;
        double lean = 0;
    };
    struct Travel {
        QPointF point;
        QPointF velocity;
    };
    // The mode in force at a time: a timed mode past its deadline is idle from the deadline on.
    struct Effective {
        Mode mode;
        double start = 0;
        Base from;
        double blend = 0;
        bool passed = false;
    };

    bool reduceMotion = false;
    Mode mode;
    double start = 0;
    Base from = Base::pointing();
    std::array<CursorPart, 3> fromParts{};
    double blend = 0;
    bool stepBlend = false;
    std::optional<double> idleAt;
    QPointF anchor;
    std::optional<Glide> glide;
    std::optional<Ring> ring;
    std::optional<double> readAt;
    QPointF scatterShift;
    std::optional<QPointF> target;

    // ---- evaluation (pure) ----
    CursorPose pose(double t) const;
    bool isAnimating(double t) const;
    Hotspot hotspot(double t) const;
    Base base(double t) const;
    Base base(const Mode &m, double s, const Base &f, double b, double t) const;
    static Base blendBase(const Base &a, const Base &b, double u);
    static Travel travel(const Glide &g, double t);
    std::array<CursorPart, 3> parts(const Mode &m, double tau) const;
    std::optional<CursorRing> ringPose(double t, const CursorPose &pose) const;
    Effective effective(double t) const;
    // The earliest idle deadline after a mode's start.
    double ownHold(const Mode &m) const;

    // ---- changes ----
    void appear(const QRectF &window, double t);
    void appear(QPointF at, double t);
    void apply(const CursorCue::Value &cue, double t);
    void end(StopReason reason, double t);
    void pause(double t);
    void resume(double t);
    void hide();
    void commit(double t);
    void set(const Mode &m, double t, const Base &base);
    void move(QPointF to, double t);
    void freezeGlide(double t);
    Base snapshot(double t) const;
};

} // namespace marl
