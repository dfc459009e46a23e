#include "Connector/ConnectorConfigFile.h"

#include "Connector/StrictJson.h"
#include "Runtime/Json.h"

namespace marl {

using namespace strictjson;

std::optional<ConnectorConfigFile> ConnectorConfigFile::decode(const QByteArray &bytes)
{
    const auto object = parseObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

std::optional<ConnectorConfigFile> ConnectorConfigFile::fromJson(const QJsonObject &o)
{
    ConnectorConfigFile file;
    const auto version = json::integer(o.value(QStringLiteral("version")));
    if (!version)
        return std::nullopt;
    file.version = *version;
    if (!requiredString(o, QStringLiteral("baseURL"), file.baseURL))
        return std::nullopt;
    const QJsonValue credentials = o.value(QStringLiteral("credentials"));
    if (!credentials.isObject()
        || !requiredString(credentials.toObject(), QStringLiteral("deviceId"), file.credentials.deviceId))
        return std::nullopt;
    if (!optionalString(o, QStringLiteral("updatePolicy"), file.updatePolicy))
        return std::nullopt;
    std::optional<QJsonObject> approval;
    if (!optionalObject(o, QStringLiteral("approval"), approval))
        return std::nullopt;
    if (approval) {
        Approval a;
        if (!optionalString(*approval, QStringLiteral("code"), a.code)
            || !optionalString(*approval, QStringLiteral("ownerEmail"), a.ownerEmail)
            || !optionalNumber(*approval, QStringLiteral("expiresAt"), a.expiresAt))
            return std::nullopt;
        file.approval = a;
    }
    return file;
}

} // namespace marl
