#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace marl {

// The user's defaults: values under dotted area-and-key names, kept with their type. A value is
// one of a Boolean (bool), a whole number (qint64), a fractional number (double), text (QString),
// bytes (QByteArray), an array (QVariantList) or a map (QVariantMap) of such values; the types
// stay apart, so a stored Boolean is never read back as a number, nor bytes as text.
//
// Services take a UserDefaults& (the application passes the file-backed store, tests an
// in-memory one). Use it from the main thread; changes are announced with valueChanged.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UserDefaults() override;

    // The stored value, or an invalid QVariant when the key has none.
    virtual QVariant value(const QString &key) const = 0;
    virtual QStringList keys() const = 0;
    // Stores a value after bringing it to the kept types (int types to qint64, float to double,
    // QStringList to an array of text). An invalid QVariant removes the key. A value of any other
    // type is refused and nothing changes.
    bool setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    bool contains(const QString &key) const { return value(key).isValid(); }

    // The application's own defaults: made on first use as the file-backed store at
    // FileUserDefaults::standardPath(AppPaths::current()), unless setStandard() chose another store
    // before (tests and previews pass an in-memory one). Main thread only.
    static UserDefaults &standard();
    // Makes `defaults` (not owned; it must outlive its use) the standard store; nullptr goes back to
    // the file-backed one.
    static void setStandard(UserDefaults *defaults);

    // Typed reads: each answers only for a value of that type.
    std::optional<bool> boolean(const QString &key) const;
    // A whole or fractional number; a Boolean is not a number.
    std::optional<double> number(const QString &key) const;
    // A whole number (a fractional number that is whole counts as well).
    std::optional<qint64> integer(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QVariantList> array(const QString &key) const;
    std::optional<QVariantMap> map(const QString &key) const;

    // The value in the kept types, or none when it cannot be stored.
    static std::optional<QVariant> normalized(const QVariant &value);
    // Equal values of the same kept types (QVariant's own == takes 1 and 1.0 for the same).
    static bool identical(const QVariant &a, const QVariant &b);

signals:
    void valueChanged(const QString &key);
    // The stored values could not be written (a full disk): sent once, when writes begin to fail;
    // a store that keeps trying sends it again only after a write succeeded in between.
    void saveFailed();

protected:
    // Stores an already normalised value; an invalid one removes the key. Returns whether the
    // stored value changed.
    virtual bool store(const QString &key, const QVariant &value) = 0;
};

} // namespace marl
