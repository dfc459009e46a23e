// The local workspace terminal: the target rules, the folder check, and the session on real
// pseudo-terminals with test scripts as the login shell (and on the fake terminal for the
// signal and gate rules).
#include "Runtime/VirtualClock.h"
#include "Terminal/FakePseudoTerminal.h"
#include "Terminal/LinuxPseudoTerminal.h"
#include "Workspace/WorkspaceTerminalSession.h"
#include "WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <csignal>
#include <thread>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace marl {
namespace {

// The one owner, thread and task that target() and the tests share. A target belongs to exactly
// this triple: a scope that differs in the thread alone is already refused by remainsLocal.
const WorkspaceInspection::Scope scope{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")};

// Waits for something that needs the Qt event loop, such as a child's output or exit, by running
// this thread's events between tries. The limit is counted in real time, so advancing a test's
// virtual clock neither shortens nor lengthens it.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    QDeadlineTimer deadline(limit);
    // The condition is asked before the deadline, so one that already holds succeeds whatever the
    // limit. It may be asked many times, so it has to tolerate repetition.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Alive and not a zombie.
bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No entry under /proc means that the process has ended and has been reaped.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the last one marks its end. The state letter follows after one space: in "4242 (sh) S 1"
    // the parenthesis is at 8 and the state at 10. A dead child that its parent has not reaped yet
    // keeps its entry with state Z, which counts as not alive here.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// Makes an executable script for sh and returns its full path. The execute bits matter because the
// tests hand this path over as the login shell, to be run directly.
QString writeScript(const QString &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    // Closing writes out the buffered text, so the script is complete before anything runs it.
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

// Builds a target in which the folder alone varies. Two calls with the same folder therefore give
// equal targets, which the session tests use to tell reopening the same terminal from moving to
// another one.
WorkspaceTerminalTarget target(const QString &folder)
{
    return {scope, QStringLiteral("mac-1"), {QStringLiteral("codex"), QStringLiteral("cx-1")}, QStringLiteral("/home/ada/code/app"),
            folder};
}

TEST(WorkspaceTerminalTarget, ConfirmedAndRemainsLocal)
{
    WorkspaceInspection inspection;
    const MacSnapshot snapshot = test::inventory();
    inspection.select(scope, WorkspaceInspection::Access(snapshot));
    EXPECT_FALSE(WorkspaceTerminalTarget::confirmed(scope, inspection, QStringLiteral("mac-1"), snapshot)) << "no task yet";

    WorkspaceAPI api([](QString, QString, QMap<QString, QString>, std::optional<QJsonObject>, std::chrono::milliseconds,
                        CancelToken) -> QCoro::Task<Result<QByteArray>> {
        co_return QJsonDocument(test::envelope(test::taskJson())).toJson();
    });
    // Blocks until the coroutine has finished; the inspection has its task from here on.
    QCoro::waitFor(inspection.refresh(api));
    ASSERT_TRUE(inspection.task());
    const auto confirmed = WorkspaceTerminalTarget::confirmed(scope, inspection, QStringLiteral("mac-1"), snapshot);
    ASSERT_TRUE(confirmed);
    // The folder of the confirmed target is the task's worktree, not the project folder
    // /home/ada/code/app that the target carries next to it.
    EXPECT_EQ(*confirmed, target(QStringLiteral("/home/ada/.worktrees/app-1")));
    EXPECT_FALSE(WorkspaceTerminalTarget::confirmed(scope, inspection, QStringLiteral("mac-2"), snapshot)) << "another computer";
    EXPECT_FALSE(WorkspaceTerminalTarget::confirmed(std::nullopt, inspection, QStringLiteral("mac-1"), snapshot));
    // Works on a copy, because the unchanged snapshot is still needed for the remainsLocal checks
    // below. The inspection was selected with the access taken from the original, so an expired
    // token no longer matches it.
    MacSnapshot changed = snapshot;
    changed.devices[0].tokenExpired = true;
    EXPECT_FALSE(WorkspaceTerminalTarget::confirmed(scope, inspection, QStringLiteral("mac-1"), changed)) << "grants changed";

    // Once confirmed, a target is checked again against the current scope, computer and snapshot.
    // Losing any one of them, or a mismatch in it, is enough to refuse.
    EXPECT_TRUE(confirmed->remainsLocal(scope, QStringLiteral("mac-1"), snapshot));
    EXPECT_FALSE(confirmed->remainsLocal(scope, std::nullopt, snapshot));
    EXPECT_FALSE(confirmed->remainsLocal(WorkspaceInspection::Scope{scope.owner, QStringLiteral("thread-2"), scope.taskId},
                                         QStringLiteral("mac-1"), snapshot));
    // The session keeps its id and computer but now names app-2 as its worktree, while the
    // confirmed target still holds app-1.
    MacSnapshot moved = snapshot;
    moved.sessions[0] = MacSession(QStringLiteral("cx-1"), QStringLiteral("mac-1"), AssistantProvider::codex, QString(),
                                   QStringLiteral("/home/ada/code/app"), MacSessionState::ready, true, std::nullopt,
                                   QStringLiteral("/home/ada/.worktrees/app-2"), true, false, false);
    EXPECT_FALSE(confirmed->remainsLocal(scope, QStringLiteral("mac-1"), moved)) << "the worktree moved";
}

TEST(WorkspaceShellDirectory, ChecksTheFolderAndBuildsTheEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    QFile::link(dir.path() + QStringLiteral("/real"), dir.path() + QStringLiteral("/link"));
    writeScript(dir.path(), QStringLiteral("file"), "");

    // stat() follows the link, so this is the device and inode of the folder "real". The check
    // must give that identity for the link too, while its path stays the link's own. The identity
    // is what later reveals a folder replaced under the same path.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QStringLiteral("/real")).constData(), &info), 0);
    const auto linked = WorkspaceShellDirectory::check(dir.path() + QStringLiteral("/link"));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->path(), dir.path() + QStringLiteral("/link")) << "the path is kept as given";
    EXPECT_EQ(linked->identity(), QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino)));

