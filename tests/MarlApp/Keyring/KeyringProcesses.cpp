/*
 * Starts a private dbus-daemon and a gnome-keyring-daemon as child processes and waits until they
 * can be used. The bus comes first: its constructor writes a config, starts the daemon and reads
 * back the address, which the keyring then gets in its environment. The constructors do not throw
 * on failure; started() stays false, so callers check it before going on. The waits poll over
 * short-lived connections of their own, and both destructors end their child process.
 */
#include "KeyringProcesses.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>


namespace marl::test {

namespace {

// A connection of its own for every call, so a closed one is never handed back.
QString connectionName()
{
    static int counter = 0;
    return QStringLiteral("marl-keyring-test-%1").arg(++counter);
}

} // namespace

// Each early return leaves m_address empty, which is what started() reports as failure. The same
// holds when the daemon prints nothing in time.
PrivateBus::PrivateBus(const QStringList &activatable)
{
    if (!m_dir.isValid())
        return;
    // A service folder of its own with the machine's activation files of only the names asked for.
    const QString services = m_dir.filePath(QStringLiteral("services"));
    // The folder must exist before the copies, since QFile::copy does not create it. A name with
    // no activation file on the machine is skipped without an error, and the bus then cannot start
    // it on demand.
    QDir().mkpath(services);
    for (const QString &name : activatable)
        QFile::copy(QStringLiteral("/usr/share/dbus-1/services/%1.service").arg(name), services + QStringLiteral("/%1.service").arg(name));
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // With unix:dir= the daemon picks the socket's name inside the temporary folder, so the
    // address is not known beforehand and has to be read from its output. The single servicedir
    // keeps the machine's other services out.
    file.write(QByteArray("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=")
               + QFile::encodeName(m_dir.path()) + "</listen>\n  <auth>EXTERNAL</auth>\n  <servicedir>" + QFile::encodeName(services)
               + "</servicedir>\n"
                 "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                 "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    // Closing flushes the config to disk before the daemon is started to read it.
    file.close();
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // --nofork keeps the daemon as the direct child of m_daemon, so the destructor ends the right
    // process. --print-address=1 writes the address to standard output.
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // Keeps warnings on standard error out of the line that is read as the address.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000))
        return;
    QElapsedTimer timer;
    timer.start();
    // Waits for a complete line in slices of 100 ms, for about 10 seconds at most, so half an
    // address is not taken while the daemon is still writing.
    while (!m_daemon.canReadLine() && timer.elapsed() < 10000)
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Asks first, then kills after 3 seconds; the last wait collects the killed process. This runs
    // before the members are destroyed, so the daemon is gone when m_dir removes the folder
    // holding its socket.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

void PrivateBus::useInThisProcess() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

// Connects by m_address, so it works whether or not useInThisProcess() was called. Returns false
// at once if the bus cannot be reached.
bool PrivateBus::waitForName(const QString &name, int ms) const
{
    const QString busName = connectionName();
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, busName);
    QElapsedTimer timer;
    timer.start();
    bool owned = false;
    // The name is looked up before the time is checked, so there is at least one lookup even with
    // ms at 0, and one more after the last sleep.
    while (bus.isConnected() && !(owned = bus.interface()->isServiceRegistered(name).value()) && timer.elapsed() < ms)
        QThread::msleep(20);
    QDBusConnection::disconnectFromBus(busName);
    return owned;
}

// Reads the collection's Label only to see whether it answers: a normal reply means it exists,
// while an error or a timeout means try again.
bool PrivateBus::waitForCollection(const QString &path, int ms) const
{
    // The daemon answers before its login collection exists.
    const QString busName = connectionName();
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, busName);
    QElapsedTimer timer;
    timer.start();
    bool found = false;
    // The time is checked between calls, and one call may block for 2 seconds. With 10000 ms, a
    // call begun at 9990 can end near 11990.
    while (bus.isConnected() && timer.elapsed() < ms) {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Label");
        if ((found = bus.call(get, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage))
            break;
        QThread::msleep(20);
    }
    QDBusConnection::disconnectFromBus(busName);
    return found;
}

bool PrivateBus::lock(const QString &path) const
{
    const QString busName = connectionName();
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, busName);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // The list is wrapped in a QVariant so that it travels as one argument, an array of object
    // paths, as Lock expects.
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(path)});
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    QDBusConnection::disconnectFromBus(busName);
    // True means the service replied without an error within 5 seconds.
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Needs a bus that has started, since the daemon is given its address. The password decides three
// things: the --unlock flag, what is written to standard input, and whether the login collection
// is waited for.
GnomeKeyring::GnomeKeyring(const PrivateBus &bus, const QString &home, const QByteArray &password)
{
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Access for the owner alone, as is required of a folder used as XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(home + QStringLiteral("/.local/share/keyrings"));
    // Starts empty and is not copied from this process, so the daemon sees just what is listed
    // here and keeps its files under home.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    // Passed on only when set, so that an unset variable stays absent and does not become an empty
    // one.
    for (const char *name : {"DISPLAY", "XAUTHORITY"}) {
        if (qEnvironmentVariableIsSet(name))
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProgram(QStringLiteral("gnome-keyring-daemon"));
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (!password.isEmpty())
        arguments.append(QStringLiteral("--unlock"));
    m_daemon.setArguments(arguments);
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000))
        return;
    if (!password.isEmpty()) {
        // The daemon reads the password to its end before it takes its name.
        m_daemon.write(password);
        // No event loop runs here, so the write has to be waited for. Closing the channel then
        // gives the daemon the end of input it reads up to.
        m_daemon.waitForBytesWritten(5000);
        m_daemon.closeWriteChannel();
    }
    // The name must be owned before the collection can be asked for. With an empty password there
    // is no collection to wait for, so the name alone is enough.
    m_started = bus.waitForName(QStringLiteral("org.freedesktop.secrets"))
                && (password.isEmpty() || bus.waitForCollection(QStringLiteral("/org/freedesktop/secrets/collection/login")));
}

GnomeKeyring::~GnomeKeyring()
{
    // A keyring declared after its bus is destroyed first, so the daemon ends while its bus is
    // still running.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

} // namespace marl::test
