#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marl {

// The names of one build flavour of the helper and the application.
struct AwakeHelperIdentity {
    // The helper's service label, which is also its bus name.
    QString label;
    QString appBundleIdentifier;
    // The designed folder name of the helper's data.
    QString journalFolder;
    // Where the helper keeps its journal on this system (root-only).
    QString stateFolder;

    QString machServiceName() const { return label; }
    QString busName() const { return label; }
    QString plistName() const { return label + QStringLiteral(".plist"); }

    bool operator==(const AwakeHelperIdentity &) const = default;

    static const AwakeHelperIdentity &release();
    static const AwakeHelperIdentity &development();
    // release, then development.
    static const QList<AwakeHelperIdentity> &all();
    // The identity of the flavour this program runs as.
    static const AwakeHelperIdentity &build();

    static std::optional<AwakeHelperIdentity> helper(const std::optional<QString> &signingIdentifier);
    static std::optional<AwakeHelperIdentity> app(const std::optional<QString> &bundleIdentifier);

    static constexpr qint64 protocolVersion = 1;
    static QString helperVersion() { return QStringLiteral("1.1.2"); }
};

// Compares versions as texts in which every run of digits compares by its value (1.1.10 is newer
// than 1.1.9): negative when a is older than b, 0 when equal, positive when newer.
int compareAwakeVersions(const QString &a, const QString &b);

} // namespace marl
