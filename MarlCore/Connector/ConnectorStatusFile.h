#pragma once

#include "Models/ConnectorIntegrationSetup.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace marl {

// A session that the connector's runtime knows.
struct ConnectorLocalSession {
    QString id;
    QString provider; // the assistant's wire name
    std::optional<QString> title;
    std::optional<QString> cwd;
    std::optional<QString> state;
    std::optional<bool> connected;
    bool operator==(const ConnectorLocalSession &) const = default;
};

// The status file (status.json) that the connector's runtime rewrites while it runs.
struct ConnectorStatusFile {
    std::optional<QString> version;
    std::optional<qint64> pid;
    std::optional<qint64> parentPid;
    std::optional<QString> owner;
    std::optional<double> updatedAt; // milliseconds since 1970
    std::optional<QString> baseURL;
    std::optional<QString> deviceId;
    std::optional<QString> state;
    std::optional<bool> connected;
    std::optional<QString> lastError;
    std::optional<bool> eventGap;
    std::optional<std::vector<ConnectorLocalSession>> sessions;
    std::optional<std::vector<ConnectorIntegrationSetup>> integrationSetup;

    bool operator==(const ConnectorStatusFile &) const = default;

    // Written recently by a process that still exists: up to one second in the future is
    // tolerated, 35 seconds old is stale. isAlive is asked only when the pid and time pass.
    bool isFresh(const QDateTime &now, const std::function<bool(qint32)> &isAlive) const;

    static std::optional<ConnectorStatusFile> decode(const QByteArray &bytes);
    static std::optional<ConnectorStatusFile> fromJson(const QJsonObject &object);
};

} // namespace marl
