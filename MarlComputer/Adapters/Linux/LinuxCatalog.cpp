/*
 * Supplies the computer-control catalog from the desktop entries and tells which entry a process,
 * window class or systemd unit belongs to. install() hands ComputerPolicy a discovery function.
 * That function, discover(), merges registered files with the scanned folders, passes the entries
 * to describe() and adds the roles that depend on the user's defaults. On the way it stores a
 * short record of the entries in a mutex-guarded map, which the process and window lookups read as
 * a copy. On the application's thread, a Watcher notices disk and bus changes and has the catalog
 * rebuilt on a worker thread.
 */
#include "Adapters/Linux/LinuxCatalog.h"

#include "Runtime/Graphemes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

namespace marl::LinuxCatalog {

namespace {

// What the lookups need of an entry, kept under its id: the StartupWMClass, the program name and
// the desktop file's path. An empty class or program means the entry gave none, so the lookups
// test for that before comparing with a window class.
struct Known {
    QString wmClass;
    QString program;
    QString path;
};

// Guards knownEntries(), which discovery replaces on a worker thread while lookups may read it
// from others. The mutex is not recursive, so remember() and knownSnapshot() must not be called
// with it held.
QMutex &knownLock()
{
    static QMutex lock;
    return lock;
}

std::map<QString, Known> &knownEntries()
{
    static std::map<QString, Known> entries;
    return entries;
}

// Replaces the whole map, so entries gone from the new list are forgotten. The map is built before
// the lock is taken, which keeps the locked part to one move. emplace keeps the first of two
// entries with the same id.
void remember(const std::vector<DesktopEntries::Entry> &entries)
{
    std::map<QString, Known> known;
    for (const auto &e : entries)
        known.emplace(e.id, Known{e.startupWMClass, DesktopEntries::programName(e), e.path});
    QMutexLocker lock(&knownLock());
    knownEntries() = std::move(known);
}

// Returns a copy, so callers can iterate without the lock and keep a consistent view while a
// discovery replaces the map. An empty map is taken to mean that no discovery has run yet, and the
// folders are scanned here on the caller's thread.
std::map<QString, Known> knownSnapshot()
{
    {
        // The inner scope ends this lock before remember() below takes the same mutex; holding it
        // across that call would deadlock.
        QMutexLocker lock(&knownLock());
        if (!knownEntries().empty())
            return knownEntries();
    }
    remember(DesktopEntries::scan());
    QMutexLocker lock(&knownLock());
    return knownEntries();
}

// Cuts by grapheme rather than by UTF-16 unit, so an accented letter or a joined emoji is kept
// whole or dropped whole.
QString cutGraphemes(const QString &text, qsizetype limit)
{
    const QStringList characters = text::graphemes(text);
    if (characters.size() <= limit)
        return text;
    return characters.mid(0, limit).join(QString());
}

// Reads one variable from the NUL-separated environment of a process. An unreadable file, such as
// that of another user's process or one that has exited, gives the same empty result as a variable
// that is not set. At most 256 KiB is looked at.
QByteArray environmentValue(qint64 pid, const QByteArray &name)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &entry : file.read(256 * 1024).split('\0')) {
        // The '=' is part of the comparison, so a longer name that begins with the wanted one does
        // not match.
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    }
    return {};
}

// Marks the environment this file installs.
const char catalogSource = 0;

// What a discovery reads from disk, as far as telling a change goes.
struct Stamp {
    QString path;
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const Stamp &) const = default;
};

