#include "TabWalk.h"

#include "QmlHarness.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace marl::test {

TabWalk walkTabStops(QmlHarness &ui, QRectF area, int limit)
{
    TabWalk walk;
    if (area.isEmpty())
        area = QRectF(0, 0, ui.window()->width(), ui.window()->height());
    for (int i = 0; i < limit; ++i) {
        ui.keyClick(Qt::Key_Tab);
        ui.settle();
        QQuickItem *focus = ui.window()->activeFocusItem();
        if (!focus || walk.stops.contains(focus))
            break;
        walk.stops.append(focus);
        const QRectF box = focus->mapRectToScene(QRectF(0, 0, focus->width(), focus->height()));
        // Half a pixel for rounding of the positions.
        if (!area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
            walk.outOfView.append(QStringLiteral("stop %1 %2 at %3,%4 %5x%6")
                                      .arg(i)
                                      .arg(focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                                         : focus->objectName())
                                      .arg(box.x())
                                      .arg(box.y())
                                      .arg(box.width())
                                      .arg(box.height()));
    }
    return walk;
}

FieldExit leaveField(QmlHarness &ui, QQuickItem *field)
{
    FieldExit exit;
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        ui.keyClick(key, modifiers);
        ui.settle();
        exit.texts.append(field->property("text").toString());
        return ui.window()->activeFocusItem();
    };
    exit.afterTab = press(Qt::Key_Tab, Qt::NoModifier);
    exit.backIn = press(Qt::Key_Backtab, Qt::ShiftModifier);
    exit.afterShiftTab = press(Qt::Key_Backtab, Qt::ShiftModifier);
    return exit;
}

} // namespace marl::test
