#pragma once

#include <QString>

#include <optional>

namespace marl {

// The mandatory updater's gate: which newer build must be installed, and whether this launch has
// confirmed the installed build as current. Build numbers are texts of ASCII digits compared as
// unbounded non-negative integers.
struct RequiredUpdatePolicy
{
    std::optional<QString> requiredBuild;
    bool verifiedThisLaunch = false;
    QString installedBuild;

    RequiredUpdatePolicy(QString installedBuild, std::optional<QString> requiredBuild);

    // True when the candidate is a strictly higher build number than the reference.
    static bool newer(const QString &candidate, const QString &reference);

    void found(const QString &build);
    void verifiedCurrent() { verifiedThisLaunch = true; }
    bool blocksWork() const { return !verifiedThisLaunch || requiredBuild.has_value(); }

    bool operator==(const RequiredUpdatePolicy &) const = default;
};

} // namespace marl
