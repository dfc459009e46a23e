// bench-libs: MarlAppLib
// The meetings sidebar's search on every keystroke: a query matching nothing over 200 meetings
// with one-hour transcripts and notes, against one case-insensitive QString::contains over the
// same texts joined. Reports the ratio of the two. Goal: at most 1.5x.
#include "Meetings/MeetingTranscript.h"
#include "MeetingsUI/MeetingsRules.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace marl;

namespace {

QList<Meeting> library()
{
    static const QStringList words{QStringLiteral("budget"), QStringLiteral("plan"), QStringLiteral("review"),
                                   QStringLiteral("customer"), QStringLiteral("Release"), QStringLiteral("timeline"),
                                   QStringLiteral("design"), QStringLiteral("über"), QStringLiteral("numbers"),
                                   QStringLiteral("team")};
    QList<Meeting> out;
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    for (int m = 0; m < 200; ++m) {
        Meeting meeting = Meeting::create(QStringLiteral("m%1").arg(m), start.addSecs(-3600 * m), QStringLiteral("Weekly sync %1").arg(m));
        // One line every 5 seconds for an hour, about 14 words each.
        for (int l = 0; l < 720; ++l) {
            QStringList text;
            for (int w = 0; w < 14; ++w)
                text << words[(m + l + w * 3) % words.size()];
            meeting.lines.append(MeetingLine{QStringLiteral("l%1").arg(l), l % 2 ? MeetingTrack::them : MeetingTrack::me, l * 5.0,
                                             l * 5.0 + 4, text.join(QLatin1Char(' ')), {}, {}});
        }
        meeting.notes = MeetingNotes{QStringLiteral("The team reviewed the budget and the release plan."),
                                     {QStringLiteral("Numbers are on track"), QStringLiteral("Design review next week")},
                                     {QStringLiteral("Ship on Friday")},
                                     {QStringLiteral("Send the summary")}};
        out.append(meeting);
    }
    return out;
}

const QString query = QStringLiteral("kangaroo");

void BM_Groups(benchmark::State &state)
{
    const QList<Meeting> meetings = library();
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    for (auto _ : state)
        benchmark::DoNotOptimize(MeetingsUI::groups(meetings, query, now));
}
BENCHMARK(BM_Groups)->Unit(benchmark::kMillisecond);

void BM_OneContains(benchmark::State &state)
{
    QString all;
    for (const Meeting &m : library()) {
        all += m.title + QLatin1Char('\n') + MeetingTranscript::markdown(*m.notes) + QLatin1Char('\n');
        for (const MeetingLine &line : m.lines)
            all += line.text + QLatin1Char('\n');
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(all.contains(query, Qt::CaseInsensitive));
}
BENCHMARK(BM_OneContains)->Unit(benchmark::kMillisecond);

// Both in one run, so the ratio compares like with like.
void BM_Ratio(benchmark::State &state)
{
    const QList<Meeting> meetings = library();
    QString all;
    for (const Meeting &m : meetings) {
        all += m.title + QLatin1Char('\n') + MeetingTranscript::markdown(*m.notes) + QLatin1Char('\n');
        for (const MeetingLine &line : m.lines)
            all += line.text + QLatin1Char('\n');
    }
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    double grouped = 0;
    double plain = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MeetingsUI::groups(meetings, query, now));
        const auto b = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(all.contains(query, Qt::CaseInsensitive));
        const auto c = std::chrono::steady_clock::now();
        grouped += std::chrono::duration<double>(b - a).count();
        plain += std::chrono::duration<double>(c - b).count();
    }
    state.counters["ratio"] = plain > 0 ? grouped / plain : 0;
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
