#pragma once

#include <QPointF>

#include <array>
#include <optional>

namespace marl {

// The agent cursor's drawing model. Screen points are global, top-left origin, y down; the mark is
// drawn in a 64 x 64 box whose top-left corner is the pose's panelOrigin. Angles are radians in
// that y-down space (positive turns clockwise on the screen).

enum class CursorFill { ink, amber, danger };

// One triangle's own displacement, turn about its centroid and opacity.
struct CursorPart {
    QPointF offset;
    double rotation = 0;
    double opacity = 1;
    bool operator==(const CursorPart &) const = default;
};

// An outline copy of the mark stroked around the cursor.
struct CursorRing {
    QPointF centroid;
    double rotation = 0;
    double scale = 1;
    double opacity = 1;
    double morph = 0;
    bool operator==(const CursorRing &) const = default;
};

struct CursorPose {
    bool visible = false;
    QPointF hotspot;     // the pointer's tip on the screen
    QPointF panelOrigin; // top-left corner of the 64 x 64 box on the screen
    QPointF centroid;    // where the mark's centroid sits in the box
    double rotation = 0;
    double morph = 0;  // 0 the logo mark, 1 the pointer arrow
    double spread = 1; // the triangles' distance from the centre (1: the design's)
    double scale = 1;  // 1: pointer size, 11 points for 107 design units
    double opacity = 1;
    CursorFill fill = CursorFill::ink;
    std::array<CursorPart, 3> parts{}; // 0 top, 1 bottom left, 2 bottom right
    std::optional<CursorRing> ring;

    bool operator==(const CursorPose &) const = default;

    static CursorPose hidden() { return CursorPose{}; }
};

} // namespace marl
