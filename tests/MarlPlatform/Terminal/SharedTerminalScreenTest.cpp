// The screen handed between the thread that reads and parses a real terminal's output and the
// main thread: a flood needs no turn of the main thread's event loop, and ends on the screen a
// replay of the same bytes gives, with the resizes where they applied.
#include "Terminal/LinuxPseudoTerminal.h"
#include "Terminal/SharedTerminalScreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <thread>

using namespace std::chrono_literals;

namespace marl {
namespace {

bool runEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 60s)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Waits with the main thread's event loop never run.
bool waitWithoutEvents(const std::function<bool()> &done, std::chrono::milliseconds limit = 60s)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

QByteArray decimal(int v) { return QByteArray::number(v); }

// Colours, wide and combining characters, cursor moves, scrolls inside margins, inserted and
// deleted lines, the alternate screen, a bell and a status query: about `size` bytes.
QByteArray flood(qsizetype size)
{
    QByteArray out;
    for (int i = 0; out.size() < size; ++i) {
        out += "\x1b[3" + decimal(i % 8) + "m[" + decimal(i) + "]\x1b[0m building module" + decimal(i % 97) + " \xe6\x97\xa5\xe6\x9c\xac e\xcc\x81 ";
        out += QByteArray(i % 70, char('a' + i % 26)) + "\r\n";
        if (i % 41 == 0)
            out += "\x1b[5;3H\x1b[2L\x1b[7;1Hinserted\x1b[9;1H\x1b[M\x1b[4;20r\x1b[20;1H\n\n\x1b[r\x1b[24;1H";
        if (i % 997 == 0)
            out += "\x1b[?1049h\x1b[2J\x1b[H full-screen " + decimal(i) + "\x1b[10;10H\x1b[1;41mbox\x1b[0m\x1b[?1049l";
        if (i % 5003 == 0)
            out += "\a\x1b[5n";
    }
    return out + "\r\nthe end of the flood\r\n";
}

struct Resize {
    qint64 at; // bytes parsed before it applied
    int rows;
    int columns;
};

TEST(SharedTerminalScreen, AFloodIsParsedOffTheMainThreadAndEndsOnTheReplayedScreen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/flood.txt");
    const QByteArray bytes = flood(24 * 1024 * 1024);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    LinuxPseudoTerminal terminal;
    SharedTerminalScreen screen(terminal, 24, 80);
    // What the screen parsed, seen beside it on the thread it came on (read once the child ended).
    QByteArray seen;
    QThread *seenOn = nullptr;
    QObject::connect(
        &terminal, &PseudoTerminal::output, &terminal,
        [&](const QByteArray &chunk) {
            seen += chunk;
            seenOn = QThread::currentThread();
        },
        Qt::DirectConnection);
    QByteArray answers;
    int bells = 0;
    bool offMain = false;
    screen.onOutput = [&](const QByteArray &b) {
        answers += b;
        offMain = offMain || QThread::currentThread() != qApp->thread();
    };
    screen.onBell = [&] {
        ++bells;
        offMain = offMain || QThread::currentThread() != qApp->thread();
    };
    std::optional<std::optional<int>> finished;
    bool endShown = false;
    QObject::connect(&terminal, &PseudoTerminal::finished, [&](std::optional<int> code) {
        finished = code;
        // The last output was parsed before the end is reported.
        screen.sync();
        for (int row = 0; row < screen.rows(); ++row)
            endShown = endShown || screen.rowText(row).contains(QStringLiteral("the end of the flood"));
    });

    PseudoTerminal::Launch launch;
    launch.executable = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("cat \"$1\""), QStringLiteral("flood"), path};
    launch.environment = {QStringLiteral("PATH=/usr/bin:/bin")};
    launch.directory = dir.path();
    launch.columns = 80;
    launch.rows = 24;
    terminal.start(launch);

    const std::vector<std::pair<int, int>> sizes{{30, 100}, {11, 80}, {50, 132}, {5, 20}, {40, 81}, {24, 80}};
    std::vector<Resize> resizes;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (screen.parsedBytes() < bytes.size())
            ++ticks;
    });
    timer.start(0);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const qint64 due = bytes.size() * qint64(i + 1) / qint64(sizes.size() + 2);
        const auto reached = [&] { return screen.parsedBytes() >= due; };
        // The first half with the main thread's event loop never run: the output is read and
        // parsed all the same. The rest with it running.
        ASSERT_TRUE(i < sizes.size() / 2 ? waitWithoutEvents(reached) : runEventsUntil(reached)) << "stalled at " << screen.parsedBytes();
        const auto [rows, columns] = sizes[i];
        resizes.push_back({screen.resize(rows, columns), rows, columns});
        terminal.resize(columns, rows);
        EXPECT_EQ(screen.rows(), rows) << "the copy takes the size at once";
        EXPECT_EQ(screen.columns(), columns);
    }
    ASSERT_TRUE(runEventsUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(*finished, 0);
    EXPECT_TRUE(endShown) << "the end was reported before the last output was parsed";
    EXPECT_GT(ticks, 0) << "the main thread's timer kept firing while the output was parsed";

    ASSERT_NE(seenOn, nullptr);
    EXPECT_NE(seenOn, qApp->thread()) << "the output was read on the terminal's own thread";
    EXPECT_GE(seen.size(), bytes.size()); // line feeds become CR LF on the way
    EXPECT_EQ(screen.parsedBytes(), seen.size()) << "every byte read was parsed, once";
    EXPECT_FALSE(offMain) << "answers and bells reach the main thread";
    EXPECT_GE(bells, 1);
    EXPECT_TRUE(answers.contains("\x1b[0n"));

    screen.sync();
    TerminalScreen replay(24, 80);
    qint64 at = 0;
    for (const Resize &r : resizes) {
        replay.write(seen.constData() + at, std::size_t(r.at - at));
        replay.resize(r.rows, r.columns);
        at = r.at;
    }
    replay.write(seen.constData() + at, std::size_t(seen.size() - at));
    ASSERT_EQ(screen.rows(), replay.rows());
    ASSERT_EQ(screen.columns(), replay.columns());
    EXPECT_EQ(screen.cursor(), replay.cursor());
    int differing = 0;
    for (int row = 0; row < replay.rows(); ++row) {
        for (int column = 0; column < replay.columns(); ++column) {
            if (!(screen.cells(row)[column] == replay.cells(row)[column]) && differing++ < 5)
                ADD_FAILURE() << "cell " << row << "," << column << " differs: " << screen.rowText(row).toStdString() << " | "
                              << replay.rowText(row).toStdString();
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace marl