// Takes a fingerprint of the folders, their entry files and the mimeapps lists. A missing path is
// recorded with size -1 and time 0 rather than left out, so a file that appears later makes the
// result differ, even if it is empty (size 0).
std::vector<Stamp> stamps(const QStringList &folders)
{
    std::vector<Stamp> out;
    const auto add = [&out](const QFileInfo &info) {
        out.push_back({info.filePath(), info.exists() ? info.size() : -1,
                       info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0});
    };
    for (const QString &folder : folders) {
        const QString root = QDir::cleanPath(folder);
        add(QFileInfo(root));
        for (const QString &relative : DesktopEntries::entryFiles(root))
            add(QFileInfo(root + u'/' + relative));
    }
    for (const QString &file : DesktopEntries::mimeAppsFiles(folders))
        add(QFileInfo(file));
    // Two results are compared element by element, so they need the same order whatever order the
    // folders were listed in.
    std::sort(out.begin(), out.end(), [](const Stamp &a, const Stamp &b) { return a.path < b.path; });
    return out;
}

// Climbs to the closest existing folder: for /a/b/c where only /a exists, it tries /a/b and then
// returns /a. The result is empty when the climb reaches a path that is its own parent without
// finding a folder.
QString nearestFolder(QString path)
{
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

// Rebuilds the catalog when an applications folder or a mimeapps list changes, or the file
// manager's bus name changes hands: a change is waited out for a moment, then checked and, when
// something differs, scanned on a worker thread while readers keep the catalog they had.
class Watcher : public QObject {
public:
    Watcher()
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(500);
        connect(&m_settle, &QTimer::timeout, this, [this] { run(false); });
        // Starting a running timer begins its 500 ms again, so a burst of notifications, as from a
        // package installation, ends in one check after the last of them.
        connect(&m_files, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
        connect(&m_files, &QFileSystemWatcher::fileChanged, this, [this] { m_settle.start(); });
    }

    // Starts over on the current folders; the first catalog is built off this thread. What the
    // folders hold is noted here, before any reader can have the catalog built, so that a change
    // made while it is built is seen.
    void restart()
    {
        watchFileManagerName();
        rewatch();
        m_stamps = stamps(DesktopEntries::applicationFolders());
        run(true);
    }

private:
    // Does its work once; without a session bus it leaves the pointer null, so a later restart()
    // tries again.
    void watchFileManagerName()
    {
        if (m_fileManagerName)
            return;
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return;
        m_fileManagerName = new QDBusServiceWatcher(QStringLiteral("org.freedesktop.FileManager1"), session,
                                                    QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_fileManagerName, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            // A new owner leaves the files as they were, so the stamps would show no difference.
            // The flag makes the next run rebuild anyway.
            m_ownerChanged = true;
            m_settle.start();
        });
    }

    // Recomputes the watched paths from what exists now. It has to be repeated after a change,
    // since new subfolders are not covered by a watch on their parent and a replaced file loses
    // its watch.
    void rewatch()
    {
        const QStringList folders = DesktopEntries::applicationFolders();
        QStringList paths;
        const auto watch = [&paths](const QString &path) {
            if (!path.isEmpty() && !paths.contains(path))
                paths.append(path);
        };
        for (const QString &folder : folders) {
            const QString root = QDir::cleanPath(folder);
            if (!QFileInfo(root).isDir()) {
                // A folder that does not exist cannot be watched, so its closest existing ancestor
                // is, which reports when the next level is created.
                watch(nearestFolder(root));
                continue;
            }
            for (const QString &relative : DesktopEntries::entryFolders(root))
                watch(relative.isEmpty() ? root : root + u'/' + relative);
        }
        // A list edited in place tells only itself; one replaced or created tells its folder.
        for (const QString &file : DesktopEntries::mimeAppsFiles(folders)) {
            if (QFileInfo(file).isFile())
                watch(file);
            watch(nearestFolder(QFileInfo(file).path()));
        }
        // The old paths are all removed first, so those no longer wanted do not stay watched.
        // removePaths warns about an empty list, hence the test.
        if (const QStringList old = m_files.files() + m_files.directories(); !old.isEmpty())
            m_files.removePaths(old);
        m_files.addPaths(paths);
    }

    // Runs one check at a time, started on this object's thread. With `first` set, the worker just
    // has the catalog built and hands back the stamps restart() took, so m_stamps must be set
    // before run(true). Otherwise it takes new stamps and rebuilds if they differ from the last
    // ones or the file manager's owner changed.
    void run(bool first)
    {
        // A request during a run is noted and served after it. Returning before m_ownerChanged is
        // cleared keeps an owner change for that later run.
        if (m_busy) {
            m_again = true;
            return;
        }
        m_busy = true;
        const bool force = first || m_ownerChanged;
        m_ownerChanged = false;
        // The worker gets a copy, as m_stamps belongs to this object's thread.
        const std::optional<std::vector<Stamp>> last = m_stamps;
        (void)QtConcurrent::run([first, force, last] {
            if (first) {
                (void)ComputerPolicy::catalog();
                return *last;
            }
            // Taken before the rebuild: a file that changes while the rebuild reads the folders
            // then differs from these stamps, and the next check rebuilds once more. Stamps taken
            // afterwards could hide that change.
            std::vector<Stamp> now = stamps(DesktopEntries::applicationFolders());
            if (force || !last || now != *last)
                (void)ComputerPolicy::rebuildCatalog(&catalogSource);
            // The continuation has this object as its context, so it runs on this object's thread
            // and may touch the members and the file watcher without a lock.
            return now;
        }).then(this, [this](std::vector<Stamp> now) {
            const bool changed = !m_stamps || now != *m_stamps;
            m_stamps = std::move(now);
            m_busy = false;
            if (changed)
                rewatch();
            // Goes through the timer rather than calling run() directly, so changes still coming
            // in are gathered first.
            if (std::exchange(m_again, false))
                m_settle.start();
        });
    }

    QFileSystemWatcher m_files;
    QTimer m_settle;
    QDBusServiceWatcher *m_fileManagerName = nullptr;
    std::optional<std::vector<Stamp>> m_stamps;
    bool m_busy = false;
    bool m_again = false;
    bool m_ownerChanged = false;
};

