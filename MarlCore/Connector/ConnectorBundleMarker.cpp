#include "Connector/ConnectorBundleMarker.h"

#include "Connector/StrictJson.h"

namespace marl {

std::optional<ConnectorBundleMarker> ConnectorBundleMarker::decode(const QByteArray &bytes)
{
    const auto object = strictjson::parseObject(bytes);
    ConnectorBundleMarker marker;
    if (!object || !strictjson::requiredString(*object, QStringLiteral("version"), marker.version))
        return std::nullopt;
    return marker;
}

} // namespace marl
