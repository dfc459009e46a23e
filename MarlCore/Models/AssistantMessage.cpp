#include "Models/AssistantMessage.h"

namespace marl {

QString rawValue(AssistantMessage::Role role)
{
    return role == AssistantMessage::Role::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

template<>
std::optional<AssistantMessage::Role> fromRaw<AssistantMessage::Role>(const QString &raw)
{
    if (raw == u"user")
        return AssistantMessage::Role::user;
    if (raw == u"assistant")
        return AssistantMessage::Role::assistant;
    return std::nullopt;
}

} // namespace marl
