/*
 * Builds the shell scripts that start or resume an assistant session in a terminal and checks them
 * twice over: as text, and by running them. The fixture lays out a temporary home with a project
 * folder and an executable, and the tests ask a ConnectorService made from those paths for a
 * script or a set of variables. Where a script is run, a small recording script takes the tool's
 * place and writes what it was given to a file, which the test reads back. The tests also change
 * this process's environment and current folder, which later tests share, so they put them back.
 */
#include "Connector/ConnectorService.h"
#include "Connector/LoginShellPath.h"
#include "Connector/TerminalLauncher.h"
#include "Terminal/TerminalOpener.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;

namespace {

// GoogleTest makes a new fixture object for each test, so folders, links and path changes made by
// one test don't reach the next.
class TerminalScriptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The space and the apostrophe make quoting matter: within single quotes the script has to
        // write O'Brien as O'\''Brien.
        project = root.path() + QStringLiteral("/O'Brien project");
        QDir().mkpath(project);
        claude = root.path() + QStringLiteral("/bin/claude");
        QDir().mkpath(root.path() + QStringLiteral("/bin"));
        // An empty file with the execute bits is enough to pass for an installed tool. The tests
        // that hand it over look only at its path and never need it to run.
        QFile file(claude);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test starts
        // with half a layout.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ::chmod(QFile::encodeName(claude).constData(), 0755);
        // Nothing here creates the files under /opt/marl. A test that runs the runtime first
        // points runtimeExecutable at a script of its own.
        paths = ConnectorPaths{root.path(), QStringLiteral("/opt/marl/share/marl/Connection"),
                               QStringLiteral("/opt/marl/libexec/marl/MarlRuntime"), QStringLiteral("1.0.0"), false};
    }

    // Uses paths as they are at the call, so a test that changes them does so first and then calls
    // this.
    ConnectorService service() const
    {
        return ConnectorService(ConnectorEnvironment{false, QStringLiteral("https://api.example.test/"), {}}, paths);
    }

    QTemporaryDir root;
    QString project;
    QString claude;
    ConnectorPaths paths;
};

// Written with braces and capitals on purpose: the scripts must hold the bare lower-case form,
// 5d0a3e4f-abcd-4000-8000-00000000000a.
const QUuid sessionId = QUuid::fromString(QStringLiteral("{5D0A3E4F-ABCD-4000-8000-00000000000A}"));

// Creates missing parent folders and replaces an existing file. A failed ASSERT in here leaves
// only this helper: the test is marked as failed, but its caller carries on.
void writeScript(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    // Closing flushes the text and also matters for running it: Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

// The argument rules of the Debian x-terminal-emulator alternatives: what follows "-e" is the
// command and its arguments, except that the wrappers of several desktop terminals split a lone
// argument into words the way a shell does.
struct TerminalRule {
    // Serves as the trace label and as a folder name, so the second rule also puts spaces into the
    // wrapper's path.
    const char *name;
    const char *script;
};
// Both scripts exit with 64 unless the first argument is -e. Given the lone argument /tmp/a b
// without quotes, the first would run that very path, while the second would run /tmp/a with the
// argument b. The opener therefore has to pass something that both read as one command.
const TerminalRule terminalRules[] = {
    {"xterm", "#!/bin/sh\n[ \"$1\" = -e ] || exit 64\nshift\nexec \"$@\"\n"},
    {"splits a lone argument", "#!/bin/sh\n[ \"$1\" = -e ] || exit 64\nshift\n"
                               "if [ $# -eq 1 ]; then eval \"set -- $1\"; fi\nexec \"$@\"\n"},
};

} // namespace

