#include "Connector/ConnectorSetupResult.h"

#include "Connector/StrictJson.h"

namespace marl {

using namespace strictjson;

namespace {

std::optional<ProviderReadiness> readiness(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ProviderReadiness r;
    if (!optionalBool(o, QStringLiteral("registered"), r.registered)
        || !optionalString(o, QStringLiteral("registration"), r.registration)
        || !optionalBool(o, QStringLiteral("needsReload"), r.needsReload)
        || !optionalBool(o, QStringLiteral("needsRestart"), r.needsRestart)
        || !optionalWhole(o, QStringLiteral("connectedSessions"), r.connectedSessions)
        || !optionalBool(o, QStringLiteral("selectedSessionConnected"), r.selectedSessionConnected)
        || !optionalBool(o, QStringLiteral("ready"), r.ready))
        return std::nullopt;
    return r;
}

} // namespace

std::optional<ConnectorSetupResult> ConnectorSetupResult::fromJson(const QJsonObject &o)
{
    ConnectorSetupResult r;
    if (!requiredBool(o, QStringLiteral("ok"), r.ok))
        return std::nullopt;
    if (!optionalBool(o, QStringLiteral("connected"), r.connected) || !optionalBool(o, QStringLiteral("ready"), r.ready)
        || !optionalBool(o, QStringLiteral("paired"), r.paired)
        || !optionalString(o, QStringLiteral("backend"), r.backend)
        || !optionalString(o, QStringLiteral("connection"), r.connection)
        || !optionalString(o, QStringLiteral("pairing"), r.pairing)
        || !optionalString(o, QStringLiteral("installation"), r.installation)
        || !optionalString(o, QStringLiteral("version"), r.version)
        || !optionalString(o, QStringLiteral("claudeShortcut"), r.claudeShortcut)
        || !optionalString(o, QStringLiteral("cleanup"), r.cleanup))
        return std::nullopt;

    std::optional<QJsonObject> providers;
    if (!optionalObject(o, QStringLiteral("providers"), providers))
        return std::nullopt;
    if (providers) {
        std::map<QString, ProviderReadiness> map;
        for (auto it = providers->begin(); it != providers->end(); ++it) {
            auto entry = readiness(it.value());
            if (!entry)
                return std::nullopt;
            map.emplace(it.key(), *entry);
        }
        r.providers = std::move(map);
    }

    std::optional<QJsonObject> error;
    if (!optionalObject(o, QStringLiteral("error"), error))
        return std::nullopt;
    if (error) {
        ConnectorSetupFailure f;
        if (!requiredString(*error, QStringLiteral("code"), f.code)
            || !requiredString(*error, QStringLiteral("message"), f.message)
            || !optionalString(*error, QStringLiteral("action"), f.action)
            || !optionalString(*error, QStringLiteral("stage"), f.stage))
            return std::nullopt;
        r.error = f;
    }

    std::optional<QJsonObject> approval;
    if (!optionalObject(o, QStringLiteral("approval"), approval))
        return std::nullopt;
    if (approval) {
        ConnectorSetupApproval a;
        if (!optionalString(*approval, QStringLiteral("approvalCode"), a.approvalCode)
            || !optionalString(*approval, QStringLiteral("ownerEmail"), a.ownerEmail))
            return std::nullopt;
        r.approval = a;
    }
    return r;
}

} // namespace marl
