#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <optional>

namespace marl::testing {

struct FakeInhibitor {
    QString what, who, why, mode;
    uint uid = 0;
    uint pid = 0;
};

QDBusArgument &operator<<(QDBusArgument &argument, const FakeInhibitor &inhibitor);
const QDBusArgument &operator>>(const QDBusArgument &argument, FakeInhibitor &inhibitor);

// logind's Manager object as far as the helper uses it: Inhibit hands out the write end of a pipe
// and lists the lock until every copy of that end is closed; ListInhibitors; and the
// LidSwitchIgnoreInhibited property. It serves from its own thread, so a test may call the
// helper synchronously while the helper calls this.
class FakeLogindManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(bool LidSwitchIgnoreInhibited READ lidSwitchIgnoreInhibited)
    Q_PROPERTY(bool LidClosed READ lidClosed)
public:
    bool lidSwitchIgnoreInhibited() const;
    void setLidSwitchIgnoreInhibited(bool ignored);
    void setRefusing(bool refusing);
    // ListInhibitors answers only after this long.
    void setListDelayMs(int ms);
    QList<FakeInhibitor> inhibitors() const;
    bool lidClosed() const;
    void setLidClosed(bool closed);
    // LidClosed is read only after this long (a slow logind).
    void setLidDelayMs(int ms);
    // Whether any process belongs to the one session (GetSessionByPID, GetSession, GetUser).
    void setHasSession(bool has);
    // From now on LidSwitchIgnoreInhibited is what logind's drop-ins in this folder say (the last
    // by name wins), on top of logind's default (yes), read again on every reload.
    void setSettingsFolder(const QString &folder);
    // What SIGHUP does to logind: its settings are read again.
    void reload();
    int reloads() const;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode);
    QList<FakeInhibitor> ListInhibitors();
    QDBusObjectPath GetSessionByPID(uint pid);
    QDBusObjectPath GetSession(const QString &id);

private:
    void dropClosed();

    struct Lock {
        FakeInhibitor inhibitor;
        int readEnd = -1;
    };
    mutable QMutex m_mutex;
    QList<Lock> m_locks;
    bool m_ignored = false;
    bool m_lidClosed = false;
    bool m_hasSession = true;
    bool m_refusing = false;
    int m_listDelayMs = 0;
    int m_lidDelayMs = 0;
    QString m_settingsFolder;
    int m_reloads = 0;
};

// systemd's Manager as far as the helper uses it: KillUnit, recorded; SIGHUP to logind's main
// process makes the fake logind reload.
class FakeSystemdManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    explicit FakeSystemdManager(FakeLogindManager &logind) : m_logind(logind) {}
    // "unit whom signal" per call.
    QStringList calls() const;
    // KillUnit fails with AccessDenied (and signals nothing); still recorded.
    void setRefusing(bool refusing);

public Q_SLOTS:
    void KillUnit(const QString &unit, const QString &whom, int signal);

private:
    FakeLogindManager &m_logind;
    mutable QMutex m_mutex;
    QStringList m_calls;
    bool m_refusing = false;
};

// The one login session, /org/freedesktop/login1/session/c1, with the two flags the desktop
// state reads, and Lock and Unlock, which move LockedHint as a lock screen would (unless told
// to ignore them) and are recorded.
class FakeLogindSession final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool active() const;
    bool lockedHint() const;
    void set(bool active, bool locked);
    // Where the flags' changes are announced; set by FakeLogind when it publishes the session.
    void publishOn(const QDBusConnection &bus, const QString &path);
    // Lock and Unlock are answered but change nothing (a lock screen that does not react).
    void setIgnoring(bool lock, bool unlock);
    // Lock and Unlock fail with AccessDenied.
    void setRefusing(bool refusing);
    QStringList calls() const;
    // How often a client has read Active or LockedHint.
    int reads() const;

public Q_SLOTS:
    void Lock();
    void Unlock();

private:
    void announce(const QVariantMap &changed);

    mutable QMutex m_mutex;
    std::optional<QDBusConnection> m_bus;
    QString m_path;
    bool m_active = true;
    bool m_locked = false;
    bool m_ignoreLock = false;
    bool m_ignoreUnlock = false;
    bool m_refusing = false;
    QStringList m_calls;
    mutable int m_reads = 0;
};

// Owns the fake's thread and its name "org.freedesktop.login1" on the given bus (a connection of its
// own to the test's session bus unless another is given).
class FakeLogind {
public:
    FakeLogind();
    explicit FakeLogind(QDBusConnection bus);
    ~FakeLogind();
    FakeLogindManager &manager() { return *m_manager; }
    FakeLogindSession &session() { return *m_session; }
    // Also owns "org.freedesktop.systemd1" where the bus allows it.
    FakeSystemdManager &systemd() { return *m_systemd; }
    // The connection that owns the fake's names: logind's own signals come from it.
    QDBusConnection bus() const { return m_bus; }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    FakeLogindManager *m_manager;
    FakeLogindSession *m_session;
    FakeSystemdManager *m_systemd;
    bool m_ownConnection = false;
};

} // namespace marl::testing

Q_DECLARE_METATYPE(marl::testing::FakeInhibitor)
