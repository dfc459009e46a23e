/*
 * Tests the code that writes launch scripts, picks a terminal and tracks whether a launch may
 * begin or has succeeded. The script tests work in temporary folders with real permission bits and
 * file times, and the Claude launcher is actually run with /bin/sh. The terminal test replaces
 * program lookup and starting with lambdas. The two state tests pass the current time in as a
 * value, so deadlines are crossed without waiting, and each step there builds on the state left by
 * the one before unless it is assigned afresh.
 */
#include "Connector/AutomaticMacConnection.h"
#include "Connector/ClaudeAppLauncher.h"
#include "Connector/ClaudeSessionLaunch.h"
#include "Connector/TerminalLauncher.h"
#include "Terminal/TerminalOpener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

using namespace marl;

namespace {

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a path that cannot be read gives mode 0 and fails a comparison with 0700.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Creates the parent folders as well. The mode is set after writing because the umask limits the
// mode of a new file and truncation keeps the mode of an old one. The function returns void
// because ASSERT_TRUE needs that.
void writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Dates the file back from the same moment the test hands to the launcher, so the result does not
// depend on how long the test takes.
void setAge(const QString &path, const QDateTime &now, int seconds)
{
    const time_t when = time_t(now.toSecsSinceEpoch() - seconds);
    struct utimbuf times {when, when};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Seconds after one fixed UTC midnight, so at(4) lies just before a deadline of at(5) whatever the
// real clock says.
QDateTime at(int seconds)
{
    return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(seconds);
}

// The defaults describe a connected Claude session; the parameters are what the tests vary, and
// the remaining fields stay fixed.
MacSession session(const QString &id, const QString &device, MacSessionState state, bool connected = true,
                   AssistantProvider provider = AssistantProvider::claude)
{
    return MacSession(id, device, provider, QStringLiteral("t"), QStringLiteral("/p"), state, connected, {}, {}, false,
                      false, false);
}

} // namespace

TEST(ClaudeAppLauncher, RunsTheNewestVerifiedBuildForReal)
{
    QTemporaryDir root;
    const QString downloads = root.path() + QStringLiteral("/O'Brien/claude-code");
    // Compared as text, "1.9.0" would beat "1.10.0" and "latest" would beat both. The expected
    // winner is 1.10.0, so parts are compared as numbers and a name that is no version does not
    // win.
    for (const char *version : {"1.9.0", "1.10.0", "latest"}) {
        const QString build = downloads + QLatin1Char('/') + QLatin1String(version) + QStringLiteral("/build");
        writeFile(build + QStringLiteral("/.verified"), "");
        // Each build prints its own version and its arguments, so the output tells which one was
        // started.
        writeFile(build + QStringLiteral("/claude.app/Contents/MacOS/claude"),
                  QByteArray("#!/bin/sh\necho \"") + version + " $*\"\n", 0755);
    }
    // A newer build without the marker is never started.
    writeFile(downloads + QStringLiteral("/2.0.0/build/claude.app/Contents/MacOS/claude"), "#!/bin/sh\necho unverified\n", 0755);

    const QString folder = root.path() + QStringLiteral("/Marl for Mac/bin");
    const auto installed = ClaudeAppLauncher::install(downloads, folder);
    ASSERT_TRUE(installed) << installed.error().message().toStdString();
    EXPECT_EQ(*installed, folder + QStringLiteral("/claude"));
    EXPECT_EQ(modeOf(*installed), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    const QByteArray text = ClaudeAppLauncher::script(downloads);
    // A single-quoted shell word cannot hold an apostrophe, so '\'' closes the quote, adds an
    // escaped apostrophe and opens the quote again. The shell then reads O'Brien.
    EXPECT_TRUE(text.contains("root='" + QFile::encodeName(root.path()) + "/O'\\''Brien/claude-code'\n"));
    // Pins the length of the script; adding or removing a line there means changing this number.
    EXPECT_EQ(text.count('\n'), 13);

    QProcess run;
    run.start(QStringLiteral("/bin/sh"), {*installed, QStringLiteral("--print"), QStringLiteral("hi there")});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0);
    // $* joins the arguments with spaces, so "--print" and "hi there" follow the version on one
    // line.
    EXPECT_EQ(run.readAllStandardOutput(), "1.10.0 --print hi there\n");

    // The same arguments again: not rewritten, but the mode is repaired.
    ::chmod(QFile::encodeName(*installed).constData(), 0755);
    // Taken after the chmod, which leaves the modification time alone. An equal time afterwards
    // therefore means the contents were not written again.
    const auto before = QFileInfo(*installed).lastModified();
    ASSERT_TRUE(ClaudeAppLauncher::install(downloads, folder));
    EXPECT_EQ(modeOf(*installed), 0700u);
    EXPECT_EQ(QFileInfo(*installed).lastModified(), before);

    // Nothing verified: the sentence and status 127.
    const auto empty = ClaudeAppLauncher::install(root.path() + QStringLiteral("/none"), folder);
    // Installing succeeds although the download folder does not exist, because builds are looked
    // for when the script runs.
    ASSERT_TRUE(empty);
    run.start(QStringLiteral("/bin/sh"), {*empty});
    ASSERT_TRUE(run.waitForFinished(10000));
    // 127 is the status shells use for a command that was not found.
    EXPECT_EQ(run.exitCode(), 127);
    EXPECT_TRUE(run.readAllStandardError().startsWith("Marl could not find Claude Code from the Claude app."));
}

TEST(TerminalLauncher, PrivateOneTimeFilesPrunedAfterTenMinutes)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/Marl for Mac/Launch");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList made;
    // Same provider, same folder and same moment each time, so the names must differ by something
    // other than the time.
    for (int i = 0; i < 3; ++i) {
        const auto file = TerminalLauncher::commandFile(QStringLiteral("echo hi\n"), AssistantProvider::codex, folder, now);
        ASSERT_TRUE(file);
        made.append(*file);
        EXPECT_EQ(modeOf(*file), 0700u);
        EXPECT_TRUE(QFileInfo(*file).fileName().startsWith(QLatin1String("codex-")));
        EXPECT_TRUE(file->endsWith(QLatin1String(".command")));
    }
    // removeDuplicates returns how many entries it removed; 0 means the three paths are distinct.
    EXPECT_EQ(made.removeDuplicates(), 0);
    EXPECT_EQ(modeOf(folder), 0700u);

