#include "Components/WindowFocus.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace marl {

QQuickItem *WindowFocus::activeItem(QQuickItem *inWindow) const
{
    QQuickWindow *window = inWindow ? inWindow->window() : nullptr;
    return window ? window->activeFocusItem() : nullptr;
}

bool WindowFocus::isLost(QQuickItem *inWindow) const
{
    QQuickWindow *window = inWindow ? inWindow->window() : nullptr;
    if (!window)
        return false;
    QQuickItem *focus = window->activeFocusItem();
    return !focus || focus == window->contentItem() || !focus->isVisible() || !focus->isEnabled() ||
           (!focus->activeFocusOnTab() && !focus->property("holdsFocus").toBool());
}

bool WindowFocus::isWithin(QQuickItem *container) const
{
    QQuickItem *focus = activeItem(container);
    return focus && (focus == container || container->isAncestorOf(focus));
}

bool WindowFocus::isInPopupFrom(QQuickItem *popupItem) const
{
    QQuickItem *focus = activeItem(popupItem);
    if (!focus || !popupItem->parentItem() || popupItem->isAncestorOf(focus) || focus == popupItem)
        return false;
    // Up to the popup item the focus is in: a child of the same overlay. Its popup (its QObject
    // parent) names the item it was opened from as its `parent`.
    QQuickItem *layer = focus;
    while (layer->parentItem() && layer->parentItem() != popupItem->parentItem())
        layer = layer->parentItem();
    if (layer->parentItem() != popupItem->parentItem() || !layer->parent())
        return false;
    auto *from = layer->parent()->property("parent").value<QQuickItem *>();
    return from && popupItem->isAncestorOf(from);
}

bool WindowFocus::focusFirst(QQuickItem *container) const
{
    if (!container || !container->window() || !container->isVisible())
        return false;
    // The chain is a ring through the window; the walk stops when it leaves the container's part.
    QQuickItem *item = container;
    for (int i = 0; i < 500; ++i) {
        item = item->nextItemInFocusChain(true);
        if (!item || item == container || !container->isAncestorOf(item))
            return false;
        if (item->isVisible() && item->isEnabled() && item->activeFocusOnTab()) {
            item->forceActiveFocus(Qt::TabFocusReason);
            return item->hasActiveFocus();
        }
    }
    return false;
}

bool WindowFocus::focusArrival(QQuickItem *container) const
{
    if (!container || !container->window() || !container->isVisible())
        return false;
    auto *view = container->property("item").value<QQuickItem *>(); // a loader's view
    if (!view)
        view = container;
    if (auto *arrival = view->property("arrivalFocus").value<QQuickItem *>(); arrival && arrival->isVisible()) {
        // Not a Tab stop: the keys go on from it to the controls after it.
        arrival->forceActiveFocus(Qt::TabFocusReason);
        if (arrival->hasActiveFocus())
            return true;
    }
    return focusFirst(container);
}

bool WindowFocus::focusAfter(QQuickItem *item, QQuickItem *home) const
{
    if (!item || !item->window())
        return false;
    const auto inHome = [&](QQuickItem *candidate) { return !home || home == candidate || home->isAncestorOf(candidate); };
    // The chain runs through the item's own controls first; the walk goes past them.
    QQuickItem *next = item;
    for (int i = 0; i < 500; ++i) {
        next = next->nextItemInFocusChain(true);
        if (!next || next == item)
            break;
        if (item->isAncestorOf(next))
            continue;
        if (!inHome(next))
            break;
        if (next->isVisible() && next->isEnabled() && next->activeFocusOnTab()) {
            next->forceActiveFocus(Qt::TabFocusReason);
            return next->hasActiveFocus();
        }
    }
    return home && focusFirst(home);
}

void WindowFocus::stackAfter(QQuickItem *item, QQuickItem *sibling) const
{
    if (item && sibling && item != sibling && item->parentItem() && item->parentItem() == sibling->parentItem())
        item->stackAfter(sibling);
}

void WindowFocus::stackBefore(QQuickItem *item, QQuickItem *sibling) const
{
    if (item && sibling && item != sibling && item->parentItem() && item->parentItem() == sibling->parentItem())
        item->stackBefore(sibling);
}