// Compares the script for a new session with the one for a resumed session, which differ in the
// flag before the session id and in MARL_RESUME_PROJECT.
TEST_F(TerminalScriptsTest, ClaudeSessionScript)
{
    // Set in this process only to show that it does not leak into the script's list of variables.
    qputenv("MARL_SCRIPT_FOREIGN", "x");
    auto connector = service();
    const auto fresh = connector.claudeSessionScript(project, claude, sessionId, false);
    ASSERT_TRUE(fresh) << fresh.error().message().toStdString();
    EXPECT_TRUE(fresh->startsWith(QLatin1String("#!/bin/zsh -l\n")));
    // With -i, env starts from an empty environment, so the session gets just the assignments
    // listed after it.
    EXPECT_TRUE(fresh->contains(QLatin1String("'/usr/bin/env' '-i' 'TERM=xterm-256color' ")));
    EXPECT_TRUE(fresh->contains(QLatin1String("'--new' '5d0a3e4f-abcd-4000-8000-00000000000a'\n")));
    // The quote is closed, an escaped apostrophe added and the quote opened again. The part after
    // || runs when the folder can't be entered.
    EXPECT_TRUE(fresh->contains(QLatin1String("/O'\\''Brien project' || {")));
    EXPECT_FALSE(fresh->contains(QLatin1String("MARL_RESUME_PROJECT")));
    EXPECT_FALSE(fresh->contains(QLatin1String("MARL_SCRIPT_FOREIGN")));
    EXPECT_TRUE(fresh->contains(QStringLiteral("'MARL_CLAUDE_BIN=%1'").arg(claude)));
    EXPECT_TRUE(fresh->contains(QLatin1String("Connecting Claude Code to Marl. Complete any prompts in this Terminal window.")));
    // The same inputs give the same text: the variables are sorted.
    EXPECT_EQ(*fresh, *connector.claudeSessionScript(project, claude, sessionId, false));
    // indexOf gives -1 for a missing entry. The test home > 0 catches that for HOME, and the other
    // two must be larger still, so the chain proves presence as well as order.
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

// Takes one script all the way: text, command file, opener, terminal wrapper, shell and finally
// the runtime, under each of the argument rules above.
TEST_F(TerminalScriptsTest, TheSessionScriptRunsInEveryTerminalAlternative)
{
    // A runtime that writes down where and how it was started.
    const QString ran = root.path() + QStringLiteral("/ran");
    paths.runtimeExecutable = root.path() + QStringLiteral("/bin/MarlRuntime");
    // The braces send all three commands into one redirect, so the record holds the working
    // folder, then one argument a line, then the variable.
    writeScript(*paths.runtimeExecutable,
                "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; echo \"MARL_CLAUDE_BIN=$MARL_CLAUDE_BIN\"; } > '" + ran.toUtf8() + "'\n");
    const auto script = service().claudeSessionScript(project, claude, sessionId, false);
    ASSERT_TRUE(script) << script.error().message().toStdString();
    // The folder name has spaces, so the path of the command file breaks apart under the splitting
    // rule unless it is quoted.
    const auto file = TerminalLauncher::commandFile(*script, AssistantProvider::claude,
                                                    root.path() + QStringLiteral("/data/Marl for Mac/Launch"));
    ASSERT_TRUE(file);
    for (const TerminalRule &rule : terminalRules) {
        SCOPED_TRACE(rule.name);
        // Without this, a terminal that ran nothing would pass on the record left by the previous
        // rule.
        QFile::remove(ran);
        const QString wrapper = root.path() + QStringLiteral("/terminal/") + QString::fromLatin1(rule.name) + QStringLiteral("/x-terminal-emulator");
        writeScript(wrapper, rule.script);
        // The lookup finds nothing but the wrapper, so a terminal installed on this machine is
        // never opened.
        LinuxTerminalOpener opener([&](const QString &name) { return name == QLatin1String("x-terminal-emulator") ? wrapper : QString(); },
                                   [](const QString &program, const QStringList &arguments) {
                                       QProcess terminal;
                                       terminal.start(program, arguments);
                                       // Waiting here means the record is complete once open()
                                       // returns, and a wrapper that exits with 64 counts as a
                                       // failed start.
                                       return terminal.waitForFinished(20000) && terminal.exitCode() == 0;
                                   });
        ASSERT_TRUE(opener.open(*file));
        QFile record(ran);
        ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the script did not run";
        const QStringList lines = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(lines, (QStringList{project, paths.cli(), QStringLiteral("--config-dir"), paths.configDirectory(),
                                      QStringLiteral("claude"), QStringLiteral("--new"),
                                      QStringLiteral("5d0a3e4f-abcd-4000-8000-00000000000a"),
                                      QStringLiteral("MARL_CLAUDE_BIN=") + claude}));
    }
}

// A project folder is accepted only if the path that was checked is also the one the shell will
// enter.
TEST_F(TerminalScriptsTest, ProjectFoldersAreCheckedWhereTheScriptEntersThem)
{
    auto connector = service();
    const QString gone = QStringLiteral("That project folder is no longer available.");
    // A relative folder would be checked here and entered wherever the terminal starts.
    const QString previous = QDir::currentPath();
    // From here the relative folder really exists, so the refusals below come from the path being
    // relative and not from a missing folder.
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    QDir().mkpath(QStringLiteral("relative project"));
    const auto relative = connector.resumeHistoryScript(AssistantProvider::codex, sessionId.toString(), QStringLiteral("relative project"), claude);
    const auto relativeClaude = connector.claudeSessionScript(QStringLiteral("relative project"), claude, sessionId, true);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave
    // later tests in a folder that is about to be deleted.
    QDir::setCurrent(previous);
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().message(), gone);
    ASSERT_FALSE(relativeClaude);
    EXPECT_EQ(relativeClaude.error().message(), gone);

    // "link/.." is the link's parent for the shell's cd, but the target's parent for the file
    // system: the one folder that is checked is the one that is entered.
    QDir().mkpath(root.path() + QStringLiteral("/real/inner"));
    QDir().mkpath(root.path() + QStringLiteral("/real/proj"));
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/real/inner"), root.path() + QStringLiteral("/link")));
    // The file system follows the link into real/inner, so link/../proj is the existing real/proj.
    // The shell's cd drops "link/.." from the text and would look for proj directly under the
    // root, which does not exist yet.
    const auto dotted = connector.claudeSessionScript(root.path() + QStringLiteral("/link/../proj"), claude, sessionId, false);
    ASSERT_FALSE(dotted);
    EXPECT_EQ(dotted.error().message(), gone);
    // Once that folder exists the same path is accepted, and the script holds it without "link/.."
    // and without the closing slash.
    QDir().mkpath(root.path() + QStringLiteral("/proj"));
    const auto cleaned = connector.claudeSessionScript(root.path() + QStringLiteral("/link/../proj/"), claude, sessionId, true);
    ASSERT_TRUE(cleaned);
    EXPECT_TRUE(cleaned->contains(QStringLiteral("cd -- '%1/proj' ||").arg(root.path())));
    EXPECT_TRUE(cleaned->contains(QStringLiteral("'MARL_RESUME_PROJECT=%1/proj'").arg(root.path())));
}

