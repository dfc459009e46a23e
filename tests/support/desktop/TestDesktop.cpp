/*
 * Sets up a small X11 desktop for tests and runs the test application on it. TestDesktop switches
 * on the accessibility bus, then starts openbox and accepts it only after a probe window has been
 * listed; a failure ends up in problem() and leaves ready() false. TestApp starts the application
 * and collects its standard output as lines, which waitFor() consumes in order. Waits go through
 * QTest::qWaitFor, which keeps processing events, so process output and exits are noticed
 * meanwhile.
 */
#include "TestDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

#include <signal.h>

namespace marl::testing {

namespace {

// Asks the process to end and gives it 3 s, then kills it and waits up to 3 s more, so a stubborn
// process can block the caller for about 6 s.
void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    // The guard matters because kill() with pid 0 would signal the test's own process group.
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    if (!process.waitForFinished(3000) && pid > 0) {
        ::kill(pid_t(pid), SIGKILL);
        process.waitForFinished(3000);
    }
}

// Tells whether some client owns the named X selection. Each call opens its own connection to the
// display in DISPLAY, so it can be polled without keeping anything between calls.
bool selectionOwned(const char *name)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        // A connection in error state still has to be released with xcb_disconnect.
        if (c)
            xcb_disconnect(c);
        return false;
    }
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr);
    bool owned = false;
    if (atom) {
        auto *owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
    }
    xcb_disconnect(c);
    return owned;
}

// The window manager announces itself on the root window once it manages windows.
bool windowManagerReady()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char *name = "_NET_SUPPORTING_WM_CHECK";
    bool ready = false;
    if (auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr)) {
        if (auto *value = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
            // The property holds one 32-bit window id, so a value of 4 bytes means it is set; a
            // missing property gives length 0.
            ready = xcb_get_property_value_length(value) == 4;
            std::free(value);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return ready;
}

// Maps a small window and waits until the window manager lists it: proof that windows shown from
// now on are managed.
bool managesNewWindows()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // The value mask is 0, so override-redirect stays off and the window manager gets to handle
    // the mapping.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, window);
    // Requests are only buffered until flushed; the window has to reach the server before the
    // polling starts.
    xcb_flush(c);
    const char *name = "_NET_CLIENT_LIST";
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr);
    // A missing atom reply skips the wait and counts as not listed. Otherwise the list is read
    // again until the window appears or 20 s have passed.
    const bool listed = atom && QTest::qWaitFor(
                                    [&] {
                                        bool found = false;
                                        if (auto *value = xcb_get_property_reply(
                                                c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr)) {
                                            const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(value));
                                            // The length is in bytes and each id takes 4, so 12
                                            // bytes are three windows.
                                            for (int i = 0; i < xcb_get_property_value_length(value) / 4; ++i)
                                                found = found || ids[i] == window;
                                            std::free(value);
                                        }
                                        return found;
                                    },
                                    20000);
    // The atom may be null here, which free() accepts. It is released only now because the polling
    // above uses it.
    std::free(atom);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    xcb_disconnect(c);
    return listed;
}

} // namespace

// Starts the application and blocks until it prints its "ready " line, ends, or the default 10 s
// of waitFor() run out. In the last two cases window() stays 0, so a test should look at started()
// and window() before going on.
TestApp::TestApp(const QStringList &arguments, const QString &desktopEntry)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Without this variable Qt turns accessibility on only when the bus says it is enabled, so the
    // application depends on what TestDesktop set there.
    environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    // GIO sets this variable when it launches an application from a desktop entry; passing a path
    // imitates such a launch.
    if (!desktopEntry.isEmpty())
        environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), desktopEntry);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output carries the event lines alone; diagnostics are thrown away so they cannot be
    // taken for events.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process.start(TestDesktop::appPath(), arguments);
    m_started = m_process.waitForStarted(5000);
    if (const auto ready = waitFor(QStringLiteral("ready ")))
        m_window = ready->toUInt();
}

TestApp::~TestApp()
{
    end(m_process);
}

void TestApp::readLines()
{
    // Takes complete lines only; a half-written one stays in the process buffer until its end
    // arrives.
    while (m_process.canReadLine())
        m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
}

// Searches from m_seen onwards. With lines "ready 42" and "closed" and the prefix "ready ", it
// answers "42" and moves m_seen to 1, so "closed" can be found next. Lines before a match are
// passed over for good, while a failed search leaves m_seen where it was.
std::optional<QString> TestApp::waitFor(const QString &prefix, std::chrono::milliseconds timeout)
{
    std::optional<QString> found;
    (void)QTest::qWaitFor(
        [&] {
            readLines();
            for (qsizetype i = m_seen; i < m_lines.size(); ++i) {
                if (m_lines[i].startsWith(prefix)) {
                    found = m_lines[i].mid(prefix.size());
                    m_seen = i + 1;
                    return true;
                }
            }
            // An ended process writes nothing more, so the wait stops early with found still
            // empty. The lines were read first, so output from just before the exit is searched
            // too.
            return m_process.state() == QProcess::NotRunning;
        },
        int(timeout.count()));
    return found;
}

