#include "FakePowerServices.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QMutexLocker>
#include <QThread>

#include <poll.h>
#include <unistd.h>

namespace marl::testing {

namespace {
const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString upowerService = QStringLiteral("org.freedesktop.UPower");
} // namespace

FakeLoginManager::FakeLoginManager()
    : m_bus(std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-login"))))
{
    // Registered before the move: the registration makes a child of this object, and a child can
    // only be made on the parent's thread (it moves along with it).
    m_bus->registerVirtualObject(loginPath, this);
    m_thread.start();
    moveToThread(&m_thread);
    m_bus->registerService(loginService);
}

FakeLoginManager::~FakeLoginManager()
{
    m_bus->unregisterService(loginService);
    m_bus->unregisterObject(loginPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-login"));
    m_thread.quit();
    m_thread.wait();
    for (const Held &held : std::as_const(m_held))
        ::close(held.readEnd);
}

void FakeLoginManager::setProperty(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    m_properties.insert(key, value);
}

void FakeLoginManager::removeProperty(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_properties.remove(key);
}

void FakeLoginManager::setPropertyDelayMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_propertyDelayMs = ms;
}

void FakeLoginManager::setInhibitDelayMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_inhibitDelayMs = ms;
}

QList<FakeLoginManager::Lock> FakeLoginManager::locks()
{
    QMutexLocker lock(&m_mutex);
    QList<Lock> alive;
    for (qsizetype i = m_held.size() - 1; i >= 0; --i) {
        pollfd p{m_held[i].readEnd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLIN | POLLERR))) {
            ::close(m_held[i].readEnd);
            m_held.removeAt(i);
        }
    }
    for (const Held &held : std::as_const(m_held))
        alive.append(held.lock);
    return alive;
}

QString FakeLoginManager::introspect(const QString &) const
{
    return {};
}

bool FakeLoginManager::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && message.member() == QLatin1String("Get")) {
        const QString key = message.arguments().value(1).toString();
        int delay = 0;
        {
            QMutexLocker lock(&m_mutex);
            delay = m_propertyDelayMs;
        }
        if (delay > 0)
            QThread::msleep(ulong(delay));
        QMutexLocker lock(&m_mutex);
        if (!m_properties.contains(key)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), key));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_properties.value(key)))));
        return true;
    }
    if (message.member() == QLatin1String("Inhibit")) {
        const QVariantList args = message.arguments();
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        int delay = 0;
        {
            QMutexLocker lock(&m_mutex);
            m_held.append(Held{Lock{args.value(0).toString(), args.value(1).toString(), args.value(2).toString(),
                                    args.value(3).toString()},
                               fds[0]});
            delay = m_inhibitDelayMs;
        }
        if (delay > 0)
            QThread::msleep(ulong(delay));
        const QDBusUnixFileDescriptor descriptor(fds[1]);
        ::close(fds[1]);
        connection.send(message.createReply(QVariant::fromValue(descriptor)));
        return true;
    }
    return false;
}

FakeUPower::FakeUPower()
    : m_bus(std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-upower"))))
{
    // Before the move, as the login manager's.
    m_bus->registerVirtualObject(QStringLiteral("/org/freedesktop/UPower"), this, QDBusConnection::SubPath);
    m_thread.start();
    moveToThread(&m_thread);
    m_bus->registerService(upowerService);
}

FakeUPower::~FakeUPower()
{
    m_bus->unregisterService(upowerService);
    m_bus->unregisterObject(QStringLiteral("/org/freedesktop/UPower"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-upower"));
    m_thread.quit();
    m_thread.wait();
}

void FakeUPower::announce(const QString &path, const QString &interface, const QVariantMap &changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    m_bus->send(signal);
}

QString FakeUPower::introspect(const QString &) const
{
    return {};
}

bool FakeUPower::handleMessage(const QDBusMessage &, const QDBusConnection &)
{
    return false;
}

} // namespace marl::testing
