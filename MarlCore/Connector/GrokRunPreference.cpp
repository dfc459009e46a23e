#include "Connector/GrokRunPreference.h"

#include "Connector/ConnectorPaths.h"
#include "Runtime/PrivateFiles.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace marl::GrokRunPreference {

QString file(const QString &home)
{
    return ConnectorPaths::applicationSupport(home) + QStringLiteral("/MarlConnector/grok-run.json");
}

Result<> write(bool value, const QString &home, const std::optional<QString> &directory)
{
    const QString target = directory ? *directory + QStringLiteral("/grok-run.json") : file(home);
    if (auto made = files::ensurePrivateDirectory(QFileInfo(target).path()); !made)
        return made;
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("runWithoutAsking"), value}})
                                 .toJson(QJsonDocument::Compact);
    return files::writeAtomically(target, bytes, false);
}

} // namespace marl::GrokRunPreference
