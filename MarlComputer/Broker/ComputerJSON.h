#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRectF>
#include <QString>

#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace marl {

// The one dynamic JSON value of the computer-control socket: frames, parameters, results and
// error fields. Integers and doubles are distinct alternatives (1 is not 1.0).
class ComputerJSON {
public:
    using Array = std::vector<ComputerJSON>;
    using Object = std::map<QString, ComputerJSON>;
    enum class Kind { Bool, Int, Double, String, Array, Object, Null };

    ComputerJSON() : m_value(std::nullptr_t{}) {}
    ComputerJSON(std::nullptr_t) : m_value(std::nullptr_t{}) {}
    ComputerJSON(bool b) : m_value(b) {}
    template<typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    ComputerJSON(I i) : m_value(static_cast<qint64>(i)) {}
    ComputerJSON(const QString &s) : m_value(s) {}
    ComputerJSON(QString &&s) : m_value(std::move(s)) {}
    ComputerJSON(const char *s) : m_value(QString::fromUtf8(s)) {}
    ComputerJSON(Array a) : m_value(std::move(a)) {}
    ComputerJSON(Object o) : m_value(std::move(o)) {}

    // Doubles are always built explicitly.
    static ComputerJSON number(double d) { ComputerJSON v; v.m_value = d; return v; }
    static ComputerJSON array(std::initializer_list<ComputerJSON> items) { return Array(items); }
    // A key given twice keeps the later value.
    static ComputerJSON object(std::initializer_list<std::pair<QString, ComputerJSON>> members);

    // Seconds since 1970 times 1000, rounded half away from zero.
    static ComputerJSON milliseconds(const QDateTime &date);
    static ComputerJSON millisecondsFromSeconds(double secondsSince1970);
    // {"x","y","w","h"} of the normalised rectangle, each rounded half away from zero.
    static ComputerJSON frame(const QRectF &rect);

    Kind kind() const { return static_cast<Kind>(m_value.index()); }

    // The member of an object; nullptr when missing or when this is not an object.
    const ComputerJSON *member(const QString &key) const;
    const ComputerJSON *operator[](const QString &key) const { return member(key); }

    std::optional<qint64> intValue() const;
    std::optional<double> doubleValue() const;
    std::optional<bool> boolValue() const;
    std::optional<QString> stringValue() const;
    const QString *string() const { return std::get_if<QString>(&m_value); }
    const Array *arrayValue() const { return std::get_if<Array>(&m_value); }
    const Object *objectValue() const { return std::get_if<Object>(&m_value); }
    Object *objectValue() { return std::get_if<Object>(&m_value); }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(m_value); }
    bool isObject() const { return std::holds_alternative<Object>(m_value); }

    // Reads one JSON text value; the error text is "Unsupported JSON value" or the reader's own.
    static std::expected<ComputerJSON, QString> decode(QByteArrayView text);
    // Reads a JSON text that must be an object; nullopt otherwise (cheaper than decode for frames).
    static std::optional<ComputerJSON> decodeObject(QByteArrayView text);

    // Compact JSON, object keys ascending. With escapeSlashes "/" is written as "\/".
    QByteArray encode(bool escapeSlashes = false) const;
    void encodeInto(QByteArray &out, bool escapeSlashes = false) const;
    static void encodeString(QByteArray &out, const QString &s, bool escapeSlashes);
    static void encodeObject(QByteArray &out, const Object &members, bool escapeSlashes = false);

    bool operator==(const ComputerJSON &) const = default;

private:
    std::variant<bool, qint64, double, QString, Array, Object, std::nullptr_t> m_value;
};


} // namespace marl
