#include "Session/LogindSleepMonitor.h"

#include "Logging/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace marl {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

SleepMonitor::~SleepMonitor() = default;

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QString why, QObject *parent)
    : SleepMonitor(parent), m_bus(std::move(bus)), m_why(std::move(why))
{
    m_bus.connect(service, path, manager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

LogindSleepMonitor::~LogindSleepMonitor()
{
    m_bus.disconnect(service, path, manager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void LogindSleepMonitor::setDelaying(bool delaying)
{
    if (delaying == m_wanted)
        return;
    m_wanted = delaying;
    ++m_generation;
    if (delaying) {
        take();
    } else if (m_lock.isValid()) {
        // Closing our copy of the descriptor lets the login manager go on.
        m_lock = QDBusUnixFileDescriptor();
        emit lockedChanged();
    }
}

void LogindSleepMonitor::take()
{
    if (m_lock.isValid() || !m_bus.isConnected())
        return;
    const quint64 generation = m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Marl") << m_why << QStringLiteral("delay");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            qCWarning(logPlatform, "no sleep delay lock: %s", qUtf8Printable(reply.error().message()));
            return;
        }
        // Turned off (or on again) meanwhile: the descriptor closes when the reply goes.
        if (generation != m_generation || !m_wanted || m_lock.isValid())
            return;
        m_lock = reply.value();
        emit lockedChanged();
    });
}

void LogindSleepMonitor::prepareForSleep(bool starting)
{
    if (starting) {
        emit willSleep();
        return;
    }
    // A lock that was refused before the sleep is asked for again.
    if (m_wanted && !m_lock.isValid())
        take();
    emit woke();
}

} // namespace marl
