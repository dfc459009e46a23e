#include "Connector/ConnectorPaths.h"

namespace marl {

namespace {

// Joins path components without doubling or leaving a trailing slash.
QString join(QString base, const QString &relative)
{
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString rel = relative;
    while (rel.endsWith(QLatin1Char('/')))
        rel.chop(1);
    if (rel.isEmpty())
        return base;
    if (base == QLatin1String("/"))
        return base + rel;
    return base + QLatin1Char('/') + rel;
}

} // namespace

QString ConnectorPaths::applicationSupport(const QString &home)
{
    return join(home, QStringLiteral(".local/share"));
}

QString ConnectorPaths::logsDirectory(const QString &home)
{
    return join(home, QStringLiteral(".local/state"));
}

QString ConnectorPaths::configDirectory() const
{
    return join(applicationSupport(home), development ? QStringLiteral("MarlDev") : QStringLiteral("MarlConnector"));
}

QString ConnectorPaths::config() const
{
    return join(configDirectory(), QStringLiteral("config.json"));
}

QString ConnectorPaths::status() const
{
    return join(configDirectory(), QStringLiteral("status.json"));
}

QString ConnectorPaths::current() const
{
    return join(configDirectory(), QStringLiteral("current"));
}

QString ConnectorPaths::bundleMarker() const
{
    return join(current(), QStringLiteral(".marl-bundle.json"));
}

QString ConnectorPaths::node() const
{
    if (runtimeExecutable)
        return *runtimeExecutable;
    if (runtimeDirectory)
        return join(*runtimeDirectory, QStringLiteral("node"));
    return join(current(), QStringLiteral("runtime/node"));
}

QString ConnectorPaths::cli() const
{
    if (runtimeDirectory)
        return join(*runtimeDirectory, QStringLiteral("Bridge/connector/cli.mjs"));
    return join(current(), QStringLiteral("connector/cli.mjs"));
}

QString ConnectorPaths::bridgeDirectory() const
{
    if (development)
        return join(configDirectory(), QStringLiteral("bridge"));
    return join(applicationSupport(home), QStringLiteral("Marl/bridge"));
}

QString ConnectorPaths::computerAuditLog() const
{
    return join(logsDirectory(home), development ? QStringLiteral("MarlDev/computer-use.log") : QStringLiteral("Marl/computer-use.log"));
}

QString ConnectorPaths::command() const
{
    return join(home, QStringLiteral(".local/bin/marl-connector"));
}

QString ConnectorPaths::launchAgent() const
{
    return join(home, QStringLiteral(".config/systemd/user/com.marlworks.connector.service"));
}

} // namespace marl
