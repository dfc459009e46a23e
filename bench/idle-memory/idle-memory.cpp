// marl-idle-memory: this tree's Marl as a user runs it (bin/Marl, its own keyring, notifications
// and login item), in its development flavour against the development service, in a fresh HOME,
// signed in and past the first-run flow. The sign-in is made here first, through the keyring Marl
// reads, so Marl opens signed in; every page is then shown once with the menus' keys (XTest).
// Marl runs on each of Qt Quick's renderers in turn (the software one, and OpenGL, which Xvfb
// draws with the processor): once it has settled, its resident memory, the share of one core it
// used and the frames it drew into its window (X damage) while nothing changed. Figures are
// medians of the runs. Goal: under 1 % of a core and no frame.
// A run is measured only once it is in the state it names: over the accessibility bus, as a
// screen reader reads the window, the rail's button of each page is the selected one after its key
// (so the shell shows, not the first-run flow) and the composer has the focus back on the first
// page. Accessibility is then switched off again, so the figures are those of a desktop without a
// screen reader. A run that does not get there is reported and ends the program with status 1.
// Run it with a display and a keyring of its own:
//
//   tests/support/wrap/with-x11.sh tests/support/wrap/with-keyring.sh
//       build/<x>/bench/bin/marl-idle-memory [--wait SECONDS] [--settle SECONDS] [--runs N]
//   (one command line)
#include "Adapters/Linux/LiveAccessibility.h"
#include "AppModel/AppModel.h"
#include "Bundle/BundleInfo.h"
#include "Defaults/FileUserDefaults.h"
#include "Environment/AppEnvironment.h"
#include "Environment/AuthService.h"
#include "Environment/KeychainStore.h"
#include "Paths/AppPaths.h"
#include "Secrets/SecretStore.h"

#include "TestDesktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct Options {
    int waitSeconds = 20;
    int settleSeconds = 15;
    int runs = 3;
};

struct Renderer {
    const char *name;
    const char *variable;
    const char *value;
};
constexpr Renderer renderers[] = {{"software", "QT_QUICK_BACKEND", "software"}, {"opengl", "QSG_RHI_BACKEND", "opengl"}};

struct Figures {
    std::vector<double> rssMiB, cpuShare, frames;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// utime + stime of the process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024;
    }
    return -1;
}

// The first ordinary window mapped from now on, within `ms`.
xcb_window_t waitForMappedWindow(xcb_connection_t *x, int ms)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = xcb_get_file_descriptor(x);
    while (timer.elapsed() < ms) {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 50);
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            const uint8_t type = event->response_type & 0x7f;
            xcb_window_t found = XCB_WINDOW_NONE;
            if (type == XCB_MAP_NOTIFY) {
                auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect)
                    found = map->window;
            }
            std::free(event);
            if (found != XCB_WINDOW_NONE)
                return found;
        }
    }
    return XCB_WINDOW_NONE;
}

xcb_atom_t atomNamed(xcb_connection_t *x, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The viewable window of process `pid` (by _NET_WM_PID) at or under `window`. The window manager
// maps a frame of its own around each window it manages, so the window mapped on the root is the
// frame, not the one Marl draws in and takes the keys on.
xcb_window_t clientWindowOf(xcb_connection_t *x, xcb_window_t window, qint64 pid, xcb_atom_t pidAtom)
{
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return XCB_WINDOW_NONE;
    xcb_get_property_reply_t *property =
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const bool ours = property && xcb_get_property_value_length(property) == 4 &&
                      *static_cast<const uint32_t *>(xcb_get_property_value(property)) == uint32_t(pid);
    std::free(property);
    if (ours)
        return window;
    xcb_window_t found = XCB_WINDOW_NONE;
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr)) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i)
            found = clientWindowOf(x, children[i], pid, pidAtom);
        std::free(tree);
    }
    return found;
}

// Waits up to `ms` for Marl's window (`pid`) to be viewable, then gives it the keyboard the way a
// desktop's pager or a click does, through the window manager (_NET_ACTIVE_WINDOW), and waits
// until it holds the X input focus. Returns the window, or none when it never got there.
xcb_window_t focusedClientWindow(xcb_connection_t *x, xcb_window_t root, qint64 pid, int ms)
{
    const xcb_atom_t pidAtom = atomNamed(x, "_NET_WM_PID");
    const xcb_atom_t activeAtom = atomNamed(x, "_NET_ACTIVE_WINDOW");
    QElapsedTimer timer;
    timer.start();
    xcb_window_t client = XCB_WINDOW_NONE;
    while (timer.elapsed() < ms) {
        if (client == XCB_WINDOW_NONE)
            client = clientWindowOf(x, root, pid, pidAtom);
        if (client != XCB_WINDOW_NONE) {
            xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr);
            const bool holds = focus && focus->focus == client;
            std::free(focus);
            if (holds)
                return client;
            xcb_client_message_event_t activate{};
            activate.response_type = XCB_CLIENT_MESSAGE;
            activate.format = 32;
            activate.window = client;
            activate.type = activeAtom;
            activate.data.data32[0] = 2; // from a pager, which the window manager always honours
            activate.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&activate));
            xcb_flush(x);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        usleep(100000);
    }
    return XCB_WINDOW_NONE;
}

