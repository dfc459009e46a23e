// bench-libs: MarlAppLib
// Repeated meeting recordings through the real capture path: the capture on its own thread
// with fake sources (speech-like blocks of both tracks, fed as fast as the thread takes them),
// real AAC archives, the live sample sink, and every part saved on the main thread as the
// recorder does. After each recording (capture and sink gone, files closed) it prints the
// process's RSS and the heap in use and held. Goal: RSS after 50 recordings within 5 MiB of
// after the first.
//
//   bench_recording_soak [recordings=50] [seconds=150] [--trim] [--pulse]
//
// --pulse records from the sound server and the microphone for real, in real time: run it under
// tests/support/wrap/with-pulse.sh, whose pipe microphone it feeds a tone (and whose speakers
// play one from the server).
// --trim hands free heap back after each recording, to tell the allocator's keeping from live
// objects. Not a Google Benchmark: one run is the measurement.
#include "PipeMicrophone.h"
#include "Audio/FakeAudioInputs.h"
#include "Audio/FakeSoundServer.h"
#include "Audio/FfmpegCodecs.h"
#include "Meetings/MeetingAudioCapture.h"
#include "Meetings/MeetingLibrary.h"
#include "Meetings/MeetingSampleSink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <QFile>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <unistd.h>

using namespace marl;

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

struct Recording {
    qint64 parts = 0;
    bool archives = false;
};

bool pulse = false;


Recording record(const QString &root, int number, int seconds)
{
    const QString id = QStringLiteral("meeting-%1").arg(number);
    const MeetingLibrary library = *MeetingLibrary::make(root, QStringLiteral("soak"));
    const QString folder = *library.folder(id);
    QDir().mkpath(folder);

    auto sound = std::make_shared<FakeSoundServer>();
    auto inputs = std::make_shared<FakeAudioInputs>();
    inputs->inputs = {QByteArray("default-mic")};
    auto now = std::make_shared<std::atomic<quint64>>(1'000'000'000ull);
    MeetingAudioCapture::Dependencies d;
    d.sound = sound;
    d.inputs = inputs;
    d.codecs = ffmpeg::meetingCodecs();
    d.ticks = [now] { return now->load(); };
    if (pulse)
        d = MeetingAudioCapture::systemDependencies();

    Recording result;
    {
        auto capture = std::make_unique<MeetingAudioCapture>(d);
        // Parts reach the main thread one batch at a time and are saved there, as the recorder does.
        auto saved = std::make_shared<qint64>(0);
        auto sink = std::make_shared<MeetingSampleSink>([library, id, saved](MeetingSampleSink::Parts parts) {
            QMetaObject::invokeMethod(qApp, [library, id, saved, parts = std::move(parts)] {
                for (const auto &[track, part] : parts) {
                    if (library.savePart(part.samples, MeetingPartRef{track, part.index, part.start}, id))
                        ++*saved;
                }
            }, Qt::QueuedConnection);
        });
        capture->onSamples = [sink](MeetingTrack track, std::vector<qint16> samples) { sink->append(track, samples); };
        const MeetingCaptureStart started = QCoro::waitFor(capture->start(folder, std::nullopt, true));
        if (!started.microphone || !started.call) {
            std::fprintf(stderr, "recording %d did not start both tracks\n", number);
            std::exit(1);
        }
        if (pulse) {
            QDeadlineTimer end(std::chrono::seconds{seconds});
            while (!end.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        // A context on the capture thread, where the sources deliver.
        auto *onCapture = new QObject;
        onCapture->moveToThread(capture->workThread());
        std::atomic<int> fed = 0;
        for (int block = 0; !pulse && block < seconds * 10; ++block) {
            QMetaObject::invokeMethod(onCapture, [&, block] {
                std::mt19937 random{unsigned(block)};
                now->store(1'000'000'000ull + quint64(block + 1) * 100'000'000ull);
                if (inputs->mic())
                    inputs->mic()->deliver(speechBlock(block, 140, random));
                if (sound->runningTap())
                    sound->runningTap()->deliver(SystemAudioBlock{speechBlock(block, 210, random), 48000, double(block) * 100});
                ++fed;
            }, Qt::QueuedConnection);
            // Keeps the main thread saving parts while the capture works.
            while (fed.load() < block - 20)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        while (!pulse && fed.load() < seconds * 10)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoro::waitFor(capture->stop());
        QCoreApplication::processEvents();
        for (const auto &[track, part] : sink->finish()) {
            if (library.savePart(part.samples, MeetingPartRef{track, part.index, part.start}, id))
                ++*saved;
        }
        QMetaObject::invokeMethod(onCapture, [onCapture] { delete onCapture; }, Qt::BlockingQueuedConnection);
        capture.reset();
        sink.reset();
        QCoreApplication::processEvents();
        result.parts = *saved;
    }
    result.archives = QFileInfo(QDir(folder).filePath(QStringLiteral("me.m4a"))).size() > 0 &&
                      QFileInfo(QDir(folder).filePath(QStringLiteral("them.m4a"))).size() > 0;
    // The parts' files go, as they do once transcribed; the archives stay.
    QDir parts(QDir(folder).filePath(QStringLiteral("parts")));
    if (!folder.isEmpty() && parts.absolutePath().startsWith(folder + QLatin1Char('/')))
        parts.removeRecursively();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QStringList numbers;
    bool trim = false;
    for (const QString &a : args) {
        if (a == QStringLiteral("--trim"))
            trim = true;
        else if (a == QStringLiteral("--pulse"))
            pulse = true;
        else
            numbers.append(a);
    }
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
    QTemporaryDir root;
    double first = 0;
    double last = 0;
    double heapFirst = 0;
    double heapLast = 0;
    std::printf("recording  parts  rss_mib  heap_used_mib  heap_held_mib\n");
    for (int i = 1; i <= recordings; ++i) {
        const Recording r = record(root.path(), i, seconds);
        // It measures finished recordings only: both archives written, the parts of both tracks saved.
        const qint64 expected = qint64(seconds) * 2 / 5;
        if (!r.archives || r.parts < expected * 8 / 10) {
            std::fprintf(stderr, "recording %d did not finish: %lld parts (about %lld expected), archives %s\n", i,
                         static_cast<long long>(r.parts), static_cast<long long>(expected), r.archives ? "written" : "missing");
            return 1;
        }
        if (trim)
            ::malloc_trim(0);
        const struct mallinfo2 heap = ::mallinfo2();
        last = rssMiB();
        heapLast = double(heap.uordblks + heap.hblkhd) / 1048576.0;
        if (i == 1) {
            first = last;
            heapFirst = heapLast;
        }
        std::printf("%9d  %5lld  %7.1f  %13.2f  %13.2f\n", i, static_cast<long long>(r.parts), last,
                    double(heap.uordblks + heap.hblkhd) / 1048576.0, double(heap.arena + heap.hblkhd) / 1048576.0);
        std::fflush(stdout);
    }
    const int listed = int(QDir(root.filePath(QStringLiteral("soak"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    std::printf("finished and listed: %d of %d; rss growth after the first: %+.1f MiB (goal: within 5); heap in use "
                "%.2f after the first, %.2f after the last (%+.2f MiB)\n",
                listed, recordings, last - first, heapFirst, heapLast, heapLast - heapFirst);
    return listed == recordings ? 0 : 1;
}
