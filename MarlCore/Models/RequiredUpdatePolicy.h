#pragma once

#include <QString>

#include <optional>

namespace marl {

// Every offered update is mandatory: new work waits until this launch has confirmed the installed
// build is current and while a newer build is known.
class RequiredUpdatePolicy {
public:
    explicit RequiredUpdatePolicy(QString installedBuild, const std::optional<QString> &requiredBuild = std::nullopt);

    // True when `candidate` is a strictly higher build number than `reference`: both must be
    // non-empty ASCII digit strings, compared as unbounded integers.
    static bool newer(const QString &candidate, const QString &reference);

    void found(const QString &build);
    void verifiedCurrent() { m_verifiedThisLaunch = true; }

    bool blocksWork() const { return !m_verifiedThisLaunch || m_requiredBuild.has_value(); }
    const std::optional<QString> &requiredBuild() const { return m_requiredBuild; }
    bool verifiedThisLaunch() const { return m_verifiedThisLaunch; }
    const QString &installedBuild() const { return m_installedBuild; }

    bool operator==(const RequiredUpdatePolicy &) const = default;

private:
    std::optional<QString> m_requiredBuild; // only ever a build newer than the installed one
    bool m_verifiedThisLaunch = false;
    QString m_installedBuild;
};

} // namespace marl