// Damage reports on `window` during `ms`, each taken off so the next one is reported too: about
// one for each frame drawn.
int damageDuring(xcb_connection_t *x, xcb_window_t window, int ms)
{
    const xcb_damage_damage_t damage = xcb_generate_id(x);
    xcb_damage_create(x, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(x);
    const uint8_t damageEvent = xcb_get_extension_data(x, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
    // What the window drew before the count began.
    xcb_damage_subtract(x, damage, XCB_NONE, XCB_NONE);
    xcb_flush(x);
    usleep(50000);
    while (xcb_generic_event_t *event = xcb_poll_for_event(x))
        std::free(event);
    int reports = 0;
    QElapsedTimer timer;
    timer.start();
    const int fd = xcb_get_file_descriptor(x);
    while (timer.elapsed() < ms) {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, int(std::max<qint64>(1, ms - timer.elapsed())));
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == damageEvent) {
                ++reports;
                xcb_damage_subtract(x, damage, XCB_NONE, XCB_NONE);
                xcb_flush(x);
            }
            std::free(event);
        }
    }
    xcb_damage_destroy(x, damage);
    xcb_flush(x);
    return reports;
}

// The key code that types `keysym` on this display's keyboard, 0 when none does.
xcb_keycode_t keycodeOf(xcb_connection_t *x, xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(x);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map =
        xcb_get_keyboard_mapping_reply(x, xcb_get_keyboard_mapping(x, setup->min_keycode, uint8_t(count)), nullptr);
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i) {
        if (syms[i] == keysym)
            found = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    std::free(map);
    return found;
}

// Ctrl and a key (a digit, a comma), as a person presses them.
void pressControlAnd(xcb_connection_t *x, char digit)
{
    const xcb_keycode_t control = keycodeOf(x, 0xffe3); // Control_L
    const xcb_keycode_t key = keycodeOf(x, xcb_keysym_t(digit));
    if (!control || !key)
        return;
    xcb_test_fake_input(x, XCB_KEY_PRESS, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x, XCB_KEY_RELEASE, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(x);
}

void waitProcessing(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        usleep(50000);
    }
}

// Switches assistive technologies (org.a11y.Status) on, or off as a desktop without a screen
// reader has them.
void setAccessibility(bool on)
{
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
                       QDBusConnection::sessionBus());
    for (const char *property : {"IsEnabled", "ScreenReaderEnabled"})
        bus.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QString::fromLatin1(property),
                 QVariant::fromValue(QDBusVariant(on)));
}

// Marl's window as a screen reader reads it; nothing while it shows no accessible window.
std::optional<marl::AXTreeRead> readWindow(marl::LiveAccessibility &ax, qint64 pid)
{
    for (const marl::AXWindowInfo &window : ax.windows(qint32(pid))) {
        if (window.accessible)
            return ax.readTree(window.handle, qint32(pid), marl::AXTreeLimits{4000, 1000, 64, std::chrono::seconds(5)});
    }
    return std::nullopt;
}

// Waits up to 10 s for the window to read as `holds` says.
bool windowReads(marl::LiveAccessibility &ax, qint64 pid, const std::function<bool(const marl::AXTreeRead &)> &holds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (const auto read = readWindow(ax, pid); read && holds(*read))
            return true;
        waitProcessing(250);
    }
    return false;
}

bool pageSelected(const marl::AXTreeRead &read, const QString &label)
{
    for (const marl::AXTreeItem &item : read.items) {
        if (item.info.label.startsWith(label) && item.info.selected.value_or(false))
            return true;
    }
    return false;
}

