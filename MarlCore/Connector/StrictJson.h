#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Field readers for decoders that treat a value of the wrong JSON type as a failure of the whole
// document: an absent or null key leaves the field empty, a present value of another type answers
// false. A Boolean is only true or false, never a number; a whole-number field takes no fraction.
namespace marl::strictjson {

std::optional<QJsonObject> parseObject(const QByteArray &bytes);
// Strict UTF-8: nothing when the bytes are not valid UTF-8 (a leading BOM is kept).
std::optional<QString> decodeUtf8(QByteArrayView bytes);

bool optionalString(const QJsonObject &o, const QString &key, std::optional<QString> &out);
bool optionalBool(const QJsonObject &o, const QString &key, std::optional<bool> &out);
bool optionalWhole(const QJsonObject &o, const QString &key, std::optional<qint64> &out);
bool optionalNumber(const QJsonObject &o, const QString &key, std::optional<double> &out);
bool optionalObject(const QJsonObject &o, const QString &key, std::optional<QJsonObject> &out);
bool optionalArray(const QJsonObject &o, const QString &key, std::optional<QJsonArray> &out);

bool requiredString(const QJsonObject &o, const QString &key, QString &out);
bool requiredBool(const QJsonObject &o, const QString &key, bool &out);

} // namespace marl::strictjson
