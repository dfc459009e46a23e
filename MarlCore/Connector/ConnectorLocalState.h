#pragma once

#include "Connector/ConnectorConfigFile.h"
#include "Connector/ConnectorPaths.h"
#include "Connector/ConnectorStatusFile.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace marl {

// What the application knows about the connector from the connector's own files. Rebuilt from
// disk on every refresh; reading never writes and never fails.
struct ConnectorLocalState {
    bool installed = false;
    std::optional<QString> installedVersion;
    std::optional<ConnectorConfigFile> config;
    std::optional<ConnectorStatusFile> status; // fresh or stale
    bool running = false;
    bool serviceRegistered = false;
    bool terminalConfigured = false;

    bool operator==(const ConnectorLocalState &) const = default;

    // The runtime runs and reports its link to the service up.
    bool connected() const;
    // The status asks the user to sign in again, fresh or not.
    bool needsSignInAgain() const;

    static const ConnectorLocalState &empty();

    static constexpr qint64 maximumJsonBytes = 524288;
    static constexpr qint64 maximumCommandBytes = 16384;

    static ConnectorLocalState read(const ConnectorPaths &paths, const QDateTime &now,
                                    const std::function<bool(qint32)> &isAlive = {});
    // The terminal command file was written for this connector folder.
    static bool terminalCommandMatches(const ConnectorPaths &paths);
};

} // namespace marl
