/*
 * Finds running applications by joining X11 windows and their pids with desktop entries, and
 * starts applications from those entries. One process may show windows of several applications, so
 * a pid alone does not name an application: the window class settles it, through ownedWindows().
 * launch() and openURL() share one path: entryPath() finds the entry, spawn() starts it detached,
 * and waitForWindow() polls running() until the application appears. The only state kept between
 * calls is the clock and the showFolder callback; windows and processes are read afresh each time.
 */
#include "Adapters/Linux/LiveApps.h"

#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/LinuxCatalog.h"
#include "Adapters/Linux/X11Windows.h"
#include "Adapters/WindowMatch.h"
#include "Adapters/WindowOwners.h"
#include "Apps/DesktopEntries.h"
#include "Windows/X11Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>

namespace marl {

namespace {

QString nameFor(const QString &bundleId)
{
    return ComputerPolicy::catalog()->displayName(bundleId);
}

// The managed windows of a process with the application each belongs to by its class; `preferred`
// wins a class that several entries name.
struct OwnedWindows {
    // Parallel lists: owners[i] is read as the application of windows[i], with an empty string
    // where no entry claims the class. Keep their order and length equal.
    std::vector<X11Windows::Window> windows;
    std::vector<QString> owners;
};

OwnedWindows ownedWindows(X11Desktop &x11, qint64 pid, const QString &preferred)
{
    OwnedWindows out;
    out.windows = X11Windows::of(x11, pid);
    std::vector<WindowOwners::Window> described;
    for (const X11Windows::Window &w : out.windows)
        described.push_back({w.id, x11.wmClass(w.id), x11.transientFor(w.id)});
    // `preferred` is asked first because a class may fit several entries; without it a window
    // could be credited to a different entry than the one the caller is working with.
    out.owners = WindowOwners::of(described, [&](const QStringList &wmClass) {
        if (!preferred.isEmpty() && LinuxCatalog::isWindowClassOf(preferred, wmClass))
            return preferred;
        return LinuxCatalog::appOfWindowClass(wmClass).value_or(QString());
    });
    return out;
}

} // namespace

LiveApps::LiveApps(std::shared_ptr<ComputerClock> clock) : m_clock(std::move(clock)) {}

// Identifies the application from the process together with the class of one of its windows.
// Nothing is returned when no catalogued entry fits; an entry without a display name still counts
// and is called "App".
std::optional<RunningAppInfo> LiveApps::info(qint64 pid, X11Desktop &x11, quint32 window)
{
    const auto id = LinuxCatalog::appIdOfProcess(pid, x11.wmClass(window));
    if (!id)
        return std::nullopt;
    QString name = nameFor(*id);
    if (name.isEmpty())
        name = QStringLiteral("App");
    return RunningAppInfo{*id, qint32(pid), name};
}

// Walks the window manager's client list and returns at the first window that fits, so an
// application without a managed window does not count as running.
std::optional<RunningAppInfo> LiveApps::running(const QString &bundleId)
{
    const auto x11 = X11Windows::desktop();
    if (!x11 || bundleId.isEmpty())
        return std::nullopt;
    const std::vector<quint32> windows = x11->clients();
    const std::vector<std::optional<qint64>> pids = x11->pids(windows);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Signal 0 delivers nothing and merely tests the pid, so a window left by an ended
        // process, or one whose process may not be signalled, is passed over.
        const auto &pid = pids[i];
        // The launcher's splash screen is not the program (LibreOffice's comes from another process).
        if (!pid || ::kill(pid_t(*pid), 0) != 0 || X11Windows::isSplash(*x11, windows[i]))
            continue;
        // Two ways to match. The process itself may be the requested application; failing that,
        // the window class may name it. If a process resolves to A but one of its windows has the
        // class of B, running("B") returns B with that process's pid.
        if (auto app = info(*pid, *x11, windows[i]); app && app->bundleId == bundleId)
            return app;
        if (LinuxCatalog::isWindowClassOf(bundleId, x11->wmClass(windows[i])))
            return RunningAppInfo{bundleId, qint32(*pid), nameFor(bundleId)};
    }
    return std::nullopt;
}

std::optional<RunningAppInfo> LiveApps::frontmost()
{
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return std::nullopt;
    const auto window = x11->activeWindow();
    const auto pid = window ? x11->pid(*window) : std::nullopt;
    if (!pid)
        return std::nullopt;
    auto process = info(*pid, *x11, *window);
    if (!process)
        return process;
    // In a process that shows several applications the active window's own is the one in front.
    const OwnedWindows owned = ownedWindows(*x11, *pid, process->bundleId);
    // When the process shows a single application, its own identity is already the answer and the
    // window search is skipped.
    if (!WindowOwners::shared(owned.owners, process->bundleId))
        return process;
    for (std::size_t i = 0; i < owned.windows.size(); ++i) {
        if (owned.windows[i].id == *window && !owned.owners[i].isEmpty())
            return RunningAppInfo{owned.owners[i], qint32(*pid), nameFor(owned.owners[i])};
    }
    // Reached when the active window is not among the process's listed windows or its class has no
    // owner; the process's identity is the best answer left.
    return process;
}

