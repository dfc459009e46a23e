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
    // Read once after subscribing: a press asks on every key, and a blocking bus call there
    // would stall the key's handling for as long as logind takes to answer.
    if (const auto active = flag(QStringLiteral("Active")))
        m_active = *active;
    if (const auto hint = flag(QStringLiteral("LockedHint")))
        m_lockedHint = *hint;
}

std::optional<bool> LogindScreenLock::flag(const QString &name)
{
    if (m_session.isEmpty())
        return std::nullopt;
    return LogindSession::flag(m_bus, m_session, name);
}

bool LogindScreenLock::isLocked()
{
    return m_lockedHint || !m_active;
}

void LogindScreenLock::sessionChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    if (interface != sessionInterface)
        return;
    const QString activeName = QStringLiteral("Active");
    const QString hintName = QStringLiteral("LockedHint");
    if (const auto it = changed.find(hintName); it != changed.end())
        m_lockedHint = it->toBool();
    else if (invalidated.contains(hintName))
        m_lockedHint = flag(hintName).value_or(false);
    std::optional<bool> active;
    if (const auto it = changed.find(activeName); it != changed.end())
        active = it->toBool();
    else if (invalidated.contains(activeName))
        active = flag(activeName).value_or(true);
    if (!active)
        return;
    const bool lost = m_active && !*active;
    m_active = *active;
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
