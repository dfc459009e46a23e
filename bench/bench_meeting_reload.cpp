// bench-libs: MarlAppLib
// Signing in lists the account's meetings on the main thread: a library of 300 meetings, each with
// a one-hour transcript, loaded by the recorder's account change against a bare JSON parse of the
// same meeting.json files. Goal: the recorder at most 1.5 times the bare parse. Time is wall time
// and CPU the whole process's, so work handed to other threads still counts.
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

void BM_BareParse(benchmark::State &state)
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
BENCHMARK(BM_BareParse)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The library's own listing, which the reload is built on.
void BM_LibraryList(benchmark::State &state)
{
    const auto made = MeetingLibrary::make(library().dir.path(), owner);
    for (auto _ : state)
        benchmark::DoNotOptimize(made->list().size());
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
