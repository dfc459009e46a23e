#include "Unlock/ScreenSaverDisplayHold.h"

#include <QCoreApplication>
#include <QDBusMessage>

namespace marl {

namespace {
QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}
} // namespace

ScreenSaverDisplayHold::ScreenSaverDisplayHold(QDBusConnection session) : m_bus(std::move(session)) {}

std::optional<quint32> ScreenSaverDisplayHold::hold(const QString &reason)
{
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        application = QStringLiteral("Marl");
    call << application << reason;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant cookie = reply.arguments().constFirst();
    if (cookie.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    return cookie.toUInt();
}

void ScreenSaverDisplayHold::release(quint32 cookie)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    m_bus.call(call, QDBus::Block, 2000);
}

} // namespace marl