// Creates or restarts the one Watcher on the application's thread, whose event loop its timer and
// file watcher need. From another thread the work is queued there and this returns at once.
// Without an application object it does nothing.
void watchFolders()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    static QPointer<Watcher> watcher;
    const auto restart = [] {
        if (!watcher)
            watcher = new Watcher; // lives as long as the application
        watcher->restart();
    };
    if (QThread::currentThread() == app->thread())
        restart();
    else
        QMetaObject::invokeMethod(app, restart, Qt::QueuedConnection);
}

} // namespace

bool runsCode(const DesktopEntries::Entry &entry)
{
    // Interpreter shells name their program, not a category of their own (IDLE says only
    // "Development"); code editors say TextEditor and Development (Kate), IDEs say IDE.
    static const QStringList shells{QStringLiteral("idle"),    QStringLiteral("python"),   QStringLiteral("ipython"),
                                    QStringLiteral("bpython"), QStringLiteral("jupyter"),  QStringLiteral("irb"),
                                    QStringLiteral("ghci"),    QStringLiteral("julia"),    QStringLiteral("node")};
    const QStringList &categories = entry.categories;
    if (categories.contains(QStringLiteral("IDE")))
        return true;
    // An entry in neither the IDE nor the Development category stops here, so a plain text editor
    // does not count, nor does a program that merely shares a shell's name.
    if (!categories.contains(QStringLiteral("Development")))
        return false;
    if (categories.contains(QStringLiteral("TextEditor")) || entry.terminal)
        return true;
    const QString program = DesktopEntries::programName(entry).toLower();
    return std::any_of(shells.begin(), shells.end(), [&program](const QString &shell) {
        // "idle", "idle3", "idle-python3.11", "python3.11"; not "pythonbuilder" or "idleness".
        if (!program.startsWith(shell))
            return false;
        const QString rest = program.mid(shell.size());
        // Tests what follows the shell's name. For "python3.11" the rest is "3.11", digits and a
        // dot, which passes; for a bare "python" it is empty, which passes too. For
        // "idle-python3.11" the first test fails on the letters and the "-python" prefix accepts
        // it. "pythonbuilder" leaves "builder" and fails both.
        return std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit() || c == u'.' || c == u'-'; })
            || rest.startsWith(QStringLiteral("-python"));
    });
}

