#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>

#include <chrono>
#include <optional>

namespace marl {

// One server-sent event. `raw`, when set, is written as it is (for malformed streams).
struct FakeEvent {
    QByteArray event;
    QByteArray data; // may hold several lines: each becomes a "data:" line
    QByteArray id;
    std::optional<int> retry;
    QByteArray raw;
    std::chrono::milliseconds delay{0}; // waited on the service's clock before this event

    QByteArray encoded() const;
    static FakeEvent message(QByteArray data, QByteArray event = {});
    static FakeEvent json(const QJsonObject &object, QByteArray event = {});
};

// What a route answers. A plain response has a status, headers and a body; a stream answers with
// "text/event-stream" and writes its events one by one; a dropped response closes the connection.
struct FakeResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0}; // waited on the service's clock before answering

    // Close the connection without a response (after `dropAfterBytes` bytes of it, when set).
    bool drop = false;
    std::optional<qsizetype> dropAfterBytes;

    // Server-sent events: the events below, then the stream ends unless `keepOpen`.
    bool stream = false;
    QList<FakeEvent> events;
    bool keepOpen = false;

    FakeResponse &withHeader(QByteArray name, QByteArray value);
    FakeResponse &after(std::chrono::milliseconds wait);

    static FakeResponse json(const QJsonObject &object, int status = 200);
    static FakeResponse json(const QJsonArray &array, int status = 200);
    static FakeResponse text(QByteArray body, int status = 200, QByteArray contentType = "text/plain; charset=utf-8");
    static FakeResponse empty(int status = 204);
    static FakeResponse redirect(const QByteArray &location, int status = 302);
    static FakeResponse dropped();
    static FakeResponse truncated(FakeResponse response, qsizetype afterBytes);
    static FakeResponse eventStream(QList<FakeEvent> events, bool keepOpen = false);
    // The service's usual error body: {"error": {"code", "message"}}.
    static FakeResponse error(int status, const QString &code, const QString &message);
};

} // namespace marl