    // A regular file, a relative path, a missing folder and a path with a NUL inside. The last one
    // matters because a C string ends at the NUL: cut there, the path would name the temporary
    // folder itself, which exists and would pass.
    for (const QString &bad : {dir.path() + QStringLiteral("/file"), QStringLiteral("relative/dir"),
                               dir.path() + QStringLiteral("/missing"), dir.path() + QChar(0) + QStringLiteral("x")}) {
        const auto refused = WorkspaceShellDirectory::check(bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), QStringLiteral("The task folder is unavailable on this computer."));
    }

    QProcessEnvironment app;
    app.insert(QStringLiteral("HOME"), QStringLiteral("/home/ada"));
    app.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    // A variable of the application's own, which has to be missing from the result below.
    app.insert(QStringLiteral("MARL_API_BASE_URL"), QStringLiteral("http://example.test"));
    QStringList env = WorkspaceShellDirectory::environment(QStringLiteral("/bin/bash"), app);
    // Sorted so that the comparison does not depend on the order in which the variables are
    // listed.
    env.sort();
    EXPECT_EQ(env, (QStringList{"COLORTERM=truecolor", "HOME=/home/ada", "LANG=de_DE.UTF-8", "SHELL=/bin/bash",
                                "TERM=xterm-256color", "TERM_PROGRAM=Marl"}));
    // Without the application's own LANG: the fixed one, unless the machine lacks it.
    for (const bool has : {true, false}) {
        // The last argument answers whether the machine has a locale, so both outcomes can be
        // tried on any machine. The application's environment is empty here, so there is no LANG
        // to take over.
        const QStringList bare = WorkspaceShellDirectory::environment(QStringLiteral("/bin/sh"), {}, [has](const QString &name) {
            return has && name == QStringLiteral("en_US.UTF-8");
        });
        EXPECT_TRUE(bare.contains(has ? QStringLiteral("LANG=en_US.UTF-8") : QStringLiteral("LANG=C.UTF-8"))) << has;
    }
    // The application's own LANG is passed as it is.
    EXPECT_TRUE(WorkspaceShellDirectory::environment(QStringLiteral("/bin/bash"), app, [](const QString &) { return false; })
                    .contains(QStringLiteral("LANG=de_DE.UTF-8")));
}

// Gives each test its own temporary folder and a clock that stands still until the test advances
// it. A session made in a test body is destroyed before both of them.
class TerminalSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Creates the folder if it is missing and returns its path. Calling it again with the same
    // name gives the same folder, so target(folder()) stays equal within a test.
    QString folder(const QString &name = QStringLiteral("work"))
    {
        QDir(dir.path()).mkpath(name);
        return dir.path() + QLatin1Char('/') + name;
    }
    // The gate for tests that are not about authorisation: it is always open.
    static bool yes() { return true; }

    QTemporaryDir dir;
    VirtualClock clock;
};

TEST_F(TerminalSessionTest, TheShellGetsOnlyTheListedEnvironment)
{
    const QString work = folder();
    const QString shell = writeScript(dir.path(), QStringLiteral("shell"), "env > ./env.txt\nexit 0\n");
    // The empty second argument leaves the choice of terminal to the session; the third one
    // supplies the login shell, here the script.
    WorkspaceTerminalSession session(clock, {}, [shell] { return std::optional(shell); });
    // Starting from the test process's full environment means that whatever this machine happens
    // to set has to be filtered out too, not just the two variables added below.
    QProcessEnvironment app = QProcessEnvironment::systemEnvironment();
    app.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    app.insert(QStringLiteral("MARL_DEFAULTS_PATH"), QStringLiteral("/tmp/elsewhere"));
    session.setApplicationEnvironment(app);

    session.open(target(work), std::nullopt, yes);
    ASSERT_TRUE(session.view());
    EXPECT_TRUE(session.visible());
    // The script writes env.txt before it exits, so the file is complete once there is a status.
    // Finding it in the work folder also shows that the shell was started there.
    ASSERT_TRUE(spinUntil([&] { return session.hasStatus(); }));
    EXPECT_EQ(session.status(), QStringLiteral("Shell exited"));
    QFile file(work + QStringLiteral("/env.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.contains('='))
            names.append(QString::fromUtf8(line.left(line.indexOf('='))));
        if (line.startsWith("LANG=")) {
            EXPECT_EQ(line, "LANG=C.UTF-8") << "the application's own LANG wins";
        }
        if (line.startsWith("SHELL=")) {
            EXPECT_EQ(QString::fromUtf8(line.mid(6)), shell);
        }
    }
    // The shell itself may add PWD, SHLVL and "_"; nothing else of the application's comes through.
    const QStringList allowed{"TERM", "COLORTERM", "TERM_PROGRAM", "SHELL", "LANG", "HOME", "USER", "LOGNAME", "PATH",
                              "LC_ALL", "LC_CTYPE", "SSH_AUTH_SOCK", "TMPDIR", "PWD", "OLDPWD", "SHLVL", "_"};
    for (const QString &name : names)
        EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("TERM_PROGRAM")));
    EXPECT_FALSE(names.contains(QStringLiteral("MARL_DEFAULTS_PATH")));
}

