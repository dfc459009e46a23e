// bench-libs: MarlComputer Qt6::Multimedia
// Dictation's start and paste costs on this machine. A bare QAudioSource at 16 kHz mono Int16 is
// started until its first buffer (the baseline a take's start is held against; skipped without a
// sound server), and the clipboard of a paste is snapshotted and put back while it holds text and
// a 16 MiB PNG. Goals: a take's first samples within 120 ms and 1.3 times the bare start; snapshot
// and restore at most 150 ms each. The key press sent through XTest from another process, and the
// clipboard held by xclip, are not measured here yet.
#include "Adapters/Linux/DictationDesktopInserter.h"
#include "Runtime/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QAudioFormat>
#include <QAudioSource>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QMimeData>

#include <chrono>

using namespace marl;
using namespace std::chrono_literals;

namespace {

void BM_BareAudioSourceFirstBuffer(benchmark::State &state)
{
    if (QMediaDevices::defaultAudioInput().isNull()) {
        state.SkipWithError("no audio input");
        return;
    }
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    for (auto _ : state) {
        QAudioSource source(QMediaDevices::defaultAudioInput(), format);
        QElapsedTimer timer;
        timer.start();
        QIODevice *device = source.start();
        while (device && device->bytesAvailable() == 0 && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        source.stop();
    }
}
BENCHMARK(BM_BareAudioSourceFirstBuffer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

QCoro::Task<void> pasteOnce(DictationDesktopInserter *inserter)
{
    co_await inserter->paste(QStringLiteral("dictated words"), DictationInserter::Editor{QStringLiteral("field"), false, false});
}

void BM_ClipboardSnapshotAndRestore(benchmark::State &state)
{
    VirtualClock clock;
    DictationDesktopInserter inserter(std::make_shared<PostedInputClock>(), clock);
    inserter.postingAvailable = [] { return true; };
    inserter.post = [](bool) { return true; };
    const QByteArray png(16 * 1024 * 1024, '\x42');
    for (auto _ : state) {
        state.PauseTiming();
        auto *data = new QMimeData;
        data->setText(QStringLiteral("the user's text"));
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
        state.ResumeTiming();
        pasteOnce(&inserter);      // the snapshot and the write
        clock.advance(700ms);      // the restore
        benchmark::DoNotOptimize(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")).size());
    }
}
BENCHMARK(BM_ClipboardSnapshotAndRestore)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
