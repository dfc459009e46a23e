#include "Models/AssistantConnectionStatus.h"
#include "Models/AssistantToolsStatus.h"

#include "ModelsTestSupport.h"

#include <gtest/gtest.h>

using namespace marl;
using Status = AssistantConnectionStatus;
using Tools = AssistantToolsStatus;

namespace {

MacSession session(MacSessionState state, bool connected = true, AssistantProvider provider = AssistantProvider::codex,
                   const QString &device = QStringLiteral("me"))
{
    return MacSession(QStringLiteral("s"), device, provider, QString(), QStringLiteral("/"), state, connected,
                      std::nullopt, std::nullopt, false, false, false);
}

ConnectorIntegrationSetup entry(const QString &provider, std::optional<bool> configured,
                                std::optional<QString> error = std::nullopt)
{
    ConnectorIntegrationSetup e;
    e.provider = provider;
    e.configured = configured;
    e.error = std::move(error);
    return e;
}

} // namespace

TEST(AssistantConnectionStatus, Cases)
{
    const QString me = QStringLiteral("me");
    const QList<MacSession> live = {session(MacSessionState::ready), session(MacSessionState::busy)};

    const Status offline(AssistantProvider::codex, me, live, false);
    EXPECT_EQ(offline, Status(Status::Offline{}));
    EXPECT_EQ(offline.label(), QStringLiteral("Computer offline"));
    EXPECT_EQ(offline.detail(), QStringLiteral("Connect this computer to reach its sessions."));
    EXPECT_EQ(Status(AssistantProvider::codex, std::nullopt, live, true), Status(Status::Offline{}));

    const Status working(AssistantProvider::codex, me, live, true);
    EXPECT_EQ(working, Status(Status::Connected{2, 1}));
    EXPECT_EQ(working.label(), QStringLiteral("Working"));
    EXPECT_EQ(working.detail(), QStringLiteral("2 connected sessions \u00B7 1 working"));
    EXPECT_TRUE(working.isWorking());

    const Status one(AssistantProvider::codex, me, {session(MacSessionState::ready)}, true);
    EXPECT_EQ(one.label(), QStringLiteral("Connected"));
    EXPECT_EQ(one.detail(), QStringLiteral("1 connected session"));
    EXPECT_FALSE(one.isWorking());

    const Status readable(AssistantProvider::codex, me, {session(MacSessionState::viewOnly)}, true);
    EXPECT_EQ(readable.label(), QStringLiteral("View only"));
    EXPECT_EQ(readable.detail(), QStringLiteral("1 open session available to read."));
    EXPECT_TRUE(readable.hasVisibleSessions());
    EXPECT_FALSE(readable.hasConnectedSessions());
    EXPECT_EQ(Status(Status::ViewOnly{3}).detail(), QStringLiteral("3 open sessions available to read."));

    const Status none(AssistantProvider::codex, me,
                      {session(MacSessionState::ready, true, AssistantProvider::codex, "other"),
                       session(MacSessionState::ready, true, AssistantProvider::claude),
                       session(MacSessionState::ready, false), session(MacSessionState::setup),
                       session(MacSessionState::offline)},
                      true);
    EXPECT_EQ(none, Status(Status::NotConnected{}));
    EXPECT_EQ(none.label(), QStringLiteral("Not connected"));
    EXPECT_EQ(none.detail(), QStringLiteral("No connected sessions. Open your assistant to start a session."));
    EXPECT_FALSE(none.hasVisibleSessions());
}

TEST(AssistantToolsStatus, Rows)
{
    auto rows = Tools::rows(std::nullopt, {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (Tools{AssistantProvider::claude, Tools::NotInstalled{}}));
    EXPECT_EQ(rows[1], (Tools{AssistantProvider::codex, Tools::NotInstalled{}}));
    EXPECT_EQ(rows[1].appName(), QStringLiteral("Codex"));

    rows = Tools::rows(QList<ConnectorIntegrationSetup>{entry("grok", true)},
                       {AssistantProvider::claude, AssistantProvider::grok});
    EXPECT_EQ(rows[0].state, Tools::State(Tools::Installed{}));
    EXPECT_EQ(rows[1].state, Tools::State(Tools::NotInstalled{}));

    rows = Tools::rows(QList<ConnectorIntegrationSetup>{entry("codex", true), entry("codex", false, QStringLiteral(" broke \n"))},
                       {AssistantProvider::codex});
    EXPECT_EQ(rows[1].state, Tools::State(Tools::Failed{"broke"}));
}

TEST(AssistantToolsStatus, StateOfAnEntry)
{
    auto codex = entry("codex", true, QStringLiteral("x"));
    codex.needsReload = true;
    EXPECT_EQ(Tools::stateOf(codex, AssistantProvider::codex, true), Tools::State(Tools::RestartOpenSessions{}));
    codex.error.reset();
    EXPECT_EQ(Tools::stateOf(codex, AssistantProvider::codex, true), Tools::State(Tools::Loading{}));
    codex.liveVerified = true;
    EXPECT_EQ(Tools::stateOf(codex, AssistantProvider::codex, true), Tools::State(Tools::Ready{}));

    auto claude = entry("claude", true);
    claude.needsReload = true;
    EXPECT_EQ(Tools::stateOf(claude, AssistantProvider::claude, true), Tools::State(Tools::Ready{}));
    claude.changed = true;
    EXPECT_EQ(Tools::stateOf(claude, AssistantProvider::claude, true), Tools::State(Tools::RestartOpenSessions{}));
    claude.changed = false;
    EXPECT_EQ(Tools::stateOf(claude, AssistantProvider::claude, true), Tools::State(Tools::Ready{}));

    const struct {
        std::optional<QString> error;
        QString sentence;
    } failures[] = {
        {QStringLiteral("The codex binary could not be found on PATH"), QStringLiteral("Marl could not find Codex. Try again.")},
        {QStringLiteral("  \n\t"), QStringLiteral("Marl could not add its tools. Try again.")},
        {std::nullopt, QStringLiteral("Marl could not add its tools. Try again.")},
        {QStringLiteral("\n Permission denied  "), QStringLiteral("Permission denied")},
        {QStringLiteral("Could Not Be Found"), QStringLiteral("Could Not Be Found")},
    };
    for (const auto &f : failures)
        EXPECT_EQ(Tools::stateOf(entry("codex", false, f.error), AssistantProvider::codex, true),
                  Tools::State(Tools::Failed{f.sentence}));
    EXPECT_EQ(Tools::stateOf(entry("codex", std::nullopt, QStringLiteral("x")), AssistantProvider::codex, false),
              Tools::State(Tools::NotInstalled{}));
}

TEST(ConnectorIntegrationSetup, StrictDecoding)
{
    const auto e = ConnectorIntegrationSetup::fromJson(
        parseJson(R"({"provider":"codex","configured":true,"needsReload":null,"error":"x","extra":1})"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->provider, QStringLiteral("codex"));
    EXPECT_EQ(e->configured, true);
    EXPECT_FALSE(e->needsReload);
    EXPECT_EQ(e->error, QStringLiteral("x"));
    EXPECT_FALSE(ConnectorIntegrationSetup::fromJson(parseJson(R"({"configured":true})")));
    EXPECT_FALSE(ConnectorIntegrationSetup::fromJson(parseJson(R"({"provider":"codex","configured":1})")));
    EXPECT_FALSE(ConnectorIntegrationSetup::fromJson(parseJson(R"({"provider":"codex","error":5})")));
}