TEST_F(TerminalSessionTest, FolderAndShellFailures)
{
    const QString shell = writeScript(dir.path(), QStringLiteral("shell"), "exit 3\n");
    // The link leads to the work folder, so opening it goes through the whole path of check,
    // launch and exit rather than the check alone.
    QFile::link(folder(), dir.path() + QStringLiteral("/link"));
    WorkspaceTerminalSession session(clock, {}, [shell] { return std::optional(shell); });

    session.open(target(dir.path() + QStringLiteral("/link")), std::nullopt, yes);
    ASSERT_TRUE(session.view()) << "a symbolic link to a folder opens";
    ASSERT_TRUE(spinUntil([&] { return session.hasStatus(); }));
    EXPECT_EQ(session.status(), QStringLiteral("Shell exited with status 3"));
    EXPECT_TRUE(session.view()) << "the last screen stays";

    // The script is a regular file, so as a task folder it fails the check. The drawer stays
    // visible without a view, because that is where the message is read.
    session.open(target(shell), std::nullopt, yes);
    EXPECT_FALSE(session.view());
    EXPECT_EQ(session.status(), QStringLiteral("The task folder is unavailable on this computer."));
    EXPECT_TRUE(session.visible());

    // A relative path, a folder and a missing file, given as the explicit shell. The folder check
    // passes in these rounds, so the status has to be the one about the shell.
    for (const QString &badShell : {QStringLiteral("bin/sh"), dir.path(), dir.path() + QStringLiteral("/none")}) {
        // Drops the target of the round before. The rounds share one target, and opening an equal
        // target may just show what is already there.
        session.stop();
        session.open(target(folder()), badShell, yes);
        EXPECT_FALSE(session.view());
        EXPECT_EQ(session.status(), QStringLiteral("The account\u2019s login shell is unavailable on this computer."));
    }

    // The target left by the last round above must go as well: a closed gate does not merely
    // refuse the new shell.
    session.open(target(folder()), std::nullopt, [] { return false; });
    EXPECT_FALSE(session.hasTarget()) << "an unauthorised open closes";
    EXPECT_FALSE(session.visible());
}

TEST_F(TerminalSessionTest, AFolderSwappedAfterTheCheckEndsWithStatus72)
{
    const QString work = folder();
    const QString shell = writeScript(dir.path(), QStringLiteral("shell"), "echo started > ./started.txt\n");
    // The terminal is made after the folder was checked: swap the folder there.
    WorkspaceTerminalSession session(
        clock,
        [&] {
            // The old folder is renamed, not deleted. While it exists its inode stays in use, so
            // the new folder at the same path is certain to have another identity.
            QDir(dir.path()).rename(QStringLiteral("work"), QStringLiteral("old"));
            QDir(dir.path()).mkdir(QStringLiteral("work"));
            return std::make_shared<LinuxPseudoTerminal>();
        },
        [shell] { return std::optional(shell); });
    session.open(target(work), std::nullopt, yes);
    ASSERT_TRUE(session.view());
    ASSERT_TRUE(spinUntil([&] { return session.hasStatus(); }));
    // The status comes from the small script that starts the shell: it compares the folder again
    // at the last moment and gives up before the shell runs.
    EXPECT_EQ(session.status(), QStringLiteral("Shell exited with status 72"));
    EXPECT_TRUE(spinUntil([&] {
        // The message is longer than a narrow row and may be broken over several, so the line
        // breaks are taken out before the search. It is waited for separately, since the status
        // may be set before the last output is shown.
        return session.view()->accessibilityValue().remove(QLatin1Char('\n')).contains(
            QStringLiteral("The task folder changed. Close the terminal and refresh the workspace."));
    })) << session.view()->accessibilityValue().toStdString();
    // The test shell would have left its mark in whichever folder it started in, so both the new
    // and the renamed one are looked at.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/started.txt")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/old/started.txt"))) << "the shell never started";
}

