#include "Power/LogindActivityInhibitor.h"

#include "Logging/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace marl {

LogindActivityInhibitor::LogindActivityInhibitor(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

void LogindActivityInhibitor::begin(const QString &reason)
{
    if (m_wanted)
        return;
    m_wanted = true;
    const quint64 generation = ++m_generation;
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("Marl") << reason << QStringLiteral("block");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            qCWarning(logPlatform, "no idle inhibitor lock: %s", qUtf8Printable(reply.error().message()));
            return;
        }
        // Ended (or begun again) meanwhile: the descriptor closes when the reply goes.
        if (generation != m_generation || !m_wanted)
            return;
        m_lock = reply.value();
        emit lockedChanged();
    });
}

void LogindActivityInhibitor::end()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    ++m_generation;
    if (m_lock.isValid()) {
        m_lock = QDBusUnixFileDescriptor();
        emit lockedChanged();
    }
}

} // namespace marl
