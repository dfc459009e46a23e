/*
 * Gives chosen QML items an accessible interface that reports a value and its range. expose()
 * records an item in a process-wide set, and the factory installed by the constructor builds a
 * ValueItemAccessible for items in that set alone. That interface stores no copies: it reads the
 * item's properties whenever it is asked. Value changes travel from the item's valueChanged signal
 * through announce() to the accessibility system.
 */
#include "Shell/ValueAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleValueInterface>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace marl {

namespace {

QSet<QObject *> &exposed()
{
    static QSet<QObject *> items; // main thread only, as the accessibility calls are
    return items;
}

// The item's QML context is needed to resolve an attached name such as Accessible.name; without it
// the read would give an invalid value.
QVariant attached(QQuickItem *item, const char *name)
{
    return QQmlProperty(item, QString::fromLatin1(name), qmlContext(item)).read();
}

class ValueItemAccessible final : public QAccessibleObject, public QAccessibleValueInterface {
public:
    explicit ValueItemAccessible(QQuickItem *item) : QAccessibleObject(item) {}

    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    // The parent item comes first; an item without one reports its window, and outside a window it
    // has no parent.
    QAccessibleInterface *parent() const override
    {
        if (QQuickItem *above = item()->parentItem())
            return QAccessible::queryAccessibleInterface(above);
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    // A leaf: items nested inside the exposed one are not reported as children.
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QWindow *window() const override { return item()->window(); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return attached(item(), "Accessible.name").toString();
        case QAccessible::Description:
            return attached(item(), "Accessible.description").toString();
        case QAccessible::Value:
            return currentValue().toString();
        default:
            return {};
        }
    }
    QAccessible::Role role() const override
    {
        // An explicit role wins; unset or NoRole falls back to a progress bar.
        const QVariant chosen = attached(item(), "Accessible.role");
        return chosen.isValid() && chosen.toInt() != QAccessible::NoRole ? QAccessible::Role(chosen.toInt())
                                                                        : QAccessible::ProgressBar;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !item()->isVisible();
        s.disabled = !item()->isEnabled();
        return s;
    }
    QRect rect() const override
    {
        if (!item()->window())
            return {};
        const QPointF origin = item()->mapToGlobal(QPointF(0, 0));
        // Position is rounded but size is cut to whole pixels: a width of 120.8 reports 120.
        return QRect(origin.toPoint(), QSize(int(item()->width()), int(item()->height())));
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*, since the value interface is a second
        // base at a different address.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // Read by name, so any item with value, from and to works; a missing property gives an invalid
    // QVariant.
    QVariant currentValue() const override { return item()->property("value"); }
    void setCurrentValue(const QVariant &) override {} // shown, not set
    QVariant maximumValue() const override { return item()->property("to"); }
    QVariant minimumValue() const override { return item()->property("from"); }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // Null leaves the object to the other factories. The cast below needs no check because
    // expose() inserts only QQuickItems.
    if (!object || !exposed().contains(object))
        return nullptr;
    return new ValueItemAccessible(static_cast<QQuickItem *>(object));
}

} // namespace

ValueAccessibility::ValueAccessibility(QObject *parent) : QObject(parent)
{
    // A function-local static, so further instances do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ValueAccessibility::expose(QQuickItem *item)
{
    // Exposing an item twice would also connect it twice and announce each change twice.
    if (!item || exposed().contains(item))
        return;
    // An interface made before this call would keep describing the item without its value.
    if (QAccessibleInterface *earlier = QAccessible::queryAccessibleInterface(item))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    // From here on factory() answers for this item, so the next query builds the value interface.
    exposed().insert(item);
    // Drops the pointer with the item; otherwise a new object at the same address would be taken
    // for an exposed one.
    connect(item, &QObject::destroyed, [item] { exposed().remove(item); });
    // Assistive technology hears of a new value as it would from a slider.
    connect(item, SIGNAL(valueChanged()), this, SLOT(announce()));
}

void ValueAccessibility::announce()
{
    // One slot serves all exposed items, so sender() tells which changed. Without active assistive
    // technology no event is built.
    if (auto *item = qobject_cast<QQuickItem *>(sender()); item && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(item, item->property("value"));
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace marl
