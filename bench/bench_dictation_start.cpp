// bench-libs: MarlAppLib MarlComputer Qt6::Multimedia Qt6::Test xcb xcb-xtest
// Dictation's start and paste costs on this machine, run on an X display with a sound server
// (tests/support/wrap/with-x11-pulse.sh gives both; there the pipe microphone is fed silence).
// - Right Alt pressed through XTest by another process until the first samples reach the take,
//   against the least work for the same first samples: the default input made and started as a
//   QAudioSource at 16 kHz mono Int16 until its first buffer, waited for without polling. Goal:
//   the take's median at most 120 ms and at most 1.3 times the bare start's median.
// - The clipboard of a paste while xclip holds it (xclip serves one format, so text and a 16 MiB
//   PNG are two cases): the main thread's share of the snapshot (the paste until it waits for the
//   reader on its own connection), the whole snapshot up to posting, and the restore (taking the
//   clipboard back with what was saved). Goal: main thread at most 5 ms; snapshot and restore at
//   most 150 ms each.
// - The same snapshot and restore while this process holds the clipboard.
#include "Adapters/Linux/DictationDesktopInserter.h"
#include "Audio/FfmpegCodecs.h"
#include "Audio/Microphone.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Dictation/DictationController.h"
#include "Dictation/DictationRecorder.h"
#include "Runtime/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <QAudioFormat>
#include <QAudioSource>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace marl;
using namespace std::chrono_literals;

