#pragma once

#include <QJsonObject>
#include <QString>

#include <map>
#include <optional>

namespace marl {

// Readiness of one coding assistant as the set-up script reports it.
struct ProviderReadiness {
    std::optional<bool> registered;
    std::optional<QString> registration;
    std::optional<bool> needsReload;
    std::optional<bool> needsRestart;
    std::optional<qint64> connectedSessions;
    std::optional<bool> selectedSessionConnected;
    std::optional<bool> ready;
    bool operator==(const ProviderReadiness &) const = default;
};

struct ConnectorSetupFailure {
    QString code;
    QString message;
    std::optional<QString> action;
    std::optional<QString> stage; // free text
    bool operator==(const ConnectorSetupFailure &) const = default;
};

struct ConnectorSetupApproval {
    std::optional<QString> approvalCode;
    std::optional<QString> ownerEmail;
    bool operator==(const ConnectorSetupApproval &) const = default;
};

// The set-up script's final result line.
struct ConnectorSetupResult {
    bool ok = false;
    std::optional<bool> connected;
    std::optional<bool> ready;
    std::optional<bool> paired;
    std::optional<QString> backend;
    std::optional<QString> connection;
    std::optional<QString> pairing;
    std::optional<QString> installation;
    std::optional<QString> version;
    std::optional<QString> claudeShortcut;
    std::optional<std::map<QString, ProviderReadiness>> providers;
    std::optional<ConnectorSetupFailure> error;
    std::optional<ConnectorSetupApproval> approval;
    std::optional<QString> cleanup;

    bool operator==(const ConnectorSetupResult &) const = default;

    // Nothing when a key has the wrong type or a nested object lacks a required field.
    static std::optional<ConnectorSetupResult> fromJson(const QJsonObject &object);
};

} // namespace marl