void TestApp::clearLines()
{
    readLines();
    // Moves only the search position: lines() still returns the earlier lines.
    m_seen = m_lines.size();
}

QString TestDesktop::appPath()
{
    return QStringLiteral(MARL_TEST_APP);
}

TestDesktop::TestDesktop()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_problem = QStringLiteral("no session bus");
        return;
    }
    // The accessibility bus starts on first use; its socket and the registry go in this test's
    // own folders.
    QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                         QStringLiteral("org.freedesktop.DBus"),
                                                         QStringLiteral("UpdateActivationEnvironment"));
    // Qt D-Bus can only marshal this map type once it is registered, so this comes before the
    // message is sent.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> variables;
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DISPLAY", "XAUTHORITY"})
        variables.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    update << QVariant::fromValue(variables);
    // Has to finish before the next call, which may activate the accessibility bus: a service
    // takes its environment when it is started.
    bus.call(update, QDBus::Block, 5000);
    QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // The Set method of D-Bus properties takes a variant, hence the QDBusVariant around the bool.
    enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    if (bus.call(enable, QDBus::Block, 10000).type() != QDBusMessage::ReplyMessage) {
        m_problem = QStringLiteral("the accessibility bus did not start");
        return;
    }
    // Started again when it does not take a first window (seen rarely under heavy load). A machine
    // at a load of 60 took over 20 s to start it, so it is given a minute unless it ends; what it
    // said goes into the problem.
    QString said;
    for (int attempt = 0; attempt < 2 && !m_ready; ++attempt) {
        // A first openbox that failed the checks may still be running and managing the display, so
        // it is ended before the second one starts.
        if (m_windowManager)
            end(*m_windowManager);
        m_windowManager = std::make_unique<QProcess>();
        m_windowManager->setProcessChannelMode(QProcess::MergedChannels);
        m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        const bool running = m_windowManager->waitForStarted(30000);
        // The wait also ends when openbox exits, so the property is checked once more before the
        // probe window is tried. The chain stops at the first failure.
        m_ready = running
                  && QTest::qWaitFor([&] { return windowManagerReady() || m_windowManager->state() == QProcess::NotRunning; }, 60000)
                  && windowManagerReady() && managesNewWindows();
        // Output is added up over both attempts, so the problem text can show why each one failed.
        said += QString::fromLocal8Bit(m_windowManager->readAll());
        if (!m_ready && m_windowManager->state() == QProcess::NotRunning)
            said += QStringLiteral("[openbox ended with status %1]\n").arg(m_windowManager->exitCode());
    }
    if (!m_ready)
        m_problem = QStringLiteral("openbox did not start") + (said.isEmpty() ? QString() : QStringLiteral(": ") + said.trimmed());
}

TestDesktop::~TestDesktop()
{
    stopCompositing();
    if (m_windowManager)
        end(*m_windowManager);
}

bool TestDesktop::waitForSelectionOwner(const char *selection, bool owned)
{
    // Polls for up to 5 s for either state: owned after a start, free after a stop.
    return QTest::qWaitFor([&] { return selectionOwned(selection) == owned; }, 5000);
}

bool TestDesktop::startCompositing()
{
    if (m_compositor)
        return true;
    m_compositor = std::make_unique<QProcess>();
    m_compositor->setStandardOutputFile(QProcess::nullDevice());
    m_compositor->setStandardErrorFile(QProcess::nullDevice());
    m_compositor->start(QStringLiteral("xcompmgr"), {QStringLiteral("-n")});
    // A started process is not enough: the compositor is in effect once it owns the selection for
    // screen 0.
    return m_compositor->waitForStarted(5000) && waitForSelectionOwner("_NET_WM_CM_S0", true);
}

void TestDesktop::stopCompositing()
{
    if (!m_compositor)
        return;
    end(*m_compositor);
    m_compositor.reset();
    // The X server frees the selection when the compositor's connection closes; waiting for that
    // keeps the next step from still finding a compositor.
    waitForSelectionOwner("_NET_WM_CM_S0", false);
}

// The entry's id becomes the file name, and extraLines is appended as given, so it needs its own
// line breaks. The answer is an empty string when the file cannot be opened.
QString TestDesktop::writeEntry(const QString &id, const QString &name, const QStringList &arguments, const QString &extraLines)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + id + QStringLiteral(".desktop");
    QStringList words{appPath()};
    // Each argument is quoted, and backslashes are doubled before quotes are escaped; the other
    // way round, the backslash added for a quote would be doubled too. For example, say "hi"
    // becomes "say \"hi\"".
    for (const QString &a : arguments)
        words.append(u'"' + QString(a).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) + u'"');
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + words.join(u' ').toUtf8() + "\n"
               + extraLines.toUtf8());
    // QSaveFile writes to a temporary file and puts it in place here, so a reader of the folder
    // does not meet a half-written entry.
    file.commit();
    return path;
}

} // namespace marl::testing
