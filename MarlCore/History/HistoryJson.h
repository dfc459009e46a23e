#pragma once

#include "Models/AssistantProvider.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// Readers shared by the history script's result records. Each answers whether a required member
// is present with the right type; a record fails as a whole on the first false.
namespace marl::historyjson {

// The result file: one JSON object.
std::optional<QJsonObject> object(const QByteArray &bytes);

bool text(const QJsonObject &o, const QString &key, QString &out);
bool boolean(const QJsonObject &o, const QString &key, bool &out);
// A JSON integer (a number without a fraction, below 2^53).
bool integer(const QJsonObject &o, const QString &key, qint64 &out);
bool optionalInteger(const QJsonObject &o, const QString &key, std::optional<qint64> &out);
// Any JSON number, fraction allowed.
bool number(const QJsonObject &o, const QString &key, double &out);
bool array(const QJsonObject &o, const QString &key, QJsonArray &out);
// One of the three raw values.
bool provider(const QJsonObject &o, const QString &key, AssistantProvider &out);
// A 36-character UUID text in either letter case.
bool sessionID(const QJsonObject &o, const QString &key, QUuid &out);

// Decodes every element with `element`; one that fails fails the whole array.
template<typename T, typename Decode>
std::optional<QList<T>> elements(const QJsonArray &array, Decode element)
{
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        std::optional<T> decoded = element(value.toObject());
        if (!decoded)
            return std::nullopt;
        out.append(std::move(*decoded));
    }
    return out;
}

} // namespace marl::historyjson