TEST_F(TerminalSessionTest, StopHangsUpAndKillsAStubbornForegroundJob)
{
    if (!QFile::exists(QStringLiteral("/bin/bash")))
        GTEST_SKIP() << "needs bash for job control";
    WorkspaceTerminalSession session(clock);
    session.open(target(folder()), QStringLiteral("/bin/bash"), yes);
    ASSERT_TRUE(session.view());
    WorkspacePTYView *view = session.view();
    // Typed once the shell shows its prompt (an interactive shell may drop earlier input).
    ASSERT_TRUE(spinUntil([&] {
        const QString text = view->accessibilityValue().trimmed();
        return text.endsWith(QLatin1Char('$')) || text.endsWith(QLatin1Char('#'));
    })) << view->accessibilityValue().toStdString();
    // The inner sh ignores SIGHUP and loops, so a hang-up alone cannot end it. The single quotes
    // keep bash from expanding $$, so the number printed is the inner shell's own process id. The
    // final carriage return is the Enter key.
    view->insertText(QStringLiteral("/bin/sh -c 'trap \"\" HUP; echo job=$$; while :; do sleep 1; done'\r"));
    pid_t job = 0;
    ASSERT_TRUE(spinUntil([&] {
        const QString text = view->accessibilityValue();
        // The echoed command also contains "job=", but ahead of "while". Starting the search at
        // "while" skips it and finds the printed line. If "while" is not on the screen yet, the
        // start is -1, the last character, where nothing can match.
        const qsizetype at = text.indexOf(QStringLiteral("job="), text.indexOf(QStringLiteral("while")));
        if (at < 0)
            return false;
        // Takes the digits up to the end of the row: "job=5123" gives 5123. Text that is not a
        // number gives 0, and the wait goes on.
        job = pid_t(text.mid(at + 4).section(QLatin1Char('\n'), 0, 0).trimmed().toInt());
        return job > 1;
    })) << view->accessibilityValue().toStdString();
    // Read before stop(), after which the session no longer has a view to ask.
    const pid_t shell = view->terminal().processId();
    // Interactive bash gives a job its own process group, numbered after the job's first process,
    // and puts it in the foreground. Without this wait, stop() could come while the shell still
    // held the foreground.
    ASSERT_TRUE(spinUntil([&] { return view->terminal().foregroundGroup() == job; }));

    session.stop();
    EXPECT_FALSE(session.view());
    EXPECT_FALSE(session.hasTarget());
    ASSERT_TRUE(spinUntil([&] { return !alive(shell); })) << "the shell was hung up";
    EXPECT_TRUE(alive(job)) << "the job ignores the hang-up";
    // The kill is timed by the virtual clock, so one millisecond short of 750 it must not have
    // happened, however long the test has really taken. Running the events gives a kill that came
    // too early the chance to show.
    clock.advance(749ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive(job));
    clock.advance(1ms);
    EXPECT_TRUE(spinUntil([&] { return !alive(job); })) << "killed 0.75 s after the hang-up";
}

TEST_F(TerminalSessionTest, SignalsGoOnlyToTheShellsOwnForegroundJob)
{
    // The foreground group and its session are what the fake terminal will report. A group is
    // signalled just when it is a job of its own inside the shell's session: here the shell is
    // 4242, so group 5000 in session 4242 qualifies, while the same group in session 9999 might
    // belong to something unrelated.
    struct Case {
        const char *name;
        pid_t foreground;
        pid_t foregroundSession;
        bool jobHungUp;
    };
    const QList<Case> cases{
        {"a job of the shell's session", 5000, 4242, true},
        {"the shell itself in the foreground", 4242, 4242, false},
        {"a job of another session", 5000, 9999, false},
        {"no foreground group", -1, 4242, false},
    };
    for (const Case &c : cases) {
        std::shared_ptr<FakePseudoTerminal> fake;
        WorkspaceTerminalSession session(
            clock,
            [&] {
                // The session asks for a terminal when it opens; keeping the pointer lets the test
                // see what was launched and which signals were sent.
                fake = std::make_shared<FakePseudoTerminal>();
                fake->foreground = c.foreground;
                fake->foregroundSession = c.foregroundSession;
                return fake;
            },
            [] { return std::optional(QStringLiteral("/bin/sh")); });
        session.open(target(folder()), std::nullopt, yes);
        ASSERT_TRUE(fake && fake->launched) << c.name;
        EXPECT_EQ(fake->launched->executable, QStringLiteral("/bin/sh"));
        EXPECT_EQ(fake->launched->arguments.mid(0, 1), QStringList{QStringLiteral("-c")});
        // With sh -c, the argument after the script becomes $0 and the later ones become $1 and
        // up. A folder passed that way is plain data: quotes, spaces or a dollar sign in its name
        // are never read as shell code.
        EXPECT_EQ(fake->launched->arguments.at(2), QStringLiteral("marl-terminal"));
        EXPECT_FALSE(fake->launched->arguments.at(1).contains(folder())) << "the folder travels only as an argument";

        session.stop();
        // The shell itself is hung up in every case, whatever is in the foreground; the cases
        // differ just in the signals to the group.
        EXPECT_EQ(fake->childSignals, QList<int>{SIGHUP}) << c.name;
        EXPECT_EQ(fake->terminations, 1) << c.name;
        EXPECT_EQ(fake->groupSignals.size(), c.jobHungUp ? 1 : 0) << c.name;
        clock.advance(750ms);
        // The group that was hung up gets a second signal once the delay is over. The others still
        // have none, so the delayed kill follows the same rule as the hang-up.
        EXPECT_EQ(fake->groupSignals.size(), c.jobHungUp ? 2 : 0) << c.name;
        if (c.jobHungUp) {
            EXPECT_EQ(fake->groupSignals[0], (QPair<pid_t, int>{5000, SIGHUP}));
            EXPECT_EQ(fake->groupSignals[1], (QPair<pid_t, int>{5000, SIGKILL}));
        }
    }

    // An ended shell gets no signal and is not terminated again; a stop without a view sends nothing.
    std::shared_ptr<FakePseudoTerminal> fake;
    WorkspaceTerminalSession session(clock, [&] { return fake = std::make_shared<FakePseudoTerminal>(); },
                                     [] { return std::optional(QStringLiteral("/bin/sh")); });
    // Nothing has been opened yet, so there is not even a terminal; stop() has to cope with that.
    session.stop();
    session.open(target(folder()), std::nullopt, yes);
    fake->end(0);
    EXPECT_EQ(session.status(), QStringLiteral("Shell exited"));
    session.stop();
    EXPECT_TRUE(fake->childSignals.isEmpty());
    EXPECT_EQ(fake->terminations, 0);

    session.open(target(folder()), std::nullopt, yes);
    // Keeps a handle on this terminal so that its callbacks can still be fired after the session
    // has let go of it.
    const std::shared_ptr<FakePseudoTerminal> first = fake;
    first->refuse(QStringLiteral("No such file or directory"));
    EXPECT_EQ(session.status(), QStringLiteral("The shell could not start on this computer."));
    session.stop();
    first->end(1); // a late callback of a view the session no longer has
    EXPECT_FALSE(session.hasStatus());
}

