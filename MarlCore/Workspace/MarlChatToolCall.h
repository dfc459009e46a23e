#pragma once

#include "Workspace/MarlComputerTaskReference.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace marl {

// One tool call of a chat reply. Every member is tolerant: only an element that is not a JSON
// object fails.
struct MarlChatToolCall {
    QString id;                                       // "" when absent or not text
    std::optional<MarlComputerTaskReference> activity; // none when missing or invalid
    std::optional<QString> state;                      // "failed" marks a failed call

    static std::optional<MarlChatToolCall> decode(const QJsonValue &json);

    bool operator==(const MarlChatToolCall &) const = default;
};

} // namespace marl
