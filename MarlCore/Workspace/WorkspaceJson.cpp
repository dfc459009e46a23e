/*
 * Implements the strict JSON reading that the workspace decoders share, along with the text
 * comparison, hash and word casing they use. The typed Reader methods go through required or
 * optional, which settle whether a value is there, and then check its type. A failed read returns
 * a harmless default and clears one flag that is never set again, so callers must test ok() before
 * they use anything they read.
 */
#include "Workspace/WorkspaceJson.h"

#include "Runtime/Text.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace marl::workspace {

bool sameText(const QString &a, const QString &b)
{
    // The plain comparison comes first and spares most equal texts the normalization. "é" as one
    // code point and as "e" with a combining accent differ there but are equal in the second test.
    return a == b || text::equalNFC(a, b);
}

size_t textHash(const QString &text, size_t seed)
{
    // Normalizing first gives texts that sameText holds equal the same hash, which hashed
    // containers depend on.
    return qHash(text.normalized(QString::NormalizationForm_C), seed);
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose top level is an array is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // An integer literal is kept exactly; a fractional one, or one beyond 64 bits, is refused.
    const qint64 a = value.toInteger(0);
    // toInteger returns its default when the number is not a whole 64-bit one, so two different
    // defaults expose that case: 7 gives 7 and 7, while 1.5 gives 0 and 1 and is refused. With a
    // single default, a real 0 could not be told from a failure.
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

QString capitalizedWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    // Going by code point keeps surrogate pairs together, and converting each as a string lets one
    // letter become several, as "ß" becomes "SS". "needs YOU" comes out as "Needs You".
    const QList<uint> codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        const char32_t point = char32_t(c);
        const QString one = QString::fromUcs4(&point, 1);
        if (text::isWhitespace(point)) {
            out += one;
            wordStart = true;
            continue;
        }
        out += wordStart ? one.toUpper() : one.toLower();
        wordStart = false;
    }
    return out;
}

Reader Reader::of(const QJsonValue &value)
{
    // A value that is not an object reads as an empty one. The explicit failure matters to a
    // decoder with only optional fields, which would otherwise accept it.
    Reader reader(value.toObject());
    if (!value.isObject())
        reader.fail();
    return reader;
}

// Fails the reader on a missing or null member but still returns the value, so the typed caller
// can convert it to its default.
QJsonValue Reader::required(QLatin1StringView key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        m_ok = false;
    return value;
}

std::optional<QJsonValue> Reader::optional(QLatin1StringView key)
{
    // Missing and null are treated alike and neither is a failure.
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QString Reader::string(QLatin1StringView key)
{
    const QJsonValue value = required(key);
    if (!value.isString())
        m_ok = false;
    return value.toString();
}

bool Reader::boolean(QLatin1StringView key)
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        m_ok = false;
    return value.toBool();
}

double Reader::number(QLatin1StringView key)
{
    const QJsonValue value = required(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        m_ok = false;
    return value.toDouble();
}

qint64 Reader::integer(QLatin1StringView key)
{
    const auto n = wholeNumber(required(key));
    if (!n)
        m_ok = false;
    // The 0 given on failure looks like a real count; only ok() tells them apart.
    return n.value_or(0);
}

QJsonArray Reader::array(QLatin1StringView key)
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        m_ok = false;
    return value.toArray();
}

QJsonObject Reader::object(QLatin1StringView key)
{
    const QJsonValue value = required(key);
    if (!value.isObject())
        m_ok = false;
    return value.toObject();
}

QStringList Reader::strings(QLatin1StringView key)
{
    QStringList out;
    for (const QJsonValue &element : array(key)) {
        if (!element.isString()) {
            m_ok = false;
            // One element of another type discards the strings already read, so no partial list is
            // returned.
            return {};
        }
        out.append(element.toString());
    }
    return out;
}

std::optional<QString> Reader::optionalString(QLatin1StringView key)
{
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    // A present value of the wrong type is an error, not an absent one, so it fails the reader as
    // well as returning none.
    if (!value->isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toString();
}

std::optional<bool> Reader::optionalBoolean(QLatin1StringView key)
{
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<double> Reader::optionalNumber(QLatin1StringView key)
{
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble() || !std::isfinite(value->toDouble())) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<qint64> Reader::optionalInteger(QLatin1StringView key)
{
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    const auto n = wholeNumber(*value);
    if (!n)
        m_ok = false;
    return n;
}

std::optional<QJsonArray> Reader::optionalArray(QLatin1StringView key)
{
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toArray();
}

std::optional<QJsonObject> Reader::optionalObject(QLatin1StringView key)
{
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    if (!value->isObject()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toObject();
}

} // namespace marl::workspace
