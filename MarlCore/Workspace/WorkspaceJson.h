#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Strict readers for the workspace replies: a required key must be present, not null and of its
// type; an optional key may be missing or null; a present value of another type fails the whole
// document. A reader remembers its first failure, so a decoder reads every field and asks once.
namespace marl::workspace {

// The sentence for a reply that does not decode as what was asked for.
inline const QString unreadableReply = QStringLiteral("Marl sent a reply this app could not read.");

// A reply's member name, for Reader's look-ups.
inline QLatin1StringView key(const char *name)
{
    return QLatin1StringView(name);
}

// Text compared as the user sees it: letter case counts, canonically equivalent forms are equal.
bool sameText(const QString &a, const QString &b);
// The hash that agrees with sameText.
size_t textHash(const QString &text, size_t seed = 0);

// A JSON object parsed from bytes, or none when they are not one.
std::optional<QJsonObject> parseObject(const QByteArray &bytes);

class Reader {
public:
    explicit Reader(QJsonObject object) : m_object(std::move(object)) {}
    // A reader of a value that must be an object.
    static Reader of(const QJsonValue &value);

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    const QJsonObject &object() const { return m_object; }

    QString string(QLatin1StringView key);
    bool boolean(QLatin1StringView key);
    double number(QLatin1StringView key);
    qint64 integer(QLatin1StringView key); // whole, within 64 bits
    QJsonArray array(QLatin1StringView key);
    QJsonObject object(QLatin1StringView key);
    QStringList strings(QLatin1StringView key);

    std::optional<QString> optionalString(QLatin1StringView key);
    std::optional<bool> optionalBoolean(QLatin1StringView key);
    std::optional<double> optionalNumber(QLatin1StringView key);
    std::optional<qint64> optionalInteger(QLatin1StringView key);
    std::optional<QJsonArray> optionalArray(QLatin1StringView key);
    std::optional<QJsonObject> optionalObject(QLatin1StringView key);

    // Each element of an array decoded; the first that fails fails the reader.
    template<typename T>
    QList<T> each(const QJsonArray &array, const std::function<std::optional<T>(const QJsonValue &)> &decode)
    {
        QList<T> out;
        out.reserve(array.size());
        for (const QJsonValue &element : array) {
            std::optional<T> value = decode(element);
            if (!value) {
                m_ok = false;
                return {};
            }
            out.append(std::move(*value));
        }
        return out;
    }

private:
    QJsonValue required(QLatin1StringView key);
    std::optional<QJsonValue> optional(QLatin1StringView key);

    QJsonObject m_object;
    bool m_ok = true;
};

// A whole number that fits in 64 bits (a fractional number is not one).
std::optional<qint64> wholeNumber(const QJsonValue &value);

// The first letter of every white-space separated word upper case, every other letter lower case.
QString capitalizedWords(const QString &text);

} // namespace marl::workspace
