// bench-libs: MarlMacLib
// A 64 MiB coloured build log through a real pseudo-terminal into the workspace terminal's screen,
// painted offscreen at most once per 16 ms frame, timed from the first byte to the prompt; and the
// same file through cat to /dev/null. Reports MB/s for both, their ratio, and the longest gap
// between two turns of the event loop (goal: at least 80 MB/s, no stall over 50 ms).
#include "Terminal/LinuxPseudoTerminal.h"
#include "Workspace/WorkspacePTYView.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr qint64 logSize = 64ll * 1024 * 1024;

QString writeLog(const QString &dir)
{
    const QString path = dir + QStringLiteral("/build.log");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block;
    for (int i = 0; block.size() < 1 << 20; ++i) {
        block += "\x1b[32m[" + QByteArray::number(i % 1000) + "/1000]\x1b[0m Building CXX object src/module"
                 + QByteArray::number(i % 97) + "/file" + QByteArray::number(i) + ".cpp.o\r\n";
        if (i % 13 == 0)
            block += "\x1b[1;33mwarning:\x1b[0m unused variable \x1b[1m'value'\x1b[0m [-Wunused-variable]\r\n";
    }
    for (qint64 written = 0; written < logSize; written += block.size())
        file.write(block);
    return path;
}

void BM_TerminalOutput(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString log = writeLog(dir.path());
    const qint64 bytes = QFileInfo(log).size();
    for (auto _ : state) {
        auto terminal = std::make_shared<marl::LinuxPseudoTerminal>();
        marl::WorkspacePTYView view(terminal);
        view.setSize(QSizeF(640, 190));
        QImage frame(640, 190, QImage::Format_ARGB32_Premultiplied);

        QElapsedTimer clock;
        qint64 first = -1;
        qint64 done = -1;
        QByteArray tail;
        QObject::connect(terminal.get(), &marl::PseudoTerminal::output, [&](const QByteArray &chunk) {
            if (first < 0) {
                first = clock.nsecsElapsed();
            }
            tail = (tail + chunk).right(64);
            if (done < 0 && tail.contains("__marl_prompt__$"))
                done = clock.nsecsElapsed();
        });
        QTimer paint;
        paint.setInterval(16);
        QObject::connect(&paint, &QTimer::timeout, [&] {
            if (!view.screen().takeDamage())
                return;
            QPainter painter(&frame);
            view.paint(&painter);
        });
        qint64 lastTurn = 0;
        qint64 longestGap = 0;
        QTimer turns;
        turns.setInterval(1);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (lastTurn > 0 && first >= 0 && done < 0)
                longestGap = std::max(longestGap, now - lastTurn);
            lastTurn = now;
        });

        clock.start();
        paint.start();
        turns.start();
        marl::PseudoTerminal::Launch launch;
        launch.executable = QStringLiteral("/bin/sh");
        launch.arguments = {QStringLiteral("-c"), QStringLiteral("cat \"$1\"; printf '__marl_prompt__$ '; sleep 5"),
                            QStringLiteral("bench"), log};
        launch.environment = {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm-256color")};
        launch.directory = dir.path();
        launch.columns = 80;
        launch.rows = 11;
        terminal->start(launch);
        QEventLoop loop;
        QTimer check;
        check.setInterval(5);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (done >= 0 || clock.elapsed() > 120000)
                loop.quit();
        });
        check.start();
        loop.exec();
        terminal->terminate();

        QElapsedTimer plain;
        plain.start();
        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$1\" > /dev/null"),
                                                       QStringLiteral("bench"), log});
        const double plainSeconds = double(plain.nsecsElapsed()) / 1e9;
        const double terminalSeconds = double(done - first) / 1e9;
        const double mb = double(bytes) / 1e6;
        state.counters["terminal_MBps"] = terminalSeconds > 0 ? mb / terminalSeconds : 0;
        state.counters["cat_MBps"] = plainSeconds > 0 ? mb / plainSeconds : 0;
        state.counters["ratio"] = terminalSeconds > 0 ? plainSeconds / terminalSeconds : 0;
        state.counters["longest_stall_ms"] = double(longestGap) / 1e6;
        state.SetIterationTime(terminalSeconds);
    }
}
// The screen alone: the same log parsed in pty-sized pieces, without a child or painting.
void BM_ScreenParse(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile log(writeLog(dir.path()));
    log.open(QIODevice::ReadOnly);
    const QByteArray bytes = log.read(16 * 1024 * 1024);
    for (auto _ : state) {
        marl::TerminalScreen screen(11, 80);
        for (qsizetype at = 0; at < bytes.size(); at += 4096)
            screen.write(bytes.constData() + at, std::size_t(std::min<qsizetype>(4096, bytes.size() - at)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ScreenParse)->Unit(benchmark::kMillisecond)->Iterations(1);

// One frame of a full screen of coloured text.
void BM_PaintFrame(benchmark::State &state)
{
    auto terminal = std::make_shared<marl::LinuxPseudoTerminal>();
    marl::WorkspacePTYView view(terminal);
    view.setSize(QSizeF(640, 190));
    QTemporaryDir dir;
    QFile log(writeLog(dir.path()));
    log.open(QIODevice::ReadOnly);
    view.screen().write(log.read(8192));
    QImage frame(640, 190, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        view.paint(&painter);
    }
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TerminalOutput)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
