#pragma once

#include "Models/RawValue.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace marl {

// One message of a live conversation with a coding assistant.
struct AssistantMessage {
    enum class Role { user, assistant };
    // Absent on a message the service confirmed.
    enum class Delivery { sending, failed };

    QString id; // the service's id, or requestId + ":" + role for one the state created
    std::optional<QString> requestId;
    Role role = Role::user;
    QString text; // at most 32,768 user-perceived characters
    QDateTime at;
    std::optional<Delivery> delivery;

    bool operator==(const AssistantMessage &) const = default;
};

QString rawValue(AssistantMessage::Role role);
template<>
std::optional<AssistantMessage::Role> fromRaw<AssistantMessage::Role>(const QString &raw);

} // namespace marl