// Answers per window, in the order given: no value means the window is the application's own or
// the question does not arise, an id names the other application, and an empty string means no
// owner could be found. For application A with windows of A, of B and one that matches nothing,
// the result is {nullopt, "B", ""}.
std::vector<std::optional<QString>> LiveApps::otherOwners(const RunningAppInfo &app, const std::vector<AXWindowInfo> &windows)
{
    std::vector<std::optional<QString>> out(windows.size());
    const auto x11 = X11Windows::desktop();
    if (!x11 || app.pid <= 0 || windows.empty())
        return out;
    const OwnedWindows owned = ownedWindows(*x11, app.pid, app.bundleId);
    if (!WindowOwners::shared(owned.owners, app.bundleId))
        return out;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Matched as the adapters match an accessibility window, decorated frame or not; one that
        // cannot be told apart is no window of this application.
        std::vector<WindowMatch::Candidate> here;
        // Candidates keep the order of owned.windows, which is what lets chosen->index look up the
        // owner below.
        for (const X11Windows::Window &w : owned.windows)
            here.push_back({w.frame, w.title.isEmpty() ? std::nullopt : std::optional(w.title), w.outer});
        const auto chosen = WindowMatch::best(here, windows[i].frame, windows[i].title);
        if (chosen && owned.owners[chosen->index] == app.bundleId)
            continue;
        out[i] = chosen ? owned.owners[chosen->index] : QString();
    }
    return out;
}

// Prefers the location the catalog recorded, then searches the installed entries by id. The
// recorded path can be outdated, as entries may be removed or edited after the catalog was built.
std::optional<QString> LiveApps::entryPath(const QString &bundleId)
{
    const auto catalog = ComputerPolicy::catalog();
    if (const auto it = catalog->locations.find(bundleId); it != catalog->locations.end() && it->second.isLocalFile()) {
        const QString path = it->second.toLocalFile();
        // Used only while that file still is this application's entry and still passes the filter.
        if (const auto entry = DesktopEntries::read(path, bundleId); entry && LinuxCatalog::describe(*entry))
            return path;
    }
    const auto found = DesktopEntries::applicationFor(bundleId);
    // A result that is not a .desktop file is treated as not installed, since the callers read the
    // path as a desktop entry.
    if (found && found->endsWith(QStringLiteral(".desktop")))
        return found;
    return std::nullopt;
}

namespace {

// A pid above zero means the process was started; otherwise `error` holds the reason.
struct Spawned {
    qint64 pid = 0;
    QString error;
};

Spawned spawn(const DesktopEntries::Entry &entry, const QStringList &arguments)
{
    const auto command = DesktopEntries::commandLine(entry, arguments);
    // Starts in lower case because launch() appends it to "The system did not open the app: ".
    if (!command)
        return {0, QStringLiteral("its desktop entry has no command Marl can run.")};
    QProcess process;
    // The first element is the program and the rest are its arguments, passed on as separate
    // strings. A path such as "/tmp/a b" therefore stays one argument, without quoting.
    process.setProgram(command->front());
    process.setArguments(command->mid(1));
    // An entry may name a folder that no longer exists, and starting there would fail; the home
    // folder takes its place.
    if (!entry.workingDirectory.isEmpty() && QFileInfo(entry.workingDirectory).isDir())
        process.setWorkingDirectory(entry.workingDirectory);
    else
        process.setWorkingDirectory(QDir::homePath());
    // Setting an environment replaces the inherited one, so it is built from the current one with
    // the entry's path added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), entry.path);
    process.setProcessEnvironment(environment);
    // The program outlives this call and may outlive Marl, so it must not read from or write to
    // Marl's own streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return {0, process.errorString()};
    return {pid, {}};
}

} // namespace

// Tells a process that merely runs from one that shows something: a window counts if it is mapped,
// not hidden and, in a shared process, owned by this application.
bool LiveApps::showsOwnWindow(const RunningAppInfo &app)
{
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return false;
    const OwnedWindows owned = ownedWindows(*x11, app.pid, app.bundleId);
    // A process that shows one application shows it in every window.
    const bool shared = WindowOwners::shared(owned.owners, app.bundleId);
    for (std::size_t i = 0; i < owned.windows.size(); ++i) {
        const X11Windows::Window &w = owned.windows[i];
        if (w.viewable && !w.hidden && (!shared || owned.owners[i] == app.bundleId))
            return true;
    }
    return false;
}

