/*
 * Flattens a tree of accessible interfaces into a list of nodes and works from that list, either
 * writing it out as text or returning the first node that matches. The window overloads look up
 * the window's interface and pass it on; a null or invalid root gives an empty list. Each call
 * walks the tree again, so a check after a key press sees the tree as it is then.
 */
#include "AccessibleTree.h"

#include <QMetaEnum>
#include <QWindow>

namespace marl::test {

namespace {

// A child is pushed before its own children. The node passed in is not listed itself, so its
// direct children have depth 0.
void walk(QAccessibleInterface *node, int depth, bool withHidden, std::vector<AccessibleNode> &out)
{
    if (!node || !node->isValid())
        return;
    const int count = node->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child || !child->isValid())
            continue;
        // Skipping here drops the whole subtree, so a visible node under an invisible one is left
        // out too.
        if (!withHidden && child->state().invisible)
            continue;
        out.push_back({child, child->role(), child->text(QAccessible::Name), depth});
        walk(child, depth + 1, withHidden, out);
    }
}

QString dump(const std::vector<AccessibleNode> &nodes)
{
    QString text;
    for (const AccessibleNode &node : nodes) {
        // Two spaces a level: a node at depth 2 is indented by four.
        text += QString(node.depth * 2, QLatin1Char(' ')) + roleName(node.role);
        if (!node.name.isEmpty())
            text += QStringLiteral(" \"") + node.name + QLatin1Char('"');
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

std::vector<AccessibleNode> accessibleTree(QAccessibleInterface *root, bool withHidden)
{
    std::vector<AccessibleNode> nodes;
    walk(root, 0, withHidden, nodes);
    return nodes;
}

std::vector<AccessibleNode> accessibleTree(QWindow *window, bool withHidden)
{
    return accessibleTree(window ? QAccessible::queryAccessibleInterface(window) : nullptr, withHidden);
}

QString dumpAccessibleTree(QAccessibleInterface *root)
{
    return dump(accessibleTree(root));
}

QString dumpAccessibleTree(QWindow *window)
{
    return dump(accessibleTree(window));
}

QAccessibleInterface *findAccessible(QWindow *window, QAccessible::Role role, const QString &name)
{
    for (const AccessibleNode &node : accessibleTree(window)) {
        if (node.role == role && node.name == name)
            return node.iface;
    }
    return nullptr;
}

QAccessibleInterface *findAccessible(QWindow *window, const QString &name)
{
    for (const AccessibleNode &node : accessibleTree(window)) {
        if (node.name == name)
            return node.iface;
    }
    return nullptr;
}

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button: return QStringLiteral("push button");
    case QAccessible::StaticText: return QStringLiteral("label");
    case QAccessible::Heading: return QStringLiteral("heading");
    case QAccessible::EditableText: return QStringLiteral("text");
    case QAccessible::CheckBox: return QStringLiteral("check box");
    case QAccessible::Dialog: return QStringLiteral("dialog");
    case QAccessible::Link: return QStringLiteral("link");
    default: break;
    }
    // Roles without a wording above give their enum key, and a value without a key gives its
    // number.
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char *key = roles.valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

} // namespace marl::test
