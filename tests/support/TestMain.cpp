// Every test process gets its own HOME and XDG folders, so no test reads or writes the
// developer's files and parallel tests never share state.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QFile>

#ifdef MARL_TEST_GUI
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void isolateEnvironment(const QString &root)
{
    const auto make = [&](const char *name, const QString &sub) {
        const QString path = root + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        qputenv(name, QFile::encodeName(path));
    };
    // A wrapper (private bus with a keyring) may have chosen HOME already; keep it then.
    if (qEnvironmentVariableIsEmpty("MARL_TEST_KEEP_HOME"))
        make("HOME", QStringLiteral("home"));
    make("XDG_CONFIG_HOME", QStringLiteral("config"));
    make("XDG_DATA_HOME", QStringLiteral("data"));
    make("XDG_STATE_HOME", QStringLiteral("state"));
    make("XDG_CACHE_HOME", QStringLiteral("cache"));
    make("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
}

// What a desktop session hands its programs never reaches a test: a test sees the bus and display
// its wrapper started (or none), the plain locale, and no desktop's theme or scaling.
void forgetDesktopSession()
{
    if (qEnvironmentVariableIsEmpty("MARL_TEST_BUS_SERVICES"))
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (qEnvironmentVariableIsEmpty("MARL_TEST_X11"))
        qunsetenv("DISPLAY");
    for (const char *name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE",
                             "DESKTOP_SESSION", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "GTK_THEME", "GTK_MODULES", "QT_QPA_PLATFORMTHEME",
                             "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                             "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
                             "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        qunsetenv(name);
    qputenv("LANG", "C.UTF-8");
}

// Settings every test shares; a wrapper or the developer may have chosen some already.
void setTestDefaults()
{
    const auto setDefault = [](const char *name, const QByteArray &value) {
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, value);
    };
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_QUICK_BACKEND", "software");
    setDefault("QT_QUICK_CONTROLS_STYLE", "Basic");
    setDefault("MARL_SOURCE_DIR", MARL_SOURCE_DIR);
    setDefault("MARL_BUILD_DIR", MARL_BUILD_DIR);
}

// Whether the process was handed a folder inside the root (HOME, an XDG folder): such a program
// writes there on its way out.
bool givenFoldersOf(pid_t pid, const QString &root)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inside = QFile::encodeName(root) + '/';
    for (const QByteArray &entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0 && entry.mid(equals + 1).startsWith(inside))
            return true;
    }
    return false;
}

// What the test's session still runs when the tests are over: the programs it started that were
// left to this process (it adopts orphans) and the services its private bus started for it with
// its folders (dconf-service writes its database as the bus goes). Each is ended by its id before
// the root is removed, so none writes a folder of it back into being.
void endSessionPrograms(const QString &root)
{
    std::vector<pid_t> pids;  // this process's children
    std::vector<pid_t> peers; // the bus's, kept only while they hold a folder of the root
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray &id : children.readAll().simplified().split(' '))
                if (const pid_t pid = id.toInt(); pid > 1)
                    pids.push_back(pid);
        }
    }
    // Only the wrapper's private bus, never a session of the developer's.
    if (!qEnvironmentVariableIsEmpty("MARL_TEST_BUS_SERVICES")) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr) {
            for (const QString &name : daemon->registeredServiceNames().value()) {
                if (!name.startsWith(u':') || name == bus.baseService())
                    continue;
                const pid_t pid = pid_t(daemon->servicePid(name).value());
                if (pid > 1 && pid != ::getpid())
                    peers.push_back(pid);
            }
        }
    }
    // A pidfd holds on to the process itself, so a signal never reaches a later holder of its id;
    // a peer's folders are read once its pidfd is open, so they are that process's.
    std::vector<pollfd> running;
    const auto end = [&running](pid_t pid, const std::function<bool()> &check) {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0)
            return;
        if (!check()) {
            ::close(fd);
            return;
        }
        ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0);
        running.push_back({fd, POLLIN, 0});
    };
    for (const pid_t pid : pids)
        end(pid, [] { return true; });
    for (const pid_t pid : peers) {
        if (std::find(pids.begin(), pids.end(), pid) == pids.end())
            end(pid, [&] { return givenFoldersOf(pid, root); });
    }
    const auto waitForAll = [&running](std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (pollfd &p : running) {
            while (p.fd >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) > 0)
                    break;
            }
        }
    };
    // A program saving its profile on a loaded machine takes seconds.
    waitForAll(std::chrono::seconds(20));
    for (pollfd &p : running) {
        if (::poll(&p, 1, 0) == 0)
            ::syscall(SYS_pidfd_send_signal, p.fd, SIGKILL, nullptr, 0);
    }
    waitForAll(std::chrono::seconds(10));
    for (const pollfd &p : running)
        ::close(p.fd);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    // Test discovery runs without the test environment: answer it before any Qt application exists.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // Programs the tests start and leave behind come to this process, which ends them before the root goes.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/marl-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    isolateEnvironment(root.path());
    forgetDesktopSession();
    setTestDefaults();

    TestApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    // Waits cancelled when a test's objects went away resume through queued wake-ups: deliver
    // them, so those coroutines end before the process does (and the leak check runs).
    for (int round = 0; round < 16; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    endSessionPrograms(root.path());
    return status;
}
