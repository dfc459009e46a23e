/*
 * Decodes a conversation preview, checking the outer members first and then every message, and
 * gives nothing if one of them fails.
 */
#include "History/HistoryPreview.h"

#include "History/HistoryJson.h"

namespace marl {

std::optional<HistoryPreview> HistoryPreview::decode(const QByteArray &data)
{
    using namespace historyjson;
    const auto o = object(data);
    if (!o)
        return std::nullopt;
    QJsonArray messages;
    HistoryPreview preview;
    if (!array(*o, QStringLiteral("messages"), messages) || !boolean(*o, QStringLiteral("shortened"), preview.shortened))
        return std::nullopt;
    // role is only checked for being text, so an unknown role does not fail the preview. The
    // messages keep their array order.
    auto decoded = elements<Message>(messages, [](const QJsonObject &m) -> std::optional<Message> {
        Message message;
        if (!text(m, QStringLiteral("role"), message.role) || !text(m, QStringLiteral("text"), message.text))
            return std::nullopt;
        return message;
    });
    if (!decoded)
        return std::nullopt;
    preview.messages = std::move(*decoded);
    return preview;
}

} // namespace marl
