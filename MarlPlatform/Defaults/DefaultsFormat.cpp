#include "Defaults/DefaultsFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace marl::defaults_format {

namespace {

constexpr int maxDepth = 64;

QJsonObject tagged(const char *type, const QJsonValue &value)
{
    QJsonObject o;
    o.insert(QLatin1String(type), value);
    return o;
}

std::optional<QVariant> decodeAt(const QJsonValue &json, int depth)
{
    if (depth > maxDepth || !json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    if (o.size() != 1)
        return std::nullopt;
    const QString type = o.begin().key();
    const QJsonValue v = o.begin().value();

    if (type == QLatin1String("boolean")) {
        if (!v.isBool())
            return std::nullopt;
        return QVariant(v.toBool());
    }
    if (type == QLatin1String("integer")) {
        if (!v.isDouble())
            return std::nullopt;
        const QVariant n = v.toVariant();
        if (n.typeId() == QMetaType::LongLong)
            return n;
        const double d = v.toDouble();
        if (d != std::trunc(d) || std::fabs(d) >= 9223372036854775808.0)
            return std::nullopt;
        return QVariant(qint64(d));
    }
    if (type == QLatin1String("number")) {
        if (!v.isDouble())
            return std::nullopt;
        return QVariant(v.toDouble());
    }
    if (type == QLatin1String("string")) {
        if (!v.isString())
            return std::nullopt;
        return QVariant(v.toString());
    }
    if (type == QLatin1String("data")) {
        if (!v.isString())
            return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    if (type == QLatin1String("array")) {
        if (!v.isArray())
            return std::nullopt;
        QVariantList list;
        for (const QJsonValue &element : v.toArray()) {
            auto decoded = decodeAt(element, depth + 1);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (type == QLatin1String("map")) {
        if (!v.isObject())
            return std::nullopt;
        QVariantMap map;
        const QJsonObject entries = v.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            auto decoded = decodeAt(it.value(), depth + 1);
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

} // namespace

QJsonValue encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged("boolean", value.toBool());
    case QMetaType::LongLong:
        return tagged("integer", QJsonValue(value.toLongLong()));
    case QMetaType::Double:
        return tagged("number", value.toDouble());
    case QMetaType::QString:
        return tagged("string", value.toString());
    case QMetaType::QByteArray:
        return tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(encode(element));
        return tagged("array", array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encode(it.value()));
        return tagged("map", object);
    }
    default:
        return QJsonValue::Null;
    }
}

std::optional<QVariant> decode(const QJsonValue &tagged)
{
    return decodeAt(tagged, 0);
}

std::optional<Contents> read(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue values = root.value(QLatin1String("values"));
    if (!values.isObject() && !values.isUndefined())
        return std::nullopt;

    Contents contents;
    const QJsonObject entries = values.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (auto decoded = decode(it.value()))
            contents.values.insert(it.key(), *decoded);
        else
            contents.unreadable.insert(it.key(), it.value());
    }
    return contents;
}

QByteArray write(const Contents &contents)
{
    QJsonObject values = contents.unreadable;
    for (auto it = contents.values.cbegin(); it != contents.values.cend(); ++it)
        values.insert(it.key(), encode(it.value()));
    QJsonObject root;
    root.insert(QLatin1String("format"), currentFormat);
    root.insert(QLatin1String("values"), values);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace marl::defaults_format