void WindowFocus::orderByPosition(QQuickItem *container) const
{
    if (!container)
        return;
    QList<QQuickItem *> items = container->childItems();
    QList<QQuickItem *> sorted = items;
    std::ranges::stable_sort(sorted, {}, [](const QQuickItem *item) { return item->y(); });
    if (sorted == items)
        return;
    for (qsizetype i = 1; i < sorted.size(); ++i)
        sorted.at(i)->stackAfter(sorted.at(i - 1));
}

void WindowFocus::later(QObject *context, const QJSValue &function) const
{
    if (!context || !function.isCallable())
        return;
    QTimer::singleShot(0, context, [function]() mutable { function.call(); });
}

namespace {

// The attached "Accessible" properties resolve through the QML context of the file that declares
// the popup.
void nameAccessible(QObject *inFile, QQuickItem *popupItem, QAccessible::Role role, const QString &name)
{
    QQmlContext *context = inFile ? qmlContext(inFile) : nullptr;
    if (!context || !popupItem)
        return;
    QQmlProperty(popupItem, QStringLiteral("Accessible.role"), context).write(int(role));
    QQmlProperty(popupItem, QStringLiteral("Accessible.name"), context).write(name);
}

} // namespace

void WindowFocus::nameDialog(QObject *popup, QQuickItem *popupItem, const QString &name) const
{
    nameAccessible(popup, popupItem, QAccessible::Dialog, name);
}

void WindowFocus::nameMenu(QObject *inFile, QQuickItem *popupItem, const QString &name) const
{
    nameAccessible(inFile, popupItem, QAccessible::PopupMenu, name);
}

namespace {

const char *const watchedRegion = "_marlClosesPopupsWhileHidden";
const char *const watchedPopup = "_marlClosedWhileHidden";

bool isPopup(QObject *object)
{
    return object->inherits("QQuickPopup");
}

void dismiss(QObject *popup)
{
    if (!popup->property("visible").toBool())
        return;
    if (popup->metaObject()->indexOfMethod("dismiss()") >= 0)
        QMetaObject::invokeMethod(popup, "dismiss");
    else
        QMetaObject::invokeMethod(popup, "close");
}

// Closes its popup again should it open while its region is hidden.
class HiddenPopupGuard : public QObject {
    Q_OBJECT
public:
    HiddenPopupGuard(QObject *popup, QQuickItem *region) : QObject(popup), m_popup(popup), m_region(region) {}

public slots:
    void check()
    {
        if (m_region && !m_region->isVisible())
            dismiss(m_popup);
    }

private:
    QObject *m_popup;
    QPointer<QQuickItem> m_region;
};

// The popups declared anywhere inside the region: a popup is the QObject child of the item that
// declares it, its own items live in the overlay, and a popup declared inside another (a submenu)
// is that one's child.
void collectPopups(QObject *object, QList<QObject *> &popups)
{
    for (QObject *child : object->children()) {
        if (isPopup(child))
            popups.append(child);
        collectPopups(child, popups);
    }
}

void closeHiddenPopups(QQuickItem *region)
{
    if (region->isVisible())
        return;
    QList<QObject *> popups;
    collectPopups(region, popups);
    for (QObject *popup : std::as_const(popups)) {
        // One that opens while its region stays hidden (a model's state bound to it) closes again,
        // once its opening has run its course.
        if (!popup->property(watchedPopup).toBool()) {
            popup->setProperty(watchedPopup, true);
            auto *guard = new HiddenPopupGuard(popup, region);
            const QMetaMethod changed = popup->metaObject()->method(popup->metaObject()->indexOfSignal("visibleChanged()"));
            QObject::connect(popup, changed, guard, guard->metaObject()->method(guard->metaObject()->indexOfSlot("check()")),
                             Qt::QueuedConnection);
        }
        dismiss(popup);
    }
}

} // namespace

void WindowFocus::closePopupsWhileHidden(QQuickItem *region) const
{
    if (!region)
        return;
    if (!region->property(watchedRegion).toBool()) {
        region->setProperty(watchedRegion, true);
        connect(region, &QQuickItem::visibleChanged, region, [region] { closeHiddenPopups(region); });
    }
    closeHiddenPopups(region);
}

} // namespace marl

#include "WindowFocus.moc"
