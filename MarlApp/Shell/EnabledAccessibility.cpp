#include "Shell/EnabledAccessibility.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSet>

namespace marl {

namespace {

QSet<QObject *> &exposed()
{
    static QSet<QObject *> items; // main thread only, as the accessibility calls are
    return items;
}

// Regions whose children leave the tree while the region is disabled.
QSet<QObject *> &inert()
{
    static QSet<QObject *> items;
    return items;
}

bool makingInner = false;

// Everything is Qt's own interface for the item except the state, which adds the disabled flag.
class EnabledStateAccessible final : public QAccessibleInterface {
public:
    explicit EnabledStateAccessible(QAccessibleInterface *inner)
        : m_inner(inner), m_innerId(QAccessible::uniqueId(inner)) {}
    // The inner interface sits in Qt's cache under its own id; it goes with this one.
    ~EnabledStateAccessible() override { QAccessible::deleteAccessibleInterface(m_innerId); }

    bool isValid() const override { return m_inner->isValid(); }
    QObject *object() const override { return m_inner->object(); }
    QWindow *window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return hidesChildren() ? nullptr : m_inner->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return hidesChildren() ? nullptr : m_inner->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_inner->parent(); }
    QAccessibleInterface *child(int index) const override { return hidesChildren() ? nullptr : m_inner->child(index); }
    int childCount() const override { return hidesChildren() ? 0 : m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return hidesChildren() ? -1 : m_inner->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override
    {
        // A combo box is heard by its label and its current choice, as Qt's own combo box widget is.
        if (t == QAccessible::Value && m_inner->role() == QAccessible::ComboBox)
            return object()->property("displayText").toString();
        // A starting reader clears the name QML gave a password field; one that declares
        // "accessibleName" keeps that.
        if (t == QAccessible::Name) {
            if (const QVariant declared = object()->property("accessibleName"); declared.isValid() && !declared.toString().isEmpty())
                return declared.toString();
        }
        return m_inner->text(t);
    }
    void setText(QAccessible::Text t, const QString &text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    // Qt's interface for a control reports the control's built-in role even where QML chose another,
    // and a starting reader makes the control write its built-in role over the one QML set: a
    // control that declares "accessibleRole" keeps that one.
    QAccessible::Role role() const override
    {
        if (const QVariant declared = object()->property("accessibleRole"); declared.isValid() && declared.toInt() != QAccessible::NoRole)
            return QAccessible::Role(declared.toInt());
        const QVariant chosen = QQmlProperty::read(object(), QStringLiteral("Accessible.role"), qmlContext(object()));
        return chosen.isValid() && chosen.toInt() != QAccessible::NoRole ? QAccessible::Role(chosen.toInt()) : m_inner->role();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = m_inner->state();
        if (auto *item = qobject_cast<QQuickItem *>(object()); item && !item->isEnabled()) {
            s.disabled = true;
            s.focusable = false;
        }
        // A row that opens and closes declares "accessibleExpanded".
        if (const QVariant expanded = object()->property("accessibleExpanded"); expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        // A drawn check mark (a menu item that is no checkable control) declares "accessibleChecked";
        // the control's own state would say unchecked once a reader starts.
        if (const QVariant checked = object()->property("accessibleChecked"); checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        return s;
    }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void *interface_cast(QAccessible::InterfaceType type) override { return m_inner->interface_cast(type); }

private:
    bool hidesChildren() const
    {
        auto *item = qobject_cast<QQuickItem *>(object());
        return item && !item->isEnabled() && inert().contains(item);
    }

    QAccessibleInterface *m_inner;
    QAccessible::Id m_innerId;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (makingInner || !object || !exposed().contains(object))
        return nullptr;
    // Asks the other factories (Qt Quick's) for the interface this one wraps.
    makingInner = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    makingInner = false;
    return inner ? new EnabledStateAccessible(inner) : nullptr;
}

} // namespace

EnabledAccessibility::EnabledAccessibility(QObject *parent) : QObject(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void EnabledAccessibility::expose(QQuickItem *item)
{
    if (!item || exposed().contains(item))
        return;
    // An interface made before this call would go on without the state.
    if (QAccessibleInterface *earlier = QAccessible::queryAccessibleInterface(item))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    exposed().insert(item);
    connect(item, &QObject::destroyed, [item] { exposed().remove(item); });
    connect(item, &QQuickItem::enabledChanged, this, &EnabledAccessibility::announce);
    if (const int changed = item->metaObject()->indexOfSignal("accessibleExpandedChanged()"); changed >= 0) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("announceExpanded()"));
        connect(item, item->metaObject()->method(changed), this, slot);
    }
    if (const int changed = item->metaObject()->indexOfSignal("accessibleCheckedChanged()"); changed >= 0) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("announceChecked()"));
        connect(item, item->metaObject()->method(changed), this, slot);
    }
    if (const int changed = item->metaObject()->indexOfSignal("displayTextChanged()"); changed >= 0) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("announceValue()"));
        connect(item, item->metaObject()->method(changed), this, slot);
    }
}

void EnabledAccessibility::hideWhileDisabled(QQuickItem *item)
{
    if (!item || inert().contains(item))
        return;
    inert().insert(item);
    connect(item, &QObject::destroyed, [item] { inert().remove(item); });
    connect(item, &QQuickItem::enabledChanged, this, &EnabledAccessibility::announceChildren);
    expose(item);
}

void EnabledAccessibility::announceChildren()
{
    if (auto *item = qobject_cast<QQuickItem *>(sender()); item && QAccessible::isActive()) {
        QAccessibleEvent event(item, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void EnabledAccessibility::announceExpanded()
{
    if (auto *item = qobject_cast<QQuickItem *>(sender()); item && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void EnabledAccessibility::announceChecked()
{
    if (auto *item = qobject_cast<QQuickItem *>(sender()); item && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void EnabledAccessibility::announceValue()
{
    if (auto *item = qobject_cast<QQuickItem *>(sender()); item && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(item, item->property("displayText"));
        QAccessible::updateAccessibility(&event);
    }
}

void EnabledAccessibility::announce()
{
    if (auto *item = qobject_cast<QQuickItem *>(sender()); item && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.disabled = true;
        changed.focusable = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace marl