// Turns an entry into a catalog item, or nothing if its id is malformed or blocked, it is no
// application, or it is hidden from menus. The roles set here come from the entry alone;
// discover() adds fileManager and defaultBrowser, which depend on the user's setup.
std::optional<ComputerPolicy::CatalogApp> describe(const DesktopEntries::Entry &entry)
{
    if (!ComputerPolicy::isBundleId(entry.id) || ComputerPolicy::isBlocked(entry.id))
        return std::nullopt;
    if (entry.type != u"Application" || entry.hidden || entry.noDisplay)
        return std::nullopt;
    ComputerPolicy::CatalogApp app;
    app.bundleId = entry.id;
    const QString trimmed = entry.name.trimmed();
    app.name = cutGraphemes(trimmed.isEmpty() ? entry.id : trimmed, 120);
    std::set<QString> aliases;
    // The aliases are the untranslated name and the program name. Those equal to the entry's own
    // name are left out and the set merges duplicates. One above 120 graphemes is dropped rather
    // than cut, since a cut alias would be a name nobody uses.
    for (const QString &candidate : {entry.unlocalisedName.trimmed(), DesktopEntries::programName(entry)}) {
        if (!candidate.isEmpty() && candidate != trimmed && text::graphemes(candidate).size() <= 120)
            aliases.insert(candidate);
    }
    app.aliases.assign(aliases.begin(), aliases.end());
    app.location = QUrl::fromLocalFile(entry.path);
    app.browser = entry.mimeTypes.contains(QStringLiteral("x-scheme-handler/http"))
               && entry.mimeTypes.contains(QStringLiteral("x-scheme-handler/https"));
    using ComputerPolicy::AppRole;
    if (entry.mimeTypes.contains(QStringLiteral("x-scheme-handler/mailto")))
        app.roles.insert(AppRole::mail);
    if (entry.categories.contains(QStringLiteral("InstantMessaging")) || entry.categories.contains(QStringLiteral("Chat")))
        app.roles.insert(AppRole::messages);
    if (entry.categories.contains(QStringLiteral("TerminalEmulator")))
        app.roles.insert(AppRole::terminal);
    if (entry.categories.contains(QStringLiteral("Settings")) || entry.categories.contains(QStringLiteral("DesktopSettings")))
        app.roles.insert(AppRole::settings);
    if (entry.categories.contains(QStringLiteral("Security")))
        app.roles.insert(AppRole::keyring);
    if (runsCode(entry))
        app.roles.insert(AppRole::ide);
    return app;
}

// For "app-gnome-org.gnome.Nautilus-1234.scope" the suffix is cut and the rest splits into "app",
// "gnome", "org.gnome.Nautilus" and "1234". "gnome" is tried first, then "org.gnome.Nautilus".
// `known` decides which part is the id, because the launcher is optional and the name does not
// show whether it is there.
std::optional<QString> appIdOfUnit(const QString &unit, const std::function<bool(const QString &)> &known)
{
    QString name = unit;
    if (!name.startsWith(QStringLiteral("app-")))
        return std::nullopt;
    if (name.endsWith(QStringLiteral(".scope")))
        name.chop(6);
    else if (name.endsWith(QStringLiteral(".service")))
        name.chop(8);
    else
        return std::nullopt;
    // In a service name the random part follows an '@' instead of a dash, so it is cut off here.
    if (const qsizetype at = name.indexOf(u'@'); at >= 0)
        name.truncate(at);
    const QStringList parts = name.split(u'-');
    // app[-<launcher>]-<ApplicationID>[-<random>], dashes inside the id escaped as \x2d.
    for (qsizetype i = 1; i < parts.size() && i <= 2; ++i) {
        QString id = parts[i];
        // Unescaping comes after the split; done before, a dash inside the id would split it in
        // two.
        id.replace(QStringLiteral("\\x2d"), QStringLiteral("-"));
        if (known(id))
            return id;
    }
    return std::nullopt;
}

