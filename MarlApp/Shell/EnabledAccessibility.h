#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace marl {

// Qt 6.4 never reports a Qt Quick item as disabled, so a screen reader announces a dimmed button
// as one that can be pressed. An item handed to expose() keeps Qt's own accessible interface for
// everything else, with the item's enabled state added to what it reports, and announces changes
// of that state. A combo box handed to it also reports its current choice as its value and its
// text, and its open list as a list with its name; an
// item that declares "accessibleExpanded" reports itself expandable and expanded or collapsed, and
// one that declares "accessibleChecked" checkable and checked or not, and one that declares
// "accessibleFocused" focused while that holds (the highlighted option of an open list, which
// keeps the keys' focus on its combo box), announced as the focus moving there. A menu item that
// opens a submenu reads collapsed or expanded and says it is a submenu. "accessibleRole" and
// "accessibleName" are kept where a starting reader makes Qt's control report its own.
class EnabledAccessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit EnabledAccessibility(QObject *parent = nullptr);

    Q_INVOKABLE void expose(QQuickItem *item);
    // A region handed here is exposed too, and while it is disabled (under a palette or a sheet)
    // or hidden (a page kept made while another is shown) it shows no children to assistive
    // technology.
    Q_INVOKABLE void hideWhileDisabled(QQuickItem *item);

private:
    // A combo box's open list is read as a list named as the combo box.
    static void nameList(QQuickItem *comboBox);

private slots:
    void announce();
    void announceValue();
    void announceChildren();
    void announceExpanded();
    void announceChecked();
    void announceFocused();
    void announceSubmenu();
};

} // namespace marl
