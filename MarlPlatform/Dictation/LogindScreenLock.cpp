#include "Dictation/LogindScreenLock.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace marl {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
} // namespace

LogindScreenLock::LogindScreenLock(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSessionByPID"));
    call << quint32(QCoreApplication::applicationPid());
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_session = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    m_bus.connect(service, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                  QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (m_session.isEmpty())
        return;
    m_bus.connect(service, m_session, sessionInterface, QStringLiteral("Lock"), this, SLOT(locked()));
    m_bus.connect(service, m_session, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                  this, SLOT(sessionChanged(QString, QVariantMap, QStringList)));
    if (const auto active = property(QStringLiteral("Active")))
        m_active = active->toBool();
}

std::optional<QVariant> LogindScreenLock::property(const QString &name) const
{
    if (m_session.isEmpty())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, m_session, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << sessionInterface << name;
    const QDBusMessage reply = QDBusConnection(m_bus).call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value;
}

bool LogindScreenLock::isLocked()
{
    const auto hint = property(QStringLiteral("LockedHint"));
    const auto active = property(QStringLiteral("Active"));
    return (hint && hint->toBool()) || (active && !active->toBool());
}

void LogindScreenLock::sessionChanged(const QString &, const QVariantMap &changed, const QStringList &)
{
    const auto it = changed.find(QStringLiteral("Active"));
    if (it == changed.end())
        return;
    const bool active = it->toBool();
    const bool lost = m_active && !active;
    m_active = active;
    if (lost && onDiscard)
        onDiscard();
}

void LogindScreenLock::locked()
{
    if (onDiscard)
        onDiscard();
}

void LogindScreenLock::prepareForSleep(bool starting)
{
    if (starting && onDiscard)
        onDiscard();
}

std::unique_ptr<ScreenLock> ScreenLock::logind()
{
    return std::make_unique<LogindScreenLock>(QDBusConnection::systemBus());
}

} // namespace marl
