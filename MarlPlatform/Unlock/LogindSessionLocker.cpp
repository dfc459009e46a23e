#include "Unlock/LogindSessionLocker.h"

#include "Session/LogindSession.h"

#include <QDBusMessage>

namespace marl {

LogindSessionLocker::LogindSessionLocker(QDBusConnection bus) : m_bus(std::move(bus)) {}

bool LogindSessionLocker::call(const QString &method)
{
    const std::optional<QString> session = LogindSession::find(m_bus);
    if (!session)
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), *session,
                                                             QStringLiteral("org.freedesktop.login1.Session"), method);
    return m_bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

bool LogindSessionLocker::lock() { return call(QStringLiteral("Lock")); }

bool LogindSessionLocker::unlock() { return call(QStringLiteral("Unlock")); }

bool LogindSessionLocker::isLocked()
{
    const std::optional<QString> session = LogindSession::find(m_bus);
    if (!session)
        return false;
    if (LogindSession::flag(m_bus, *session, QStringLiteral("Active")) == false)
        return false;
    return LogindSession::flag(m_bus, *session, QStringLiteral("LockedHint")).value_or(false);
}

} // namespace marl
