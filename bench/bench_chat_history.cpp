// bench-libs: MarlMacLib
// The chat page polls the newest 200 messages every 8 seconds: decoding such a page and merging it
// with what is shown, against a bare parse of the same bytes. Goal: at most twice the bare parse.
#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatMessage.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

QByteArray historyPage()
{
    QJsonArray messages;
    for (int i = 0; i < 200; ++i) {
        const bool user = i % 2 == 0;
        QJsonObject content{{QStringLiteral("text"),
                             user ? QStringLiteral("Could you look at the build scripts and tell me what changed in step %1?").arg(i)
                                  : QStringLiteral("Here is what changed in **step %1**:\n\n- the cache moved to `build/cache`\n"
                                                   "- tests run in parallel now\n- the packaging step checks its inputs\n\n"
                                                   "```sh\ncmake --build build -- -j6\n```\nTell me if you want the details.").arg(i)}};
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

void BareParse(benchmark::State &state)
{
    const QByteArray body = historyPage();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BareParse);

// What the store does with the page: decode it, drop what it replaces, and derive the shown list.
void DecodeAndMerge(benchmark::State &state)
{
    const QByteArray body = historyPage();
    const QList<marl::MarlChatMessage> shown = marl::MarlChatClient::decodeMessages(body).value();
    for (auto _ : state) {
        const auto page = marl::MarlChatClient::decodeMessages(body);
        QSet<QString> ids;
        QSet<QString> clientIDs;
        for (const auto &m : *page) {
            ids.insert(m.id);
            if (m.clientMessageId)
                clientIDs.insert(*m.clientMessageId);
        }
        const qint64 first = page->first().seq;
        QList<marl::MarlChatMessage> kept;
        for (const auto &m : shown) {
            if (ids.contains(m.id) || (m.clientMessageId && clientIDs.contains(*m.clientMessageId)))
                continue;
            if (m.seq < first || m.isLocal())
                kept.append(m);
        }
        auto merged = marl::MarlChatMessage::visible(kept + *page);
        benchmark::DoNotOptimize(merged);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(DecodeAndMerge);

} // namespace

BENCHMARK_MAIN();
