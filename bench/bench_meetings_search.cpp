// bench-libs: MarlAppLib
// The meetings sidebar's search on every keystroke: a query matching nothing over 200 meetings
// with one-hour transcripts and notes, against the least work with the same answer: one
// case-insensitive QStringMatcher per keystroke run over each meeting's texts, made ready
// beforehand (the notes already written out), until a meeting's first match, with no grouping.
// (A matcher over all texts joined into one string is slower than that, not a floor.) Reports the ratio of the two. Goal: at most 1.5x. It first checks
// that both answer alike: nothing for the query, and the same meetings for a word they hold.
#include "Meetings/MeetingTranscript.h"
#include "MeetingsUI/MeetingsRules.h"

#include <benchmark/benchmark.h>

#include <QStringMatcher>

#include <chrono>
#include <cstdio>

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

qsizetype grouped(const QList<Meeting> &meetings, const QString &word)
{
    qsizetype found = 0;
    for (const auto &group : MeetingsUI::groups(meetings, word, QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)))
        found += group.meetings.size();
    return found;
}

void BM_Groups(benchmark::State &state)
{
    const QList<Meeting> meetings = library();
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    for (auto _ : state)
        benchmark::DoNotOptimize(MeetingsUI::groups(meetings, query, now));
}
BENCHMARK(BM_Groups)->Unit(benchmark::kMillisecond);

// Each meeting's texts, as the floor reads them.
QList<QStringList> textsOf(const QList<Meeting> &meetings)
{
    QList<QStringList> out;
    for (const Meeting &m : meetings) {
        QStringList texts{m.title, MeetingTranscript::markdown(*m.notes)};
        for (const MeetingLine &line : m.lines)
            texts << line.text;
        out << texts;
    }
    return out;
}

qsizetype floorSearch(const QList<QStringList> &texts, const QString &word)
{
    const QStringMatcher matcher(word, Qt::CaseInsensitive);
    qsizetype found = 0;
    for (const QStringList &meeting : texts) {
        for (const QString &text : meeting) {
            if (matcher.indexIn(text) >= 0) {
                ++found;
                break;
            }
        }
    }
    return found;
}

void BM_Floor(benchmark::State &state)
{
    const QList<QStringList> texts = textsOf(library());
    for (auto _ : state)
        benchmark::DoNotOptimize(floorSearch(texts, query));
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

// Both in one run, so the ratio compares like with like.
void BM_Ratio(benchmark::State &state)
{
    const QList<Meeting> meetings = library();
    const QList<QStringList> texts = textsOf(meetings);
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    double grouped = 0;
    double plain = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MeetingsUI::groups(meetings, query, now));
        const auto b = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(floorSearch(texts, query));
        const auto c = std::chrono::steady_clock::now();
        grouped += std::chrono::duration<double>(b - a).count();
        plain += std::chrono::duration<double>(c - b).count();
    }
    state.counters["ratio"] = plain > 0 ? grouped / plain : 0;
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const QList<Meeting> meetings = library();
    const QList<QStringList> texts = textsOf(meetings);
    const QString some = QStringLiteral("Weekly sync 1");
    if (grouped(meetings, query) != 0 || floorSearch(texts, query) != 0 || grouped(meetings, some) == 0
        || grouped(meetings, some) != floorSearch(texts, some)
        || grouped(meetings, QStringLiteral("ÜBER")) != floorSearch(texts, QStringLiteral("ÜBER"))) {
        std::fprintf(stderr, "the search and its baseline do not answer alike\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
