// Resuming an imported conversation for real: the stand-in history script answers locate, the
// resume script is written and run in zsh by a terminal that records what it opened.
#include "Composition/ConnectorAdapter.h"
#include "Connector/ConnectorService.h"
#include "FakeConnector.h"
#include "Terminal/TerminalOpener.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

using namespace marl;
using namespace marl::testing;

namespace {

// Runs each opened script the way a terminal would, and remembers it.
class RunningOpener final : public TerminalOpener
{
public:
    // Blocks until the script ends, so a test can read scripts, exitCode and errors as soon as
    // openHistoryResume returns. A script that exits with a nonzero status still counts as opened,
    // which is why the tests check exitCode separately.
    Result<> open(const QString &scriptFile) override
    {
        opened.append(scriptFile);
        QFile file(scriptFile);
        // Read before the run, so the recorded text does not depend on what the script does to its
        // own file.
        if (file.open(QIODevice::ReadOnly))
            scripts.append(QString::fromUtf8(file.readAll()));
        QProcess shell;
        shell.setProgram(scriptFile); // its own "#!/bin/zsh -l" line
        shell.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        shell.start();
        // Also taken when the script cannot be started. After a timeout exitCode and errors keep
        // their earlier values, and the QProcess destructor kills the process.
        if (!shell.waitForFinished(20000))
            return failUser(QStringLiteral("The script did not finish."));
        exitCode = shell.exitCode();
        errors = QString::fromUtf8(shell.readAllStandardError());
        return {};
    }
    QStringList opened;
    QStringList scripts;
    // Stays -1 until a script has finished, so expecting 0 also proves that one ran.
    int exitCode = -1;
    QString errors;
};

// Gives each test its own temporary root with a home, a session store and a project folder, and
// joins a real service and adapter to the fake connector and the recording opener. A test first
// calls conversation() to write the session file, then acts through the adapter.
class HistoryResume : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is not run, so no test meets the null
        // adapter.
        if (!nodeAvailable())
            GTEST_SKIP() << "node is not installed";
        if (!QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
            GTEST_SKIP() << "zsh is not installed";
        home = root.path() + QStringLiteral("/home");
        fixtures = root.path() + QStringLiteral("/fixtures");
        // Inside double quotes $(touch pwned) would run, and inside bare single quotes the
        // apostrophe would end the quoting after "it". Only proper escaping brings the name
        // through whole.
        folder = root.path() + QStringLiteral("/it's $(touch pwned)");
        for (const QString &dir : {home, fixtures + QStringLiteral("/sessions"), folder})
            ASSERT_TRUE(QDir().mkpath(dir));
        paths = ConnectorPaths{home, fakeConnection(), fakeRuntime(), QStringLiteral("1.0.0"), true};
        options.scratchParent = root.path();
        QJsonObject behaviour{{QStringLiteral("historyRoot"), fixtures}};
        // Written before the service exists, into the same configuration folder that recordedCalls
        // reads later.
        writeBehaviour(paths.configDirectory(), behaviour);
        service = std::make_unique<ConnectorService>(ConnectorEnvironment{true, QStringLiteral("https://api.test/"), {}}, paths,
                                                     options);
        adapter = std::make_unique<ConnectorAdapter>(*service, home, opener);
    }

    // One session file of the conversation, in the fixture folder.
    ImportedSession conversation(AssistantProvider provider, const QString &title)
    {
        ImportedSession s;
        s.provider = provider;
        // The ID is given in upper case, while the session file and the expected arguments use
        // lower case, so the tests cover the change of case too.
        s.sessionID = *ImportedSession::parseSessionID(QStringLiteral("5D0A3E4F-ABCD-4000-8000-00000000000A"));
        s.project = folder;
        s.title = title;
        s.modified = 1e12;
        // The name is fixed and the file is truncated, so a second call replaces the first
        // conversation. The bytes are flushed when the QFile is destroyed on return, before a test
        // goes on to use them.
        QFile file(fixtures + QStringLiteral("/sessions/one.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("provider"), rawValue(provider)},
                                             {QStringLiteral("sessionID"), ImportedSession::sessionIDText(s.sessionID).toLower()},
                                             {QStringLiteral("project"), folder},
                                             {QStringLiteral("title"), title},
                                             {QStringLiteral("ageDays"), 1},
                                             {QStringLiteral("messages"), QJsonArray{}}})
                       .toJson());
        return s;
    }

    // Any file named "pwned" anywhere the script could have run.
    QStringList pwned() const
    {
        QStringList found;
        for (const QString &top : {root.path(), QDir::currentPath(), QDir::tempPath()}) {
            // The pattern also matches pwned-title and pwned-tick. Only the test's own root is
            // searched in depth; the working and temporary folders are shared with other programs,
            // so just their top level is read.
            QDirIterator it(top, {QStringLiteral("pwned*")}, QDir::Files | QDir::Hidden, top == root.path() ? QDirIterator::Subdirectories
                                                                                                          : QDirIterator::NoIteratorFlags);
            while (it.hasNext())
                found.append(it.next());
        }
        return found;
    }

    QTemporaryDir root;
    QString home;
    QString fixtures;
    QString folder;
    ConnectorPaths paths;
    ConnectorService::Options options;
    // Members are destroyed in reverse order: the adapter goes before the opener and the service
    // it was built from, and the temporary root goes last.
    std::unique_ptr<ConnectorService> service;
    RunningOpener opener;
    std::unique_ptr<ConnectorAdapter> adapter;
};

} // namespace

