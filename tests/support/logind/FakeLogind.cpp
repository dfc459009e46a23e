#include "FakeLogind.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace marl::testing {

QDBusArgument &operator<<(QDBusArgument &argument, const FakeInhibitor &inhibitor)
{
    argument.beginStructure();
    argument << inhibitor.what << inhibitor.who << inhibitor.why << inhibitor.mode << inhibitor.uid << inhibitor.pid;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeInhibitor &inhibitor)
{
    argument.beginStructure();
    argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> inhibitor.uid >> inhibitor.pid;
    argument.endStructure();
    return argument;
}

bool FakeLogindManager::lidSwitchIgnoreInhibited() const
{
    QMutexLocker lock(&m_mutex);
    return m_ignored;
}

void FakeLogindManager::setLidSwitchIgnoreInhibited(bool ignored)
{
    QMutexLocker lock(&m_mutex);
    m_ignored = ignored;
}

bool FakeLogindManager::lidClosed() const
{
    int delay = 0;
    {
        QMutexLocker lock(&m_mutex);
        delay = m_lidDelayMs;
    }
    if (delay > 0)
        QThread::msleep(ulong(delay));
    QMutexLocker lock(&m_mutex);
    return m_lidClosed;
}

void FakeLogindManager::setLidDelayMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_lidDelayMs = ms;
}

void FakeLogindManager::setLidClosed(bool closed)
{
    QMutexLocker lock(&m_mutex);
    m_lidClosed = closed;
}

void FakeLogindManager::setHasSession(bool has)
{
    QMutexLocker lock(&m_mutex);
    m_hasSession = has;
}

QDBusObjectPath FakeLogindManager::GetSessionByPID(uint)
{
    QMutexLocker lock(&m_mutex);
    if (!m_hasSession) {
        sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QStringLiteral("PID does not belong to any known session"));
        return {};
    }
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/c1"));
}

QDBusObjectPath FakeLogindManager::GetSession(const QString &id)
{
    QMutexLocker lock(&m_mutex);
    if (!m_hasSession || id != u"c1") {
        sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("No session"));
        return {};
    }
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/c1"));
}

bool FakeLogindSession::active() const
{
    QMutexLocker lock(&m_mutex);
    ++m_reads;
    return m_active;
}

bool FakeLogindSession::lockedHint() const
{
    QMutexLocker lock(&m_mutex);
    ++m_reads;
    return m_locked;
}

int FakeLogindSession::reads() const
{
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

void FakeLogindSession::set(bool active, bool locked)
{
    QVariantMap changed;
    {
        QMutexLocker lock(&m_mutex);
        if (m_active != active)
            changed.insert(QStringLiteral("Active"), active);
        if (m_locked != locked)
            changed.insert(QStringLiteral("LockedHint"), locked);
        m_active = active;
        m_locked = locked;
    }
    announce(changed);
}

void FakeLogindSession::publishOn(const QDBusConnection &bus, const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_bus = bus;
    m_path = path;
}

// Like logind, every change of the two flags is announced with its new value.
void FakeLogindSession::announce(const QVariantMap &changed)
{
    std::optional<QDBusConnection> bus;
    QString path;
    {
        QMutexLocker lock(&m_mutex);
        bus = m_bus;
        path = m_path;
    }
    if (changed.isEmpty() || !bus)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.freedesktop.login1.Session") << changed << QStringList();
    bus->send(signal);
}

void FakeLogindSession::setIgnoring(bool lock, bool unlock)
{
    QMutexLocker locker(&m_mutex);
    m_ignoreLock = lock;
    m_ignoreUnlock = unlock;
}

void FakeLogindSession::setRefusing(bool refusing)
{
    QMutexLocker locker(&m_mutex);
    m_refusing = refusing;
}

QStringList FakeLogindSession::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

void FakeLogindSession::Lock()
{
    QMutexLocker locker(&m_mutex);
    m_calls << QStringLiteral("Lock");
    if (m_refusing) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
        return;
    }
    if (m_ignoreLock || m_locked)
        return;
    m_locked = true;
    locker.unlock();
    announce({{QStringLiteral("LockedHint"), true}});
}

void FakeLogindSession::Unlock()
{
    QMutexLocker locker(&m_mutex);
    m_calls << QStringLiteral("Unlock");
    if (m_refusing) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
        return;
    }
    if (m_ignoreUnlock || !m_locked)
        return;
    m_locked = false;
    locker.unlock();
    announce({{QStringLiteral("LockedHint"), false}});
}

void FakeLogindManager::setRefusing(bool refusing)
{
    QMutexLocker lock(&m_mutex);
    m_refusing = refusing;
}

