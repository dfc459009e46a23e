#include "InstalledBuild.h"

#include "BundleLayout.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace marl::relaunch {

std::optional<QJsonObject> manifestObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<InstalledBuild> InstalledBuild::fromManifest(const QJsonObject &manifest)
{
    const QJsonValue identifier = manifest.value(QStringLiteral("identifier"));
    const QJsonValue build = manifest.value(QStringLiteral("build"));
    if (!identifier.isString() || !build.isString())
        return std::nullopt;
    InstalledBuild result{identifier.toString(), build.toString()};
    if (result.identifier.isEmpty() || result.build.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QJsonObject> readManifest(const QString &bundle)
{
    QFile file(bundle + QLatin1Char('/') + QLatin1String(layout::manifestName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(layout::manifestLimit + 1);
    if (bytes.size() > layout::manifestLimit)
        return std::nullopt;
    return manifestObject(bytes);
}

std::optional<InstalledBuild> InstalledBuild::read(const QString &bundle)
{
    const auto manifest = readManifest(bundle);
    if (!manifest)
        return std::nullopt;
    return fromManifest(*manifest);
}

} // namespace marl::relaunch
