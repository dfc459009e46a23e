#include "Components/KeyboardScroll.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace marl {

namespace {

constexpr qreal lineStep = 40;

bool isFlickable(const QObject *object)
{
    return object && object->inherits("QQuickFlickable");
}

bool makesRows(const QObject *view)
{
    return view && view->metaObject()->indexOfProperty("displayMarginEnd") >= 0;
}

} // namespace

KeyboardScroll::KeyboardScroll(QObject *parent) : QObject(parent), m_target(qobject_cast<QQuickItem *>(parent)) {}

KeyboardScroll *KeyboardScroll::qmlAttachedProperties(QObject *object)
{
    return new KeyboardScroll(object);
}

void KeyboardScroll::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_target) {
        if (enabled) {
            m_target->installEventFilter(this);
            connect(m_target, &QQuickItem::windowChanged, this, &KeyboardScroll::watchWindow, Qt::UniqueConnection);
        } else {
            m_target->removeEventFilter(this);
        }
    }
    watchWindow();
    emit enabledChanged();
}

void KeyboardScroll::setMargin(qreal margin)
{
    if (qFuzzyCompare(m_margin, margin))
        return;
    m_margin = margin;
    emit marginChanged();
}

void KeyboardScroll::setTopInset(qreal inset)
{
    if (qFuzzyCompare(m_topInset, inset))
        return;
    m_topInset = inset;
    emit topInsetChanged();
}

// A ScrollView scrolls through the Flickable that is its content item.
QQuickItem *KeyboardScroll::flickable() const
{
    if (!m_target)
        return nullptr;
    if (isFlickable(m_target))
        return m_target;
    auto *inner = m_target->property("contentItem").value<QQuickItem *>();
    return isFlickable(inner) ? inner : nullptr;
}

void KeyboardScroll::watchWindow()
{
    QQuickWindow *window = m_enabled && m_target ? m_target->window() : nullptr;
    if (window == m_window)
        return;
    disconnect(m_focusConnection);
    disconnect(m_frameConnection);
    m_window = window;
    if (window)
        m_focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardScroll::focusMoved);
}

// Reacts after the focus change has had its effects (a row that shows more, a step that appears),
// and once more after the next frame's polish, when positioners and layouts have placed what
// appeared with it.
void KeyboardScroll::focusMoved()
{
    QQuickItem *view = flickable();
    QQuickItem *focus = m_window ? m_window->activeFocusItem() : nullptr;
    auto *content = view ? view->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!focus || !content || !content->isAncestorOf(focus) || m_revealPending)
        return;
    m_revealPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_revealPending = false;
            if (!m_window)
                return;
            reveal(m_window->activeFocusItem());
            disconnect(m_frameConnection);
            m_frameConnection = connect(m_window, &QQuickWindow::afterAnimating, this, [this] {
                disconnect(m_frameConnection);
                if (m_window)
                    reveal(m_window->activeFocusItem());
            });
            m_window->update();
        },
        Qt::QueuedConnection);
}

void KeyboardScroll::reveal(QQuickItem *item)
{
    QQuickItem *view = flickable();
    auto *content = view ? view->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!item || !content || !content->isAncestorOf(item) || !view->isVisible())
        return;
    // A control of zero size (a focus scope) stands for its children: the first ancestor with a size.
    QQuickItem *measured = item;
    while (measured != content && (measured->width() <= 0 || measured->height() <= 0))
        measured = measured->parentItem();
    QRectF area = measured->mapRectToItem(content, QRectF(0, 0, measured->width(), measured->height()));
    // Inside a nested scrolling view only its own visible part can be brought in.
    for (QQuickItem *up = measured->parentItem(); up && up != content; up = up->parentItem()) {
        if (!isFlickable(up))
            continue;
        const QRectF box = up->mapRectToItem(content, QRectF(0, 0, up->width(), up->height()));
        const QRectF seen = area.intersected(box);
        area = seen.isEmpty() ? box : seen;
    }
    const qreal y = view->property("contentY").toReal();
    const qreal height = view->height();
    const qreal top = area.top() - m_margin - m_topInset;
    const qreal bottom = area.bottom() + m_margin;
    qreal wanted = y;
    if (top < y)
        wanted = top;
    else if (bottom > y + height)
        wanted = std::min(bottom - height, top); // a control taller than the view shows its top
    scrollTo(wanted);
}

