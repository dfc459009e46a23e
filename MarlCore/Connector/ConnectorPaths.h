#pragma once

#include <QString>

#include <optional>

namespace marl {

// Every file and folder the application shares with the per-user connector. A pure value: each
// path is derived from the five stored fields and nothing here touches the disk.
//
// The designed folders map onto the XDG layout beneath the home folder: "Application Support" is
// ".local/share", "Logs" is ".local/state", and the per-user service definition lives among the
// systemd user units.
struct ConnectorPaths {
    QString home;
    std::optional<QString> runtimeDirectory;  // folder holding the connector's scripts
    std::optional<QString> runtimeExecutable; // the node runtime
    std::optional<QString> appVersion;
    bool development = false;

    bool operator==(const ConnectorPaths &) const = default;

    QString configDirectory() const;
    QString config() const;
    QString status() const;
    QString current() const;
    QString bundleMarker() const;
    QString node() const;
    QString cli() const;
    QString bridgeDirectory() const;
    QString computerAuditLog() const;
    QString command() const;
    QString launchAgent() const;

    // The user's application-data folder ("Application Support" in the designed layout).
    static QString applicationSupport(const QString &home);
    static QString logsDirectory(const QString &home);
};

} // namespace marl
