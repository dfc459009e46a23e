#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace marl {

// Scrolling by keyboard for a Flickable, a ListView or a ScrollView:
//     Flickable { KeyboardScroll.enabled: true ... }
// The control that takes the keyboard focus inside it is scrolled into view (with `margin` around
// it, so its focus ring shows), and the keys its controls leave unused scroll it: Up and Down by a
// line, PageUp and PageDown by a page, Home and End to either end. In a ListView the page beyond
// a page key's in the direction it went is made once the frame that shows the jump is drawn, so a
// held key lands on rows already made rather than making them in its own turn.
class KeyboardScroll : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("KeyboardScroll is an attached property of a Flickable or ScrollView")
    QML_ATTACHED(marl::KeyboardScroll)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    // The height at the top of the view that something floating over it (a fixed header) hides.
    Q_PROPERTY(qreal topInset READ topInset WRITE setTopInset NOTIFY topInsetChanged)
public:
    explicit KeyboardScroll(QObject *parent = nullptr);
    static KeyboardScroll *qmlAttachedProperties(QObject *object);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    qreal topInset() const { return m_topInset; }
    void setTopInset(qreal inset);

    // Scrolls so that the item (inside the scrolled content) is in view.
    Q_INVOKABLE void reveal(QQuickItem *item);

signals:
    void enabledChanged();
    void marginChanged();
    void topInsetChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void viewMoved();

private:
    QQuickItem *flickable() const;
    void watchWindow();
    void focusMoved();
    bool scrollTo(qreal contentY);
    void makeAheadAfterFrame(bool down);
    void makeAhead(bool down);
    void stopMakingAhead();

    QPointer<QQuickItem> m_target;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_frameConnection;
    QMetaObject::Connection m_aheadConnection;
    QMetaObject::Connection m_movedConnection;
    QPointer<QQuickItem> m_aheadView;
    qreal m_marginsBefore[2] = {0, 0}; // the view's own, put back when it moves otherwise
    bool m_aheadPending = false;
    bool m_scrolling = false;
    bool m_enabled = false;
    bool m_revealPending = false;
    qreal m_margin = 12;
    qreal m_topInset = 0;
};

} // namespace marl
