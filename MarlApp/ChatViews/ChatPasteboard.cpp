/*
 * Reads text or attachments out of the mime data of the clipboard or a drop. The data is not
 * owned: m_data turns null when Qt deletes it, and plainText and sources then answer as if it were
 * empty. attachTo passes the sources to the chat and marks the pasteboard taken.
 */
#include "ChatViews/ChatPasteboard.h"

#include "Chat/ChatAttachmentPasteboard.h"
#include "Chat/MarlChatStore.h"

#include <QClipboard>
#include <QGuiApplication>

namespace marl {

ChatPasteboard::ChatPasteboard(const QMimeData *data, QObject *parent) : QObject(parent), m_data(data) {}

ChatPasteboard *ChatPasteboard::clipboard(QObject *parent)
{
    const QClipboard *board = QGuiApplication::clipboard();
    return new ChatPasteboard(board ? board->mimeData(QClipboard::Clipboard) : nullptr, parent);
}

bool ChatPasteboard::holdsAttachments(const QMimeData &data)
{
    if (data.hasUrls()) {
        const QList<QUrl> urls = data.urls();
        // One local file among the URLs is enough. Web addresses alone do not count, but the data
        // may still hold an image.
        if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); }))
            return true;
    }
    return !ChatAttachmentPasteboard::imageTypes(data.formats()).isEmpty();
}

std::optional<QString> ChatPasteboard::plainText() const
{
    if (!m_data || !m_data->hasText())
        return std::nullopt;
    return m_data->text();
}

QList<MarlChatAttachment::Source> ChatPasteboard::sources() const
{
    if (!m_data)
        return {};
    return ChatAttachmentPasteboard::sources(*m_data);
}

bool ChatPasteboard::attachTo(MarlChatStore *chat)
{
    if (!chat)
        return false;
    const QList<MarlChatAttachment::Source> found = sources();
    if (found.isEmpty())
        return false;
    chat->addAttachments(found, chat->attachmentContext());
    // Set once the sources are handed over, whatever the store then does with them.
    setTaken(true);
    return true;
}

void ChatPasteboard::setTaken(bool taken)
{
    if (taken == m_taken)
        return;
    m_taken = taken;
    emit takenChanged();
}

} // namespace marl
