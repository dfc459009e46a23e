#include "AwakeShared/AwakeJSON.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace marl::AwakeJSON {

namespace {

QByteArray write(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted, so the compact form is also the sorted form.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Reads the members of one object; the first failure sticks and names the key.
class Reader {
public:
    explicit Reader(QJsonObject object) : m_object(std::move(object)) {}

    const QString &error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }

    std::optional<QJsonValue> value(const QString &key, bool required)
    {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull()) {
            if (required)
                fail(QStringLiteral("missing key \"%1\"").arg(key));
            return std::nullopt;
        }
        return v;
    }

    std::optional<QString> string(const QString &key, bool required = true)
    {
        const auto v = value(key, required);
        if (!v)
            return std::nullopt;
        if (!v->isString())
            return wrongType(key, "a string");
        return v->toString();
    }

    std::optional<bool> boolean(const QString &key, bool required = true)
    {
        const auto v = value(key, required);
        if (!v)
            return std::nullopt;
        if (!v->isBool())
            return wrongType(key, "a Boolean");
        return v->toBool();
    }

    std::optional<qint64> integer(const QString &key, bool required = true)
    {
        const auto v = value(key, required);
        if (!v)
            return std::nullopt;
        if (!v->isDouble())
            return wrongType(key, "an integer");
        const qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 whole = v->toInteger(sentinel);
        if (whole == sentinel)
            return wrongType(key, "a 64-bit integer");
        return whole;
    }

    std::optional<AwakeDate> date(const QString &key, bool required = true)
    {
        const auto v = value(key, required);
        if (!v)
            return std::nullopt;
        if (!v->isDouble() || !std::isfinite(v->toDouble()))
            return wrongType(key, "a number of seconds");
        return v->toDouble();
    }

    std::optional<QUuid> uuid(const QString &key, bool required = true)
    {
        const auto text = string(key, required);
        if (!text)
            return std::nullopt;
        const auto parsed = parseUuid(*text);
        if (!parsed)
            return wrongType(key, "a UUID");
        return parsed;
    }

    std::optional<AwakeEndReason> reason(const QString &key, bool required = true)
    {
        const auto text = string(key, required);
        if (!text)
            return std::nullopt;
        const auto parsed = awakeEndReasonFromRaw(*text);
        if (!parsed)
            return wrongType(key, "an end reason");
        return parsed;
    }

    std::optional<QJsonObject> object(const QString &key, bool required = true)
    {
        const auto v = value(key, required);
        if (!v)
            return std::nullopt;
        if (!v->isObject())
            return wrongType(key, "an object");
        return v->toObject();
    }

    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

private:
    std::nullopt_t wrongType(const QString &key, const char *expected)
    {
        fail(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
        return std::nullopt;
    }

    QJsonObject m_object;
    QString m_error;
};

Decoded<QJsonObject> parseObject(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("not JSON: %1").arg(error.errorString()));
    if (!document.isObject())
        return std::unexpected(QStringLiteral("not a JSON object"));
    return document.object();
}

QJsonObject endObject(const AwakeEnd &value)
{
    QJsonObject object;
    object.insert(QStringLiteral("reason"), rawValue(value.reason));
    object.insert(QStringLiteral("at"), value.at);
    return object;
}

std::optional<AwakeEnd> readEnd(Reader &outer, const QJsonObject &object)
{
    Reader reader(object);
    const auto reason = reader.reason(QStringLiteral("reason"));
    const auto at = reader.date(QStringLiteral("at"));
    if (!reader.ok()) {
        outer.fail(reader.error());
        return std::nullopt;
    }
    return AwakeEnd{*reason, *at};
}

template<typename T>
Decoded<T> finish(const Reader &reader, T value)
{
    if (!reader.ok())
        return std::unexpected(reader.error());
    return value;
}

} // namespace

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QByteArray encode(const AwakeHoldRequest &value)
{
    QJsonObject object;
    object.insert(QStringLiteral("holdId"), uuidText(value.holdId));
    if (value.until)
        object.insert(QStringLiteral("until"), *value.until);
    object.insert(QStringLiteral("leaseSeconds"), value.leaseSeconds);
    object.insert(QStringLiteral("batteryFloor"), value.batteryFloor);
    object.insert(QStringLiteral("reason"), value.reason);
    if (value.renew)
        object.insert(QStringLiteral("renew"), *value.renew);
    return write(object);
}

QByteArray encode(const AwakeHelperStatus &value)
{
    QJsonObject object;
    object.insert(QStringLiteral("protocolVersion"), value.protocolVersion);
    object.insert(QStringLiteral("helperVersion"), value.helperVersion);
    object.insert(QStringLiteral("active"), value.active);
    if (value.holdId)
        object.insert(QStringLiteral("holdId"), uuidText(*value.holdId));
    if (value.startedAt)
        object.insert(QStringLiteral("startedAt"), *value.startedAt);
    if (value.until)
        object.insert(QStringLiteral("until"), *value.until);
    if (value.leaseExpiresAt)
        object.insert(QStringLiteral("leaseExpiresAt"), *value.leaseExpiresAt);
    if (value.sleepDisabled)
        object.insert(QStringLiteral("sleepDisabled"), *value.sleepDisabled);
    if (value.lastEnd)
        object.insert(QStringLiteral("lastEnd"), endObject(*value.lastEnd));
    return write(object);
}

