#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace marl {

// One entry of the connector status file's "integrationSetup" list: how far the connector got in
// adding the application's tools to one assistant.
struct ConnectorIntegrationSetup {
    QString provider; // the assistant's raw value, "claude" or "codex"
    std::optional<bool> configured;
    std::optional<bool> changed;
    std::optional<bool> needsReload;
    std::optional<bool> liveVerified;
    std::optional<QString> error; // the connector's failure text for that assistant
    std::optional<bool> needsRestart;

    // Keys equal the field names; "provider" is required, the others may be absent or null, and
    // a member of another type makes the entry unreadable.
    static std::optional<ConnectorIntegrationSetup> fromJson(const QJsonValue &value);

    bool operator==(const ConnectorIntegrationSetup &) const = default;
};

} // namespace marl
