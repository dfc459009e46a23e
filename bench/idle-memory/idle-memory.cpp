// marl-idle-memory: this tree's Marl as a user runs it (bin/Marl, its own keyring, notifications
// and login item), in its development flavour against the development service, in a fresh HOME,
// signed in and past the first-run flow, this computer linked through the stand-in connector and
// connected, with 325 desktop entries beside the system's and nothing working (the service's
// sessions ready, no to-do running). The sign-in is made here first, through the keyring Marl
// reads, so Marl opens signed in. Marl runs on each of Qt Quick's renderers in turn (the software
// one, and OpenGL, which Xvfb draws with the processor). Each page is shown in turn with the menus'
// keys (XTest) and, once settled, measured idle: resident memory, the share of one core Marl used
// (and, above 1 %, its busiest threads), the frames its render loop rendered (from its own log:
// on Xvfb the X damage reports on its window, counted beside them, miss most frames).
// Figures are medians of the runs. Goal: under 1 % of a core and no frame on every page.
// A run is measured only once it is in the state it names: over the accessibility bus, as a
// screen reader reads the window, the first page's pill says this computer is "Connected", the
// rail's button of each page is the selected one after its key (so the shell shows, not the
// first-run flow) and the composer has the focus back on the first page. Accessibility is off
// while a page is measured, so the figures are those of a desktop without a screen reader. A run
// that does not get there is reported with what the window read, and the program exits 1; so it
// does without the stand-in connector (build target marl_fake_connector) or node.
// --busy keeps the service's sample as it is, work running, as a check that frames are counted:
// it exits 1 when the timeline's turning to-do ring shows no frame.
// Run it with a display and a keyring of its own:
//
//   tests/support/wrap/with-x11.sh tests/support/wrap/with-keyring.sh
//       build/<x>/bench/bin/marl-idle-memory [--wait SECONDS] [--settle SECONDS] [--runs N]
//       [--renderer software|opengl] [--busy]
//   (one command line)
// MARL_PROBE_APP=<path> runs another tree's Marl. MARL_PROBE_DEBUG=1 prints the time of each key and of each page's measuring, to lay beside
// Marl's own log (MARL_IDLE_STDERR, with a QT_MESSAGE_PATTERN giving %{time}).
#include "Adapters/Linux/LiveAccessibility.h"
#include "AppModel/AppModel.h"
#include "Bundle/BundleInfo.h"
#include "Defaults/FileUserDefaults.h"
#include "Environment/AppEnvironment.h"
#include "Environment/AuthService.h"
#include "Environment/KeychainStore.h"
#include "Paths/AppPaths.h"
#include "Secrets/SecretStore.h"

#include "ProbeKit.h"
#include "TestDesktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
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
#include <map>
#include <optional>
#include <utility>
#include <vector>

using marl::probe::busiestThreads;
using marl::probe::composerFocused;
using marl::probe::cpuSeconds;
using marl::probe::linkConnected;
using marl::probe::median;
using marl::probe::onTestDesktop;
using marl::probe::pageSelected;
using marl::probe::Renderer;
using marl::probe::renderers;
using marl::probe::residentMiB;
using marl::probe::setAccessibility;
using marl::probe::standInConnectorReady;
using marl::probe::threadSeconds;
using marl::probe::waitProcessing;
using marl::probe::XSession;

