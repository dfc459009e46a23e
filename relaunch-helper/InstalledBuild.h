#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace marl::relaunch {

// What an installed build folder says about itself in its manifest.
struct InstalledBuild
{
    QString identifier;
    QString build;

    // The build at this folder, or nothing when its manifest is missing, unreadable or incomplete.
    static std::optional<InstalledBuild> read(const QString &bundle);
    static std::optional<InstalledBuild> fromManifest(const QJsonObject &manifest);

    bool operator==(const InstalledBuild &) const = default;
};

// The manifest's top-level object, when the bytes are one.
std::optional<QJsonObject> manifestObject(const QByteArray &bytes);
// The manifest of the build at this folder, read by path.
std::optional<QJsonObject> readManifest(const QString &bundle);

} // namespace marl::relaunch
