#include "ChatViews/ChatListAccessibility.h"

#include "Components/ForwardingAccessible.h"

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <vector>

namespace marl {

namespace {

QSet<QObject *> &bodies()
{
    static QSet<QObject *> items; // main thread only, as the accessibility calls are
    return items;
}

bool makingInner = false;

// Qt's own interface for the object, which the ones here wrap.
QAccessibleInterface *qtInterface(QObject *object)
{
    makingInner = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    makingInner = false;
    return inner;
}

// The body's row (one block) the object belongs to, or null.
QQuickItem *rowOf(const QQuickItem *body, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    while (item && item->parentItem() != body)
        item = item->parentItem();
    return item;
}

QRect unitedRects(const QList<QAccessibleInterface *> &nodes)
{
    QRect rect;
    for (QAccessibleInterface *node : nodes)
        if (node && node->isValid())
            rect = rect.united(node->rect());
    return rect;
}

QAccessibleInterface *childAtPoint(const QList<QAccessibleInterface *> &nodes, int x, int y)
{
    for (QAccessibleInterface *node : nodes)
        if (node && node->isValid() && node->rect().contains(x, y))
            return node;
    return nullptr;
}

// A list that has no item of its own: its items are rows of the body.
class ListAccessible final : public QAccessibleInterface {
public:
    explicit ListAccessible(QQuickItem *body) : m_body(body) {}