TEST_F(TerminalSessionTest, InputReachesTheShellOnlyWhileTheGateIsOpen)
{
    std::shared_ptr<FakePseudoTerminal> fake;
    int starts = 0;
    WorkspaceTerminalSession session(clock, [&] { ++starts; return fake = std::make_shared<FakePseudoTerminal>(); },
                                     [] { return std::optional(QStringLiteral("/bin/sh")); });
    bool authorized = true;
    // Captures the flag by reference, so the test can close and open the gate without reopening
    // the session. This works because the gate is asked again for each input, not once at the
    // start.
    const auto gate = [&authorized] { return authorized; };
    session.open(target(folder()), std::nullopt, gate);
    WorkspacePTYView *view = session.view();
    ASSERT_TRUE(view);

    view->insertText(QStringLiteral("ls"));
    view->paste(QStringLiteral("x"));
    EXPECT_EQ(fake->written, "lsx");
    authorized = false;
    view->insertText(QStringLiteral("rm"));
    EXPECT_EQ(fake->written, "lsx") << "nothing while the page no longer authorises the terminal";
    EXPECT_TRUE(view->accessibilityValue().isEmpty());
    authorized = true;

    // Hiding ends neither the shell nor the view; it just stops input and reading until open()
    // shows them again.
    session.hide();
    EXPECT_FALSE(session.visible());
    view->insertText(QStringLiteral("rm"));
    EXPECT_EQ(fake->written, "lsx") << "nothing while the drawer is hidden";
    EXPECT_TRUE(view->accessibilityValue().isEmpty());

    session.open(target(folder()), std::nullopt, gate);
    EXPECT_EQ(session.view(), view) << "the same target only shows it again";
    EXPECT_EQ(starts, 1);
    view->insertText(QStringLiteral("!"));
    EXPECT_EQ(fake->written, "lsx!");

    // Program output never types anything: only the screen's own answers to its queries go back.
    fake->written.clear();
    // A clipboard request, a window title and two bytes that are not valid UTF-8, followed by
    // plain text. None of them may cause a reply, and the odd bytes must not stop the text after
    // them from being shown.
    fake->emitOutput("\x1b]52;c;aGVsbG8=\x07\x1b]0;title\x07\xff\xfe plain\r\n");
    EXPECT_TRUE(fake->written.isEmpty());
    EXPECT_TRUE(view->accessibilityValue().contains(QStringLiteral("plain")));

    WorkspaceTerminalTarget other = target(folder(QStringLiteral("other")));
    session.open(other, std::nullopt, gate);
    EXPECT_NE(session.view(), nullptr);
    EXPECT_EQ(starts, 2) << "another target ends the first shell and starts a new one";
    EXPECT_EQ(session.target(), other);
}

