#include "Broker/ComputerJSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <charconv>
#include <cmath>

namespace marl {

namespace {

qint64 roundHalfAway(double d)
{
    return static_cast<qint64>(std::round(d));
}

ComputerJSON fromQt(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return nullptr;
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return var.toLongLong();
        const double d = v.toDouble();
        // A whole number within the 64-bit range is an integer, whatever its written form.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<qint64>(d);
        return ComputerJSON::number(d);
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        ComputerJSON::Array out;
        out.reserve(a.size());
        for (const QJsonValue &item : a)
            out.push_back(fromQt(item));
        return out;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        ComputerJSON::Object out;
        for (auto it = o.begin(); it != o.end(); ++it)
            out.emplace_hint(out.end(), it.key(), fromQt(it.value()));
        return out;
    }
    case QJsonValue::Undefined:
        break;
    }
    return nullptr;
}

void appendDouble(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out.append('0');
        return;
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr - buf);
}

} // namespace

ComputerJSON ComputerJSON::object(std::initializer_list<std::pair<QString, ComputerJSON>> members)
{
    Object o;
    for (const auto &[key, value] : members)
        o.insert_or_assign(key, value);
    return o;
}

ComputerJSON ComputerJSON::milliseconds(const QDateTime &date)
{
    // A QDateTime holds whole milliseconds already.
    return date.toMSecsSinceEpoch();
}

ComputerJSON ComputerJSON::millisecondsFromSeconds(double secondsSince1970)
{
    return roundHalfAway(secondsSince1970 * 1000.0);
}

ComputerJSON ComputerJSON::frame(const QRectF &rect)
{
    const QRectF r = rect.normalized();
    return object({{QStringLiteral("x"), roundHalfAway(r.x())},
                   {QStringLiteral("y"), roundHalfAway(r.y())},
                   {QStringLiteral("w"), roundHalfAway(r.width())},
                   {QStringLiteral("h"), roundHalfAway(r.height())}});
}

const ComputerJSON *ComputerJSON::member(const QString &key) const
{
    const Object *o = objectValue();
    if (!o)
        return nullptr;
    const auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
}

std::optional<qint64> ComputerJSON::intValue() const
{
    if (const qint64 *i = std::get_if<qint64>(&m_value))
        return *i;
    if (const double *d = std::get_if<double>(&m_value)) {
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9007199254740992.0)
            return static_cast<qint64>(*d);
    }
    return std::nullopt;
}

std::optional<double> ComputerJSON::doubleValue() const
{
    if (const double *d = std::get_if<double>(&m_value))
        return *d;
    if (const qint64 *i = std::get_if<qint64>(&m_value))
        return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<bool> ComputerJSON::boolValue() const
{
    if (const bool *b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

std::optional<QString> ComputerJSON::stringValue() const
{
    if (const QString *s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

std::expected<ComputerJSON, QString> ComputerJSON::decode(QByteArrayView text)
{
    // The document reader takes only arrays and objects at the top: wrap the text in an array and
    // accept exactly one element.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text.data(), text.size()).append(']');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::unexpected(QStringLiteral("Unsupported JSON value"));
    return fromQt(doc.array().at(0));
}

std::optional<ComputerJSON> ComputerJSON::decodeObject(QByteArrayView text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromQt(QJsonValue(doc.object()));
}

void ComputerJSON::encodeString(QByteArray &out, const QString &s, bool escapeSlashes)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    out.append('"');
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '/':
            if (escapeSlashes)
                out.append("\\/");
            else
                out.append('/');
            break;
        default:
            if (u < 0x20) {
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void ComputerJSON::encodeInto(QByteArray &out, bool escapeSlashes) const
{
    switch (kind()) {
    case Kind::Bool:
        out.append(std::get<bool>(m_value) ? "true" : "false");
        break;
    case Kind::Int:
        out.append(QByteArray::number(std::get<qint64>(m_value)));
        break;
    case Kind::Double:
        appendDouble(out, std::get<double>(m_value));
        break;
    case Kind::String:
        encodeString(out, std::get<QString>(m_value), escapeSlashes);
        break;
    case Kind::Array: {
        out.append('[');
        bool first = true;
        for (const ComputerJSON &item : std::get<Array>(m_value)) {
            if (!first)
                out.append(',');
            first = false;
            item.encodeInto(out, escapeSlashes);
        }
        out.append(']');
        break;
    }
    case Kind::Object:
        encodeObject(out, std::get<Object>(m_value), escapeSlashes);
        break;
    case Kind::Null:
        out.append("null");
        break;
    }
}

void ComputerJSON::encodeObject(QByteArray &out, const Object &members, bool escapeSlashes)
{
    out.append('{');
    bool first = true;
    for (const auto &[key, value] : members) {
        if (!first)
            out.append(',');
        first = false;
        encodeString(out, key, escapeSlashes);
        out.append(':');
        value.encodeInto(out, escapeSlashes);
    }
    out.append('}');
}

QByteArray ComputerJSON::encode(bool escapeSlashes) const
{
    QByteArray out;
    encodeInto(out, escapeSlashes);
    return out;
}

} // namespace marl