namespace {

struct Options {
    int waitSeconds = 10;
    int settleSeconds = 5;
    int runs = 3;
    const char *renderer = nullptr; // both unless one is named
    bool busy = false;              // the service's sample as it is, with work running: frames must show
};

// Desktop entries beside the system's, as a desktop with some Flatpaks has.
constexpr int desktopEntries = 325;

struct Figures {
    std::vector<double> rssMiB, cpuShare, frames, rendered;
};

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
        poll(&wait, 1, int(std::clamp<qint64>(ms - timer.elapsed(), 1, 20)));
        // Marl's log is read meanwhile, so that it never waits on a full pipe.
        QCoreApplication::processEvents();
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

// Marl's window as a screen reader reads it; nothing while it shows no accessible window.
std::optional<marl::AXTreeRead> readWindow(marl::LiveAccessibility &ax, qint64 pid)
{
    for (const marl::AXWindowInfo &window : ax.windows(qint32(pid))) {
        if (window.accessible)
            return ax.readTree(window.handle, qint32(pid), marl::AXTreeLimits{4000, 1000, 64, std::chrono::seconds(5)});
    }
    return std::nullopt;
}

// Waits up to `ms` for the window to read as `holds` says.
bool windowReads(marl::LiveAccessibility &ax, qint64 pid, const std::function<bool(const marl::AXTreeRead &)> &holds, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (const auto read = readWindow(ax, pid); read && holds(*read))
            return true;
        waitProcessing(250);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--busy") == 0)
            options.busy = true;
        else if (valued && std::strcmp(argv[i], "--wait") == 0)
            options.waitSeconds = std::max(1, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--settle") == 0)
            options.settleSeconds = std::max(0, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--runs") == 0)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--renderer") == 0)
            options.renderer = argv[++i];
    }
    if (!onTestDesktop("marl-idle-memory"))
        return 2;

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
    const QString applications = home.filePath(QStringLiteral("entries/applications"));
    QDir().mkpath(applications);
    for (int i = 0; i < desktopEntries; ++i) {
        QFile entry(applications + QStringLiteral("/org.example.App%1.desktop").arg(i));
        if (!entry.open(QIODevice::WriteOnly))
            return 1;
        entry.write("[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i) + "\nExec=app" + QByteArray::number(i)
                    + " %U\nCategories=Utility;\nMimeType=text/plain;\n");
    }
    const QByteArray systemData = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS") ? QByteArray("/usr/local/share:/usr/share") : qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("entries"))) + ':' + systemData);
    // Without the stand-in connector the development flavour never links, and the link stays
    // short of connected: that is not idle.
    if (!standInConnectorReady("marl-idle-memory", MARL_STAND_IN_CONNECTOR))
        return 2;

    QGuiApplication app(argc, argv);

    QProcess service;
    service.setProgram(QStringLiteral(MARL_DEV_SERVICE));
    // Idle: no session works and no to-do runs, so nothing has a reason to move.
    service.setArguments(options.busy ? QStringList{QStringLiteral("--port"), QStringLiteral("0")}
                                      : QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--idle")});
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

    XSession display;
    if (!display.ready()) {
        std::fprintf(stderr, "marl-idle-memory: no X display\n");
        return 1;
    }
    xcb_connection_t *x = display.x();
    std::free(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));