TEST_F(TerminalScriptsTest, Refusals)
{
    auto connector = service();
    EXPECT_EQ(connector.claudeSessionScript(root.path() + QStringLiteral("/gone"), claude, sessionId, false).error().message(),
              "That project folder is no longer available.");
    // The path exists but is a file, which is no better than a missing folder.
    EXPECT_EQ(connector.claudeSessionScript(claude, claude, sessionId, false).error().message(),
              "That project folder is no longer available.");
    // Folders normally carry execute bits too, so being executable is not enough to count as a
    // tool.
    EXPECT_EQ(connector.claudeSessionScript(project, project, sessionId, false).error().message(),
              "Marl could not find Claude Code. Check its installation.");
    EXPECT_EQ(connector.resumeHistoryScript(AssistantProvider::codex, sessionId.toString(), project, project).error().message(),
              "Marl could not find Codex. Check its installation.");
    EXPECT_EQ(connector.resumeHistoryScript(AssistantProvider::grok, sessionId.toString(), project, claude).error().message(),
              "Marl can resume imported Claude and Codex sessions.");

    // A runtime path holding "=" would be read by env as one more variable.
    paths.runtimeExecutable = root.path() + QStringLiteral("/a=b/MarlRuntime");
    // Made anew after the change, so that the service gets the altered runtime path.
    const auto refused = service().claudeSessionScript(project, claude, sessionId, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "MarlRuntime could not start.");
}

// The id is passed in QUuid's braced form and must come out bare. The provider decides the wording
// and the arguments, so the claude file can serve as the Codex executable.
TEST_F(TerminalScriptsTest, CodexResume)
{
    auto connector = service();
    const auto script = connector.resumeHistoryScript(AssistantProvider::codex, sessionId.toString(), project, claude);
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->contains(QStringLiteral("'%1' 'resume' '5d0a3e4f-abcd-4000-8000-00000000000a'\n").arg(claude)));
    EXPECT_TRUE(script->contains(QLatin1String("Resuming this Codex conversation. Complete any prompts in Terminal.")));
    // This script starts the tool itself, with no need to tell a runtime where the tools are.
    for (const char *absent : {"MARL_CLAUDE_BIN", "MARL_CODEX_BIN", "MARL_NODE_BIN"})
        EXPECT_FALSE(script->contains(QLatin1String(absent))) << absent;

    const auto claudeResume = connector.resumeHistoryScript(AssistantProvider::claude, sessionId.toString(), project, claude);
    ASSERT_TRUE(claudeResume);
    EXPECT_TRUE(claudeResume->contains(QLatin1String("MARL_RESUME_PROJECT=")));
}

