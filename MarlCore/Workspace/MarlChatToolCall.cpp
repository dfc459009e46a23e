#include "Workspace/MarlChatToolCall.h"

#include <QJsonObject>

namespace marl {

std::optional<MarlChatToolCall> MarlChatToolCall::decode(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    MarlChatToolCall call;
    if (const QJsonValue id = object.value(QLatin1String("id")); id.isString())
        call.id = id.toString();
    if (auto reference = MarlComputerTaskReference::decode(object.value(QLatin1String("activity"))))
        call.activity = std::move(*reference);
    if (const QJsonValue state = object.value(QLatin1String("state")); state.isString())
        call.state = state.toString();
    return call;
}

} // namespace marl
