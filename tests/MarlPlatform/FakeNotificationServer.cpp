#include "FakeNotificationServer.h"


FakeNotificationServer::FakeNotificationServer()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
}

bool FakeNotificationServer::start()
{
    return m_bus.isConnected()
        && m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                                    const QString &body, const QStringList &actions, const QVariantMap &, int)
{
    const uint id = replacesId ? replacesId : m_next++;
    shown.append({id, appName, replacesId, summary, body, actions});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    closed.append(id);
    emit NotificationClosed(id, 3);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    ++capabilityQuestions;
    return capabilities;
}