namespace {

constexpr quint8 rightAlt = 108;
constexpr int rounds = 15;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Under the test wrapper the microphone is a pipe that delivers only what is written: silence in
// 10 ms blocks at the sound's own pace, as a microphone delivers it.
class SilentMicrophone {
public:
    SilentMicrophone()
    {
        const QByteArray dir = qgetenv("MARL_TEST_PULSE_DIR");
        if (dir.isEmpty())
            return;
        const QByteArray fifo = dir + "/microphone.fifo";
        m_thread = std::thread([this, fifo] {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return;
            const std::string block(480 * sizeof(float), '\0');
            const auto begin = std::chrono::steady_clock::now();
            for (qint64 blocks = 0; !m_stop.load(); ++blocks) {
                std::this_thread::sleep_until(begin + blocks * 10ms);
                size_t written = 0;
                while (written < block.size() && !m_stop.load()) {
                    const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
                    if (n > 0) {
                        written += size_t(n);
                    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                        ::close(fd);
                        return;
                    } else {
                        pollfd p{fd, POLLOUT, 0};
                        ::poll(&p, 1, 20);
                    }
                }
            }
            ::close(fd);
        });
    }
    ~SilentMicrophone()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The other process: reads "press <code>" or "release <code>" lines, posts the key through
// XTest and answers the steady clock (CLOCK_MONOTONIC, shared by every process) read just
// before the post, in nanoseconds.
int postKeys()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    std::string verb;
    int code = 0;
    while (std::cin >> verb >> code) {
        const auto at = std::chrono::steady_clock::now().time_since_epoch();
        xcb_test_fake_input(c, verb == "press" ? XCB_KEY_PRESS : XCB_KEY_RELEASE, quint8(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(at).count()));
        std::fflush(stdout);
    }
    xcb_disconnect(c);
    return 0;
}

// The least work for the take's first samples: the same input opened and started, and an event
// loop (nothing polled) waiting for its first buffer.
std::optional<double> bareStartToFirstBuffer()
{
    const auto start = std::chrono::steady_clock::now();
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    QAudioSource source(QMediaDevices::defaultAudioInput(), format);
    QIODevice *device = source.start();
    if (!device)
        return std::nullopt;
    std::optional<double> ms;
    QEventLoop loop;
    QObject::connect(device, &QIODevice::readyRead, &loop, [&] {
        if (!ms && !device->readAll().isEmpty()) {
            ms = msSince(start);
            loop.quit();
        }
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    source.stop();
    return ms;
}

// Dictation as the application runs it, with the X11 key source and the microphone recorder; the
// words go nowhere (silence is never sent).
struct Dictation {
    Dictation()
    {
        DictationSettings settings;
        settings.enabled = true;
        defaults.setValue(DictationController::settingsKey, settings.encode());
        Clock *clock = &Clock::system();
        keys = DictationKeys::x11([clock] { return clock->monotonic(); });
        inputs = AudioInputs::system();
        recorder = std::make_unique<AudioInputsRecorder>(*inputs, ffmpeg::resampler());
        DictationController::Dependencies deps;
        deps.clock = clock;
        deps.defaults = &defaults;
        deps.keys = keys.get();
        deps.recorder = recorder.get();
        deps.inserter = &inserter;
        deps.screenLock = &lock;
        deps.transcribe = [](QString, QList<qint16>, DictationSettings, CancelToken) -> QCoro::Task<Result<QString>> {
            co_return failUser(QStringLiteral("not sent"));
        };
        deps.accessibilityTrusted = [] { return true; };
        deps.analyticsContext = [] { return QUuid(); };
        controller = std::make_unique<DictationController>(std::move(deps));
        controller->isSignedIn = [] { return true; };
        controller->start();
        poster.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--post-keys")});
        poster.waitForStarted();
    }
    ~Dictation()
    {
        controller.reset();
        poster.closeWriteChannel();
        if (!poster.waitForFinished(2000))
            poster.kill();
    }
    bool ready() { return controller->ready() && poster.state() == QProcess::Running; }

    // Nanoseconds on the steady clock when the other process posted the key.
    std::optional<qint64> post(bool press)
    {
        poster.write(QByteArray(press ? "press " : "release ") + QByteArray::number(rightAlt) + '\n');
        if (!QTest::qWaitFor([&] { return poster.canReadLine(); }, 2000))
            return std::nullopt;
        return poster.readLine().trimmed().toLongLong();
    }

    // From the press to the first samples in the take, in ms. The wait runs an event loop, as the
    // application does: QTest::qWaitFor sleeps 10 ms between its rounds, which would hold back the
    // key event and every event posted on the way to the first samples.
    std::optional<double> once()
    {
        using P = DictationController::Phase;
        std::optional<std::chrono::steady_clock::time_point> heard;
        QEventLoop loop;
        const auto connection = QObject::connect(controller.get(), &DictationController::phaseChanged, [&] {
            if (!heard && controller->phase() == P::listening) {
                heard = std::chrono::steady_clock::now();
                loop.quit();
            }
        });
        poster.write(QByteArray("press ") + QByteArray::number(rightAlt) + '\n');
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        if (!heard)
            loop.exec();
        std::optional<qint64> pressed;
        if (QTest::qWaitFor([&] { return poster.canReadLine(); }, 2000))
            pressed = poster.readLine().trimmed().toLongLong();
        const bool arrived = pressed && heard.has_value();
        QObject::disconnect(connection);
        // Held past a tap, so the release ends the take rather than arming a double tap.
        QTest::qWait(300);
        post(false);
        const bool ended = QTest::qWaitFor([&] { return controller->phase() == P::idle; }, 3000);
        QTest::qWait(400);
        if (!arrived || !ended)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(heard->time_since_epoch() - std::chrono::nanoseconds(*pressed)).count();
    }

    MemoryUserDefaults defaults;
    FakeScreenLock lock;
    FakeDictationInserter inserter;
    std::unique_ptr<DictationKeys> keys;
    std::unique_ptr<AudioInputs> inputs;
    std::unique_ptr<AudioInputsRecorder> recorder;
    std::unique_ptr<DictationController> controller;
    QProcess poster;
};

bool canDictate(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != u"xcb") {
        state.SkipWithError("no X display");
        return false;
    }
    if (QMediaDevices::defaultAudioInput().isNull()) {
        state.SkipWithError("no audio input");
        return false;
    }
    return true;
}

void BM_BareAudioSourceFirstBuffer(benchmark::State &state)
{
    if (QMediaDevices::defaultAudioInput().isNull()) {
        state.SkipWithError("no audio input");
        return;
    }
    for (auto _ : state) {
        const auto ms = bareStartToFirstBuffer();
        if (!ms) {
            state.SkipWithError("no first buffer");
            return;
        }
        state.SetIterationTime(*ms / 1000);
    }
}
BENCHMARK(BM_BareAudioSourceFirstBuffer)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);

void BM_RightAltToFirstSamples(benchmark::State &state)
{
    if (!canDictate(state))
        return;
    Dictation dictation;
    if (!dictation.ready()) {
        state.SkipWithError("dictation or the key poster did not start");
        return;
    }
    for (auto _ : state) {
        const auto ms = dictation.once();
        if (!ms) {
            state.SkipWithError("the take heard nothing");
            return;
        }
        state.SetIterationTime(*ms / 1000);
    }
}
BENCHMARK(BM_RightAltToFirstSamples)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);