QCoro::Task<std::optional<RunningAppInfo>> LiveApps::waitForWindow(QString bundleId, qint64 spawned, bool own)
{
    std::optional<RunningAppInfo> seen;
    // Up to 51 looks with 50 sleeps of 100 ms between them, so about five seconds. The last look
    // is not followed by a sleep, and a sleep that reports false ends the wait early.
    for (int looks = 0; looks <= 50; ++looks) {
        seen = running(bundleId);
        if (seen && (!own || showsOwnWindow(*seen)))
            co_return seen;
        if (looks == 50)
            break;
        const bool slept = co_await m_clock->sleep(100);
        if (!slept)
            break;
    }
    // The running process took the request; its window may still come.
    if (seen)
        co_return seen;
    // A process still starting counts; one that ended without a window (a browser handing the
    // address to an instance that had died) opened nothing.
    if (spawned > 0 && alive(spawned))
        co_return RunningAppInfo{bundleId, qint32(spawned), nameFor(bundleId)};
    co_return std::nullopt;
}

bool LiveApps::alive(qint64 pid)
{
    // A pid without a /proc entry cannot be opened and counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (comm) S ...": the state follows the last parenthesis; a zombie has ended.
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    // The program name may itself contain parentheses, hence the search from the end. In "42 (sh)
    // Z 1" the last one is at index 6 and the state at index 8, so this process has ended.
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

QCoro::Task<ComputerResult<RunningAppInfo>> LiveApps::launch(QString bundleId, bool beside)
{
    // A running application is returned without starting anything. With `beside`, it must also
    // show a window of its own; otherwise its entry is run again to obtain one.
    if (auto app = running(bundleId); app && (!beside || showsOwnWindow(*app)))
        co_return *app;
    const auto path = entryPath(bundleId);
    const auto entry = path ? DesktopEntries::read(*path, bundleId) : std::nullopt;
    if (!entry)
        co_return fail(ComputerError::stale(nameFor(bundleId) + QStringLiteral(" is not installed on this computer.")));
    const Spawned started = spawn(*entry, {});
    if (started.pid <= 0)
        co_return fail(ComputerError::uncertain(QStringLiteral("The system did not open the app: ") + started.error));
    const std::optional<RunningAppInfo> app = co_await waitForWindow(bundleId, started.pid, beside);
    // Failure after the process was started is reported as uncertain rather than stale, because
    // the application may still appear later.
    if (!app || app->bundleId != bundleId)
        co_return fail(ComputerError::uncertain(QStringLiteral("The system did not confirm the requested app.")));
    co_return *app;
}

QCoro::Task<ComputerResult<RunningAppInfo>> LiveApps::openURL(QUrl url, QString bundleId)
{
    const auto path = entryPath(bundleId);
    const auto entry = path ? DesktopEntries::read(*path, bundleId) : std::nullopt;
    if (!entry)
        co_return fail(ComputerError::stale(QStringLiteral("The requested app is not installed.")));
    const auto fileManager = ComputerPolicy::catalog()->idsWith(ComputerPolicy::AppRole::fileManager);
    // A folder goes to the running file manager first. If that is not running or declines the
    // folder, control falls through and the entry is started with the path as its argument.
    if (url.isLocalFile() && !fileManager.empty() && fileManager.front() == bundleId && showFolder) {
        if (auto app = running(bundleId); app && showFolder(url.toLocalFile()))
            co_return *app;
    }
    // Local files are passed as plain paths, other addresses percent-encoded, so a space in a web
    // address arrives as %20.
    const QString argument = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    const Spawned started = spawn(*entry, {argument});
    if (started.pid <= 0)
        co_return fail(ComputerError::uncertain(QStringLiteral("The system did not confirm opening the URL. Observe before trying again.")));
    // `own` stays false here, so an application that already runs satisfies the first look and the
    // call returns without sleeping.
    const std::optional<RunningAppInfo> app = co_await waitForWindow(bundleId, started.pid);
    if (!app)
        co_return fail(ComputerError::uncertain(QStringLiteral("The system did not confirm opening the URL. Observe before trying again.")));
    co_return *app;
}

// Accepts existing folders on this computer, including links that lead to one, and refuses file
// URLs that name another host.
bool LiveApps::isOrdinaryFolder(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString host = url.host();
    if (!host.isEmpty() && host != u"localhost")
        return false;
    const QFileInfo info(QFileInfo(host.isEmpty() ? url.toLocalFile() : url.path()).canonicalFilePath());
    return info.exists() && info.isDir();
}

} // namespace marl