TEST_F(HistoryResume, CodexResumesInAFolderWhoseNameIsShellSyntax)
{
    // Each hostile text would create a file of its own, so a failure shows which one was run:
    // pwned for the folder, pwned-title or pwned-tick for the title.
    const ImportedSession s = conversation(AssistantProvider::codex, QStringLiteral("Title $(touch pwned-title) `touch pwned-tick`"));
    // A stand-in Codex that notes where it runs and what it was given.
    const QString marker = root.path() + QStringLiteral("/codex-ran");
    const QString codex = root.path() + QStringLiteral("/codex");
    {
        // The block closes the file before anything runs it. Until then the bytes may still sit in
        // the buffer, and Linux can refuse to execute a file that is open for writing.
        QFile file(codex);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // printf repeats its format for each argument, so the marker gets the working folder on
        // the first line and then one argument per line.
        file.write("#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + marker.toUtf8() + "'\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    const auto located = QCoro::waitFor(adapter->locateHistory(
        HistoryRequest::about(HistoryRequest::Action::locate, QStringLiteral("u1"), s.provider, s.sessionID), {}));
    ASSERT_TRUE(located) << located.error().message().toStdString();
    EXPECT_TRUE(located->available);

    const auto opened = adapter->openHistoryResume(s, codex);
    ASSERT_TRUE(opened) << opened.error().message().toStdString();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.exitCode, 0) << opener.errors.toStdString();
    // The title never enters the script; the folder enters it only as one quoted word.
    EXPECT_FALSE(opener.scripts[0].contains(QLatin1String("Title")));
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly)) << opener.errors.toStdString();
    // The marker ends in a newline, so splitting "folder, resume, ID" by line gives a fourth,
    // empty string.
    EXPECT_EQ(QString::fromUtf8(ran.readAll()).split(u'\n'),
              (QStringList{folder, QStringLiteral("resume"), QStringLiteral("5d0a3e4f-abcd-4000-8000-00000000000a"), QString()}));
    EXPECT_EQ(pwned(), QStringList());
}

TEST_F(HistoryResume, ClaudeResumesThroughTheConnectorInThatFolder)
{
    const ImportedSession s = conversation(AssistantProvider::claude, QStringLiteral("Plain title"));
    const QString claude = root.path() + QStringLiteral("/claude");
    {
        QFile file(claude);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const auto opened = adapter->openHistoryResume(s, claude);
    ASSERT_TRUE(opened) << opened.error().message().toStdString();
    EXPECT_EQ(opener.exitCode, 0) << opener.errors.toStdString();
    const auto calls = recordedCalls(paths.configDirectory(), QStringLiteral("cli-claude"));
    ASSERT_EQ(calls.size(), 1) << opener.errors.toStdString();
    // The folder travels twice, as the working directory and as an environment variable, and must
    // arrive unchanged both ways.
    EXPECT_EQ(calls[0].value(QStringLiteral("cwd")).toString(), folder);
    EXPECT_EQ(calls[0].value(QStringLiteral("env")).toObject().value(QStringLiteral("MARL_RESUME_PROJECT")).toString(), folder);
    EXPECT_EQ(calls[0].value(QStringLiteral("argv")).toArray().last().toString(), "5d0a3e4f-abcd-4000-8000-00000000000a");
    EXPECT_EQ(pwned(), QStringList());
}

TEST_F(HistoryResume, AMissingFolderOrTerminalIsSaidInOneSentence)
{
    ImportedSession s = conversation(AssistantProvider::codex, QStringLiteral("t"));
    // This path was never created. /bin/sh serves as an assistant program that does exist, which
    // leaves the folder as the problem to report.
    s.project = root.path() + QStringLiteral("/gone");
    EXPECT_EQ(adapter->openHistoryResume(s, QStringLiteral("/bin/sh")).error().message(), "That project folder is no longer available.");
    // The folder is checked before any script reaches the terminal.
    EXPECT_TRUE(opener.opened.isEmpty());

    // No terminal emulator on this computer: the opener's own sentence comes back.
    LinuxTerminalOpener none([](const QString &) { return QString(); });
    ConnectorAdapter bare(*service, home, none);
    // Back to the existing folder, or the folder sentence would come back instead of the terminal
    // one.
    s.project = folder;
    EXPECT_EQ(bare.openHistoryResume(s, QStringLiteral("/bin/sh")).error().message(),
              "Marl could not find a terminal application. Install one, then try again.");
}
