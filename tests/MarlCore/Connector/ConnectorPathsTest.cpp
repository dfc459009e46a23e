#include "Connector/ConnectorPaths.h"
#include "Connector/GrokRunPreference.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

ConnectorPaths appPaths(bool development)
{
    return ConnectorPaths{QStringLiteral("/home/ann"), QStringLiteral("/opt/marl/share/marl/Connection"),
                          QStringLiteral("/opt/marl/libexec/marl/MarlRuntime"), QStringLiteral("2.3.0"), development};
}

} // namespace

TEST(ConnectorPaths, ProductionAndDevelopmentFolders)
{
    const ConnectorPaths prod = appPaths(false);
    EXPECT_EQ(prod.configDirectory(), "/home/ann/.local/share/MarlConnector");
    EXPECT_EQ(prod.config(), "/home/ann/.local/share/MarlConnector/config.json");
    EXPECT_EQ(prod.status(), "/home/ann/.local/share/MarlConnector/status.json");
    EXPECT_EQ(prod.bundleMarker(), "/home/ann/.local/share/MarlConnector/current/.marl-bundle.json");
    EXPECT_EQ(prod.bridgeDirectory(), "/home/ann/.local/share/Marl/bridge");
    EXPECT_EQ(prod.computerAuditLog(), "/home/ann/.local/state/Marl/computer-use.log");

    const ConnectorPaths dev = appPaths(true);
    EXPECT_EQ(dev.configDirectory(), "/home/ann/.local/share/MarlDev");
    EXPECT_EQ(dev.current(), "/home/ann/.local/share/MarlDev/current");
    EXPECT_EQ(dev.bridgeDirectory(), "/home/ann/.local/share/MarlDev/bridge");
    EXPECT_EQ(dev.computerAuditLog(), "/home/ann/.local/state/MarlDev/computer-use.log");

    // The command and the legacy service file do not depend on the build.
    EXPECT_EQ(prod.command(), "/home/ann/.local/bin/marl-connector");
    EXPECT_EQ(prod.command(), dev.command());
    EXPECT_EQ(prod.launchAgent(), dev.launchAgent());
}

TEST(ConnectorPaths, RuntimeAndScriptFallbacks)
{
    const ConnectorPaths bundled = appPaths(false);
    EXPECT_EQ(bundled.node(), "/opt/marl/libexec/marl/MarlRuntime");
    EXPECT_EQ(bundled.cli(), "/opt/marl/share/marl/Connection/Bridge/connector/cli.mjs");

    ConnectorPaths folderOnly = bundled;
    folderOnly.runtimeExecutable.reset();
    EXPECT_EQ(folderOnly.node(), "/opt/marl/share/marl/Connection/node");
    EXPECT_EQ(folderOnly.cli(), bundled.cli());

    ConnectorPaths executableOnly = bundled;
    executableOnly.runtimeDirectory.reset();
    EXPECT_EQ(executableOnly.node(), "/opt/marl/libexec/marl/MarlRuntime");
    EXPECT_EQ(executableOnly.cli(), "/home/ann/.local/share/MarlConnector/current/connector/cli.mjs");

    ConnectorPaths neither = executableOnly;
    neither.runtimeExecutable.reset();
    EXPECT_EQ(neither.node(), "/home/ann/.local/share/MarlConnector/current/runtime/node");
    EXPECT_EQ(neither.cli(), "/home/ann/.local/share/MarlConnector/current/connector/cli.mjs");
}

TEST(ConnectorPaths, EqualityCoversEveryField)
{
    ConnectorPaths other = appPaths(false);
    EXPECT_EQ(other, appPaths(false));
    other.appVersion = QStringLiteral("2.3.1");
    EXPECT_NE(other, appPaths(false));
    EXPECT_NE(appPaths(true), appPaths(false));
}

TEST(ConnectorPaths, HomeWithTrailingSlashGivesCleanPaths)
{
    ConnectorPaths paths = appPaths(false);
    paths.home = QStringLiteral("/home/ann/");
    EXPECT_EQ(paths.configDirectory(), "/home/ann/.local/share/MarlConnector");
}

TEST(ConnectorPaths, GrokFallbackIsTheProductionFolder)
{
    EXPECT_EQ(GrokRunPreference::file(QStringLiteral("/home/ann")),
              "/home/ann/.local/share/MarlConnector/grok-run.json");
}
