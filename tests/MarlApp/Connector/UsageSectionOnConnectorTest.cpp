/*
 * Drives the usage-limits section through AppModel, ConnectorAdapter and ConnectorService down to
 * a script process, and checks what the section shows when that script reports, fails or hangs. A
 * behaviour file in the configuration folder steers the script, and the calls it records there
 * tell the test its arguments and process id.
 */
#include "AppModel/AppModel.h"
#include "Composition/ConnectorAdapter.h"
#include "Connector/ConnectorService.h"
#include "FakeConnector.h"
#include "FakeService.h"
#include "Onboarding/AgentUsageSectionModel.h"
#include "Terminal/TerminalOpener.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <memory>

using namespace marl;
using namespace marl::testing;

namespace {

// The adapter needs an opener, but these tests open no terminal; a call would come back as an
// error.
struct NoTerminal final : TerminalOpener {
    Result<> open(const QString &) override { return failUser(QStringLiteral("no terminal")); }
};

// The usage-limits section on the connector service running the fake connector's usage script.
class UsageSectionOnConnector : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, so the pointers left null below are not
        // used.
        if (!nodeAvailable())
            GTEST_SKIP() << "node is not installed";
        ASSERT_TRUE(service.listen());
        const QString home = root.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        paths = ConnectorPaths{home, fakeConnection(), fakeRuntime(), QStringLiteral("1.0.0"), true};
        ConnectorEnvironment environment{true, service.baseUrl().toString() + QStringLiteral("/"), std::nullopt};
        ConnectorService::Options options;
        options.scratchParent = root.path();
        connector = std::make_unique<ConnectorService>(environment, paths, options);
        adapter = std::make_unique<ConnectorAdapter>(*connector, home, terminal);
        // Only the connector is replaced among the model's dependencies.
        model = std::make_unique<AppModel>(nullptr, [this](AppModelDependencies &d) { d.connector = adapter.get(); }, nullptr);
    }

    QList<QJsonObject> usageCalls() const { return recordedCalls(paths.configDirectory(), QStringLiteral("app-agent-usage")); }

    QTemporaryDir root;
    FakeService service;
    ConnectorPaths paths;
    NoTerminal terminal;
    // Members are destroyed in reverse order: the model goes before the adapter it points to, and
    // the adapter before the connector it was given.
    std::unique_ptr<ConnectorService> connector;
    std::unique_ptr<ConnectorAdapter> adapter;
    std::unique_ptr<AppModel> model;
};

TEST_F(UsageSectionOnConnector, ShowsTheScriptsReportAndTreatsEveryFailureAsUnknown)
{
    AgentUsageSectionModel section(model.get(), nullptr);
    section.setProvider(QStringLiteral("claude"));
    section.setExecutable(QStringLiteral("/usr/bin/claude"));
    section.toggle();
    ASSERT_TRUE(waitUntil([&] { return !section.loading(); }));
    EXPECT_EQ(section.state(), "available");
    ASSERT_EQ(section.meters().size(), 2);
    EXPECT_EQ(section.meters()[0].toMap().value("title"), "5-hour limit");
    // value(0) gives an empty object when no call was recorded, so the comparison fails without
    // reading past the end.
    EXPECT_EQ(usageCalls().value(0).value("argv").toArray(),
              (QJsonArray{QStringLiteral("claude"), QStringLiteral("/usr/bin/claude")}));

    // An error from the script and unreadable output must look the same to the user.
    for (const char *mode : {"fail", "garbage"}) {
        writeBehaviour(paths.configDirectory(), {{QStringLiteral("usage"), QString::fromLatin1(mode)}});
        section.refresh();
        ASSERT_TRUE(waitUntil([&] { return !section.loading(); })) << mode;
        EXPECT_EQ(section.state(), "unavailable") << mode;
        EXPECT_EQ(section.message(), "Usage unknown. Claude Code did not report limits for this account.");
    }
}

TEST_F(UsageSectionOnConnector, AHangingScriptIsStoppedWhenTheSectionGoesAway)
{
    writeBehaviour(paths.configDirectory(), {{QStringLiteral("usage"), QStringLiteral("hang")}});
    auto section = std::make_unique<AgentUsageSectionModel>(model.get(), nullptr);
    section->setProvider(QStringLiteral("codex"));
    section->setExecutable(QStringLiteral("/usr/bin/codex"));
    section->toggle();
    // The recorded call shows that the script is running and supplies its process id, so the
    // section is not destroyed too early.
    ASSERT_TRUE(waitUntil([&] { return !usageCalls().isEmpty(); }));
    const qint64 pid = usageCalls().first().value(QStringLiteral("pid")).toInteger();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(section->loading());
    section.reset();
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still counts as
    // existing, so this waits until the script has been reaped as well as stopped.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }));
}

} // namespace