    // A list whose first item went stays invalid until the body goes.
    bool isValid() const override { return !m_body.isNull() && m_parent; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_body ? m_body->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation) const override { return {}; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override { return childAtPoint(items(), x, y); }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override { return items().value(index); }
    int childCount() const override { return int(items().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(items().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return unitedRects(items()); }
    QAccessible::Role role() const override { return QAccessible::List; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !m_body || !m_body->isVisible();
        return state;
    }

    // Set by the body each time it lays its tree out.
    QAccessibleInterface *m_parent = nullptr;
    QList<QAccessibleInterface *> m_items;

private:
    QList<QAccessibleInterface *> items() const;

    QPointer<QQuickItem> m_body;
};

// The tree of a body: its own children, the nodes each list item holds besides its own contents,
// and the list each list item sits in.
struct Layout {
    QList<QAccessibleInterface *> top;
    QHash<const QAccessibleInterface *, QList<QAccessibleInterface *>> extras;
    QHash<const QAccessibleInterface *, QAccessibleInterface *> parents;
};

class BodyAccessible final : public ForwardingAccessible {
public:
    BodyAccessible(QQuickItem *body, QAccessibleInterface *inner) : ForwardingAccessible(inner), m_body(body) {}
    ~BodyAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_lists))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessibleInterface *childAt(int x, int y) const override { return childAtPoint(layout().top, x, y); }
    QAccessibleInterface *child(int index) const override { return layout().top.value(index); }
    int childCount() const override { return int(layout().top.size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(layout().top.indexOf(const_cast<QAccessibleInterface *>(child)));
    }

    // Worked out again at each question: a reply grows while it is read, and a body holds a few
    // dozen blocks at most.
    Layout layout() const;

private:
    ListAccessible *listStartingAt(QObject *firstRow) const;

    QPointer<QQuickItem> m_body;
    // Each list by the row of its first item, so it keeps its identity while the reply grows.
    mutable QHash<QObject *, QAccessible::Id> m_lists;
};

BodyAccessible *bodyInterface(QQuickItem *body)
{
    return body && bodies().contains(body) ? dynamic_cast<BodyAccessible *>(QAccessible::queryAccessibleInterface(body)) : nullptr;
}

// A row of a body: Qt's own interface, in its list when it starts a list item, holding the item's
// further blocks and nested lists after its own contents.
class RowAccessible final : public ForwardingAccessible {
public:
    using ForwardingAccessible::ForwardingAccessible;

    QAccessibleInterface *childAt(int x, int y) const override { return childAtPoint(children(), x, y); }
    QAccessibleInterface *parent() const override
    {
        if (BodyAccessible *body = bodyOf())
            if (QAccessibleInterface *list = body->layout().parents.value(this))
                return list;
        return inner()->parent();
    }
    QAccessibleInterface *child(int index) const override { return children().value(index); }
    int childCount() const override { return int(children().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    BodyAccessible *bodyOf() const
    {
        auto *row = qobject_cast<QQuickItem *>(object());
        return row ? bodyInterface(row->parentItem()) : nullptr;
    }
    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> nodes;
        const int count = inner()->childCount();
        for (int i = 0; i < count; ++i)
            nodes.append(inner()->child(i));
        if (BodyAccessible *body = bodyOf())
            nodes += body->layout().extras.value(this);
        return nodes;
    }
};

QAccessibleInterface *ListAccessible::parent() const
{
    if (BodyAccessible *body = bodyInterface(m_body))
        body->layout();
    return m_parent;
}

QList<QAccessibleInterface *> ListAccessible::items() const
{
    if (BodyAccessible *body = bodyInterface(m_body))
        body->layout();
    return m_items;
}

ListAccessible *BodyAccessible::listStartingAt(QObject *firstRow) const
{
    if (const auto found = m_lists.constFind(firstRow); found != m_lists.constEnd())
        return static_cast<ListAccessible *>(QAccessible::accessibleInterface(*found));
    auto *list = new ListAccessible(m_body);
    m_lists.insert(firstRow, QAccessible::registerAccessibleInterface(list));
    return list;
}

Layout BodyAccessible::layout() const
{
    Layout tree;
    if (!m_body)
        return tree;
    struct Open {
        int depth;
        ListAccessible *list;
        QAccessibleInterface *item;
    };
    std::vector<Open> open;
    QSet<QObject *> used;
    const auto self = const_cast<BodyAccessible *>(this);
    const int count = inner()->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface *node = inner()->child(i);
        if (!node)
            continue;
        QQuickItem *row = rowOf(m_body, node->object());
        const int depth = row ? row->property("listDepth").toInt() : 0;
        while (!open.empty() && open.back().depth > depth)
            open.pop_back();
        if (depth < 1) {
            open.clear();
            tree.top.append(node);
            continue;
        }
        if (node->object() == row && row->property("hasMarker").toBool()) {
            if (open.empty() || open.back().depth < depth) {
                QAccessibleInterface *holder = open.empty() ? nullptr : open.back().item;
                ListAccessible *list = listStartingAt(row);
                used.insert(row);
                list->m_parent = holder ? holder : self;
                list->m_items.clear();
                if (holder)
                    tree.extras[holder].append(list);
                else
                    tree.top.append(list);
                open.push_back({depth, list, nullptr});
            }
            open.back().list->m_items.append(node);
            open.back().item = node;
            tree.parents.insert(node, open.back().list);
        } else if (!open.empty() && open.back().item) {
            // A further paragraph, code or table of the item above.
            tree.extras[open.back().item].append(node);
        } else {
            tree.top.append(node);
        }
    }
    // A list whose first item went is not deleted here: a question to it may be what laid the
    // tree out.
    for (auto list = m_lists.constBegin(); list != m_lists.constEnd(); ++list) {
        if (!used.contains(list.key())) {
            auto *gone = static_cast<ListAccessible *>(QAccessible::accessibleInterface(*list));
            gone->m_parent = nullptr;
            gone->m_items.clear();
        }
    }
    return tree;
}

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (makingInner || !object)
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item)
        return nullptr;
    if (bodies().contains(item)) {
        QAccessibleInterface *inner = qtInterface(item);
        return inner ? new BodyAccessible(item, inner) : nullptr;
    }
    if (item->parentItem() && bodies().contains(item->parentItem())) {
        QAccessibleInterface *inner = qtInterface(item);
        return inner ? new RowAccessible(inner) : nullptr;
    }
    return nullptr;
}

} // namespace

ChatListAccessibility::ChatListAccessibility(QObject *parent) : QObject(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ChatListAccessibility::expose(QQuickItem *body)
{
    if (!body || bodies().contains(body))
        return;
    // An interface made before this call would go on flat.
    if (QAccessibleInterface *earlier = QAccessible::queryAccessibleInterface(body))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    bodies().insert(body);
    connect(body, &QObject::destroyed, [body] { bodies().remove(body); });
    // A row's interface is made as the row is, before it is in the body.
    const auto wrapRows = [body] {
        for (QQuickItem *row : body->childItems()) {
            QAccessibleInterface *earlier = QAccessible::queryAccessibleInterface(row);
            if (earlier && !dynamic_cast<RowAccessible *>(earlier))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
        }
    };
    wrapRows();
    connect(body, &QQuickItem::childrenChanged, this, wrapRows);
}

} // namespace marl
