/*
 * Answers authorization checks on a bus and keeps a record of them. The authority works on its own
 * thread, while the test thread swaps the set of active processes and reads the record, so one
 * mutex guards both.
 */
#include "FakePolkit.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace marl::testing {

void FakePolkitAuthority::setActiveSession(QSet<qint64> pids)
{
    QMutexLocker lock(&m_mutex);
    m_active = std::move(pids);
}

QList<PolkitCheck> FakePolkitAuthority::checks() const
{
    QMutexLocker lock(&m_mutex);
    return m_checks;
}

PolkitAuthorization FakePolkitAuthority::CheckAuthorization(const PolkitSubject &subject, const QString &action,
                                                            const QMap<QString, QString> &, uint flags, const QString &)
{
    const QString name = subject.details.value(QStringLiteral("name")).toString();
    qint64 pid = -1;
    if (subject.kind == QLatin1String("system-bus-name") && !name.isEmpty()) {
        const QDBusReply<uint> owner = m_bus.interface()->servicePid(name);
        if (owner.isValid())
            pid = owner.value();
    }
    // Taken after the bus lookup, which blocks, so the test thread does not wait for it. A name
    // that could not be resolved leaves pid at -1 and is refused.
    QMutexLocker lock(&m_mutex);
    const bool authorized = pid > 0 && m_active.contains(pid);
    m_checks.append(PolkitCheck{subject.kind, name, action, flags, authorized});
    return PolkitAuthorization{authorized, false, {}};
}

// A connection of the fake's own, so that its answers never wait behind a blocking call the test
// makes on its shared connection.
FakePolkit::FakePolkit()
    : FakePolkit(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                               QStringLiteral("marl-fake-polkit-%1").arg(quintptr(this))))
{
    m_ownConnection = true;
}

FakePolkit::FakePolkit(QDBusConnection bus) : m_bus(bus), m_authority(new FakePolkitAuthority(bus))
{
    PolkitAuthority::registerTypes();
    m_authority->setActiveSession({QCoreApplication::applicationPid()});
    // Moved before it is registered, so that calls are delivered on its own thread.
    m_authority->moveToThread(&m_thread);
    m_thread.start();
    m_bus.registerObject(PolkitAuthority::objectPath, m_authority, QDBusConnection::ExportAllSlots);
    m_bus.registerService(PolkitAuthority::serviceName);
}

FakePolkit::~FakePolkit()
{
    m_bus.unregisterService(PolkitAuthority::serviceName);
    m_bus.unregisterObject(PolkitAuthority::objectPath);
    // Off the bus first, then the thread is stopped and joined; after that no slot can be running
    // and the object can be deleted from here.
    m_thread.quit();
    m_thread.wait();
    delete m_authority;
    if (m_ownConnection)
        QDBusConnection::disconnectFromBus(m_bus.name());
}

} // namespace marl::testing
