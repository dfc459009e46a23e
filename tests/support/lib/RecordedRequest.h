#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace marl {

// One request as the fake service received it.
struct RecordedRequest {
    QByteArray method;  // "GET", "POST", …
    QString path;       // decoded path, e.g. "/v1/devices/a b"
    QByteArray rawPath; // the path as sent, still percent-encoded
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order received
    QByteArray body;
    bool webSocket = false; // a WebSocket handshake

    // Case-insensitive header look-up; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString queryValue(const QString &key) const; // fully decoded
    // The body read as a JSON document (null when it is not JSON).
    QJsonDocument json() const;
};

} // namespace marl
