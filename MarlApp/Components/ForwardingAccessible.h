/*
 * Wraps an accessible interface and answers each call from it, so a subclass need only override
 * the answers it wants to differ. The wrapper takes over the inner interface on construction and
 * deletes it on destruction.
 */
#pragma once

#include <QAccessible>

namespace marl {

// Qt's own accessible interface for an object, with what a subclass overrides changed. The inner
// interface sits in Qt's cache under its own id and goes with this one.
class ForwardingAccessible : public QAccessibleInterface {
public:
    // Needs a non-null interface. Asking for its id also enters it in Qt's cache.
    explicit ForwardingAccessible(QAccessibleInterface *inner)
        : m_inner(inner), m_innerId(QAccessible::uniqueId(inner)) {}
    // Deleting by id also clears the cache entry; a plain delete would leave it pointing at freed
    // memory.
    ~ForwardingAccessible() override { QAccessible::deleteAccessibleInterface(m_innerId); }

    bool isValid() const override { return m_inner->isValid(); }
    QObject *object() const override { return m_inner->object(); }
    QWindow *window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_inner->parent(); }
    QAccessibleInterface *child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_inner->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override { return m_inner->state(); }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    // What this returns belongs to the inner interface, so calls made through it bypass a
    // subclass's overrides; to change text, value or action behaviour a subclass must override
    // this as well.
    void *interface_cast(QAccessible::InterfaceType type) override { return m_inner->interface_cast(type); }

protected:
    // Lets an override start from the original answer and alter part of it.
    QAccessibleInterface *inner() const { return m_inner; }

private:
    QAccessibleInterface *m_inner;
    QAccessible::Id m_innerId;
};

} // namespace marl
