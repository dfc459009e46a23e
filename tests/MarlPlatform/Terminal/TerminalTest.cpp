// The pseudo-terminal engine on real children, and the screen on hostile program output.
#include "Terminal/LinuxPseudoTerminal.h"
#include "Terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace marl {
namespace {

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct ChildRun {
    QByteArray output;
    std::optional<std::optional<int>> finished;
    std::optional<QString> failed;
};

void watch(LinuxPseudoTerminal &terminal, ChildRun &run)
{
    QObject::connect(&terminal, &PseudoTerminal::output, [&run](const QByteArray &b) { run.output += b; });
    QObject::connect(&terminal, &PseudoTerminal::finished, [&run](std::optional<int> code) { run.finished = code; });
    QObject::connect(&terminal, &PseudoTerminal::failedToStart, [&run](const QString &why) { run.failed = why; });
}

PseudoTerminal::Launch sh(const QString &script)
{
    PseudoTerminal::Launch launch;
    launch.executable = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), script};
    launch.environment = {QStringLiteral("ONLY=this"), QStringLiteral("PATH=/usr/bin:/bin")};
    launch.directory = QStringLiteral("/");
    return launch;
}

TEST(LinuxPseudoTerminal, ChildGetsExactlyItsEnvironmentAndNoOtherDescriptor)
{
    // An open descriptor of ours without close-on-exec must not reach the child.
    const int leak = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 0);
    LinuxPseudoTerminal terminal;
    ChildRun run;
    watch(terminal, run);
    terminal.start(sh(QStringLiteral("env; echo fds:$(ls /proc/self/fd | tr '\\n' ' '); echo pwd:$(pwd); exit 4")));
    ASSERT_TRUE(spinUntil([&] { return run.finished.has_value(); }));
    ::close(leak);
    EXPECT_EQ(*run.finished, 4);
    EXPECT_FALSE(terminal.running());
    EXPECT_TRUE(run.output.contains("ONLY=this"));
    EXPECT_TRUE(run.output.contains("pwd:/\r"));
    const QByteArray fds = run.output.mid(run.output.indexOf("fds:") + 4).split('\r').first();
    // 0, 1, 2 and the one ls opens to read the folder.
    EXPECT_LE(fds.trimmed().split(' ').size(), 4) << fds.constData();
    EXPECT_FALSE(fds.contains(QByteArray::number(leak) + ' ') && leak > 3) << fds.constData();
}

TEST(LinuxPseudoTerminal, FailuresAndSignals)
{
    LinuxPseudoTerminal missing;
    ChildRun run;
    watch(missing, run);
    PseudoTerminal::Launch launch = sh(QString());
    launch.executable = QStringLiteral("/nonexistent/shell");
    missing.start(launch);
    ASSERT_TRUE(spinUntil([&] { return run.failed.has_value(); }));
    EXPECT_FALSE(run.finished.has_value()) << "a failed start is not an exit";
    EXPECT_FALSE(missing.running());

    LinuxPseudoTerminal killed;
    ChildRun second;
    watch(killed, second);
    killed.start(sh(QStringLiteral("echo ready; exec sleep 30")));
    ASSERT_TRUE(spinUntil([&] { return second.output.contains("ready"); }));
    EXPECT_TRUE(killed.childLeadsSession());
    killed.terminate();
    ASSERT_TRUE(spinUntil([&] { return second.finished.has_value(); }));
    EXPECT_EQ(*second.finished, std::nullopt) << "ended by a signal: no exit code";
}

TEST(LinuxPseudoTerminal, BothSidesAreCloseOnExecFromTheStart)
{
    // A fork on another thread between opening and starting must not carry either side into a
    // program: the master would keep the shell from ever being hung up.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    const PseudoTerminalPair pair = openPseudoTerminalPair(size);
    ASSERT_GE(pair.master, 3);
    ASSERT_GE(pair.slave, 3);
    EXPECT_TRUE(::fcntl(pair.master, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(pair.slave, F_GETFD) & FD_CLOEXEC);
    winsize read{};
    ASSERT_EQ(::ioctl(pair.slave, TIOCGWINSZ, &read), 0);
    EXPECT_EQ(read.ws_row, 24);
    EXPECT_EQ(read.ws_col, 80);
    ::close(pair.master);
    ::close(pair.slave);

    // The child owns the terminal as its controlling one, at the launch's size.
    LinuxPseudoTerminal terminal;
    ChildRun run;
    watch(terminal, run);
    PseudoTerminal::Launch launch = sh(QStringLiteral("stty size; [ -t 0 ] && echo tty-ok; exec 3</dev/tty && echo ctty-ok"));
    launch.columns = 100;
    launch.rows = 30;
    terminal.start(launch);
    ASSERT_TRUE(spinUntil([&] { return run.finished.has_value(); }));
    EXPECT_EQ(*run.finished, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("30 100")) << run.output.constData();
    EXPECT_TRUE(run.output.contains("tty-ok")) << run.output.constData();
    EXPECT_TRUE(run.output.contains("ctty-ok")) << run.output.constData();
}

// A view laid out before its shell starts asks for its size first: the shell starts at it.
TEST(LinuxPseudoTerminal, ASizeAskedForBeforeTheStartIsTheShellsFirst)
{
    LinuxPseudoTerminal terminal;
    ChildRun run;
    watch(terminal, run);
    terminal.resize(88, 13);
    PseudoTerminal::Launch launch = sh(QStringLiteral("stty size"));
    terminal.start(launch);
    ASSERT_TRUE(spinUntil([&] { return run.finished.has_value(); }));
    EXPECT_TRUE(run.output.contains("13 88")) << run.output.constData();
}

TEST(TerminalScreen, HostileOutputStaysOnScreen)
{
    TerminalScreen screen(5, 40);
    QByteArray answered;
    screen.onOutput = [&](const QByteArray &b) { answered += b; };
    // A clipboard write and read, a title set and query, invalid UTF-8, then plain text.
    screen.write("\x1b]52;c;cm0gLXJmIH4=\x07\x1b]52;c;?\x07\x1b]0;evil\x07\x1b[21t\xff\xfe\xc3ok\r\n");
    EXPECT_FALSE(answered.contains("52")) << "no clipboard answer";
    EXPECT_FALSE(answered.contains("evil")) << "no title report";
    EXPECT_TRUE(screen.rowText(0).endsWith(QStringLiteral("ok")));
    EXPECT_TRUE(screen.rowText(0).contains(QChar(0xFFFD)));
    answered.clear();
    screen.write("\x1b[6n"); // a cursor position query is a status query and is answered
    EXPECT_EQ(answered, "\x1b[2;1R");
}

} // namespace
} // namespace marl