    // The two ages lie on either side of the limit of 600 seconds: 660 is pruned and 540 is kept.
    setAge(made[0], now, 11 * 60);
    setAge(made[1], now, 9 * 60);
    // An hour old and still kept, so age alone does not get a file pruned from this folder.
    writeFile(folder + QStringLiteral("/notes.txt"), "keep");
    setAge(folder + QStringLiteral("/notes.txt"), now, 3600);
    // Pruning happens while a new file is made, and across providers: this Claude launch removes
    // the old Codex file.
    ASSERT_TRUE(TerminalLauncher::commandFile(QStringLiteral("echo\n"), AssistantProvider::claude, folder, now));
    EXPECT_FALSE(QFile::exists(made[0]));
    EXPECT_TRUE(QFile::exists(made[1]));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/notes.txt")));
}

TEST(TerminalOpener, PrefersTheDesktopsChoiceThenTheUsualEmulators)
{
    QStringList installed{QStringLiteral("xterm"), QStringLiteral("konsole")};
    QString started;
    QStringList startedWith;
    // The lookup lambda returns an empty string for a program that is not installed. It captures
    // the list by reference, so later changes to the list take effect without a new opener.
    LinuxTerminalOpener opener(
        [&](const QString &name) { return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString(); },
        [&](const QString &program, const QStringList &arguments) {
            started = program;
            startedWith = arguments;
            return true;
        });
    ASSERT_TRUE(opener.open(QStringLiteral("/tmp/a.command")));
    // xterm comes first in the list, yet konsole is chosen: the order of preference belongs to the
    // opener.
    EXPECT_EQ(started, "/usr/bin/konsole");
    // With sh -c, the first argument after the command text becomes $0. The path therefore reaches
    // exec as one word and is never pasted into shell text, where its characters would need
    // quoting.
    EXPECT_EQ(startedWith, (QStringList{QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                        QStringLiteral("exec \"$0\""), QStringLiteral("/tmp/a.command")}));
    installed.append(QStringLiteral("x-terminal-emulator"));
    // launchFor only chooses and starts nothing. The desktop's own choice wins even though it was
    // added last.
    EXPECT_EQ(opener.launchFor(QStringLiteral("f"))->program, "/usr/bin/x-terminal-emulator");
    installed.clear();
    EXPECT_FALSE(opener.open(QStringLiteral("f")));
}