    // The pages in the order they are shown, each through its menu key (the Go menu's, then
    // Settings' on the Profile page), ending back on the first.
    const std::pair<char, const char *> pages[] = {{'2', "Timeline"}, {'3', "Sessions"}, {'4', "Projects"},
                                                   {'5', "Lid-closed mode"}, {'6', "Meetings"}, {',', "Profile"},
                                                   {'1', "Chats"}};
    int status = 0;
    std::vector<std::vector<Figures>> figures(std::size(renderers), std::vector<Figures>(std::size(pages)));
    for (int run = 0; run < options.runs; ++run) {
        for (std::size_t r = 0; r < std::size(renderers); ++r) {
            const Renderer &renderer = renderers[r];
            if (options.renderer && std::strcmp(options.renderer, renderer.name) != 0)
                continue;
            QProcess marl;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
            environment.remove(QStringLiteral("QSG_RHI_BACKEND"));
            environment.insert(QString::fromLatin1(renderer.variable), QString::fromLatin1(renderer.value));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            // The render loop logs each frame it renders, whether or not the X server is told of
            // it: the frames are counted from Marl's own log as well as from the window's damage.
            const QString rules = environment.value(QStringLiteral("QT_LOGGING_RULES"));
            environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                               (rules.isEmpty() ? QString() : rules + QLatin1Char(';')) + QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
            marl.setProcessEnvironment(environment);
            marl.setStandardOutputFile(QProcess::nullDevice());
            // MARL_IDLE_STDERR=/tmp/idle- keeps each run's log (e.g. the render loop's) in /tmp/idle-<renderer>.
            QFile log(qEnvironmentVariable("MARL_IDLE_STDERR") + QString::fromLatin1(renderer.name));
            if (qEnvironmentVariableIsSet("MARL_IDLE_STDERR"))
                log.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QByteArray pending;
            int rendered = 0;
            QObject::connect(&marl, &QProcess::readyReadStandardError, &marl, [&] {
                const QByteArray read = marl.readAllStandardError();
                if (log.isOpen())
                    log.write(read);
                pending += read;
                const qsizetype end = pending.lastIndexOf('\n');
                if (end < 0)
                    return;
                // "Frame rendered" (the software renderer's loop), "frame rendered" (the threaded one's).
                rendered += int(pending.left(end).toLower().count("frame rendered"));
                pending.remove(0, end + 1);
            });
            display.drain();
            // Marl starts with a screen reader's bus on, so its state can be read; it is off
            // again before anything is measured.
            setAccessibility(true);
            // MARL_PROBE_APP runs another tree's Marl (the one a change is measured against), as
            // the other probes do.
            marl.start(qEnvironmentVariableIsSet("MARL_PROBE_APP") ? qEnvironmentVariable("MARL_PROBE_APP") : QStringLiteral(MARL_APP), {});
            const bool mapped = marl.waitForStarted(10000) && display.waitForMappedWindow(30000) != XCB_WINDOW_NONE;
            // The window has the keyboard, as the window a user works in has.
            const xcb_window_t window = mapped ? display.focusedClientWindow(marl.processId(), 10000) : xcb_window_t(XCB_WINDOW_NONE);
            const qint64 pid = marl.processId();
            marl::LiveAccessibility ax;
            QString missing;
            if (window == XCB_WINDOW_NONE) {
                missing = mapped ? QStringLiteral("its window holding the keyboard focus") : QStringLiteral("a window");
            } else if (!windowReads(ax, pid, [](const marl::AXTreeRead &read) { return linkConnected(read); }, 90000)) {
                // Signed in, the stand-in connector started, paired and approved, and the
                // service seeing it connected: the computer's pill says so on the first page.
                missing = QStringLiteral("this computer connected on the first page");
            }
            // Each page once through its key, checked selected as a screen reader reads it,
            // then measured with the screen reader's bus off again.
            for (std::size_t p = 0; p < std::size(pages) && missing.isEmpty(); ++p) {
                const auto &[key, label] = pages[p];
                setAccessibility(true);
                if (qEnvironmentVariableIsSet("MARL_PROBE_DEBUG"))
                    std::fprintf(stderr, "marl-idle-memory: Ctrl+%c at %s\n", key, qPrintable(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
                display.pressControlAnd(key);
                if (!windowReads(ax, pid, [label](const marl::AXTreeRead &read) {
                        return pageSelected(read, QString::fromLatin1(label));
                    }))
                    missing = QStringLiteral("the shell's %1 page after Ctrl+%2").arg(QString::fromLatin1(label)).arg(key);
                else if (key == '1' && !windowReads(ax, pid, composerFocused))
                    missing = QStringLiteral("the composer focused on the first page");
                else if (key == '1' && !windowReads(ax, pid, linkConnected))
                    missing = QStringLiteral("this computer still connected on the first page");
                if (!missing.isEmpty())
                    break;
                setAccessibility(false);
                waitProcessing(options.settleSeconds * 1000);
                // MARL_IDLE_PERF=/tmp/idle- records each page's idle with perf, in /tmp/idle-<renderer>-<page>.data.
                QProcess perf;
                if (qEnvironmentVariableIsSet("MARL_IDLE_PERF")) {
                    perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-g"), QStringLiteral("-p"), QString::number(pid),
                                                        QStringLiteral("-o"), QStringLiteral("%1%2-%3.data").arg(qEnvironmentVariable("MARL_IDLE_PERF"), QString::fromLatin1(renderer.name), QString::fromLatin1(label).section(QLatin1Char(' '), 0, 0)),
                                                        QStringLiteral("--"), QStringLiteral("sleep"), QString::number(options.waitSeconds)});
                    perf.waitForStarted(5000);
                }
                QCoreApplication::processEvents();
                const int renderedBefore = rendered;
                const double cpuBefore = cpuSeconds(pid);
                const auto threadsBefore = threadSeconds(pid);
                QElapsedTimer wall;
                wall.start();
                if (qEnvironmentVariableIsSet("MARL_PROBE_DEBUG"))
                    std::fprintf(stderr, "marl-idle-memory: %s measured from %s\n", label, qPrintable(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
                const int frames = damageDuring(x, window, options.waitSeconds * 1000);
                const double seconds = double(wall.elapsed()) / 1000;
                perf.waitForFinished(20000);
                const double share = (cpuSeconds(pid) - cpuBefore) / seconds;
                // Where the time went, when the page was not idle.
                if (share >= 0.01)
                    std::fprintf(stderr, "marl-idle-memory: %s, %s: %.2f %% of a core, most in %s\n", renderer.name, label, share * 100,
                                 qPrintable(busiestThreads(threadsBefore, threadSeconds(pid), seconds)));
                figures[r][p].rssMiB.push_back(residentMiB(pid));
                figures[r][p].cpuShare.push_back(share * 100);
                figures[r][p].frames.push_back(double(frames) / options.waitSeconds);
                QCoreApplication::processEvents();
                figures[r][p].rendered.push_back(double(rendered - renderedBefore) / seconds);
            }
            if (!missing.isEmpty()) {
                QStringList seen;
                if (const auto read = readWindow(ax, pid)) {
                    for (const marl::AXTreeItem &item : read->items) {
                        if (!item.info.label.isEmpty() && seen.size() < 16)
                            seen << item.info.label + (item.info.selected.value_or(false) ? QStringLiteral(" (selected)") : QString());
                    }
                }
                std::fprintf(stderr, "marl-idle-memory: Marl (%s, run %d) never showed %s; the rest is not measured. It reads: %s\n",
                             renderer.name, run + 1, qPrintable(missing),
                             seen.isEmpty() ? "no accessible window" : qPrintable(seen.join(QStringLiteral(", "))));
                status = 1;
            }
            setAccessibility(false);
            marl.terminate();
            if (!marl.waitForFinished(10000)) {
                marl.kill();
                marl.waitForFinished(5000);
            }
        }
    }
    // With work running the timeline's to-do ring turns: a count that saw no frame there misses them.
    for (std::size_t r = 0; options.busy && r < std::size(renderers); ++r) {
        if (!figures[r][0].rendered.empty() && median(figures[r][0].rendered) == 0) {
            std::fprintf(stderr, "marl-idle-memory: %s: no frame counted on the timeline while its to-do ring turns\n", renderers[r].name);
            status = 1;
        }
    }
    service.kill();
    service.waitForFinished(5000);

    std::printf("%-9s %-16s %5s %10s %11s %15s %15s\n", "renderer", "page", "runs", "VmRSS MiB", "one core %", "rendered /s",
                "damage /s");
    for (std::size_t r = 0; r < std::size(renderers); ++r) {
        for (std::size_t p = 0; p < std::size(pages) && !figures[r][p].rssMiB.empty(); ++p) {
            const Figures &f = figures[r][p];
            std::printf("%-9s %-16s %5zu %10.1f %11.2f %15.2f %15.2f\n", renderers[r].name, pages[p].second, f.rssMiB.size(),
                        median(f.rssMiB), median(f.cpuShare), median(f.rendered), median(f.frames));
        }
    }
    std::printf("each page idle for %d s, %d s after it was shown; %d desktop entries\n", options.waitSeconds, options.settleSeconds,
                desktopEntries);
    return status;
}