// MARL_CLAUDE_BIN has three outcomes here: the launcher's path when one was installed, and the
// plain executable in development or when installing the launcher fails.
TEST_F(TerminalScriptsTest, BundledClaudeUsesTheLauncherOutsideDevelopment)
{
    AssistantInstalls installs;
    installs[AssistantProvider::claude] = AssistantInstall{AssistantProvider::claude, claude, {}, QStringLiteral("the Claude app")};
    ConnectorService::Options options;
    QString askedFolder;
    // Writes nothing; it notes the requested folder and answers with the path a launcher would
    // have there.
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
    // Cleared so that an empty value afterwards proves the installer was not called.
    askedFolder.clear();
    ConnectorService development(ConnectorEnvironment{true, QStringLiteral("https://a.test"), {}}, devPaths, options);
    EXPECT_EQ(development.setupEnvironment(installs).value(QStringLiteral("MARL_CLAUDE_BIN")), claude);
    EXPECT_TRUE(askedFolder.isEmpty());

    // A launcher that cannot be written leaves the plain executable.
    options.installClaudeLauncher = [](const QString &, const QString &) -> Result<QString> { return failUser(QStringLiteral("disk full")); };
    ConnectorService failing(ConnectorEnvironment{false, QStringLiteral("https://a.test"), {}}, paths, options);
    EXPECT_EQ(failing.setupEnvironment(installs).value(QStringLiteral("MARL_CLAUDE_BIN")), claude);
}