bool composerFocused(const marl::AXTreeRead &read)
{
    for (const marl::AXTreeItem &item : read.items) {
        if (item.info.focused && item.info.isTextInput())
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--wait") == 0)
            options.waitSeconds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--settle") == 0)
            options.settleSeconds = std::max(0, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            options.runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "marl-idle-memory: run it under tests/support/wrap/with-x11.sh and with-keyring.sh\n");
        return 2;
    }

    // A fresh HOME and the development flavour, for this process and Marl alike, before anything
    // reads the environment.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/marl-idle-memory-XXXXXX"));
    if (!home.isValid())
        return 1;
    for (const char *sub : {"config", "data", "cache", "state", "runtime"})
        QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
    qputenv("MARL_FLAVOUR", "development");

    QGuiApplication app(argc, argv);

    QProcess service;
    service.setProgram(QStringLiteral(MARL_DEV_SERVICE));
    service.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    service.setReadChannel(QProcess::StandardOutput);
    service.start();
    if (!service.waitForStarted(10000) || !service.waitForReadyRead(20000)) {
        std::fprintf(stderr, "marl-idle-memory: the development service did not start\n");
        return 1;
    }
    const QString listening = QString::fromUtf8(service.readAllStandardOutput()).trimmed();
    const QString url = listening.section(QLatin1Char(' '), -1);
    qputenv("MARL_DEV_SERVICE_URL", url.toUtf8());
    QString code;
    QObject::connect(&service, &QProcess::readyReadStandardError, &service, [&] {
        static const QRegularExpression codeLine(QStringLiteral("the sign-in code for \\S+ is (\\S+)"));
        const auto match = codeLine.match(QString::fromUtf8(service.readAllStandardError()));
        if (match.hasMatch())
            code = match.captured(1);
    });

    // The returning user Marl will find: a session in the keyring and the first-run flow done.
    {
        const marl::BundleInfo &bundle = marl::BundleInfo::main();
        const marl::AppEnvironment environment = marl::AppEnvironment::current(bundle);
        marl::KeychainStore keychain(marl::AuthService::sessionService, marl::rawValue(environment.kind), marl::SecretStore::system());
        QNetworkAccessManager nam;
        marl::AuthService auth(environment, &keychain, &nam);
        const QString email = QStringLiteral("idle.memory@example.com");
        if (!QCoro::waitFor(auth.sendEmailCode(email))) {
            std::fprintf(stderr, "marl-idle-memory: the service sent no code\n");
            return 1;
        }
        QElapsedTimer waited;
        waited.start();
        while (code.isEmpty() && waited.elapsed() < 10000)
            service.waitForReadyRead(100);
        const auto user = QCoro::waitFor(auth.verifyEmailCode(email, code));
        if (!user) {
            std::fprintf(stderr, "marl-idle-memory: sign-in failed: %s\n", qPrintable(user.error().message()));
            return 1;
        }
        marl::FileUserDefaults defaults(marl::FileUserDefaults::standardPath(marl::AppPaths::current(bundle)));
        defaults.setValue(marl::AppModel::onboardingCompleteKey, true);
    }

    // A window manager, as a user's desktop has, and the accessibility bus the state is read on;
    // the keyring's private bus activates nothing of its own, so it is told where that bus is.
    if (const QString services = qEnvironmentVariable("MARL_TEST_BUS_SERVICES"); !services.isEmpty()) {
        for (const char *name : {"org.a11y.Bus", "ca.desrt.dconf"})
            QFile::copy(QStringLiteral("/usr/share/dbus-1/services/%1.service").arg(QString::fromLatin1(name)),
                        services + QStringLiteral("/%1.service").arg(QString::fromLatin1(name)));
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("ReloadConfig")));
    }
    marl::testing::TestDesktop desktop;
    if (!desktop.ready()) {
        std::fprintf(stderr, "marl-idle-memory: no test desktop: %s\n", qPrintable(desktop.problem()));
        return 1;
    }

    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "marl-idle-memory: no X display\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    int status = 0;
    std::vector<Figures> figures(std::size(renderers));
    for (int run = 0; run < options.runs; ++run) {
        for (std::size_t r = 0; r < std::size(renderers); ++r) {
            const Renderer &renderer = renderers[r];
            QProcess marl;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
            environment.remove(QStringLiteral("QSG_RHI_BACKEND"));
            environment.insert(QString::fromLatin1(renderer.variable), QString::fromLatin1(renderer.value));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            marl.setProcessEnvironment(environment);
            marl.setStandardOutputFile(QProcess::nullDevice());
            // MARL_IDLE_STDERR=/tmp/idle- keeps each run's log (e.g. the render loop's) in /tmp/idle-<renderer>.
            marl.setStandardErrorFile(qEnvironmentVariableIsSet("MARL_IDLE_STDERR") ? qEnvironmentVariable("MARL_IDLE_STDERR") + QString::fromLatin1(renderer.name) : QProcess::nullDevice());
            while (xcb_generic_event_t *old = xcb_poll_for_event(x))
                std::free(old);
            // Marl starts with a screen reader's bus on, so its state can be read; it is off
            // again before anything is measured.
            setAccessibility(true);
            marl.start(QStringLiteral(MARL_APP), {});
            const bool mapped = marl.waitForStarted(10000) && waitForMappedWindow(x, 30000) != XCB_WINDOW_NONE;
            // The window has the keyboard, as the window a user works in has.
            const xcb_window_t window = mapped ? focusedClientWindow(x, root, marl.processId(), 10000) : xcb_window_t(XCB_WINDOW_NONE);
            if (window == XCB_WINDOW_NONE) {
                std::fprintf(stderr, "marl-idle-memory: Marl (%s) %s\n", renderer.name,
                             mapped ? "never held the keyboard focus" : "showed no window");
                status = 1;
            } else {
                // Signed in and its first page loaded; then every page once through the menus'
                // keys (the Go menu's Timeline, Sessions, Projects, Lid-Closed Mode and Meetings,
                // then Settings, on the Profile page) and back to Chats; then its start-up work done.
                waitProcessing(3000);
                const qint64 pid = marl.processId();
                marl::LiveAccessibility ax;
                QString missing;
                const std::pair<char, const char *> pages[] = {{'2', "Timeline"}, {'3', "Sessions"}, {'4', "Projects"},
                                                               {'5', "Lid-closed mode"}, {'6', "Meetings"}, {',', "Profile"},
                                                               {'1', "Chats"}};
                for (const auto &[key, label] : pages) {
                    pressControlAnd(x, key);
                    waitProcessing(1500);
                    if (missing.isEmpty() && !windowReads(ax, pid, [label](const marl::AXTreeRead &read) {
                            return pageSelected(read, QString::fromLatin1(label));
                        }))
                        missing = QStringLiteral("the shell's %1 page after Ctrl+%2").arg(QString::fromLatin1(label)).arg(key);
                }
                if (missing.isEmpty() && !windowReads(ax, pid, composerFocused))
                    missing = QStringLiteral("the composer focused on the first page");
                setAccessibility(false);
                if (!missing.isEmpty()) {
                    QStringList seen;
                    if (const auto read = readWindow(ax, pid)) {
                        for (const marl::AXTreeItem &item : read->items) {
                            if (!item.info.label.isEmpty() && seen.size() < 12)
                                seen << item.info.label + (item.info.selected.value_or(false) ? QStringLiteral(" (selected)") : QString());
                        }
                    }
                    std::fprintf(stderr, "marl-idle-memory: Marl (%s, run %d) never showed %s; nothing measured. It reads: %s\n",
                                 renderer.name, run + 1, qPrintable(missing),
                                 seen.isEmpty() ? "no accessible window" : qPrintable(seen.join(QStringLiteral(", "))));
                    status = 1;
                    marl.terminate();
                    if (!marl.waitForFinished(10000)) {
                        marl.kill();
                        marl.waitForFinished(5000);
                    }
                    continue;
                }
                waitProcessing(options.settleSeconds * 1000);
                const double cpuBefore = cpuSeconds(pid);
                QElapsedTimer wall;
                wall.start();
                const int frames = damageDuring(x, window, options.waitSeconds * 1000);
                const double share = (cpuSeconds(pid) - cpuBefore) / (double(wall.elapsed()) / 1000);
                figures[r].rssMiB.push_back(residentMiB(pid));
                figures[r].cpuShare.push_back(share * 100);
                figures[r].frames.push_back(double(frames) / options.waitSeconds);
            }
            marl.terminate();
            if (!marl.waitForFinished(10000)) {
                marl.kill();
                marl.waitForFinished(5000);
            }
        }
    }
    xcb_disconnect(x);
    service.kill();
    service.waitForFinished(5000);

    std::printf("%-9s %5s %12s %14s %18s\n", "renderer", "runs", "VmRSS MiB", "one core %", "frames per second");
    for (std::size_t r = 0; r < std::size(renderers); ++r) {
        std::printf("%-9s %5zu %12.1f %14.2f %18.2f\n", renderers[r].name, figures[r].rssMiB.size(), median(figures[r].rssMiB),
                    median(figures[r].cpuShare), median(figures[r].frames));
    }
    std::printf("idle for %d s, %d s after every page was shown, back on the first page\n", options.waitSeconds,
                options.settleSeconds);
    return status;
}
