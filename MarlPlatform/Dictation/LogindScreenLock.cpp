#include "Dictation/LogindScreenLock.h"

#include "Session/LogindSession.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>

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
    if (const auto active = flag(QStringLiteral("Active")))
        m_active = *active;
}

std::optional<bool> LogindScreenLock::flag(const QString &name)
{
    if (m_session.isEmpty())
        return std::nullopt;
    return LogindSession::flag(m_bus, m_session, name);
}

bool LogindScreenLock::isLocked()
{
    const auto hint = flag(QStringLiteral("LockedHint"));
    const auto active = flag(QStringLiteral("Active"));
    return (hint && *hint) || (active && !*active);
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