bool KeyboardScroll::scrollTo(qreal contentY)
{
    QQuickItem *view = flickable();
    if (!view)
        return false;
    const qreal originY = view->property("originY").toReal();
    const qreal first = originY - view->property("topMargin").toReal();
    const qreal last = std::max(first, originY + view->property("contentHeight").toReal() +
                                           view->property("bottomMargin").toReal() - view->height());
    const qreal target = std::clamp(contentY, first, last);
    const qreal now = view->property("contentY").toReal();
    if (qAbs(target - now) < 0.5)
        return false;
    m_scrolling = true;
    view->setProperty("contentY", target);
    m_scrolling = false;
    return true;
}

// After the frame, not before it: the jump shows first, and the rows are made while the key is
// still down.
void KeyboardScroll::makeAheadAfterFrame(bool down)
{
    QQuickItem *view = flickable();
    if (!m_window || !makesRows(view))
        return;
    disconnect(m_aheadConnection);
    m_aheadPending = true;
    m_aheadConnection = connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [this, down] {
            if (!m_aheadPending)
                return;
            m_aheadPending = false;
            disconnect(m_aheadConnection);
            makeAhead(down);
        },
        Qt::QueuedConnection);
    m_window->update();
}

// The rows of the next page in that direction, made as rows on the screen are, outside the view.
void KeyboardScroll::makeAhead(bool down)
{
    QQuickItem *view = flickable();
    if (!makesRows(view) || !view->isVisible())
        return;
    if (m_aheadView != view) {
        stopMakingAhead();
        m_aheadView = view;
        m_marginsBefore[0] = view->property("displayMarginBeginning").toReal();
        m_marginsBefore[1] = view->property("displayMarginEnd").toReal();
        m_movedConnection = connect(view, SIGNAL(contentYChanged()), this, SLOT(viewMoved()));
    }
    const qreal page = std::max(lineStep, view->height() - lineStep);
    view->setProperty("displayMarginBeginning", m_marginsBefore[0] + (down ? 0 : page));
    view->setProperty("displayMarginEnd", m_marginsBefore[1] + (down ? page : 0));
    QMetaObject::invokeMethod(view, "forceLayout", Qt::DirectConnection);
}

void KeyboardScroll::stopMakingAhead()
{
    m_aheadPending = false;
    disconnect(m_aheadConnection);
    if (!m_aheadView)
        return;
    disconnect(m_movedConnection);
    QQuickItem *view = m_aheadView;
    m_aheadView = nullptr;
    view->setProperty("displayMarginBeginning", m_marginsBefore[0]);
    view->setProperty("displayMarginEnd", m_marginsBefore[1]);
}

// Moved by the wheel, a drag or the list's own rules: only what the view shows is made again.
void KeyboardScroll::viewMoved()
{
    if (!m_scrolling)
        stopMakingAhead();
}

bool KeyboardScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target || event->type() != QEvent::KeyPress || !m_enabled)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    QQuickItem *view = flickable();
    if (!view || !view->isVisible())
        return false;
    const qreal y = view->property("contentY").toReal();
    const qreal page = std::max(lineStep, view->height() - lineStep);
    bool moved = false;
    // Only what lands on the screen is made in the key's own turn.
    stopMakingAhead();
    switch (key->key()) {
    case Qt::Key_Up: moved = scrollTo(y - lineStep); break;
    case Qt::Key_Down: moved = scrollTo(y + lineStep); break;
    case Qt::Key_PageUp: moved = scrollTo(y - page); break;
    case Qt::Key_PageDown: moved = scrollTo(y + page); break;
    case Qt::Key_Home: moved = scrollTo(-1e9); break;
    case Qt::Key_End: moved = scrollTo(1e9); break;
    default: return false;
    }
    // A scroll by key is the user's: a later frame does not bring the focused control back.
    disconnect(m_frameConnection);
    if (moved && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp))
        makeAheadAfterFrame(key->key() == Qt::Key_PageDown);
    // At an end the key goes on to an outer view.
    return moved;
}

} // namespace marl
