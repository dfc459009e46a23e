#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// Strict member readers for the meeting's stored form: a required member must be present with
// its type; an optional one may be missing or null, and fails (ok = false) when of another type.
namespace marl::meetingjson {

std::optional<QString> requiredString(const QJsonObject &o, QStringView key);
std::optional<double> requiredNumber(const QJsonObject &o, QStringView key);
std::optional<qint64> requiredInteger(const QJsonObject &o, QStringView key);
std::optional<bool> requiredBoolean(const QJsonObject &o, QStringView key);
std::optional<QStringList> requiredStrings(const QJsonObject &o, QStringView key);

std::optional<QString> optionalString(const QJsonObject &o, QStringView key, bool &ok);
std::optional<qint64> optionalInteger(const QJsonObject &o, QStringView key, bool &ok);
std::optional<bool> optionalBoolean(const QJsonObject &o, QStringView key, bool &ok);

QJsonArray strings(const QStringList &list);

} // namespace marl::meetingjson
