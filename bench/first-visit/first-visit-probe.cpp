// marl-first-visit: from a key to the first frame Marl draws after it, for each page's first visit
// and again for its second, and for the end of the first-run flow (Return on "Not Now" of its
// last step), on each of Qt Quick's renderers in turn. Marl runs as a user runs it (bin/Marl, its
// development flavour against the development service, nothing working, this computer linked
// through the stand-in connector), in a fresh HOME, on the test desktop. A frame's time is the
// time its render loop logged it ("Frame rendered", each log line led by its time); the key's
// is taken as it is sent (XTest, on the same machine).
//
// A run of the pages: signed in and past the first-run flow, Marl starts on Chats with this
// computer "Connected" and its composer focused; it then idles `--idle` seconds (what it does
// while the window idles after the start counts for nothing), and each page is shown by its
// menu key in turn, Chats last, then all of them again. Before each key Marl has drawn nothing
// for `--quiet` milliseconds; after it the page is checked selected, over the accessibility bus
// as a screen reader reads the window (accessibility is on only for that check, and off again
// `--quiet` before the next key). A run of the first-run flow: signed in but not past it, its
// steps are passed with their own buttons until the last one ("Keep working with the lid
// closed"), whose "Not Now" takes the focus; after the idle wait, Return; then the Chats page
// must be selected. A run that does not get there is reported with what the window read, and
// the program exits 1. Goal: 50 ms from every key to its first frame, on a first visit too.
//
//   tests/support/wrap/with-x11.sh tests/support/wrap/with-keyring.sh
//       build/<x>/bench/bin/marl-first-visit [--runs N] [--idle SECONDS] [--quiet MS]
//       [--renderer software|opengl] [--only pages|onboarding]
//   (one command line; MARL_PROBE_STDERR=/tmp/visit- keeps Marl's log per renderer,
//   MARL_PROBE_APP=<path> runs another tree's Marl)
#include "ProbeKit.h"

#include "Adapters/Linux/AtspiRoles.h"
#include "TestDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

using namespace marl::probe;

namespace {

struct Options {
    int runs = 3;
    int idleSeconds = 10;
    int quietMs = 1500;
    const char *renderer = nullptr;
    const char *only = nullptr;
};

const std::pair<char, const char *> pages[] = {{'2', "Timeline"}, {'3', "Sessions"}, {'4', "Projects"}, {'5', "Lid-closed mode"},
                                               {'6', "Meetings"}, {',', "Profile"},  {'1', "Chats"}};

// Waits until Marl has drawn nothing for `ms` (at most `limit` ms).
void waitQuiet(Marl &marl, int ms, int limit = 20000)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        waitProcessing(100);
        const qint64 last = marl.frameTimes().empty() ? 0 : marl.frameTimes().back();
        if (nowMs() - last >= ms || waited.elapsed() > limit)
            return;
    }
}

// The key, and the time from it to the first frame after it; nothing when no frame came.
std::optional<double> keyToFrame(XSession &x, Marl &marl, xcb_keysym_t key, std::initializer_list<xcb_keysym_t> modifiers)
{
    const qint64 before = nowMs();
    const qint64 sent = x.press(key, modifiers);
    if (qEnvironmentVariableIsSet("MARL_PROBE_DEBUG"))
        std::fprintf(stderr, "marl-first-visit: the key's codes took %lld ms to look up\n", static_cast<long long>(sent - before));
    const auto frame = marl.waitForFrameAfter(sent, 5000);
    return frame ? std::optional<double>(double(*frame - sent)) : std::nullopt;
}

