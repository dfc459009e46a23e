#include "Helper/HelperListener.h"

#include "Helper/AwakeHelperService.h"
#include "Helper/HelperLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QMetaObject>

namespace marl {

namespace {

const QString refusal = QStringLiteral("Only the installed Marl application may use this helper.");

// Counts a call as pending from its arrival until it is queued to the service or refused.
class PendingCall {
public:
    explicit PendingCall(std::atomic<int> &count) : m_count(count) { ++m_count; }
    ~PendingCall() { --m_count; }
    PendingCall(const PendingCall &) = delete;
    PendingCall &operator=(const PendingCall &) = delete;

private:
    std::atomic<int> &m_count;
};

} // namespace

HelperListener::HelperListener(QDBusConnection bus, AwakeHelperService *service, std::optional<ClientRequirement> requirement,
                               AwakeHelperIdentity identity, PolkitAuthority authority)
    : m_bus(bus), m_service(service), m_requirement(std::move(requirement)), m_identity(std::move(identity)),
      m_authority(std::move(authority)), m_watcher(new QDBusServiceWatcher(this))
{
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &HelperListener::forget);
}

bool HelperListener::accept(HelperAction action)
{
    const QString peer = message().service();
    if (!m_requirement) {
        qCCritical(lcAwakeListener) << "refusing connection: this helper is not signed with a team identity";
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("This helper accepts no callers."));
        return false;
    }
    QDBusConnectionInterface *bus = m_bus.interface();
    const QDBusReply<uint> pid = bus->servicePid(peer);
    const QDBusReply<uint> uid = bus->serviceUid(peer);
    if (!pid.isValid() || !uid.isValid() || !m_requirement->isMetBy(pid.value(), uid.value())) {
        qCWarning(lcAwakeListener).noquote() << "refusing connection from" << peer << "pid"
                                             << (pid.isValid() ? qint64(pid.value()) : -1)
                                             << ": not the installed application";
        sendErrorReply(QDBusError::AccessDenied, refusal);
        return false;
    }
    // The executable only recognises the application: any program of the same user can reach the
    // helper through a connection that Marl's executable opened. polkit decides from the caller's
    // user and login session (the active local one) whether it may run this command.
    const QString actionId = PolkitAuthority::actionId(m_identity, action);
    if (!m_authority.authorizes(peer, actionId)) {
        qCWarning(lcAwakeListener).noquote() << "refusing connection from" << peer << "pid" << qint64(pid.value())
                                             << ": polkit does not authorise" << actionId;
        sendErrorReply(QDBusError::AccessDenied, refusal);
        return false;
    }
    const bool known = m_peers.contains(peer);
    if (!known)
        m_watcher->addWatchedService(peer);
    // The caller must still be on the bus after its process was checked: one that left, or that
    // replaced itself with another program (which closes its bus connection), is refused, and the
    // watch started above then cannot miss its leaving.
    if (!bus->isServiceRegistered(peer).value()) {
        if (!known)
            m_watcher->removeWatchedService(peer);
        qCWarning(lcAwakeListener).noquote() << "refusing connection from" << peer << ": it has left the bus";
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("The caller has left."));
        return false;
    }
    if (!known) {
        m_peers.insert(peer);
        QMetaObject::invokeMethod(m_service, &AwakeHelperService::connectionOpened, Qt::QueuedConnection);
    }
    return true;
}

void HelperListener::forget(const QString &peer)
{
    m_watcher->removeWatchedService(peer);
    if (m_peers.remove(peer))
        QMetaObject::invokeMethod(m_service, &AwakeHelperService::connectionClosed, Qt::QueuedConnection);
}

template<typename Operation>
void HelperListener::forward(Operation operation)
{
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = m_bus;
    AwakeHelperService *service = m_service;
    QMetaObject::invokeMethod(
        m_service,
        [service, call, bus, operation]() mutable {
            const AwakeReply result = operation(*service);
            bus.send(call.createReply(QVariant::fromValue(result.toMap())));
        },
        Qt::QueuedConnection);
}

QByteArray HelperListener::HelperInfo()
{
    PendingCall pending(m_pending);
    if (!accept(HelperAction::status))
        return {};
    return AwakeHelperService::helperInfo();
}

QVariantMap HelperListener::Hold(const QByteArray &request)
{
    PendingCall pending(m_pending);
    if (accept(HelperAction::hold))
        forward([request](AwakeHelperService &service) { return service.hold(request); });
    return {};
}

QVariantMap HelperListener::Release(const QString &holdId)
{
    PendingCall pending(m_pending);
    if (accept(HelperAction::release))
        forward([holdId](AwakeHelperService &service) { return service.release(holdId); });
    return {};
}

QVariantMap HelperListener::Status()
{
    PendingCall pending(m_pending);
    if (accept(HelperAction::status))
        forward([](AwakeHelperService &service) { return service.status(); });
    return {};
}

} // namespace marl