bool isWindowClassOf(const QString &appId, const QStringList &wmClass)
{
    const std::map<QString, Known> known = knownSnapshot();
    const auto it = known.find(appId);
    if (it == known.end() || it->second.wmClass.isEmpty())
        return false;
    return std::any_of(wmClass.begin(), wmClass.end(),
                       [&](const QString &cls) { return it->second.wmClass.compare(cls, Qt::CaseInsensitive) == 0; });
}

std::optional<QString> appOfWindowClass(const QStringList &wmClass)
{
    const std::map<QString, Known> known = knownSnapshot();
    for (const auto &[id, k] : known) {
        if (!k.wmClass.isEmpty()
            && std::any_of(wmClass.begin(), wmClass.end(), [&](const QString &cls) { return k.wmClass.compare(cls, Qt::CaseInsensitive) == 0; }))
            return id;
    }
    return std::nullopt;
}

// Tries the strongest evidence first and returns at the first match: the launch variable, the
// systemd unit, the entries' declared window class, looser name matches, then the executable.
// Without `wmClass` the two window steps are passed over. All steps read one snapshot, so a
// rebuild in between cannot mix old and new entries.
std::optional<QString> appIdOfProcess(qint64 pid, const QStringList &wmClass)
{
    if (pid <= 0)
        return std::nullopt;
    const std::map<QString, Known> known = knownSnapshot();
    const auto isKnown = [&known](const QString &id) { return known.contains(id); };
    // The entry it was launched from, when the launcher said so.
    const QByteArray launched = environmentValue(pid, "GIO_LAUNCHED_DESKTOP_FILE");
    if (!launched.isEmpty()) {
        QString id = QFileInfo(QFile::decodeName(launched)).completeBaseName();
        if (isKnown(id))
            return id;
        // The base name need not be the id, for instance for an entry in a subfolder, so the full
        // path is compared as well.
        for (const auto &[candidate, k] : known) {
            if (k.path == QFile::decodeName(launched))
                return candidate;
        }
    }
    QFile cgroup(QStringLiteral("/proc/%1/cgroup").arg(pid));
    if (cgroup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : cgroup.read(16384).split('\n')) {
            // A line looks like "0::/user.slice/.../app-x-1.scope"; the unit is what follows the
            // last slash, so just the innermost group is considered.
            const QString unit = QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
            if (const auto id = appIdOfUnit(unit, isKnown))
                return id;
        }
    }
    for (const QString &cls : wmClass) {
        // Declared classes are checked for the whole list before the looser comparison below, so a
        // guess from a name cannot win over an entry that states its class.
        for (const auto &[id, k] : known) {
            if (!k.wmClass.isEmpty() && k.wmClass.compare(cls, Qt::CaseInsensitive) == 0)
                return id;
        }
    }
    for (const QString &cls : wmClass) {
        for (const auto &[id, k] : known) {
            // Compares the class with the full id, the id's last dotted part and the program name:
            // "nautilus" matches "org.gnome.Nautilus" through its last part.
            if (id.compare(cls, Qt::CaseInsensitive) == 0 || id.section(u'.', -1).compare(cls, Qt::CaseInsensitive) == 0
                || (!k.program.isEmpty() && k.program.compare(cls, Qt::CaseInsensitive) == 0))
                return id;
        }
    }
    const QString exe = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
    if (!exe.isEmpty()) {
        std::optional<QString> only;
        for (const auto &[id, k] : known) {
            if (k.program == exe) {
                // Two entries with the same program, as with one interpreter behind several
                // applications, leave the owner unclear, so the answer is none rather than the
                // first found.
                if (only)
                    return std::nullopt;
                only = id;
            }
        }
        return only;
    }
    return std::nullopt;
}