TEST(AutomaticMacConnection, Begin)
{
    using Kind = AutomaticMacConnection::Kind;
    AutomaticMacConnection automatic;
    // True tells the caller to start now. The second call below gets false because a start is
    // already under way, so one connection is not started twice.
    EXPECT_TRUE(automatic.begin(QStringLiteral("A"), at(0)));
    EXPECT_EQ(automatic, AutomaticMacConnection::of(Kind::starting));
    EXPECT_FALSE(automatic.begin(QStringLiteral("A"), at(0)));

    automatic = AutomaticMacConnection::waitingForPreviousApp(at(5), QStringLiteral("A"));
    // The wait ends exactly at its moment: at(4) is refused and leaves the state alone, at(5) is
    // accepted.
    EXPECT_FALSE(automatic.begin(QStringLiteral("A"), at(4)));
    EXPECT_EQ(automatic, AutomaticMacConnection::waitingForPreviousApp(at(5), QStringLiteral("A")));
    EXPECT_TRUE(automatic.begin(QStringLiteral("A"), at(5)));
    EXPECT_EQ(automatic, AutomaticMacConnection::of(Kind::starting));

    // A wait belongs to the device it was made for. Another device, or none, ends it as finished
    // even though its moment has passed.
    for (const std::optional<QString> &other : {std::optional<QString>(QStringLiteral("B")), std::optional<QString>()}) {
        automatic = AutomaticMacConnection::waitingForPreviousApp(at(5), QStringLiteral("A"));
        EXPECT_FALSE(automatic.begin(other, at(10)));
        EXPECT_EQ(automatic, AutomaticMacConnection::of(Kind::finished));
    }
    // A wait without a device accepts whichever device asks once the time has come.
    automatic = AutomaticMacConnection::waitingForPreviousApp(at(5), std::nullopt);
    EXPECT_TRUE(automatic.begin(QStringLiteral("B"), at(6)));

    // Time does not lead out of these two states; begin refuses and changes nothing.
    for (const Kind kind : {Kind::paused, Kind::finished}) {
        automatic = AutomaticMacConnection::of(kind);
        EXPECT_FALSE(automatic.begin(QStringLiteral("A"), at(100)));
        EXPECT_EQ(automatic, AutomaticMacConnection::of(kind));
    }

    // Two waits are equal only when both the moment and the device are.
    EXPECT_NE(AutomaticMacConnection::waitingForPreviousApp(at(5), QStringLiteral("A")),
              AutomaticMacConnection::waitingForPreviousApp(at(6), QStringLiteral("A")));
    EXPECT_NE(AutomaticMacConnection::waitingForPreviousApp(at(5), QStringLiteral("A")),
              AutomaticMacConnection::waitingForPreviousApp(at(5), std::nullopt));
}

TEST(ClaudeSessionLaunch, ObserveAndFail)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-0000000000FF}"));
    const QString lower = id.toString(QUuid::WithoutBraces).toLower();
    ClaudeSessionLaunch launch;
    launch.phase = ClaudeSessionLaunch::Waiting{};
    // The launch being waited for: the session ID, the device and the deadline.
    launch.pending = ClaudeSessionLaunch::Pending{id, QStringLiteral("A"), at(90)};

    // Three near misses, each wrong in one respect: not connected, ID in upper case, wrong
    // provider. The ID must match in its lower-case form, and none of the three ends the wait.
    EXPECT_FALSE(launch.observe({session(lower, QStringLiteral("A"), MacSessionState::ready, false)}, QStringLiteral("A"), at(10)));
    EXPECT_FALSE(launch.observe({session(lower.toUpper(), QStringLiteral("A"), MacSessionState::ready)}, QStringLiteral("A"), at(10)));
    EXPECT_FALSE(launch.observe({session(lower, QStringLiteral("A"), MacSessionState::ready, true, AssistantProvider::codex)},
                                QStringLiteral("A"), at(10)));
    EXPECT_EQ(launch.phase, ClaudeSessionLaunch::Phase(ClaudeSessionLaunch::Waiting{}));

    // The deadline itself already counts as too late.
    EXPECT_FALSE(launch.observe({}, QStringLiteral("A"), at(90)));
    EXPECT_EQ(launch.phase, ClaudeSessionLaunch::Phase(ClaudeSessionLaunch::TimedOut{}));
    // A timeout keeps the pending launch, so a session that turns up at 120 seconds can still
    // complete it. A busy session counts just as a ready one does.
    ASSERT_TRUE(launch.pending);
    EXPECT_TRUE(launch.observe({session(lower, QStringLiteral("A"), MacSessionState::busy)}, QStringLiteral("A"), at(120)));
    EXPECT_EQ(launch.phase, ClaudeSessionLaunch::Phase(ClaudeSessionLaunch::Idle{}));
    EXPECT_FALSE(launch.pending);

    launch.phase = ClaudeSessionLaunch::Waiting{};
    launch.pending = ClaudeSessionLaunch::Pending{id, QStringLiteral("A"), at(90)};
    // A failure reported for another launch is ignored; only the pending ID can fail this one.
    launch.fail(QUuid::createUuid(), QStringLiteral("stale"));
    EXPECT_EQ(launch.phase, ClaudeSessionLaunch::Phase(ClaudeSessionLaunch::Waiting{}));
    launch.fail(id, QStringLiteral("Marl could not prepare the Terminal window."));
    EXPECT_EQ(launch.phase, ClaudeSessionLaunch::Phase(ClaudeSessionLaunch::Failed{QStringLiteral("Marl could not prepare the Terminal window.")}));
    // Unlike a timeout, a failure drops the pending launch.
    EXPECT_FALSE(launch.pending);

    launch.pending = ClaudeSessionLaunch::Pending{id, QStringLiteral("A"), at(90)};
    // A change of device abandons the launch long before its deadline. The phase returns to idle,
    // but the result is false because no session was found.
    EXPECT_FALSE(launch.observe({}, QStringLiteral("B"), at(1)));
    EXPECT_EQ(launch.phase, ClaudeSessionLaunch::Phase(ClaudeSessionLaunch::Idle{}));
    EXPECT_FALSE(launch.pending);
}
