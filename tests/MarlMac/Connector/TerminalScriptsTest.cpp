#include "Connector/ConnectorService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;

namespace {

class TerminalScriptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = root.path() + QStringLiteral("/O'Brien project");
        QDir().mkpath(project);
        claude = root.path() + QStringLiteral("/bin/claude");
        QDir().mkpath(root.path() + QStringLiteral("/bin"));
        QFile file(claude);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ::chmod(QFile::encodeName(claude).constData(), 0755);
        paths = ConnectorPaths{root.path(), QStringLiteral("/opt/marl/share/marl/Connection"),
                               QStringLiteral("/opt/marl/libexec/marl/MarlRuntime"), QStringLiteral("1.0.0"), false};
    }

    ConnectorService service() const
    {
        return ConnectorService(ConnectorEnvironment{false, QStringLiteral("https://api.example.test/"), {}}, paths);
    }

    QTemporaryDir root;
    QString project;
    QString claude;
    ConnectorPaths paths;
};

const QUuid sessionId = QUuid::fromString(QStringLiteral("{5D0A3E4F-ABCD-4000-8000-00000000000A}"));

} // namespace

TEST_F(TerminalScriptsTest, ClaudeSessionScript)
{
    qputenv("MARL_SCRIPT_FOREIGN", "x");
    auto connector = service();
    const auto fresh = connector.claudeSessionScript(project, claude, sessionId, false);
    ASSERT_TRUE(fresh) << fresh.error().message().toStdString();
    EXPECT_TRUE(fresh->startsWith(QLatin1String("#!/bin/zsh -l\n")));
    EXPECT_TRUE(fresh->contains(QLatin1String("'/usr/bin/env' '-i' 'TERM=xterm-256color' ")));
    EXPECT_TRUE(fresh->contains(QLatin1String("'--new' '5d0a3e4f-abcd-4000-8000-00000000000a'\n")));
    EXPECT_TRUE(fresh->contains(QLatin1String("/O'\\''Brien project' || {")));
    EXPECT_FALSE(fresh->contains(QLatin1String("MARL_RESUME_PROJECT")));
    EXPECT_FALSE(fresh->contains(QLatin1String("MARL_SCRIPT_FOREIGN")));
    EXPECT_TRUE(fresh->contains(QStringLiteral("'MARL_CLAUDE_BIN=%1'").arg(claude)));
    EXPECT_TRUE(fresh->contains(QLatin1String("Connecting Claude Code to Marl. Complete any prompts in this Terminal window.")));
    // The same inputs give the same text: the variables are sorted.
    EXPECT_EQ(*fresh, *connector.claudeSessionScript(project, claude, sessionId, false));
    const qsizetype home = fresh->indexOf(QLatin1String("'HOME="));
    const qsizetype lang = fresh->indexOf(QLatin1String("'LANG="));
    const qsizetype marl = fresh->indexOf(QLatin1String("'MARL_APP_BACKEND="));
    EXPECT_TRUE(home > 0 && home < lang && lang < marl);

    const auto resumed = connector.claudeSessionScript(project, claude, sessionId, true);
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(resumed->contains(QLatin1String("'--resume' '5d0a3e4f")));
    EXPECT_TRUE(resumed->contains(QLatin1String("MARL_RESUME_PROJECT=")));
    qunsetenv("MARL_SCRIPT_FOREIGN");
}

TEST_F(TerminalScriptsTest, Refusals)
{
    auto connector = service();
    EXPECT_EQ(connector.claudeSessionScript(root.path() + QStringLiteral("/gone"), claude, sessionId, false).error().message(),
              "That project folder is no longer available.");
    EXPECT_EQ(connector.claudeSessionScript(claude, claude, sessionId, false).error().message(),
              "That project folder is no longer available.");
    EXPECT_EQ(connector.claudeSessionScript(project, project, sessionId, false).error().message(),
              "Marl could not find Claude Code. Check its installation.");
    EXPECT_EQ(connector.resumeHistoryScript(AssistantProvider::codex, sessionId.toString(), project, project).error().message(),
              "Marl could not find Codex. Check its installation.");
    EXPECT_EQ(connector.resumeHistoryScript(AssistantProvider::grok, sessionId.toString(), project, claude).error().message(),
              "Marl can resume imported Claude and Codex sessions.");

    // A runtime path holding "=" would be read by env as one more variable.
    paths.runtimeExecutable = root.path() + QStringLiteral("/a=b/MarlRuntime");
    const auto refused = service().claudeSessionScript(project, claude, sessionId, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "MarlRuntime could not start.");
}

TEST_F(TerminalScriptsTest, CodexResume)
{
    auto connector = service();
    const auto script = connector.resumeHistoryScript(AssistantProvider::codex, sessionId.toString(), project, claude);
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->contains(QStringLiteral("'%1' 'resume' '5d0a3e4f-abcd-4000-8000-00000000000a'\n").arg(claude)));
    EXPECT_TRUE(script->contains(QLatin1String("Resuming this Codex conversation. Complete any prompts in Terminal.")));
    for (const char *absent : {"MARL_CLAUDE_BIN", "MARL_CODEX_BIN", "MARL_NODE_BIN"})
        EXPECT_FALSE(script->contains(QLatin1String(absent))) << absent;

    const auto claudeResume = connector.resumeHistoryScript(AssistantProvider::claude, sessionId.toString(), project, claude);
    ASSERT_TRUE(claudeResume);
    EXPECT_TRUE(claudeResume->contains(QLatin1String("MARL_RESUME_PROJECT=")));
}

TEST_F(TerminalScriptsTest, BundledClaudeUsesTheLauncherOutsideDevelopment)
{
    AssistantInstalls installs;
    installs[AssistantProvider::claude] = AssistantInstall{AssistantProvider::claude, claude, {}, QStringLiteral("the Claude app")};
    ConnectorService::Options options;
    QString askedFolder;
    options.installClaudeLauncher = [&](const QString &, const QString &folder) -> Result<QString> {
        askedFolder = folder;
        return folder + QStringLiteral("/claude");
    };
    ConnectorService production(ConnectorEnvironment{false, QStringLiteral("https://a.test"), {}}, paths, options);
    const QString value = production.setupEnvironment(installs).value(QStringLiteral("MARL_CLAUDE_BIN"));
    EXPECT_EQ(value, askedFolder + QStringLiteral("/claude"));
    EXPECT_TRUE(askedFolder.endsWith(QLatin1String("/Marl for Mac/bin")));

    ConnectorPaths devPaths = paths;
    devPaths.development = true;
    askedFolder.clear();
    ConnectorService development(ConnectorEnvironment{true, QStringLiteral("https://a.test"), {}}, devPaths, options);
    EXPECT_EQ(development.setupEnvironment(installs).value(QStringLiteral("MARL_CLAUDE_BIN")), claude);
    EXPECT_TRUE(askedFolder.isEmpty());

    // A launcher that cannot be written leaves the plain executable.
    options.installClaudeLauncher = [](const QString &, const QString &) -> Result<QString> { return failUser(QStringLiteral("disk full")); };
    ConnectorService failing(ConnectorEnvironment{false, QStringLiteral("https://a.test"), {}}, paths, options);
    EXPECT_EQ(failing.setupEnvironment(installs).value(QStringLiteral("MARL_CLAUDE_BIN")), claude);
}
