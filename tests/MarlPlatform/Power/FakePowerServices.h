#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace marl::testing {

// logind's Manager as far as the lid and the activity use it: the LidClosed and HandleLidSwitch
// properties (either may be missing) and Inhibit, whose lock lasts until every copy of the
// descriptor it hands out is closed. Served from a connection and a thread of its own, so the code
// under test may call it synchronously.
class FakeLoginManager final : public QDBusVirtualObject {
public:
    FakeLoginManager();
    ~FakeLoginManager() override;

    void setProperty(const QString &key, const QVariant &value);
    void removeProperty(const QString &key);
    // Inhibit answers only after this long (the lock still counts from the call).
    void setInhibitDelayMs(int ms);
    // Property reads answer only after this long (a slow logind).
    void setPropertyDelayMs(int ms);

    struct Lock {
        QString what, who, why, mode;
    };
    // The locks still held.
    QList<Lock> locks();

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    mutable QMutex m_mutex;
    QVariantMap m_properties;
    struct Held {
        Lock lock;
        int readEnd = -1;
    };
    QList<Held> m_held;
    int m_inhibitDelayMs = 0;
    int m_propertyDelayMs = 0;
    QThread m_thread;
    std::unique_ptr<QDBusConnection> m_bus;
};

// UPower's name and objects, announcing property changes on any of its paths.
class FakeUPower final : public QDBusVirtualObject {
public:
    FakeUPower();
    ~FakeUPower() override;

    void announce(const QString &path, const QString &interface, const QVariantMap &changed);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QThread m_thread;
    std::unique_ptr<QDBusConnection> m_bus;
};

} // namespace marl::testing
