// bench-libs: MarlAppLib
// Signing in lists the account's meetings on the main thread: a library of 300 meetings, each with
// a one-hour transcript, loaded by the recorder's account change against the least work that gives
// the same list: the account folder's entries read whole and decoded by the library's own record
// reader, newest first, with none of the library's checks or the recorder's bookkeeping. Goal: the
// recorder at most 1.5 times that floor (BM_ReloadAgainstFloor's "ratio", over wall time;
// "cpu_ratio" over the whole process's CPU, so work handed to other threads still counts).
#include "Meetings/Meeting.h"
#include "Meetings/MeetingLibrary.h"
#include "Meetings/MeetingRecorder.h"
#include "Defaults/MemoryUserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace marl;

namespace {

const QString owner = QStringLiteral("user-bench");

// One hour of talk on two tracks: a line of about twelve words every six seconds.
Meeting hourLongMeeting(int n)
{
    const QDateTime started = QDateTime::fromSecsSinceEpoch(1767225600 + qint64(n) * 86400, Qt::UTC);
    Meeting m = Meeting::create(QStringLiteral("m-%1").arg(n, 4, 10, QLatin1Char('0')), started,
                                QStringLiteral("Weekly planning %1").arg(n));
    m.phase = Meeting::Phase::done;
    m.duration = 3600;
    m.accountSync = Meeting::AccountSync::synced;
    for (int i = 0; i < 600; ++i) {
        MeetingLine line;
        line.id = QStringLiteral("l-%1-%2").arg(n).arg(i);
        line.track = i % 2 ? MeetingTrack::them : MeetingTrack::me;
        line.start = i * 6.0;
        line.end = i * 6.0 + 5.5;
        line.text = QStringLiteral("so the next step is to check the numbers for line %1 before the review").arg(i);
        if (line.track == MeetingTrack::them) {
            line.speakerID = i % 3;
            line.speakerPart = i / 10;
        }
        m.lines.append(line);
    }
    return m;
}

struct Library {
    Library()
    {
        const auto made = MeetingLibrary::make(dir.path(), owner);
        if (!made)
            std::abort();
        for (int n = 0; n < 300; ++n) {
            if (!made->save(hourLongMeeting(n)))
                std::abort();
        }
        QDirIterator it(made->directory(), {QStringLiteral("meeting.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    QTemporaryDir dir;
    QStringList files;
};

Library &library()
{
    static Library l;
    return l;
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One open, one stat and reads straight into a buffer of the file's size.
QByteArray readWhole(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray data;
    if (::fstat(fd, &st) == 0) {
        data = QByteArray(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype used = 0;
        while (used < data.size()) {
            const ssize_t n = ::read(fd, data.data() + used, size_t(data.size() - used));
            if (n <= 0)
                break;
            used += n;
        }
        data.truncate(used);
    }
    ::close(fd);
    return data;
}

// The least work for the recorder's list: what is in the folder, each record read whole and
// decoded by the same reader, newest first.
QList<Meeting> floorReload(const QString &directory)
{
    QList<Meeting> out;
    const QStringList entries = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    out.reserve(entries.size());
    for (const QString &entry : entries) {
        const QString path = directory + QLatin1Char('/') + entry + QStringLiteral("/meeting.json");
        if (auto meeting = MeetingLibrary::decode(readWhole(path)))
            out.append(std::move(*meeting));
    }
    std::stable_sort(out.begin(), out.end(), [](const Meeting &a, const Meeting &b) { return a.startedAt > b.startedAt; });
    return out;
}

const QString &accountDirectory()
{
    static const QString directory = MeetingLibrary::make(library().dir.path(), owner)->directory();
    return directory;
}

void BM_Floor(benchmark::State &state)
{
    // Each list is freed outside the timing, as the recorder's is freed at sign-out.
    for (auto _ : state) {
        QList<Meeting> list = floorReload(accountDirectory());
        benchmark::DoNotOptimize(list.size());
        state.PauseTiming();
        list = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Floor)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// For reference, not a baseline: each record as one JSON document, which the library's reader
// avoids for the transcript.
void BM_WholeDocumentParse(benchmark::State &state)
{
    const QStringList &files = library().files;
    for (auto _ : state) {
        qsizetype n = 0;
        for (const QString &path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                std::abort();
            n += QJsonDocument::fromJson(f.readAll()).object().size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.counters["meetings"] = double(files.size());
}
BENCHMARK(BM_WholeDocumentParse)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The library's own listing, which the reload is built on.
void BM_LibraryList(benchmark::State &state)
{
    const auto made = MeetingLibrary::make(library().dir.path(), owner);
    for (auto _ : state) {
        QList<Meeting> list = made->list();
        benchmark::DoNotOptimize(list.size());
        state.PauseTiming();
        list = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LibraryList)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_RecorderReload(benchmark::State &state)
{
    MemoryUserDefaults defaults;
    MeetingRecorder recorder(library().dir.path(), defaults, MeetingRecorder::Transcribe(), {});
    recorder.isSignedIn = [] { return true; };
    for (auto _ : state) {
        recorder.accountChanged(owner);
        if (recorder.meetings().size() != 300)
            std::abort();
        state.PauseTiming();
        recorder.accountChanged(std::nullopt);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecorderReload)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Both in each round, taking turns at going first, so the medians and their ratio compare like
// with like. The floor's list is checked against the recorder's once, before the rounds.
void BM_ReloadAgainstFloor(benchmark::State &state)
{
    MemoryUserDefaults defaults;
    MeetingRecorder recorder(library().dir.path(), defaults, MeetingRecorder::Transcribe(), {});
    recorder.isSignedIn = [] { return true; };
    recorder.accountChanged(owner);
    if (recorder.meetings().size() != 300 || floorReload(accountDirectory()) != recorder.meetings()) {
        state.SkipWithError("the floor's list differs from the recorder's");
        return;
    }
    recorder.accountChanged(std::nullopt);
    std::vector<double> reloadWall, reloadCpu, floorWall, floorCpu;
    bool floorFirst = false;
    for (auto _ : state) {
        const auto timeFloor = [&] {
            const auto start = std::chrono::steady_clock::now();
            const double cpu = processCpuMs();
            QList<Meeting> list = floorReload(accountDirectory());
            floorCpu.push_back(processCpuMs() - cpu);
            floorWall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(list.size());
        };
        if (floorFirst)
            timeFloor();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processCpuMs();
        recorder.accountChanged(owner);
        reloadCpu.push_back(processCpuMs() - cpu);
        reloadWall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (recorder.meetings().size() != 300)
            std::abort();
        recorder.accountChanged(std::nullopt);
        if (!floorFirst)
            timeFloor();
        floorFirst = !floorFirst;
        state.SetIterationTime(reloadWall.back() / 1000);
    }
    const double reload = median(reloadWall);
    const double floorMedian = median(floorWall);
    const double floorCpuMedian = median(floorCpu);
    state.counters["reload_median_ms"] = reload;
    state.counters["floor_median_ms"] = floorMedian;
    state.counters["ratio"] = floorMedian > 0 ? reload / floorMedian : 0;
    state.counters["cpu_ratio"] = floorCpuMedian > 0 ? median(reloadCpu) / floorCpuMedian : 0;
}
BENCHMARK(BM_ReloadAgainstFloor)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    library();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