// Both in each round, taking turns at going first, so the medians and their ratio compare like
// with like.
void BM_StartMedians(benchmark::State &state)
{
    if (!canDictate(state))
        return;
    Dictation dictation;
    if (!dictation.ready()) {
        state.SkipWithError("dictation or the key poster did not start");
        return;
    }
    std::vector<double> takes;
    std::vector<double> bare;
    bool bareFirst = false;
    for (auto _ : state) {
        std::optional<double> baseline;
        if (bareFirst)
            baseline = bareStartToFirstBuffer();
        const auto take = dictation.once();
        if (!bareFirst)
            baseline = bareStartToFirstBuffer();
        bareFirst = !bareFirst;
        if (!take || !baseline) {
            state.SkipWithError("no first samples");
            return;
        }
        takes.push_back(*take);
        bare.push_back(*baseline);
        state.SetIterationTime(*take / 1000);
    }
    const double takeMedian = median(takes);
    const double bareMedian = median(bare);
    state.counters["take_median_ms"] = takeMedian;
    state.counters["bare_median_ms"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? takeMedian / bareMedian : 0;
}
BENCHMARK(BM_StartMedians)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);

QCoro::Task<void> pasteOnce(DictationDesktopInserter *inserter, bool *done = nullptr)
{
    co_await inserter->paste(QStringLiteral("dictated words"), DictationInserter::Editor{QStringLiteral("field"), false, false},
                             [] { return true; });
    if (done)
        *done = true;
}

// xclip, started for each round, holds the clipboard with one format; it ends once the restore
// takes the clipboard from it.
void BM_XclipSnapshotAndRestore(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != u"xcb") {
        state.SkipWithError("no X display");
        return;
    }
    const bool picture = state.range(0) == 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held"));
    QByteArray held;
    if (picture)
        held = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(16 * 1024 * 1024 - 8, '\x42');
    else
        held = QByteArray("the user's own text, copied before dictating\n").repeated(20);
    const QString type = picture ? QStringLiteral("image/png") : QStringLiteral("UTF8_STRING");
    const QString format = picture ? QStringLiteral("image/png") : QStringLiteral("text/plain");
    if (QFile f(path); !f.open(QIODevice::WriteOnly) || f.write(held) != held.size()) {
        state.SkipWithError("could not write the held file");
        return;
    }
    VirtualClock clock;
    DictationDesktopInserter inserter(std::make_shared<PostedInputClock>(), clock);
    inserter.postingAvailable = [] { return true; };
    inserter.post = [](bool) { return true; };
    QClipboard *clipboard = QGuiApplication::clipboard();
    std::vector<double> mains;
    std::vector<double> snapshots;
    std::vector<double> restores;
    for (auto _ : state) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-t"), type, QStringLiteral("-i"), path});
        if (!xclip.waitForStarted()
            || !QTest::qWaitFor([&] { return !clipboard->ownsClipboard() && clipboard->mimeData()->hasFormat(format); }, 5000)) {
            state.SkipWithError("xclip did not take the clipboard");
            return;
        }
        auto start = std::chrono::steady_clock::now();
        bool done = false;
        pasteOnce(&inserter, &done); // returns when it waits for the reader
        const double main = msSince(start);
        if (!QTest::qWaitFor([&] { return done; }, 5000)) {
            state.SkipWithError("the paste did not finish");
            return;
        }
        const double snapshot = msSince(start);
        start = std::chrono::steady_clock::now();
        clock.advance(DictationDesktopInserter::restoreDelay);
        const double restore = msSince(start);
        if (clipboard->mimeData()->data(format).size() != held.size()) {
            state.SkipWithError("the restored clipboard differs");
            return;
        }
        mains.push_back(main);
        snapshots.push_back(snapshot);
        restores.push_back(restore);
        state.SetIterationTime((snapshot + restore) / 1000);
        if (!xclip.waitForFinished(3000))
            xclip.kill();
    }
    state.counters["main_thread_median_ms"] = median(mains);
    state.counters["snapshot_median_ms"] = median(snapshots);
    state.counters["restore_median_ms"] = median(restores);
}
BENCHMARK(BM_XclipSnapshotAndRestore)->ArgName("png")->Arg(0)->Arg(1)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);

void BM_OwnClipboardSnapshotAndRestore(benchmark::State &state)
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
        pasteOnce(&inserter);
        clock.advance(DictationDesktopInserter::restoreDelay);
        benchmark::DoNotOptimize(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")).size());
    }
}
BENCHMARK(BM_OwnClipboardSnapshotAndRestore)->Iterations(rounds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--post-keys")
        return postKeys();
    QGuiApplication app(argc, argv);
    SilentMicrophone microphone;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
