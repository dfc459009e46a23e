#include "Session/ShutdownDelay.h"

#include "Logging/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace marl {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

ShutdownDelay::ShutdownDelay(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    m_bus.connect(service, path, manager, QStringLiteral("PrepareForShutdown"), this, SLOT(prepareForShutdown(bool)));
}

ShutdownDelay::~ShutdownDelay()
{
    m_bus.disconnect(service, path, manager, QStringLiteral("PrepareForShutdown"), this, SLOT(prepareForShutdown(bool)));
}

void ShutdownDelay::take()
{
    if (holding() || m_asking || !m_bus.isConnected())
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << QStringLiteral("Marl")
         << QStringLiteral("Marl restores this computer's settings before it shuts down.") << QStringLiteral("delay");
    // Asynchronous: the login manager may be slow, and the application never waits for it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            qCWarning(logApp, "no shutdown delay lock: %s", qUtf8Printable(reply.error().message()));
            return;
        }
        m_lock = reply.value();
        emit holdingChanged();
    });
}

void ShutdownDelay::release()
{
    if (!holding())
        return;
    // Closing our copy of the descriptor is what lets the login manager go on.
    m_lock = QDBusUnixFileDescriptor();
    emit holdingChanged();
}

void ShutdownDelay::prepareForShutdown(bool starting)
{
    if (!starting) {
        // Called off: be ready for the next one.
        m_ending = false;
        take();
        return;
    }
    if (m_ending)
        return;
    m_ending = true;
    runPreparation(QPointer<ShutdownDelay>(this));
}

QCoro::Task<void> ShutdownDelay::runPreparation(QPointer<ShutdownDelay> self)
{
    if (self && self->prepare)
        co_await self->prepare();
    if (!self)
        co_return;
    self->release();
    emit self->readyToEnd();
}

} // namespace marl
