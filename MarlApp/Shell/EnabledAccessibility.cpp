#include "Shell/EnabledAccessibility.h"

#include "Components/ForwardingAccessible.h"

#include <QAccessible>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSet>

#include <algorithm>

namespace marl {

namespace {

QSet<QObject *> &exposed()
{
    static QSet<QObject *> items; // main thread only, as the accessibility calls are
    return items;
}

// Regions whose children leave the tree while the region is disabled or hidden.
QSet<QObject *> &inert()
{
    static QSet<QObject *> items;
    return items;
}

// Each submenu with the menu item that opens it.
QHash<QObject *, QPointer<QQuickItem>> &submenuItems()
{
    static QHash<QObject *, QPointer<QQuickItem>> items;
    return items;
}

bool makingInner = false;

// Everything is Qt's own interface for the item except the state, which adds the disabled flag.
// A combo box also reads its current choice as its text: Qt's bridge to the accessibility bus passes
// on only what a text or value interface gives, so its value alone never reaches a screen reader.
class EnabledStateAccessible final : public ForwardingAccessible, public QAccessibleTextInterface {
public:
    using ForwardingAccessible::ForwardingAccessible;

    QAccessibleInterface *focusChild() const override { return hidesChildren() ? nullptr : inner()->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return hidesChildren() ? nullptr : inner()->childAt(x, y); }
    QAccessibleInterface *child(int index) const override { return hidesChildren() ? nullptr : inner()->child(index); }
    int childCount() const override { return hidesChildren() ? 0 : inner()->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return hidesChildren() ? -1 : inner()->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override
    {
        // A combo box is heard by its label and its current choice, as Qt's own combo box widget is.
        if (t == QAccessible::Value && isComboBox())
            return choice();
        // Qt's bridge passes on no "has popup" state: a menu item that opens a submenu says so.
        if (t == QAccessible::Description && subMenu() && inner()->text(t).isEmpty())
            return QStringLiteral("Submenu");
        // A starting reader clears the name QML gave a password field; one that declares
        // "accessibleName" keeps that.
        if (t == QAccessible::Name) {
            if (const QVariant declared = object()->property("accessibleName"); declared.isValid() && !declared.toString().isEmpty())
                return declared.toString();
        }
        return inner()->text(t);
    }
    // Qt's interface for a control reports the control's built-in role even where QML chose another,
    // and a starting reader makes the control write its built-in role over the one QML set: a
    // control that declares "accessibleRole" keeps that one.
    QAccessible::Role role() const override
    {
        if (const QVariant declared = object()->property("accessibleRole"); declared.isValid() && declared.toInt() != QAccessible::NoRole)
            return QAccessible::Role(declared.toInt());
        // An item on its way out (a closed list's option) may have lost its context already.
        QQmlContext *context = qmlContext(object());
        if (!context || !context->isValid())
            return inner()->role();
        const QVariant chosen = QQmlProperty::read(object(), QStringLiteral("Accessible.role"), context);
        return chosen.isValid() && chosen.toInt() != QAccessible::NoRole ? QAccessible::Role(chosen.toInt()) : inner()->role();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = inner()->state();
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
        // A submenu's item is collapsed while the submenu is closed.
        if (QObject *menu = subMenu()) {
            s.expandable = true;
            s.expanded = menu->property("opened").toBool();
            s.collapsed = !s.expanded;
        }
        // A drawn check mark (a menu item that is no checkable control) declares "accessibleChecked";
        // the control's own state would say unchecked once a reader starts.
        if (const QVariant checked = object()->property("accessibleChecked"); checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        // Where the keys act is not always where the focus is: an open combo box's arrows move
        // through its list, whose highlighted option declares "accessibleFocused".
        if (const QVariant focused = object()->property("accessibleFocused"); focused.isValid()) {
            s.focusable = !s.disabled;
            s.focused = focused.toBool();
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && isComboBox())
            return static_cast<QAccessibleTextInterface *>(this);
        return inner()->interface_cast(type);
    }

    // The combo box's text: its current choice, read only.
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = choice();
        const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
        const qsizetype end = endOffset < 0 ? all.size() : std::clamp<qsizetype>(endOffset, start, all.size());
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(choice().size()); }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    bool isComboBox() const { return inner()->role() == QAccessible::ComboBox; }
    QObject *subMenu() const { return object()->property("subMenu").value<QObject *>(); }
    QString choice() const { return object()->property("displayText").toString(); }
    bool hidesChildren() const
    {
        auto *item = qobject_cast<QQuickItem *>(object());
        return item && (!item->isEnabled() || !item->isVisible()) && inert().contains(item);
    }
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
    if (item->metaObject()->indexOfProperty("delegateModel") >= 0)
        nameList(item);
    // A submenu's item announces its submenu opening and closing.
    if (auto *menu = item->property("subMenu").value<QObject *>(); menu && menu->metaObject()->indexOfSignal("openedChanged()") >= 0) {
        submenuItems().insert(menu, item);
        connect(menu, &QObject::destroyed, [menu] { submenuItems().remove(menu); });
        connect(menu, SIGNAL(openedChanged()), this, SLOT(announceSubmenu()));
    }
    if (const int changed = item->metaObject()->indexOfSignal("accessibleExpandedChanged()"); changed >= 0) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("announceExpanded()"));
        connect(item, item->metaObject()->method(changed), this, slot);
    }
    if (const int changed = item->metaObject()->indexOfSignal("accessibleCheckedChanged()"); changed >= 0) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("announceChecked()"));
        connect(item, item->metaObject()->method(changed), this, slot);
    }
    if (const int changed = item->metaObject()->indexOfSignal("accessibleFocusedChanged()"); changed >= 0) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("announceFocused()"));
        connect(item, item->metaObject()->method(changed), this, slot);
    }
    if (const int changed = item->metaObject()->indexOfSignal("displayTextChanged()"); changed >= 0) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("announceValue()"));
        connect(item, item->metaObject()->method(changed), this, slot);
    }
}

void EnabledAccessibility::nameList(QQuickItem *comboBox)
{
    auto *popup = comboBox->property("popup").value<QObject *>();
    auto *list = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    QQmlContext *context = qmlContext(comboBox);
    if (!list || !context)
        return;
    // The popup's own item would be an unnamed dialog around the list: it leaves the tree and the
    // list is read as the combo box's.
    if (QQuickItem *popupItem = list->parentItem())
        QQmlProperty(popupItem, QStringLiteral("Accessible.ignored"), context).write(true);
    QQmlProperty(list, QStringLiteral("Accessible.role"), context).write(int(QAccessible::List));
    QQmlProperty(list, QStringLiteral("Accessible.name"), context)
        .write(QQmlProperty::read(comboBox, QStringLiteral("Accessible.name"), context));
}

void EnabledAccessibility::hideWhileDisabled(QQuickItem *item)
{
    if (!item || inert().contains(item))
        return;
    inert().insert(item);
    connect(item, &QObject::destroyed, [item] { inert().remove(item); });
    connect(item, &QQuickItem::enabledChanged, this, &EnabledAccessibility::announceChildren);
    connect(item, &QQuickItem::visibleChanged, this, &EnabledAccessibility::announceChildren);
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

void EnabledAccessibility::announceFocused()
{
    // A reader follows the focus event: the option the arrows reached is read as it is reached. The
    // bridge takes the focus off the item that had it before.
    auto *item = qobject_cast<QQuickItem *>(sender());
    if (item && QAccessible::isActive() && item->property("accessibleFocused").toBool()) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void EnabledAccessibility::announceSubmenu()
{
    QQuickItem *item = submenuItems().value(sender());
    if (item && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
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
