#pragma once

// Walks a window's Tab chain once round, as a keyboard user would, and notes every stop that is
// not fully inside the visible area when it has the focus.

#include <QList>
#include <QRectF>
#include <QStringList>

class QQuickItem;

namespace marl::test {

class QmlHarness;

struct TabWalk {
    QList<QQuickItem *> stops;
    // "stop <n> <objectName> at <rect>" for each stop seen outside the area.
    QStringList outOfView;
};

// Presses Tab until the focus comes back to a stop already seen (or `limit` presses). `area` is in
// window coordinates; an empty one means the whole window.
TabWalk walkTabStops(QmlHarness &ui, QRectF area = {}, int limit = 150);

// A user leaving a text field both ways: from the field (which has the focus), Tab, Shift+Tab
// (back into it) and Shift+Tab again. The focused item after each key, and the field's text.
struct FieldExit {
    QQuickItem *afterTab = nullptr;
    QQuickItem *backIn = nullptr;
    QQuickItem *afterShiftTab = nullptr;
    QStringList texts;
};
FieldExit leaveField(QmlHarness &ui, QQuickItem *field);

} // namespace marl::test
