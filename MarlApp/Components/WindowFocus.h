#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace marl {

// The keyboard focus of the window an item is in, for views that hand the focus on and back
// (a popup that returns it to its opener): a Popup is no Item and has no `Window` attached.
class WindowFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit WindowFocus(QObject *parent = nullptr) : QObject(parent) {}

    // The item with the active focus in the item's window, or null.
    Q_INVOKABLE QQuickItem *activeItem(QQuickItem *inWindow) const;
    // Whether the window's focus is nowhere a key could act: on no item, on the window's root, or
    // on one hidden or disabled since (a button that hid itself), or on an item no key works (a
    // loader whose page went). A heading that holds the focus (FocusHeading) is no loss.
    Q_INVOKABLE bool isLost(QQuickItem *inWindow) const;
    // Whether the window's focus is on the container or something inside it.
    Q_INVOKABLE bool isWithin(QQuickItem *container) const;
    // Whether the window's focus is in another popup opened from inside this popup's item (a
    // sheet's own confirmation), which shows over it in the window's overlay.
    Q_INVOKABLE bool isInPopupFrom(QQuickItem *popupItem) const;
    // Gives the focus to the first control inside the container that Tab would reach, as Tab would
    // (its focus ring shows). False when it holds none.
    Q_INVOKABLE bool focusFirst(QQuickItem *container) const;
    // For a view that has just appeared in the container (a loader's new page): the item the view
    // declares as its `arrivalFocus` (a heading, where the first control would act on a stray
    // Return) takes the focus, else the first control as focusFirst gives it. False when neither.
    Q_INVOKABLE bool focusArrival(QQuickItem *container) const;
    // For a control that goes with what it did: gives the focus to the next control Tab would
    // reach after the item (none inside it) within `home`, else to the first one of `home` (the
    // whole window when null). False when there is none.
    Q_INVOKABLE bool focusAfter(QQuickItem *item, QQuickItem *home) const;
    // Puts the item just after (or before) its sibling among their parent's items, the order Tab
    // follows; QML cannot reach QQuickItem::stackAfter. Nothing when they are not siblings.
    Q_INVOKABLE void stackAfter(QQuickItem *item, QQuickItem *sibling) const;
    Q_INVOKABLE void stackBefore(QQuickItem *item, QQuickItem *sibling) const;
    // Puts the container's items in the order they are shown, top to bottom, so Tab and a screen
    // reader follow it: a list view keeps its rows in the order it made them.
    Q_INVOKABLE void orderByPosition(QQuickItem *container) const;
    // Calls the function on the next turn of the event loop, unless the context has gone by then:
    // for work that waits until a change (a page made, a popup closed) has had all its effects.
    Q_INVOKABLE void later(QObject *context, const QJSValue &function) const;
    // Names the item that stands for a popup in the accessible tree (its content's parent) as a
    // dialog, with the popup's imports resolving `Accessible`.
    Q_INVOKABLE void nameDialog(QObject *popup, QQuickItem *popupItem, const QString &name) const;
    // The same for a menu's item, read as a popup menu; `inFile` is any object of the menu's file.
    Q_INVOKABLE void nameMenu(QObject *inFile, QQuickItem *popupItem, const QString &name) const;
    // For a region that is hidden and kept (a page while another shows): whenever it is hidden,
    // every popup, menu, sheet or dialog declared inside it closes, since a popup shows in the
    // window's overlay whether or not the item it was declared in shows, and one that opens while
    // the region stays hidden closes again. A popup that must say it was dismissed declares a
    // `dismiss()` function, called instead of close(). Called again once the region has new
    // content (a loader that made its item), to reach the popups declared there.
    Q_INVOKABLE void closePopupsWhileHidden(QQuickItem *region) const;
};

} // namespace marl
