#pragma once

#include "Paths/AppPaths.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace marl {

// The analytics project this build reports to, read from the bundle's information dictionary.
// A build without a complete, well-formed project (and every preview or test run) has none, and
// analytics stay off for the process.
struct MacAnalyticsProject {
    // "production" or "development": part of every identified distinct id and event context.
    QString environment;
    // The project's public ingestion key.
    QString token;
    QString bundleID;

    bool operator==(const MacAnalyticsProject &) const = default;

    static std::optional<MacAnalyticsProject> fromInfo(const QJsonObject &info, bool preview);

    // Where the analytics client keeps its queue and identity for this project:
    // <Application Support>/<bundle identifier>/<token>.
    QString cacheDirectory(const AppPaths &paths) const;
    QString cacheDirectory() const;
};

} // namespace marl
