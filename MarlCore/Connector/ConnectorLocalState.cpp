#include "Connector/ConnectorLocalState.h"

#include "Connector/ConnectorBundleMarker.h"
#include "Connector/ProcessLiveness.h"
#include "Connector/StrictJson.h"
#include "Runtime/PrivateFiles.h"
#include "Runtime/Text.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace marl {

namespace {

std::optional<QByteArray> readJsonFile(const QString &path)
{
    return files::readAtMost(path, ConnectorLocalState::maximumJsonBytes);
}

bool exists(const QString &path)
{
    // Anything at the path counts, a dangling link excepted, as a plain existence test would.
    return QFileInfo::exists(path);
}

bool mayExecute(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

} // namespace

const ConnectorLocalState &ConnectorLocalState::empty()
{
    static const ConnectorLocalState value;
    return value;
}

bool ConnectorLocalState::connected() const
{
    return running && status && status->state == QLatin1String("connected") && status->connected.value_or(false);
}

bool ConnectorLocalState::needsSignInAgain() const
{
    return status && status->state == QLatin1String("authentication_required");
}

ConnectorLocalState ConnectorLocalState::read(const ConnectorPaths &paths, const QDateTime &now,
                                              const std::function<bool(qint32)> &isAlive)
{
    ConnectorLocalState state;
    if (const auto bytes = readJsonFile(paths.config()))
        state.config = ConnectorConfigFile::decode(*bytes);
    if (const auto bytes = readJsonFile(paths.status()))
        state.status = ConnectorStatusFile::decode(*bytes);
    std::optional<QString> markerVersion;
    if (const auto bytes = readJsonFile(paths.bundleMarker())) {
        if (const auto marker = ConnectorBundleMarker::decode(*bytes))
            markerVersion = marker->version;
    }

    state.installed = mayExecute(paths.node()) && exists(paths.cli());

    const std::function<bool(qint32)> alive = isAlive ? isAlive : std::function<bool(qint32)>(ProcessLiveness::isAlive);
    const bool fresh = state.status && state.status->isFresh(now, alive);

    if (paths.appVersion)
        state.installedVersion = paths.appVersion;
    else if (markerVersion)
        state.installedVersion = markerVersion;
    else if (fresh && state.status->version)
        state.installedVersion = state.status->version;

    state.running = fresh && state.status->state != QLatin1String("stopped");
    state.serviceRegistered = exists(paths.launchAgent());
    state.terminalConfigured = terminalCommandMatches(paths);
    return state;
}

bool ConnectorLocalState::terminalCommandMatches(const ConnectorPaths &paths)
{
    const auto bytes = files::readAtMost(paths.command(), maximumCommandBytes);
    if (!bytes)
        return false;
    const auto text = strictjson::decodeUtf8(*bytes);
    if (!text)
        return false;
    if (!text->startsWith(QLatin1String("#!/bin/sh\n# Marl app command\n")))
        return false;
    static const QLatin1String marker("# Marl terminal: ");
    const QStringList lines = text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!line.startsWith(marker))
            continue;
        const auto object = strictjson::parseObject(line.mid(marker.size()).toUtf8());
        if (!object)
            return false;
        for (auto it = object->begin(); it != object->end(); ++it) {
            if (!it.value().isString())
                return false;
        }
        const QJsonValue directory = object->value(QStringLiteral("directory"));
        return directory.isString() && text::equalNFC(directory.toString(), paths.configDirectory());
    }
    return false;
}

} // namespace marl