// The running owner of the bus name goes before the configured default. If the name has no owner,
// the bus call fails or the process matches no entry, the default handler for folders is used.
std::optional<QString> fileManagerId(const QStringList &folders)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        const QString name = QStringLiteral("org.freedesktop.FileManager1");
        if (session.interface()->isServiceRegistered(name).value()) {
            const uint pid = session.interface()->servicePid(name).value();
            if (pid > 0) {
                if (const auto id = appIdOfProcess(pid))
                    return id;
            }
        }
    }
    return DesktopEntries::defaultFor(QStringLiteral("inode/directory"), folders);
}

std::vector<ComputerPolicy::CatalogApp> discover(const std::vector<QString> &queries, const std::vector<QUrl> &registered,
                                                 const Environment &environment)
{
    (void)queries; // every entry of the applications folders is listed; a query adds nothing new
    std::vector<DesktopEntries::Entry> entries;
    std::set<QString> ids;
    // Registered files go in first and the id set drops later duplicates, so a registered entry
    // wins over one with the same id from the folders. URLs that are not existing local .desktop
    // files are passed over.
    for (const QUrl &url : registered) {
        if (!url.isLocalFile() || !url.toLocalFile().endsWith(QStringLiteral(".desktop")) || !QFileInfo(url.toLocalFile()).isFile())
            continue;
        if (auto entry = DesktopEntries::read(url.toLocalFile(), QFileInfo(url.toLocalFile()).completeBaseName());
            entry && ids.insert(entry->id).second)
            entries.push_back(std::move(*entry));
    }
    for (DesktopEntries::Entry &entry : DesktopEntries::scan(environment.folders)) {
        if (ids.insert(entry.id).second)
            entries.push_back(std::move(entry));
    }
    // Must come before the default lookups: fileManagerId() matches the bus owner's process
    // against this map, and would otherwise use the previous entries. It stores what was read,
    // including entries describe() rejects below, so lookups can return ids that are not in the
    // catalog.
    remember(entries);
    std::optional<QString> fileManager = environment.fileManager;
    std::optional<QString> browser = environment.defaultBrowser;
    if (environment.lookUpDefaults) {
        if (!fileManager)
            fileManager = fileManagerId(environment.folders);
        if (!browser)
            browser = DesktopEntries::defaultFor(QStringLiteral("x-scheme-handler/https"), environment.folders);
    }
    std::vector<ComputerPolicy::CatalogApp> apps;
    for (const DesktopEntries::Entry &entry : entries) {
        auto app = describe(entry);
        if (!app)
            continue;
        if (fileManager && app->bundleId == *fileManager)
            app->roles.insert(ComputerPolicy::AppRole::fileManager);
        // Being the configured https handler is not enough: the entry must also handle both http
        // and https.
        if (browser && app->bundleId == *browser && app->browser)
            app->roles.insert(ComputerPolicy::AppRole::defaultBrowser);
        apps.push_back(std::move(*app));
    }
    return apps;
}

// The address of catalogSource identifies this environment, which makes a second call return at
// once. The environment is set before the first build starts, so that build already uses
// discover().
void install()
{
    if (ComputerPolicy::hasEnvironmentFrom(&catalogSource))
        return;
    ComputerPolicy::setEnvironment({[](const std::vector<QString> &queries, const std::vector<QUrl> &registered) {
                                        return discover(queries, registered);
                                    },
                                    [] {
                                        const auto ids = ComputerPolicy::catalog()->idsWith(ComputerPolicy::AppRole::defaultBrowser);
                                        return ids.empty() ? std::nullopt : std::optional(ids.front());
                                    },
                                    &catalogSource});
    // The Watcher builds the first catalog itself. Without an application object there is no
    // thread to host it, so the catalog is built once on a worker and folder changes are not
    // followed.
    if (QCoreApplication::instance())
        watchFolders();
    else
        (void)QtConcurrent::run([] { (void)ComputerPolicy::catalog(); });
}

} // namespace marl::LinuxCatalog
