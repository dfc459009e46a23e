// Repeated meeting recordings through the application's real composition: AppServices and the
// model against the development service (in this process, recording no request), the main window
// offscreen with the Meetings page shown, signed in by e-mail code. Each recording is started and
// stopped through the page's model as the record button does; the recorder's capture is the real
// one (its own thread, AAC archives, the sample sink) on fake sources fed as fast as the capture
// thread takes them; every part is sent to the service and the meeting goes through transcription,
// the removal of its audio, notes and sync. After each finished recording (the page idle again
// and nothing of the meeting running) the QML heap is collected, free heap handed back, and the
// process's RSS and heap in use printed. Goal: RSS after 50 recordings within 5 MiB of after the
// first.
//
//   bench_app_recording_soak [recordings=50] [seconds=150] [--words N] [--no-trim] [--leave] [--pulse] [--accessible]
//                            [--runs N]
//
// --runs repeats the whole soak N times, each in a process of its own, and prints each run's
// figures (RSS and heap in use after the first and the last recording) beside their medians.
// Under tests/support/wrap/with-x11.sh (or with-x11-pulse.sh) the window is on that X display and
// the bus is the wrapper's; --accessible turns Qt's accessibility bridge on there, as a screen
// reader on the desktop would.
// --pulse records from the sound server and the microphone for real, in real time, with the call
// scanner reading the server as it does while a recording runs: run it under
// tests/support/wrap/with-pulse.sh, whose pipe microphone it feeds a tone (and whose speakers play
// one from the server).
// --words makes the service answer each part with N words (the development service answers none),
// so each meeting keeps a transcript. --no-trim leaves the allocator's free memory alone before
// each reading. --leave ends the process at once after the last reading, nothing torn down, so a
// heap profiler's leak report lists what was alive then (compare two counts of recordings to see
// what each one leaves). Not a Google Benchmark: one run is the measurement.
#include "../PipeMicrophone.h"
#include "Audio/FakeAudioInputs.h"
#include "Audio/FakeSoundServer.h"
#include "Audio/FfmpegCodecs.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "DevService.h"
#include "DevServiceApp.h"
#include "FakeResponse.h"
#include "FakeService.h"
#include "ImportMarlPlugin.h"
#include "Meetings/MeetingAudioCapture.h"
#include "Meetings/MeetingRecorder.h"
#include "MeetingsUI/MeetingsPageModel.h"
#include "Notifications/FakeNotificationCenter.h"
#include "Secrets/FakeSecretStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace marl;
using namespace marl::test;

namespace {

double rssMiB()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapUsedMiB()
{
    const struct mallinfo2 heap = ::mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / 1048576.0;
}

// A voice-like block: a harmonic tone in syllables with pauses, and a little noise.
std::vector<float> speechBlock(int block, double pitch, std::mt19937 &random)
{
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> out(4800);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(block) * 0.1 + double(i) / 48000;
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 2.5 * t)) * (std::fmod(t, 3.0) < 2.4 ? 1.0 : 0.0);
        const double phase = 2 * M_PI * pitch * t;
        out[i] = float(0.3 * syllable * (std::sin(phase) + 0.4 * std::sin(2 * phase))) + noise(random);
    }
    return out;
}

// The fake sources of the capture the recorder made last.
struct Sources {
    std::shared_ptr<FakeSoundServer> sound;
    std::shared_ptr<FakeAudioInputs> inputs;
    std::shared_ptr<std::atomic<quint64>> now;
    std::weak_ptr<MeetingAudioCapture> capture;
};

QCoro::Task<bool> heard()
{
    co_return true;
}

