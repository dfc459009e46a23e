#pragma once

#include "ChatViews/ChatPasteboard.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The drop handler of an area that takes files and images as attachments: it accepts drags
// that carry local files or images while `canDrop` holds, keeps `targeted` true while such a
// drag is over it, and on a drop hands what was dropped to the host through `attach`, whose
// handler takes it (ChatPasteboard.attachTo) and so marks it taken; the drop lands only then.
// Other drags (text) pass through to the items below.
class ChatAttachmentDropDelegate : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool canDrop READ canDrop WRITE setCanDrop NOTIFY canDropChanged)
    Q_PROPERTY(bool targeted READ targeted NOTIFY targetedChanged)

public:
    // The designed drop-delegate operations, as rules over whether the host takes attachments and
    // whether the drag holds any.
    struct Rules {
        static bool validateDrop(bool canDrop, bool hasItems) { return canDrop && hasItems; }
        static bool dropEntered(bool canDrop, bool hasItems) { return canDrop && hasItems; } // targeted
        static Qt::DropAction dropUpdated(bool canDrop, bool hasItems)
        {
            return canDrop && hasItems ? Qt::CopyAction : Qt::IgnoreAction;
        }
    };

    explicit ChatAttachmentDropDelegate(QQuickItem *parent = nullptr);

    bool canDrop() const { return m_canDrop; }
    void setCanDrop(bool canDrop);
    bool targeted() const { return m_targeted; }
    // The drop itself: targeted goes off first; false when the host takes nothing now, when
    // there is nothing to attach, or when the host's handler did not take it.
    bool performDrop(const QMimeData *data);

signals:
    void canDropChanged();
    void targetedChanged();
    // Emitted during the drop; the pasteboard is gone once the handlers return.
    void attach(marl::ChatPasteboard *pasteboard);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setTargeted(bool targeted);

    bool m_canDrop = false;
    bool m_targeted = false;
    bool m_hasItems = false;
};

} // namespace marl