// Runs a Codex script for real and inspects the environment that reaches the tool: desktop
// variables pass through, foreign ones are dropped, locales are checked against this machine, and
// the login shell's folders come first in PATH.
TEST_F(TerminalScriptsTest, TheStartedSessionSeesTheDesktopItsLocaleAndTheShellsPath)
{
    // A login shell whose profile adds a folder no fixed list knows.
    const QString loginShell = root.path() + QStringLiteral("/login-shell");
    // The command to run is expected as the fourth argument. Its PATH is extended first, as a
    // profile would do it.
    writeScript(loginShell, "#!/bin/sh\nPATH=\"/opt/shell-only/bin:$PATH\"; export PATH\nexec /bin/sh -c \"$4\"\n");
    LoginShellPath shell({loginShell});
    // The folders are read only after the shell has answered; waitFor keeps the event loop running
    // until then.
    QCoro::waitFor(shell.ready());
    ASSERT_EQ(shell.folders().value(0), "/opt/shell-only/bin");

    // The order counts: the first five entries are the ones compared unchanged below.
    const QList<QPair<const char *, QByteArray>> desktop{{"DISPLAY", ":77"},
                                                         {"XAUTHORITY", "/run/user/4242/gdm/Xauthority"},
                                                         {"WAYLAND_DISPLAY", "wayland-9"},
                                                         {"XDG_RUNTIME_DIR", "/run/user/4242"},
                                                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/4242/bus"},
                                                         {"MARL_SCRIPT_FOREIGN", "x"},
                                                         // The user's formats: one this machine has, one it lacks.
                                                         {"LC_TIME", "C.UTF-8"},
                                                         {"LC_MESSAGES", "xx_XX.UTF-8"}};
    QList<QPair<const char *, std::optional<QByteArray>>> saved;
    for (const auto &[name, value] : desktop) {
        // An empty optional means the variable was not set, which differs from set but empty and
        // is restored by unsetting it.
        saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, value);
    }
    // LANG is not in the list above because sessionEnvironment gives it a new value on each call.
    saved.append({"LANG", qEnvironmentVariableIsSet("LANG") ? std::optional(qgetenv("LANG")) : std::nullopt});

    // A stand-in tool that writes down the environment it was started with.
    const QString record = root.path() + QStringLiteral("/env");
    const QString codex = root.path() + QStringLiteral("/tools/codex");
    writeScript(codex, "#!/bin/sh\n/usr/bin/env > '" + QFile::encodeName(record) + "'\n");
    ConnectorService::Options options;
    options.loginShell = &shell;
    // Returns a map, and ASSERT can only be used in functions returning void, hence EXPECT and
    // value_or in here.
    const auto sessionEnvironment = [&](const QByteArray &lang) {
        qputenv("LANG", lang);
        ConnectorService connector(ConnectorEnvironment{false, QStringLiteral("https://api.example.test/"), {}}, paths, options);
        const auto script = connector.resumeHistoryScript(AssistantProvider::codex, sessionId.toString(), project, codex);
        EXPECT_TRUE(script);
        const QString file = root.path() + QStringLiteral("/session.command");
        writeScript(file, script.value_or(QString()).toUtf8());
        // Keeps a session that failed to start from being judged by the previous round's record.
        QFile::remove(record);
        QProcess run;
        run.start(file, {});
        EXPECT_TRUE(run.waitForFinished(20000));
        QFile written(record);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << "the session did not start";
        QMap<QString, QString> env;
        // Splits at the first "=" only, so DBUS_SESSION_BUS_ADDRESS keeps its whole value,
        // unix:path=/run/user/4242/bus.
        for (const QString &line : QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            env.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        return env;
    };

    // C.UTF-8 is on every glibc machine; a locale this machine lacks is replaced by it.
    for (const QByteArray &lang : {QByteArray("C.UTF-8"), QByteArray("xx_XX.UTF-8")}) {
        SCOPED_TRACE(lang.constData());
        const auto env = sessionEnvironment(lang);
        for (const auto &[name, value] : desktop.mid(0, 5))
            EXPECT_EQ(env.value(QString::fromLatin1(name)), QString::fromUtf8(value)) << name;
        EXPECT_FALSE(env.contains(QStringLiteral("MARL_SCRIPT_FOREIGN")));
        // A format variable is kept if its locale exists and left out if not, while LANG is
        // replaced by C.UTF-8 and so is present either way.
        EXPECT_EQ(env.value(QStringLiteral("LC_TIME")), "C.UTF-8");
        EXPECT_FALSE(env.contains(QStringLiteral("LC_MESSAGES")));
        EXPECT_EQ(env.value(QStringLiteral("LANG")), "C.UTF-8");
        EXPECT_TRUE(env.value(QStringLiteral("PATH")).startsWith(QLatin1String("/opt/shell-only/bin:")));
        EXPECT_TRUE(env.value(QStringLiteral("PATH")).contains(root.path() + QStringLiteral("/.local/bin:")));
        // The shell's folders and the fixed ones overlap, and a folder named by both must appear
        // once.
        EXPECT_EQ(env.value(QStringLiteral("PATH")).split(QLatin1Char(':')).count(QStringLiteral("/usr/bin")), 1);
    }

    for (const auto &[name, value] : saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

// The predicate decides which locales exist, so the choice can be tested without depending on what
// is installed. An unknown or empty name falls back to C.UTF-8.
TEST(SessionLocale, TheOwnLocaleWhenThisMachineHasIt)
{
    const auto has = [](const QString &name) { return name == QLatin1String("de_DE.UTF-8"); };
    EXPECT_EQ(ConnectorService::sessionLocale(QStringLiteral("de_DE.UTF-8"), has), "de_DE.UTF-8");
    EXPECT_EQ(ConnectorService::sessionLocale(QStringLiteral("en_US.UTF-8"), has), "C.UTF-8");
    EXPECT_EQ(ConnectorService::sessionLocale(QString(), has), "C.UTF-8");
    EXPECT_TRUE(ConnectorService::localeExists(QStringLiteral("C.UTF-8")));
    EXPECT_TRUE(ConnectorService::localeExists(QStringLiteral("POSIX")));
    // A locale name must not act as a path: names with slashes are refused, as are the empty name
    // and one with a space.
    for (const char *missing : {"xx_XX.UTF-8", "", "../../tmp/x", "/usr/lib/locale/C.utf8", "de DE"})
        EXPECT_FALSE(ConnectorService::localeExists(QString::fromLatin1(missing))) << missing;
}
