#include "Models/ConnectorIntegrationSetup.h"

#include <QJsonObject>

namespace marl {

namespace {

using namespace Qt::Literals::StringLiterals;

// Absent or null: none; a Boolean: it; anything else: unreadable.
bool readFlag(const QJsonObject &o, QLatin1StringView key, std::optional<bool> &out)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

} // namespace

std::optional<ConnectorIntegrationSetup> ConnectorIntegrationSetup::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue provider = o.value("provider"_L1);
    if (!provider.isString())
        return std::nullopt;
    ConnectorIntegrationSetup entry;
    entry.provider = provider.toString();
    if (!readFlag(o, "configured"_L1, entry.configured) || !readFlag(o, "changed"_L1, entry.changed)
        || !readFlag(o, "needsReload"_L1, entry.needsReload) || !readFlag(o, "liveVerified"_L1, entry.liveVerified)
        || !readFlag(o, "needsRestart"_L1, entry.needsRestart))
        return std::nullopt;
    const QJsonValue error = o.value("error"_L1);
    if (error.isString())
        entry.error = error.toString();
    else if (!error.isUndefined() && !error.isNull())
        return std::nullopt;
    return entry;
}

} // namespace marl
