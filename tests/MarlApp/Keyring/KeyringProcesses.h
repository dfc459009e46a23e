#pragma once

// The real pieces a keyring test starts for itself: a private session bus (activating only the
// names it is given) and a gnome-keyring daemon on it, each ended by its own process id.
// The test process's own secret store reaches the bus through DBUS_SESSION_BUS_ADDRESS, which is
// set before the first call.

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace marl::test {

class PrivateBus {
public:
    // `activatable`: names the bus starts on demand from the machine's activation files (the
    // desktop's unlock prompter, say); nothing else the machine has installed is seen.
    explicit PrivateBus(const QStringList &activatable = {});
    ~PrivateBus();

    bool started() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    // Makes this process's session bus the private one (before anything has connected).
    void useInThisProcess() const;
    // Waits until `name` has an owner on the bus.
    bool waitForName(const QString &name, int ms = 10000) const;
    // Waits until the secret service lists the collection at `path`.
    bool waitForCollection(const QString &path, int ms = 10000) const;
    // Locks a collection of the secret service (no prompt is needed to lock).
    bool lock(const QString &path) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

class GnomeKeyring {
public:
    // A daemon with only the secret service, its keyring files and control folder in `home`.
    // With a password, the login keyring is created (or opened) and unlocked with it; without one
    // there is no collection at all.
    GnomeKeyring(const PrivateBus &bus, const QString &home, const QByteArray &password);
    ~GnomeKeyring();

    bool started() const { return m_started; }

private:
    QProcess m_daemon;
    bool m_started = false;
};

} // namespace marl::test
