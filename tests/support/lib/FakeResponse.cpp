#include "FakeResponse.h"

#include <QJsonDocument>

namespace marl {

QByteArray FakeEvent::encoded() const
{
    if (!raw.isEmpty())
        return raw;
    QByteArray out;
    if (!event.isEmpty())
        out += "event: " + event + '\n';
    if (!id.isEmpty())
        out += "id: " + id + '\n';
    if (retry)
        out += "retry: " + QByteArray::number(*retry) + '\n';
    for (const QByteArray &line : data.split('\n'))
        out += "data: " + line + '\n';
    out += '\n';
    return out;
}

FakeEvent FakeEvent::message(QByteArray data, QByteArray event)
{
    FakeEvent e;
    e.data = std::move(data);
    e.event = std::move(event);
    return e;
}

FakeEvent FakeEvent::json(const QJsonObject &object, QByteArray event)
{
    return message(QJsonDocument(object).toJson(QJsonDocument::Compact), std::move(event));
}

FakeResponse &FakeResponse::withHeader(QByteArray name, QByteArray value)
{
    headers.append({std::move(name), std::move(value)});
    return *this;
}

FakeResponse &FakeResponse::after(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

FakeResponse FakeResponse::json(const QJsonObject &object, int status)
{
    return text(QJsonDocument(object).toJson(QJsonDocument::Compact), status, "application/json");
}

FakeResponse FakeResponse::json(const QJsonArray &array, int status)
{
    return text(QJsonDocument(array).toJson(QJsonDocument::Compact), status, "application/json");
}

FakeResponse FakeResponse::text(QByteArray body, int status, QByteArray contentType)
{
    FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append({"Content-Type", std::move(contentType)});
    return r;
}

FakeResponse FakeResponse::empty(int status)
{
    FakeResponse r;
    r.status = status;
    return r;
}

FakeResponse FakeResponse::redirect(const QByteArray &location, int status)
{
    FakeResponse r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

FakeResponse FakeResponse::dropped()
{
    FakeResponse r;
    r.drop = true;
    return r;
}

FakeResponse FakeResponse::truncated(FakeResponse response, qsizetype afterBytes)
{
    response.drop = true;
    response.dropAfterBytes = afterBytes;
    return response;
}

FakeResponse FakeResponse::eventStream(QList<FakeEvent> events, bool keepOpen)
{
    FakeResponse r;
    r.stream = true;
    r.events = std::move(events);
    r.keepOpen = keepOpen;
    return r;
}

FakeResponse FakeResponse::error(int status, const QString &code, const QString &message)
{
    return json(QJsonObject{{QStringLiteral("error"),
                             QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}},
                status);
}

} // namespace marl