void FakeLogindManager::dropClosed()
{
    // A lock ends when its pipe's read end sees the other end closed.
    for (qsizetype i = m_locks.size() - 1; i >= 0; --i) {
        pollfd p{m_locks[i].readEnd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLIN | POLLERR))) {
            ::close(m_locks[i].readEnd);
            m_locks.removeAt(i);
        }
    }
}

QList<FakeInhibitor> FakeLogindManager::inhibitors() const
{
    QMutexLocker lock(&m_mutex);
    const_cast<FakeLogindManager *>(this)->dropClosed();
    QList<FakeInhibitor> list;
    for (const Lock &l : m_locks)
        list.append(l.inhibitor);
    return list;
}

QDBusUnixFileDescriptor FakeLogindManager::Inhibit(const QString &what, const QString &who, const QString &why,
                                                   const QString &mode)
{
    const QString caller = message().service();
    const uint pid = connection().interface()->servicePid(caller).value();
    const uint uid = connection().interface()->serviceUid(caller).value();
    QMutexLocker lock(&m_mutex);
    if (m_refusing) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
        return {};
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("pipe failed"));
        return {};
    }
    m_locks.append(Lock{FakeInhibitor{what, who, why, mode, uid, pid}, fds[0]});
    QDBusUnixFileDescriptor descriptor(fds[1]); // keeps its own copy
    ::close(fds[1]);
    return descriptor;
}

void FakeLogindManager::setListDelayMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_listDelayMs = ms;
}

QList<FakeInhibitor> FakeLogindManager::ListInhibitors()
{
    int delay = 0;
    {
        QMutexLocker lock(&m_mutex);
        delay = m_listDelayMs;
    }
    if (delay > 0)
        QThread::msleep(ulong(delay));
    return inhibitors();
}

void FakeLogindManager::setSettingsFolder(const QString &folder)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settingsFolder = folder;
    }
    reload();
}

void FakeLogindManager::reload()
{
    QMutexLocker lock(&m_mutex);
    ++m_reloads;
    if (m_settingsFolder.isEmpty())
        return;
    bool ignored = true;
    const QDir folder(m_settingsFolder);
    for (const QString &name : folder.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QByteArray setting = line.trimmed();
            if (setting.startsWith("LidSwitchIgnoreInhibited="))
                ignored = setting.mid(setting.indexOf('=') + 1) != "no";
        }
    }
    m_ignored = ignored;
}

int FakeLogindManager::reloads() const
{
    QMutexLocker lock(&m_mutex);
    return m_reloads;
}

QStringList FakeSystemdManager::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void FakeSystemdManager::setRefusing(bool refusing)
{
    QMutexLocker lock(&m_mutex);
    m_refusing = refusing;
}

void FakeSystemdManager::KillUnit(const QString &unit, const QString &whom, int signal)
{
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(QStringLiteral("%1 %2 %3").arg(unit, whom).arg(signal));
        if (m_refusing) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Access denied"));
            return;
        }
    }
    if (unit == QLatin1String("systemd-logind.service") && whom == QLatin1String("main") && signal == SIGHUP)
        m_logind.reload();
}

// A connection of the fake's own, so that its answers never wait behind a blocking call the test
// makes on its shared connection.
FakeLogind::FakeLogind()
    : FakeLogind(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                               QStringLiteral("marl-fake-logind-%1").arg(quintptr(this))))
{
    m_ownConnection = true;
}

FakeLogind::FakeLogind(QDBusConnection bus)
    : m_bus(std::move(bus)), m_manager(new FakeLogindManager), m_session(new FakeLogindSession),
      m_systemd(new FakeSystemdManager(*m_manager))
{
    qDBusRegisterMetaType<FakeInhibitor>();
    qDBusRegisterMetaType<QList<FakeInhibitor>>();
    m_manager->moveToThread(&m_thread);
    m_session->moveToThread(&m_thread);
    m_systemd->moveToThread(&m_thread);
    m_thread.start();
    m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), m_manager,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    m_bus.registerObject(QStringLiteral("/org/freedesktop/login1/session/c1"), m_session,
                         QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots);
    m_session->publishOn(m_bus, QStringLiteral("/org/freedesktop/login1/session/c1"));
    m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    m_bus.registerObject(QStringLiteral("/org/freedesktop/systemd1"), m_systemd, QDBusConnection::ExportAllSlots);
    m_bus.registerService(QStringLiteral("org.freedesktop.systemd1"));
}

FakeLogind::~FakeLogind()
{
    m_bus.unregisterService(QStringLiteral("org.freedesktop.systemd1"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"));
    m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1/session/c1"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    m_thread.quit();
    m_thread.wait();
    delete m_systemd;
    delete m_session;
    delete m_manager;
    if (m_ownConnection)
        QDBusConnection::disconnectFromBus(m_bus.name());
}

} // namespace marl::testing
