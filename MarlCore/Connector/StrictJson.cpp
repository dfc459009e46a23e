#include "Connector/StrictJson.h"

#include "Runtime/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace marl::strictjson {

namespace {

bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool optionalString(const QJsonObject &o, const QString &key, std::optional<QString> &out)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool optionalBool(const QJsonObject &o, const QString &key, std::optional<bool> &out)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return true;
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

bool optionalWhole(const QJsonObject &o, const QString &key, std::optional<qint64> &out)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return true;
    const auto n = json::integer(v);
    if (!n)
        return false;
    out = *n;
    return true;
}

bool optionalNumber(const QJsonObject &o, const QString &key, std::optional<double> &out)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return true;
    const auto n = json::number(v);
    if (!n)
        return false;
    out = *n;
    return true;
}

bool optionalObject(const QJsonObject &o, const QString &key, std::optional<QJsonObject> &out)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return true;
    if (!v.isObject())
        return false;
    out = v.toObject();
    return true;
}

bool optionalArray(const QJsonObject &o, const QString &key, std::optional<QJsonArray> &out)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return true;
    if (!v.isArray())
        return false;
    out = v.toArray();
    return true;
}

bool requiredString(const QJsonObject &o, const QString &key, QString &out)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool requiredBool(const QJsonObject &o, const QString &key, bool &out)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

} // namespace marl::strictjson