bool reachLastStep(XSession &x, Marl &marl, QString &missing)
{
    setAccessibility(true);
    for (int step = 0; step < 12; ++step) {
        if (marl.reads([](const marl::AXTreeRead &read) { return itemLabelled(read, QStringLiteral("Keep working with the lid closed")).has_value(); }, 1500))
            return true;
        BusTree tree(marl.pid());
        bool pressed = false;
        for (const char *label : {"Get started", "Skip for Now", "Skip", "Not Now", "Continue"}) {
            // Pressed from the keyboard: the press action of a control does not reach it.
            if (const auto button = tree.find(QString::fromLatin1(label), marl::AtspiRole::pushButton); button && tree.focus(button->ref)) {
                waitProcessing(300);
                x.press(' ');
                pressed = true;
                break;
            }
        }
        if (!pressed)
            break;
        waitProcessing(1000);
    }
    missing = QStringLiteral("the first-run flow's last step");
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (valued && std::strcmp(argv[i], "--runs") == 0)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--idle") == 0)
            options.idleSeconds = std::max(0, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--quiet") == 0)
            options.quietMs = std::max(100, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--renderer") == 0)
            options.renderer = argv[++i];
        else if (valued && std::strcmp(argv[i], "--only") == 0)
            options.only = argv[++i];
    }
    if (!onTestDesktop("marl-first-visit"))
        return 2;
    FreshHome home;
    if (!home.ready())
        return 1;
    if (!standInConnectorReady("marl-first-visit", MARL_STAND_IN_CONNECTOR))
        return 2;
    QGuiApplication app(argc, argv);
    DevService service;
    if (!service.start({QStringLiteral("--idle")})) {
        std::fprintf(stderr, "marl-first-visit: the development service did not start\n");
        return 1;
    }
    if (!service.signIn(QStringLiteral("first.visit@example.com"), false))
        return 1;
    if (const QString services = qEnvironmentVariable("MARL_TEST_BUS_SERVICES"); !services.isEmpty()) {
        for (const char *name : {"org.a11y.Bus", "ca.desrt.dconf"})
            QFile::copy(QStringLiteral("/usr/share/dbus-1/services/%1.service").arg(QString::fromLatin1(name)),
                        services + QStringLiteral("/%1.service").arg(QString::fromLatin1(name)));
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    }
    marl::testing::TestDesktop desktop;
    if (!desktop.ready()) {
        std::fprintf(stderr, "marl-first-visit: no test desktop: %s\n", qPrintable(desktop.problem()));
        return 1;
    }
    XSession x;
    if (!x.ready()) {
        std::fprintf(stderr, "marl-first-visit: no X display\n");
        return 1;
    }

    int status = 0;
    // renderer -> what -> samples (ms)
    std::map<std::string, std::map<std::string, std::vector<double>>> figures;
    std::vector<std::string> order;
    const auto record = [&](const char *renderer, const std::string &what, double ms) {
        if (std::find(order.begin(), order.end(), what) == order.end())
            order.push_back(what);
        figures[renderer][what].push_back(ms);
    };
    for (int run = 0; run < options.runs; ++run) {
        for (const Renderer &renderer : renderers) {
            if (options.renderer && std::strcmp(options.renderer, renderer.name) != 0)
                continue;
            const QString log = qEnvironmentVariableIsSet("MARL_PROBE_STDERR") ? qEnvironmentVariable("MARL_PROBE_STDERR") + QString::fromLatin1(renderer.name) : QString();
            // The first-run flow, then the pages (which need it done).
            for (const bool onboarding : {true, false}) {
                if (options.only && std::strcmp(options.only, onboarding ? "onboarding" : "pages") != 0)
                    continue;
                QString missing;
                // Each run starts the flow afresh (its end marks it done) or finds it done.
                setOnboarded(!onboarding);
                Marl marl(renderer, log.isEmpty() ? QString() : log + (onboarding ? "-onboarding" : "-pages"));
                if (!marl.start(x)) {
                    missing = QStringLiteral("its window holding the keyboard focus");
                } else if (onboarding) {
                    if (reachLastStep(x, marl, missing)) {
                        BusTree tree(marl.pid());
                        const auto notNow = tree.find(QStringLiteral("Not Now"), marl::AtspiRole::pushButton);
                        if (!notNow || !tree.focus(notNow->ref)) {
                            missing = QStringLiteral("\"Not Now\" focused on the last step");
                        } else {
                            waitProcessing(1000);
                            setAccessibility(false);
                            waitProcessing(options.idleSeconds * 1000);
                            waitQuiet(marl, options.quietMs);
                            const auto ms = keyToFrame(x, marl, 0xff0d, {}); // Return
                            waitProcessing(2000);
                            setAccessibility(true);
                            if (!ms)
                                missing = QStringLiteral("a frame after Return on \"Not Now\"");
                            else if (!marl.reads([](const marl::AXTreeRead &read) { return pageSelected(read, QStringLiteral("Chats")); }, 20000))
                                missing = QStringLiteral("the Chats page after the first-run flow");
                            else
                                record(renderer.name, "end of the first-run flow", *ms);
                        }
                    }
                } else if (!marl.reads(linkConnected, 90000)) {
                    missing = QStringLiteral("this computer connected on the first page");
                } else if (!marl.reads(composerFocused)) {
                    missing = QStringLiteral("the composer focused on the first page");
                } else {
                    setAccessibility(false);
                    waitProcessing(options.idleSeconds * 1000);
                    for (int visit = 0; visit < 2 && missing.isEmpty(); ++visit) {
                        for (const auto &[key, label] : pages) {
                            setAccessibility(false);
                            waitQuiet(marl, options.quietMs);
                            const auto ms = keyToFrame(x, marl, xcb_keysym_t(key), {0xffe3}); // Control_L
                            waitProcessing(1000);
                            setAccessibility(true);
                            const QString name = QString::fromLatin1(label);
                            if (!ms) {
                                missing = QStringLiteral("a frame after the key of %1").arg(name);
                                break;
                            }
                            if (!marl.reads([name](const marl::AXTreeRead &read) { return pageSelected(read, name); })) {
                                missing = QStringLiteral("the %1 page selected after its key").arg(name);
                                break;
                            }
                            record(renderer.name, std::string(label) + (visit == 0 ? ", first visit" : ", second visit"), *ms);
                        }
                    }
                }
                if (!missing.isEmpty()) {
                    std::fprintf(stderr, "marl-first-visit: Marl (%s, run %d) never showed %s; the rest is not measured. It reads: %s\n",
                                 renderer.name, run + 1, qPrintable(missing), qPrintable(marl.describe()));
                    status = 1;
                }
                setAccessibility(false);
                marl.stop();
            }
        }
    }
    std::printf("%-36s", "key to first frame, ms (median, max)");
    for (const Renderer &renderer : renderers)
        if (figures.contains(renderer.name))
            std::printf(" %22s", renderer.name);
    std::printf("\n");
    for (const std::string &what : order) {
        std::printf("%-36s", what.c_str());
        for (const Renderer &renderer : renderers) {
            if (!figures.contains(renderer.name))
                continue;
            const std::vector<double> &samples = figures[renderer.name][what];
            std::printf(" %14.0f (%5.0f)", median(samples), samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end()));
        }
        std::printf("\n");
    }
    std::printf("runs %d, idle %d s after the start, %d ms without a frame before each key\n", options.runs, options.idleSeconds, options.quietMs);
    return status;
}
