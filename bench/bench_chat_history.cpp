// bench-libs: MarlAppLib
// The chat page polls the newest 200 messages every 8 seconds: decoding such a page and merging it
// with what is shown, against a bare parse of the same bytes. Goal: at most twice the bare parse.
// Every tenth message the user sent carries a photo and a PDF, whose contents the decode checks.
// The page merged is the next poll's: twenty messages newer than what is shown, one of them the
// confirmation of a message still being sent, so the merge keeps the older ones and replaces the
// pending one; main checks that result before anything is timed.
#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatMessage.h"
#include "Chat/MarlChatStore.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A 480 x 320 photo-like PNG: a gradient with some texture, about 100 KB.
QByteArray photo(int seed)
{
    QImage image(480, 320, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x + seed) % 256, (y * 3) % 256, ((x * y) / 7 + seed) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A small PDF of `pages` text pages, with a correct cross-reference table.
QByteArray pdf(int pages)
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (int p = 0; p < pages; ++p)
        kids += QByteArray::number(4 + 2 * p) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>"
            << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int p = 0; p < pages; ++p) {
        QByteArray text = "BT /F1 11 Tf 72 720 Td 14 TL ";
        for (int line = 0; line < 40; ++line)
            text += "(Quarterly report, page " + QByteArray::number(p + 1) + ", line " + QByteArray::number(line) + ") ' ";
        text += "ET";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents "
                       + QByteArray::number(5 + 2 * p) + " 0 R >>"
                << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QJsonObject attachment(int i, const QString &name, const QString &type, const QByteArray &bytes)
{
    return {{QStringLiteral("id"), QStringLiteral("0f8fad5b-d9cb-469f-a165-708677289%1").arg(i, 3, 10, QLatin1Char('0'))},
            {QStringLiteral("name"), name},
            {QStringLiteral("mimeType"), type},
            {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}};
}

// The 200 messages from `from` on, oldest first.
QByteArray historyPage(int from = 0)
{
    QJsonArray messages;
    const QByteArray report = pdf(3);
    for (int i = from; i < from + 200; ++i) {
        const bool user = i % 2 == 0;
        QJsonObject content{{QStringLiteral("text"),
                             user ? QStringLiteral("Could you look at the build scripts and tell me what changed in step %1?").arg(i)
                                  : QStringLiteral("Here is what changed in **step %1**:\n\n- the cache moved to `build/cache`\n"
                                                   "- tests run in parallel now\n- the packaging step checks its inputs\n\n"
                                                   "```sh\ncmake --build build -- -j6\n```\nTell me if you want the details.").arg(i)}};
        if (user && i % 20 == 0)
            content.insert(QStringLiteral("attachments"),
                           QJsonArray{attachment(i, QStringLiteral("screen.png"), QStringLiteral("image/png"), photo(i)),
                                      attachment(i + 1, QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), report)});
        if (!user) {
            content.insert(QStringLiteral("sources"),
                           QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/docs/%1").arg(i)},
                                                  {QStringLiteral("title"), QStringLiteral("Build notes")}}});
            if (i % 10 == 1)
                content.insert(QStringLiteral("toolCalls"),
                               QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("call-%1").arg(i)},
                                                      {QStringLiteral("activity"),
                                                       QJsonObject{{QStringLiteral("kind"), QStringLiteral("computer_task")},
                                                                   {QStringLiteral("taskId"), QStringLiteral("5b9f3c2e-1d4a-4c7b-9e0f-1234567890%1").arg(i % 90 + 10)},
                                                                   {QStringLiteral("provider"), QStringLiteral("marl")}}}}});
            if (i % 20 == 3)
                content.insert(QStringLiteral("noteRefs"),
                               QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("n1")}, {QStringLiteral("title"), QStringLiteral("Plan")},
                                                      {QStringLiteral("date"), QStringLiteral("2026-12-01T10:00:00Z")}},
                                          QJsonObject{{QStringLiteral("id"), QStringLiteral("n2")}, {QStringLiteral("title"), QStringLiteral("Review")}}});
        }
        QJsonObject message{{QStringLiteral("id"), QStringLiteral("message-%1").arg(i)},
                            {QStringLiteral("seq"), 1000 + i},
                            {QStringLiteral("role"), user ? QStringLiteral("user") : QStringLiteral("assistant")},
                            {QStringLiteral("kind"), QStringLiteral("text")},
                            {QStringLiteral("content"), content},
                            {QStringLiteral("status"), QStringLiteral("complete")}};
        if (user)
            message.insert(QStringLiteral("client_msg_id"), QStringLiteral("client-%1").arg(i));
        messages.append(message);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), messages}}).toJson(QJsonDocument::Compact);
}

// The page holds what it is meant to: every attachment passes the checks.
bool pageIsWhole()
{
    qsizetype attachments = 0;
    const auto page = marl::MarlChatClient::decodeMessages(historyPage());
    if (!page)
        return false;
    for (const auto &m : *page)
        attachments += m.content.attachments.size();
    return attachments == 20;
}

constexpr int repetitions = 15;

void BareParse(benchmark::State &state)
{
    const QByteArray body = historyPage(20);
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BareParse)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

// What was shown before the poll: the page twenty messages back and one message being sent.
QList<marl::MarlChatMessage> shownBeforePoll()
{
    QList<marl::MarlChatMessage> shown = marl::MarlChatClient::decodeMessages(historyPage(0)).value();
    marl::MarlChatMessage pending = shown.first();
    pending.id = QStringLiteral("pending");
    pending.seq = marl::MarlChatMessage::localSeq;
    pending.clientMessageId = QStringLiteral("client-210");
    shown.append(pending);
    return shown;
}

// The merge keeps the twenty older messages, takes the page's 200 and drops the pending one the
// page confirms, in order.
bool mergeIsRight()
{
    const auto page = marl::MarlChatClient::decodeMessages(historyPage(20));
    if (!page)
        return false;
    bool olderKept = false;
    const auto merged = marl::MarlChatStore::mergedWithNewest(shownBeforePoll(), *page, &olderKept);
    if (!olderKept || merged.size() != 220)
        return false;
    for (qsizetype i = 0; i < merged.size(); ++i) {
        if (merged[i].id != QStringLiteral("message-%1").arg(i))
            return false;
    }
    return true;
}

// What the store does with the page: its client's decode and its own merge with what is shown.
void DecodeAndMerge(benchmark::State &state)
{
    const QByteArray body = historyPage(20);
    const QList<marl::MarlChatMessage> shown = shownBeforePoll();
    for (auto _ : state) {
        const auto page = marl::MarlChatClient::decodeMessages(body);
        auto merged = marl::MarlChatStore::mergedWithNewest(shown, *page);
        benchmark::DoNotOptimize(merged);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(DecodeAndMerge)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (!pageIsWhole()) {
        fprintf(stderr, "the page's attachments do not pass the checks\n");
        return 1;
    }
    if (!mergeIsRight()) {
        fprintf(stderr, "the merge of the newer page is not what the chat must show\n");
        return 1;
    }
    std::vector<char *> args = bench_ratio::interleaved(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    bench_ratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench_ratio::printRatio(reporter, "BareParse", "DecodeAndMerge", "bare parse", "decode and merge", repetitions, 2.0);
    return 0;
}