bool spinUntil(const std::function<bool()> &done, std::chrono::seconds limit = std::chrono::seconds(120))
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The bench's own HOME and XDG folders, the plain locale, offscreen; under the X wrapper
// (tests/support/wrap/with-x11.sh) its display and private bus instead.
void isolate(const QString &root, bool accessible)
{
    for (const auto &[name, sub] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                                    {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    }
    const bool x11 = !qEnvironmentVariableIsEmpty("MARL_TEST_X11");
    if (!x11) {
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY"})
            qunsetenv(name);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    for (const char *name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                             "LANGUAGE", "LC_ALL"})
        qunsetenv(name);
    if (accessible)
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("LANG", "C.UTF-8");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
}


double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs the soak `runs` times, each in a process of its own (this program without --runs), shows
// each run's output and then each run's figures beside their medians.
int repeat(int runs, const QStringList &args)
{
    std::vector<double> rssFirst, rssLast, rssGrowth, heapFirst, heapLast, heapGrowth;
    for (int run = 1; run <= runs; ++run) {
        std::printf("---- run %d of %d\n", run, runs);
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), args);
        QByteArray last;
        while (child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(1000);
            while (child.canReadLine()) {
                const QByteArray line = child.readLine();
                if (line.startsWith("run: "))
                    last = line.mid(5).trimmed();
                else
                    std::fputs(line.constData(), stdout);
            }
            std::fflush(stdout);
        }
        child.waitForFinished(-1);
        const QList<QByteArray> f = last.split(' ');
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || f.size() != 5) {
            std::fprintf(stderr, "run %d did not finish its recordings\n", run);
            return 1;
        }
        rssFirst.push_back(f[0].toDouble());
        rssLast.push_back(f[1].toDouble());
        rssGrowth.push_back(rssLast.back() - rssFirst.back());
        heapFirst.push_back(f[2].toDouble());
        heapLast.push_back(f[3].toDouble());
        heapGrowth.push_back(heapLast.back() - heapFirst.back());
    }
    std::printf("\nrun     rss_first  rss_last  rss_growth  heap_first  heap_last  heap_growth   (MiB)\n");
    for (int i = 0; i < runs; ++i)
        std::printf("%-6d  %9.1f  %8.1f  %+10.1f  %10.2f  %9.2f  %+11.2f\n", i + 1, rssFirst[size_t(i)], rssLast[size_t(i)],
                    rssGrowth[size_t(i)], heapFirst[size_t(i)], heapLast[size_t(i)], heapGrowth[size_t(i)]);
    std::printf("median  %9.1f  %8.1f  %+10.1f  %10.2f  %9.2f  %+11.2f\n", median(rssFirst), median(rssLast), median(rssGrowth),
                median(heapFirst), median(heapLast), median(heapGrowth));
    std::printf("goal: rss after the last recording within 5 MiB of after the first: %s\n",
                median(rssGrowth) <= 5.0 ? "held" : "missed");
    return median(rssGrowth) <= 5.0 ? 0 : 1;
}