QByteArray encode(const AwakeHelperInfo &value)
{
    QJsonObject object;
    object.insert(QStringLiteral("protocolVersion"), value.protocolVersion);
    object.insert(QStringLiteral("helperVersion"), value.helperVersion);
    return write(object);
}

QByteArray encode(const AwakeEnd &value)
{
    return write(endObject(value));
}

QByteArray encode(const AwakeHold &value)
{
    QJsonObject object;
    object.insert(QStringLiteral("holdId"), uuidText(value.holdId));
    object.insert(QStringLiteral("startedAt"), value.startedAt);
    if (value.until)
        object.insert(QStringLiteral("until"), *value.until);
    object.insert(QStringLiteral("leaseExpiresAt"), value.leaseExpiresAt);
    object.insert(QStringLiteral("batteryFloor"), value.batteryFloor);
    object.insert(QStringLiteral("reason"), value.reason);
    object.insert(QStringLiteral("sleepWasDisabledBefore"), value.sleepWasDisabledBefore);
    object.insert(QStringLiteral("bootSession"), value.bootSession);
    if (value.restoreReason)
        object.insert(QStringLiteral("restoreReason"), rawValue(*value.restoreReason));
    return write(object);
}

Decoded<AwakeHoldRequest> decodeHoldRequest(const QByteArray &data)
{
    const auto object = parseObject(data);
    if (!object)
        return std::unexpected(object.error());
    Reader reader(*object);
    AwakeHoldRequest value;
    value.holdId = reader.uuid(QStringLiteral("holdId")).value_or(QUuid());
    value.until = reader.date(QStringLiteral("until"), false);
    value.leaseSeconds = reader.integer(QStringLiteral("leaseSeconds")).value_or(0);
    value.batteryFloor = reader.integer(QStringLiteral("batteryFloor")).value_or(0);
    value.reason = reader.string(QStringLiteral("reason")).value_or(QString());
    value.renew = reader.boolean(QStringLiteral("renew"), false);
    return finish(reader, std::move(value));
}

Decoded<AwakeHelperStatus> decodeHelperStatus(const QByteArray &data)
{
    const auto object = parseObject(data);
    if (!object)
        return std::unexpected(object.error());
    Reader reader(*object);
    AwakeHelperStatus value;
    value.protocolVersion = reader.integer(QStringLiteral("protocolVersion")).value_or(0);
    value.helperVersion = reader.string(QStringLiteral("helperVersion")).value_or(QString());
    value.active = reader.boolean(QStringLiteral("active")).value_or(false);
    value.holdId = reader.uuid(QStringLiteral("holdId"), false);
    value.startedAt = reader.date(QStringLiteral("startedAt"), false);
    value.until = reader.date(QStringLiteral("until"), false);
    value.leaseExpiresAt = reader.date(QStringLiteral("leaseExpiresAt"), false);
    value.sleepDisabled = reader.boolean(QStringLiteral("sleepDisabled"), false);
    if (const auto end = reader.object(QStringLiteral("lastEnd"), false))
        value.lastEnd = readEnd(reader, *end);
    return finish(reader, std::move(value));
}

Decoded<AwakeHelperInfo> decodeHelperInfo(const QByteArray &data)
{
    const auto object = parseObject(data);
    if (!object)
        return std::unexpected(object.error());
    Reader reader(*object);
    AwakeHelperInfo value;
    value.protocolVersion = reader.integer(QStringLiteral("protocolVersion")).value_or(0);
    value.helperVersion = reader.string(QStringLiteral("helperVersion")).value_or(QString());
    return finish(reader, std::move(value));
}

Decoded<AwakeEnd> decodeEnd(const QByteArray &data)
{
    const auto object = parseObject(data);
    if (!object)
        return std::unexpected(object.error());
    Reader reader(*object);
    const auto end = readEnd(reader, *object);
    if (!end)
        return std::unexpected(reader.error());
    return *end;
}

Decoded<AwakeHold> decodeHold(const QByteArray &data)
{
    const auto object = parseObject(data);
    if (!object)
        return std::unexpected(object.error());
    Reader reader(*object);
    AwakeHold value;
    value.holdId = reader.uuid(QStringLiteral("holdId")).value_or(QUuid());
    value.startedAt = reader.date(QStringLiteral("startedAt")).value_or(0);
    value.until = reader.date(QStringLiteral("until"), false);
    value.leaseExpiresAt = reader.date(QStringLiteral("leaseExpiresAt")).value_or(0);
    value.batteryFloor = reader.integer(QStringLiteral("batteryFloor")).value_or(0);
    value.reason = reader.string(QStringLiteral("reason")).value_or(QString());
    value.sleepWasDisabledBefore = reader.boolean(QStringLiteral("sleepWasDisabledBefore")).value_or(false);
    value.bootSession = reader.string(QStringLiteral("bootSession")).value_or(QString());
    value.restoreReason = reader.reason(QStringLiteral("restoreReason"), false);
    return finish(reader, std::move(value));
}

} // namespace marl::AwakeJSON
