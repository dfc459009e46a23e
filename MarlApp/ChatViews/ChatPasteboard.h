#pragma once

#include "Chat/MarlChatAttachment.h"
#include "Chat/MarlChatStore.h"

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

// What the clipboard or a drop holds, as the chat's views hand it to a host: the host asks
// whether it holds attachments and adds them to the open chat, and says whether it took them
// (`taken`, which attachTo sets). It reads the data while the clipboard or the drop still holds
// it (a drop's data goes when the drop ends).
class ChatPasteboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Pasteboards come from the clipboard or a drop.")
    Q_PROPERTY(bool taken READ taken WRITE setTaken NOTIFY takenChanged)

public:
    explicit ChatPasteboard(const QMimeData *data, QObject *parent = nullptr);

    // The system clipboard as it is now.
    static ChatPasteboard *clipboard(QObject *parent = nullptr);

    const QMimeData *mimeData() const { return m_data; }
    // The plain text, absent when there is none.
    std::optional<QString> plainText() const;
    Q_INVOKABLE QString text() const { return plainText().value_or(QString()); }
    // Its files or its image as attachments of the open chat (taken in the chat's current
    // context); false when it holds none. Whether they fit is the store's to say.
    Q_INVOKABLE bool attachTo(marl::MarlChatStore *chat);
    bool taken() const { return m_taken; }
    void setTaken(bool taken);
    QList<MarlChatAttachment::Source> sources() const;

    // A drag or clipboard item the chat takes as attachments: local files or an image.
    static bool holdsAttachments(const QMimeData &data);

signals:
    void takenChanged();

private:
    QPointer<const QMimeData> m_data;
    bool m_taken = false;
};

} // namespace marl
