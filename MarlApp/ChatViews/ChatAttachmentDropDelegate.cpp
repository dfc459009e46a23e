/*
 * Tracks one drag from enter to leave or drop and turns each event into a target highlight and a
 * drop action through the shared rules. The enter inspects the data and stores the finding, which
 * the moves reuse. A drop inspects its own data again and is settled before the event handler
 * returns.
 */
#include "ChatViews/ChatAttachmentDropDelegate.h"

#include "ChatViews/ChatPasteboard.h"

#include <QMimeData>
#include <QQmlEngine>

namespace marl {

ChatAttachmentDropDelegate::ChatAttachmentDropDelegate(QQuickItem *parent) : QQuickItem(parent)
{
    // Qt Quick delivers drag events just to items with this flag set.
    setFlag(ItemAcceptsDrops, true);
}

void ChatAttachmentDropDelegate::setCanDrop(bool canDrop)
{
    if (canDrop == m_canDrop)
        return;
    m_canDrop = canDrop;
    emit canDropChanged();
}

void ChatAttachmentDropDelegate::setTargeted(bool targeted)
{
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    emit targetedChanged();
}

void ChatAttachmentDropDelegate::dragEnterEvent(QDragEnterEvent *event)
{
    m_hasItems = event->mimeData() && ChatPasteboard::holdsAttachments(*event->mimeData());
    // A text drag is not ours: the items below may take it.
    if (!m_hasItems) {
        event->ignore();
        return;
    }
    setTargeted(Rules::dropEntered(m_canDrop, m_hasItems));
    // Accepting the enter keeps the drag here; the move decides whether it can land.
    event->setDropAction(Rules::dropUpdated(m_canDrop, m_hasItems));
    event->accept();
}

void ChatAttachmentDropDelegate::dragMoveEvent(QDragMoveEvent *event)
{
    // Evaluated again on every move because canDrop may change while the drag is over the item.
    setTargeted(Rules::dropEntered(m_canDrop, m_hasItems));
    const Qt::DropAction action = Rules::dropUpdated(m_canDrop, m_hasItems);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void ChatAttachmentDropDelegate::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    m_hasItems = false;
    event->accept();
}

void ChatAttachmentDropDelegate::dropEvent(QDropEvent *event)
{
    if (performDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    m_hasItems = false;
}

bool ChatAttachmentDropDelegate::performDrop(const QMimeData *data)
{
    setTargeted(false);
    // Does not rely on m_hasItems, so a direct call with no preceding enter works too.
    const bool hasItems = data && ChatPasteboard::holdsAttachments(*data);
    if (!Rules::validateDrop(m_canDrop, hasItems))
        return false;
    // The dropped data lives only as long as the drop: so does the pasteboard.
    ChatPasteboard pasteboard(data);
    // The pasteboard is on the stack; without C++ ownership the QML engine could try to delete it
    // after handing it to a handler.
    QQmlEngine::setObjectOwnership(&pasteboard, QQmlEngine::CppOwnership);
    emit attach(&pasteboard);
    // Handlers must take the data synchronously, as the answer is read as soon as the signal
    // returns.
    return pasteboard.taken();
}

} // namespace marl