TEST_F(TerminalSessionTest, AFloodKeepsTheWindowDrawingAndResizesEndOnTheRightRows)
{
    const QString work = folder();
    QByteArray flood;
    for (int i = 0; flood.size() < 8 * 1024 * 1024; ++i)
        flood += "\x1b[3" + QByteArray::number(i % 8) + "m" + QByteArray::number(i) + "\x1b[0m \xe6\x97\xa5\xe6\x9c\xac "
                 + QByteArray(i % 90, 'x') + "\r\n";
    {
        QFile file(work + QStringLiteral("/flood.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(flood);
    }
    // The flood, then a reset and numbered lines once Enter is typed.
    const QString shell = writeScript(dir.path(), QStringLiteral("shell"),
                                      "cat ./flood.txt\necho flood-done\nread line\nprintf '\\033c'\n"
                                      "i=1; while [ $i -le 40 ]; do echo \"line $i\"; i=$((i+1)); done\nexec sleep 60\n");
    WorkspaceTerminalSession session(clock, {}, [shell] { return std::optional(shell); });
    session.open(target(work), std::nullopt, yes);
    WorkspacePTYView *view = session.view();
    ASSERT_TRUE(view);

    QQuickWindow window;
    window.resize(900, 700);
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(640, 190));
    // Atomic because the direct connection runs the counter on the thread that emits frameSwapped,
    // which may be the render thread.
    std::atomic<int> frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);
    window.show();

    // Resized from the window's thread while the output streams in.
    const std::vector<QSizeF> sizes{{880, 600}, {300, 100}, {700, 400}, {500, 250}};
    int framesDuringFlood = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Spreads the resizes over the stream: with four sizes they come after one, two, three and
        // four fifths of it, so output is still arriving at the last one.
        const qint64 due = flood.size() * qint64(i + 1) / qint64(sizes.size() + 1);
        const int before = frames;
        ASSERT_TRUE(spinUntil([&] { return view->screen().parsedBytes() >= due; }, 60s));
        // Frames are counted just while part of the flood is still to be parsed; one drawn after
        // the end would prove nothing.
        if (view->screen().parsedBytes() < flood.size())
            framesDuringFlood += frames - before;
        view->setSize(sizes[i]);
    }
    ASSERT_TRUE(spinUntil([&] { return view->accessibilityValue().contains(QStringLiteral("flood-done")); }, 60s))
        << view->accessibilityValue().toStdString();
    EXPECT_GT(framesDuringFlood, 0) << "the window drew while the output streamed in";

    const int rows = view->screen().rows();
    ASSERT_GE(rows, 5);
    // With 40 rows or more the numbered lines would not scroll, and the expected text below would
    // be wrong.
    ASSERT_LT(rows, 40);
    // The script has been waiting in read, so the screen is reset and the lines are printed at the
    // final size, after every resize.
    view->insertText(QStringLiteral("\r"));
    QStringList expected;
    for (int n = 42 - rows; n <= 40; ++n)
        expected.append(QStringLiteral("line %1").arg(n));
    EXPECT_TRUE(spinUntil([&] { return view->accessibilityValue() == expected.join(QLatin1Char('\n')); }, 30s))
        << view->accessibilityValue().toStdString();
}

TEST(WorkspacePTYView, ASelectionHoldsTheHandedRowsAndEndsOnlyWithOutputOverThemAfterThePress)
{
    auto fake = std::make_shared<FakePseudoTerminal>();
    fake->ownThread = true;
    WorkspacePTYView view(fake);
    view.acceptsLocalInput = [] { return true; };
    QString primary;
    // Catches what would go to the clipboard. Selection is the mode that a mouse selection fills
    // by itself, without a Copy.
    view.setClipboardText = [&](QClipboard::Mode mode, const QString &text) {
        if (mode == QClipboard::Selection)
            primary = text;
    };
    QQuickWindow window;
    window.resize(500, 300);
    view.setParentItem(window.contentItem());
    view.setSize(QSizeF(400, 200));
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));
    view.takeChangedArea();

    // Output from the terminal's thread, parsed, and its report not yet taken: no events run.
    qint64 sent = 0;
    // Waits by sleeping rather than with spinUntil, because running events would deliver the
    // report that has to stay pending. parsedBytes() counts from the start, so it is compared with
    // the sum of everything sent so far.
    const auto output = [&](const QByteArray &bytes) {
        std::thread([&] { fake->emitOutput(bytes); }).join();
        sent += bytes.size();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (view.screen().parsedBytes() < sent && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(view.screen().parsedBytes(), sent);
    };
    const QSizeF cell(view.width() / view.screen().columns(), view.height() / view.screen().rows());
    const auto at = [&](int row, int column) {
        // The middle of a cell, so that rounding cannot move the point into a neighbour: row 1,
        // column 3 lies 1.5 cells down and 3.5 across.
        return view.mapToScene(QPointF((column + 0.5) * cell.width(), (row + 0.5) * cell.height()));
    };
    const auto mouse = [&](QEvent::Type type, QPointF scene) {
        // Follows Qt's rules for mouse events: a move names no button but has the left one held,
        // and a release names the button but no longer has it held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, scene, scene, window.mapToGlobal(scene), button, held, {});
        // sendEvent() delivers at once and leaves the queue alone, so the pending report stays
        // pending during the drag.
        QCoreApplication::sendEvent(&window, &event);
    };
    // Everything but the report and the frame, which the events would bring.
    const auto report = [&] {
        QCoreApplication::processEvents();
        view.takeChangedArea();
    };

    output("first row\r\nsecond row\r\n\r\n\r\nfifth row");
    ASSERT_EQ(view.screen().rowText(0), QString()) << "the view's copy is still behind the parser";
    mouse(QEvent::MouseButtonPress, at(0, 0));
    mouse(QEvent::MouseMove, at(1, 3));
    mouse(QEvent::MouseButtonRelease, at(1, 5));
    // The release is on column 5 of the second row, the last letter of "second": the cell under
    // the pointer belongs to the selection.
    EXPECT_EQ(primary, QStringLiteral("first row\nsecond")) << "the press took the rows parsed before it";
    report();
    // The report for the first output arrives only now, after the press. Its rows were already
    // taken by then, so it must not count as a change to the selected text.
    EXPECT_TRUE(view.hasSelection()) << "output from before the press does not end the selection";

    // Escape sequences count rows from 1, so this writes to row index 4, while the selection
    // covers 0 and 1.
    output("\x1b[5;1Hfifth again");
    report();
    EXPECT_TRUE(view.hasSelection()) << "output below the selected rows leaves it";
    EXPECT_EQ(view.selectedText(), QStringLiteral("first row\nsecond"));

    // Rows a read takes between frames end the selection as the frame would.
    output("\x1b[2;1Hchanged");
    EXPECT_TRUE(view.hasSelection()) << "the copy has not taken the change yet";
    // The seven letters of "changed" replace "second" and the space after it, which leaves
    // "changedrow". Reading the value brings the view's copy up to date, and that is the moment
    // the selection ends.
    EXPECT_TRUE(view.accessibilityValue().contains(QStringLiteral("changedrow")));
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.selectedText(), QString()) << "the changed row is never copied as selected";
}

