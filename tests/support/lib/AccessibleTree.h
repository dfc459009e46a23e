#pragma once

// Reads Qt's accessible interfaces the way a screen reader walks them: the window's tree, depth
// first, with each node's role and name. For tests that drive the keys and then check what a
// reader would hear.

#include <QAccessible>
#include <QQuickWindow>
#include <QString>

#include <vector>

class QObject;
class QWindow;

namespace marl::test {

struct AccessibleNode {
    QAccessibleInterface *iface = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    int depth = 0;
};

// Every node below the window (or the interface), in reading order; hidden ones are left out
// unless asked for.
std::vector<AccessibleNode> accessibleTree(QWindow *window, bool withHidden = false);
std::vector<AccessibleNode> accessibleTree(QAccessibleInterface *root, bool withHidden = false);

// The tree as text, one node a line: indentation, role, name in quotes. For failure messages.
QString dumpAccessibleTree(QWindow *window);
QString dumpAccessibleTree(QAccessibleInterface *root);

// The first shown node with this role and name, or nullptr.
QAccessibleInterface *findAccessible(QWindow *window, QAccessible::Role role, const QString &name);
// The first shown node with this name, whatever its role, or nullptr.
QAccessibleInterface *findAccessible(QWindow *window, const QString &name);

// A role as the screen reader would name it ("push button", "heading"), for messages.
QString roleName(QAccessible::Role role);

} // namespace marl::test
