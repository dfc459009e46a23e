#pragma once

#include "Chat/MarlChatThread.h"
#include "Runtime/Result.h"
#include "Workspace/MarlComputerTaskReference.h"

#include <QList>
#include <QString>

#include <optional>

namespace marl {

// One event of a reply stream (a "data:" line of the event stream). Every member but `type` is
// tolerant.
struct MarlChatEvent {
    // A marker: the finished reply needs the phone app. Its content is never read.
    struct PhoneNeed {
        bool operator==(const PhoneNeed &) const = default;
    };

    QString type;
    std::optional<QString> lane;
    std::optional<QString> text;
    std::optional<QString> message;
    std::optional<QString> assistantMessageId;
    std::optional<QString> userMessageId;
    std::optional<QString> label;
    std::optional<QList<MarlChatSource>> items;
    std::optional<PhoneNeed> needs; // present whenever the key is, even with null
    std::optional<QString> toolCallId;
    std::optional<MarlComputerTaskReference> activity;

    // No event for a line that is not a data line; an error for a data line that does not decode.
    static Result<std::optional<MarlChatEvent>> decode(const QString &line);
    static Result<MarlChatEvent> decodeObject(const QByteArray &json);

    bool operator==(const MarlChatEvent &) const = default;
};

} // namespace marl