// A line that autowrap carried over rows is copied as one line, for as long as the rows keep it.
TEST(WorkspacePTYView, CopiesAWrappedLineAsOneLine)
{
    // A view with its fake terminal, its window and a caught clipboard. The order of the members
    // matters: the view is built from the terminal, and it is destroyed before the window whose
    // content item is its parent.
    struct View {
        std::shared_ptr<FakePseudoTerminal> fake = std::make_shared<FakePseudoTerminal>();
        QQuickWindow window;
        WorkspacePTYView view{fake};
        QString copied;
        View()
        {
            view.acceptsLocalInput = [] { return true; };
            view.setClipboardText = [this](QClipboard::Mode mode, const QString &text) {
                if (mode == QClipboard::Clipboard)
                    copied = text;
            };
            window.resize(500, 300);
            view.setParentItem(window.contentItem());
            view.setSize(QSizeF(400, 200));
        }
        // Rows 0 to 3, dragged from the first cell to the last, then Copy.
        QString copyFourRows()
        {
            const SharedTerminalScreen &screen = view.screen();
            // Measured at the time of the copy, since a case may have changed the view's size
            // after the output.
            const qreal row = view.height() / screen.rows();
            const auto mouse = [&](QEvent::Type type, QPointF at) {
                const QPointF scene = view.mapToScene(at);
                const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
                const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
                QMouseEvent event(type, scene, scene, window.mapToGlobal(scene), button, held, {});
                QCoreApplication::sendEvent(&window, &event);
            };
            mouse(QEvent::MouseButtonPress, QPointF(1, row / 2));
            mouse(QEvent::MouseMove, QPointF(view.width() - 1, 3.5 * row));
            mouse(QEvent::MouseButtonRelease, QPointF(view.width() - 1, 3.5 * row));
            view.copy();
            return copied;
        }
    };
    // A throwaway view that tells how many columns and rows this size gives with the machine's
    // font; the cases are then built to fit that width.
    View probe;
    const int columns = probe.view.screen().columns();
    const int rows = probe.view.screen().rows();
    ASSERT_GE(rows, 4);
    // Repeats the alphabet, so a lost, doubled or moved letter shows up in the comparison.
    // letters(28) ends in "zab".
    const auto letters = [](int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += char('a' + i % 26);
        return out;
    };
    const QString full = letters(columns);
    const QByteArray wrapping = letters(columns + 3); // one row and three letters
    const QString line = wrapping;
    const QString rest = line.mid(columns);
    // Takes two cells. With one cell left in the row it wraps as a whole, and the cell left empty
    // at the edge must not be copied as a space.
    const QString wide = QString::fromUtf8("\xe4\xb8\x96");
    struct Case {
        const char *name;
        QByteArray bytes;
        QString copied;
        int widen = 0; // columns the view gains before the copy (fewer when negative)
    };
    // The copy covers four rows, so it has three line breaks less one for each row that autowrap
    // continued. "a long line" fills rows 0 and 1, "$" is in row 2 and row 3 is empty: the first
    // two join, which leaves two breaks. A row that is exactly full but followed by a real newline
    // keeps its break. The later cases move, overwrite or erase the rows: the join must travel
    // with them, and it goes once the end of the first row is erased.
    const QList<Case> cases{
        {"a long line", wrapping + "\r\n$ ", line + "\n$\n"},
        {"a line exactly the width", letters(columns) + "\r\nnext", full + "\nnext\n\n"},
        {"a full line before anything wraps", letters(columns), full + "\n\n\n"},
        {"spaces written up to the edge", letters(columns - 1) + " xyz", full.left(columns - 1) + " xyz\n\n"},
        {"a wide character that did not fit", letters(columns - 1) + wide.toUtf8() + "z", full.left(columns - 1) + wide + "z\n\n"},
        {"a back tab at a full line", letters(columns) + "\x1b[ZX", full + "X\n\n"},
        {"after the screen scrolled", QByteArray("old\r\n").repeated(rows) + wrapping + QByteArray("\r\n").repeated(rows - 2),
         line + "\n\n"},
        {"scrolled off the top, its row back at the bottom",
         wrapping + "\x1b[" + QByteArray::number(rows) + ";1H" + QByteArray(rows - 2, '\n') + "\x1b[3;1Hx\x1b[4;1Hy", "\n\nx\ny"},
        {"after a line inserted inside margins", wrapping + "\x1b[1;3r\x1b[L", "\n" + line + "\n"},
        {"after a line deleted inside margins", "top\r\n" + wrapping + "\x1b[1;4r\x1b[M", line + "\n\n"},
        {"overwritten without a wrap", wrapping + "\x1b[1;1HXY", "XY" + line.mid(2) + "\n\n"},
        {"erased from the start to the cursor", wrapping + "\x1b[1;5H\x1b[1K", "     " + line.mid(5) + "\n\n"},
        {"erased from the cursor to the end", wrapping + "\x1b[1;5H\x1b[K", line.left(4) + "\n" + rest + "\n\n"},
        {"its row erased", wrapping + "\x1b[1;5H\x1b[2K", "\n" + rest + "\n\n"},
        {"a character deleted", wrapping + "\x1b[1;5H\x1b[P", line.left(4) + line.mid(5, columns - 5) + "\n" + rest + "\n\n"},
        {"the screen erased", wrapping + "\x1b[2J\x1b[1;1Hx\x1b[2;1Hy", "x\ny\n\n"},
        {"a wider view", wrapping, line + "\n\n", 5},
        {"a narrower view", wrapping, line.left(columns - 5) + rest + "\n\n", -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so that margins, cursor and copied text do not carry over.
        View v;
        v.fake->emitOutput(c.bytes);
        if (c.widen) {
            // Scales the width to the wanted columns and adds one pixel, so that rounding down
            // does not lose a column. If 400 pixels held 50 columns, five more would need 441. The
            // check after it makes sure that the font really gave that number.
            v.view.setWidth(v.view.width() * (columns + c.widen) / columns + 1);
            ASSERT_EQ(v.view.screen().columns(), columns + c.widen);
        }
        EXPECT_EQ(v.copyFourRows(), c.copied);
    }
}

TEST(WorkspacePTYView, RedrawsOnlyTheRowsThatChanged)
{
    auto fake = std::make_shared<FakePseudoTerminal>();
    WorkspacePTYView view(fake);
    view.setSize(QSizeF(400, 200));
    view.setColors(QColor(10, 20, 30), QColor(250, 250, 250));
    // Taking the area also clears it, so each later call reports just what has changed since the
    // one before.
    const QRectF whole = view.takeChangedArea();
    EXPECT_EQ(whole.top(), 0) << "a new screen is drawn whole";
    // Moves the cursor to the third row beforehand and takes that change away, so that the text
    // below touches no other row, not even the one the cursor left.
    fake->emitOutput("\x1b[3;1H");
    view.takeChangedArea();
    fake->emitOutput("#####");
    const QRectF area = view.takeChangedArea();
    ASSERT_FALSE(area.isEmpty());
    // The whole height divided by the rows is the height of one row, so the third row, index 2,
    // starts at twice that.
    EXPECT_DOUBLE_EQ(area.height(), whole.height() / view.screen().rows());
    EXPECT_DOUBLE_EQ(area.top(), 2 * area.height()) << "the third row alone";
    EXPECT_TRUE(view.takeChangedArea().isEmpty()) << "nothing changed since";

    QImage frame(400, 200, QImage::Format_ARGB32_Premultiplied);
    // A colour that is neither of the view's two, so a pixel that is still magenta was not
    // painted.
    frame.fill(Qt::magenta);
    {
        QPainter painter(&frame);
        painter.setClipRect(area);
        view.paint(&painter);
    }
    // Rounded outwards to whole pixels: a row edge may fall inside a pixel, and one that is partly
    // covered counts as inside.
    const QRect inside = area.toAlignedRect().intersected(frame.rect());
    bool drawnInside = false;
    bool drawnOutside = false;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const bool untouched = frame.pixel(x, y) == QColor(Qt::magenta).rgba();
            if (inside.contains(x, y))
                drawnInside = drawnInside || !untouched;
            else
                drawnOutside = drawnOutside || !untouched;
        }
    }
    EXPECT_TRUE(drawnInside);
    EXPECT_FALSE(drawnOutside);
}

} // namespace
} // namespace marl