struct Finished {
    bool ok = false;
    qint64 parts = 0;
    QString why;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/marl-soak-XXXXXX"));
    if (!root.isValid())
        return 2;
    bool accessible = false;
    for (int i = 1; i < argc; ++i)
        accessible = accessible || std::strcmp(argv[i], "--accessible") == 0;
    isolate(root.path(), accessible);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QStringList numbers;
    bool trim = true;
    bool leave = false;
    bool pulse = false;
    int words = 0;
    int runs = 1;
    QStringList childArgs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
            continue;
        }
        childArgs.append(args[i]);
        if (args[i] == QStringLiteral("--no-trim"))
            trim = false;
        else if (args[i] == QStringLiteral("--leave"))
            leave = true;
        else if (args[i] == QStringLiteral("--pulse"))
            pulse = true;
        else if (args[i] == QStringLiteral("--accessible"))
            continue;
        else if (args[i] == QStringLiteral("--words") && i + 1 < args.size()) {
            words = args[++i].toInt();
            childArgs.append(args[i]);
        } else
            numbers.append(args[i]);
    }
    if (runs > 1)
        return repeat(runs, childArgs);
    const int recordings = numbers.size() > 0 ? numbers[0].toInt() : 50;
    const int seconds = numbers.size() > 1 ? numbers[1].toInt() : 150;

    std::unique_ptr<PipeMicrophone> microphone;
    if (pulse) {
        const QString dir = qEnvironmentVariable("MARL_TEST_PULSE_DIR");
        if (dir.isEmpty()) {
            std::fprintf(stderr, "--pulse runs under tests/support/wrap/with-pulse.sh\n");
            return 1;
        }
        microphone = std::make_unique<PipeMicrophone>(dir + QStringLiteral("/microphone.fifo"));
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                                    QStringLiteral("sink=marl_speakers"), QStringLiteral("frequency=1000")});
    }

    FakeService service;
    if (!service.listen()) {
        std::fprintf(stderr, "the service did not listen\n");
        return 1;
    }
    service.limitRecord(0);
    DevService dev(service, [](const QString &) {});
    std::atomic<int> transcribed = 0;
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), [words, &transcribed](const RecordedRequest &) {
        ++transcribed;
        QJsonArray list;
        for (int w = 0; w < words; ++w)
            list.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("word%1").arg(w)},
                                    {QStringLiteral("start"), w * 0.3},
                                    {QStringLiteral("end"), w * 0.3 + 0.25}});
        return FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("words"), list}}}});
    });

    FakeSecretStore secrets;
    FakeUrlOpener browser;
    NoTerminalOpener terminal;
    FakeNotificationCenter notifications;
    FakeLoginItem loginItem;
    FakeUpdateDriver *driver = nullptr;
    auto start = std::make_unique<AppStart>(
        devServiceOptions(service.baseUrl(), {&secrets, &browser, &terminal, &notifications, &loginItem, &driver}),
        root.filePath(QStringLiteral("settings.json")));
    if (!start->open()) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    AppModel &model = start->model;
    const QString email = QStringLiteral("soak@example.com");
    awaitTask(model.sendEmailCode(email));
    const auto code = dev.lastCode(email);
    if (!code) {
        std::fprintf(stderr, "no code was sent\n");
        return 1;
    }
    awaitTask(model.verifyEmailCode(email, *code));
    if (!model.accountState().isSignedIn()) {
        std::fprintf(stderr, "not signed in\n");
        return 1;
    }

    MeetingRecorder &recorder = start->services.meetings();
    auto sources = std::make_shared<Sources>();
    if (pulse) {
        recorder.makeCapture = [sources] {
            auto capture = std::make_shared<MeetingAudioCapture>();
            sources->capture = capture;
            return std::shared_ptr<MeetingCapturing>(capture);
        };
    } else {
        recorder.requestSystemAudio = heard;
        recorder.makeCapture = [sources] {
            sources->sound = std::make_shared<FakeSoundServer>();
            sources->inputs = std::make_shared<FakeAudioInputs>();
            sources->inputs->inputs = {QByteArray("default-mic")};
            sources->now = std::make_shared<std::atomic<quint64>>(1'000'000'000ull);
            MeetingAudioCapture::Dependencies d;
            d.sound = sources->sound;
            d.inputs = sources->inputs;
            d.codecs = ffmpeg::meetingCodecs();
            d.ticks = [now = sources->now] { return now->load(); };
            auto capture = std::make_shared<MeetingAudioCapture>(d);
            sources->capture = capture;
            return std::shared_ptr<MeetingCapturing>(capture);
        };
    }

    model.setPage(AppPage::meetings);
    // The page's own model, as the record button and the sidebar reach the recorder.
    MeetingsPageModel page(&model, Clock::system());
    if (!spinUntil([&] { return recorder.accountOwner().has_value() && page.startEnabled(); })) {
        std::fprintf(stderr, "the record button never became enabled\n");
        return 1;
    }

    // The window makes the pages not yet visited once it has idled after the start: the first
    // reading is of the window with all of them made, as the rest are.
    const bool made = spinUntil([&] {
        for (const char *name : {"home", "timeline", "sessions", "projects", "awake", "profile"}) {
            QQuickItem *view = start->ui->item(QStringLiteral("mainShell.page.") + QLatin1String(name));
            if (!view || !view->property("item").value<QObject *>())
                return false;
        }
        return true;
    });
    if (!made) {
        std::fprintf(stderr, "the window did not make its other pages\n");
        return 1;
    }

    const auto record = [&](int number) {
        Finished f;
        const int before = transcribed.load();
        page.record();
        if (!spinUntil([&] { return recorder.phase() == MeetingRecorder::Phase::recording; })) {
            f.why = QStringLiteral("did not start");
            return f;
        }
        const QString id = recorder.recordingIDText();
        std::shared_ptr<MeetingAudioCapture> capture = sources->capture.lock();
        if (!capture || page.detailKind() != QStringLiteral("recording")) {
            f.why = QStringLiteral("no capture or recording view");
            return f;
        }
        if (pulse) {
            // The capture hears what the server plays for the recording's length.
            QDeadlineTimer end(std::chrono::seconds{seconds});
            while (!end.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        auto *onCapture = new QObject;
        onCapture->moveToThread(capture->workThread());
        std::atomic<int> fed = 0;
        const auto inputs = sources->inputs;
        const auto sound = sources->sound;
        const auto now = sources->now;
        for (int block = 0; !pulse && block < seconds * 10; ++block) {
            QMetaObject::invokeMethod(onCapture, [&fed, inputs, sound, now, block, number] {
                std::mt19937 random{unsigned(block + number * 100000)};
                now->store(1'000'000'000ull + quint64(block + 1) * 100'000'000ull);
                if (inputs->mic())
                    inputs->mic()->deliver(speechBlock(block, 140, random));
                if (sound->runningTap())
                    sound->runningTap()->deliver(SystemAudioBlock{speechBlock(block, 210, random), 48000, double(block) * 100});
                ++fed;
            }, Qt::QueuedConnection);
            while (fed.load() < block - 20)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        spinUntil([&] { return pulse || fed.load() >= seconds * 10; });
        QMetaObject::invokeMethod(onCapture, [onCapture] { delete onCapture; }, Qt::BlockingQueuedConnection);
        capture.reset();
        page.stop();
        const bool settled = spinUntil([&] {
            const auto m = recorder.meeting(id);
            return recorder.phase() == MeetingRecorder::Phase::idle && m && m->phase == Meeting::Phase::done &&
                   recorder.waitingParts() == 0 && !recorder.notesRunning(id) && !recorder.syncRunning() &&
                   !recorder.hasPendingSave(id) && !recorder.recoveringArchive(id) && sources->capture.expired();
        });
        if (!settled) {
            f.why = QStringLiteral("did not finish");
            return f;
        }
        // The detail of the finished meeting is what the page shows now.
        const auto m = recorder.meeting(id);
        f.parts = transcribed.load() - before;
        f.ok = page.detailKind() == QStringLiteral("detail") && page.detailID() == id && m->failedParts.isEmpty() &&
               !recorder.hasAudioToDelete(id) && (words == 0 || m->notes.has_value());
        if (!f.ok)
            f.why = QStringLiteral("the finished meeting is not shown whole (detail %1, failed parts %2, audio kept %3, notes %4)")
                        .arg(page.detailKind())
                        .arg(m->failedParts.size())
                        .arg(recorder.hasAudioToDelete(id))
                        .arg(m->notes.has_value());
        return f;
    };

    std::vector<double> rss;
    std::vector<double> heap;
    std::printf("recording  parts  rss_mib  heap_used_mib\n");
    for (int i = 1; i <= recordings; ++i) {
        const Finished f = record(i);
        // It measures finished recordings only: both tracks' parts all sent and the meeting done.
        const qint64 expected = qint64(seconds) * 2 / 5;
        if (!f.ok || f.parts < expected * 8 / 10) {
            std::fprintf(stderr, "recording %d did not finish: %s; %lld parts sent (about %lld expected)\n", i,
                         qPrintable(f.why), static_cast<long long>(f.parts), static_cast<long long>(expected));
            return 1;
        }
        // The fake notification center's own log is the bench's, not the application's.
        notifications.shown.clear();
        notifications.removed.clear();
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        start->ui->engine().collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (trim)
            ::malloc_trim(0);
        rss.push_back(rssMiB());
        heap.push_back(heapUsedMiB());
        std::printf("%9d  %5lld  %7.1f  %13.2f\n", i, static_cast<long long>(f.parts), rss.back(), heap.back());
        std::fflush(stdout);
    }
    const int listed = int(recorder.meetings().size());
    std::printf("finished and listed: %d of %d\n", listed, recordings);
    std::printf("rss: first %.1f, last %.1f, growth %+.1f MiB (goal: within 5); median %.1f\n", rss.front(), rss.back(),
                rss.back() - rss.front(), median(rss));
    std::printf("heap in use: first %.2f, last %.2f, growth %+.2f MiB; median %.2f; per recording after the first %+.3f MiB\n",
                heap.front(), heap.back(), heap.back() - heap.front(), median(heap),
                recordings > 1 ? (heap.back() - heap.front()) / (recordings - 1) : 0.0);
    std::printf("run: %.2f %.2f %.3f %.3f %d\n", rss.front(), rss.back(), heap.front(), heap.back(), listed);
    std::fflush(stdout);
    if (leave)
        std::_Exit(listed == recordings ? 0 : 1);
    start.reset();
    return listed == recordings ? 0 : 1;
}
