#pragma once

#include <QString>

#include <optional>

namespace marl {

// What the connector service needs of the build environment: whether this is the development
// build, the service address, and the address the connector should use instead when one is set.
struct ConnectorEnvironment {
    bool development = false;
    QString apiBaseURL;
    std::optional<QString> connectorBackendOverride;

    bool operator==(const ConnectorEnvironment &) const = default;

    // The override whole, else the service address without one trailing "/".
    QString backend() const
    {
        if (connectorBackendOverride)
            return *connectorBackendOverride;
        return apiBaseURL.endsWith(QLatin1Char('/')) ? apiBaseURL.chopped(1) : apiBaseURL;
    }
    QString environmentWord() const { return development ? QStringLiteral("development") : QStringLiteral("production"); }
};

} // namespace marl
