#include "Adapters/Linux/LiveFinder.h"

#include "Adapters/FinderClipboard.h"
#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiReader.h"
#include "Adapters/Linux/MainThread.h"
#include "Adapters/Linux/X11Windows.h"
#include "Runtime/Worker.h"
#include "Windows/X11Desktop.h"

#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include <atomic>
#include <deque>
#include <set>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl {

namespace {

using Kind = FinderClipboardError::Kind;
using Clock = std::chrono::steady_clock;

FinderClipboardError notRunning()
{
    return FinderClipboardError::failed(QStringLiteral("The file manager is not running."));
}

// Used for each failure in folders() once a process is known: no reply, a reply of another type,
// or no X11 desktop.
FinderClipboardError noFolders()
{
    return FinderClipboardError::failed(QStringLiteral("This file manager does not tell Marl which folder a window shows."));
}

// Counts clipboard changes seen since watching began. The number has no meaning of its own; it is
// compared for equality to learn whether anything changed between two moments.
std::atomic<qint64> s_changes{0};

// Gives null unless a QGuiApplication exists, since Qt's clipboard needs one; the callers then
// report an empty clipboard or a failed write.
QClipboard *clipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    QClipboard *board = QGuiApplication::clipboard();
    // Connects once per process. A second connection would count each change twice.
    static bool watching = false;
    if (board && !watching) {
        watching = true;
        QObject::connect(board, &QClipboard::dataChanged, board, [] { ++s_changes; });
    }
    return board;
}

// Sets make the comparison ignore order and duplicates. Paths are resolved here, while plainSet()
// below keeps them as written, which is the stricter test.
std::set<QString> resolvedSet(const std::vector<QUrl> &urls)
{
    std::set<QString> out;
    for (const QUrl &url : urls)
        out.insert(FinderClipboard::resolvedPath(url));
    return out;
}

std::set<QString> plainSet(const std::vector<QUrl> &urls)
{
    std::set<QString> out;
    for (const QUrl &url : urls)
        out.insert(url.toLocalFile());
    return out;
}

bool writeClipboard(const std::vector<QUrl> &urls)
{
    QClipboard *board = clipboard();
    if (!board)
        return false;
    // Allocated without a parent because setMimeData() hands ownership to the clipboard; do not
    // delete or reuse it afterwards.
    auto *data = new QMimeData;
    QList<QUrl> list(urls.begin(), urls.end());
    data->setUrls(list);
    QByteArray gnome = "copy";
    QStringList paths;
    for (const QUrl &url : urls) {
        gnome += '\n' + url.toEncoded();
        paths.append(url.toLocalFile());
    }
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setText(paths.join(u'\n'));
    board->setMimeData(data, QClipboard::Clipboard);
    return true;
}

bool clipboardMatches(const FinderMoveReceipt &receipt)
{
    if (LiveFinder::changeCount() != receipt.changeCount)
        return false;
    const bool same = plainSet(LiveFinder::clipboardFiles()) == plainSet(receipt.items);
    // The counter is compared again after reading, so a change that arrived while the files were
    // being read also breaks the match.
    return same && LiveFinder::changeCount() == receipt.changeCount;
}

// Both codes mean that the target name is taken, which callers can tell the user precisely; other
// codes are reported by number.
FinderClipboardError fileError(int error)
{
    if (error == EEXIST || error == ENOTEMPTY)
        return FinderClipboardError::of(Kind::alreadyExists);
    return FinderClipboardError::failed(QStringLiteral("Marl could not move a file or folder (error %1).").arg(error));
}

// Copies a file, a link or a folder tree to `to`, which must not exist; on failure what was made
// is removed again.
std::optional<int> copyTree(const QByteArray &from, const QByteArray &to, Clock::time_point deadline)
{
    // Checked on entry for each item of a tree, and again before each chunk of a file, so one
    // large file cannot run far past the deadline. The result is an errno value, or nothing on
    // success.
    if (Clock::now() >= deadline)
        return ETIMEDOUT;
    struct stat info {};
    // lstat describes a link itself rather than what it points to, so links are recreated as links
    // and a link to a parent folder cannot cause endless recursion.
    if (::lstat(from.constData(), &info) != 0)
        return errno;
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        // readlink() adds no terminator, so one byte is kept free for the zero written below.
        const ssize_t length = ::readlink(from.constData(), target, sizeof target - 1);
        if (length < 0)
            return errno;
        target[length] = 0;
        return ::symlink(target, to.constData()) == 0 ? std::nullopt : std::optional(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        // Fails when the target already exists, before anything was made. The recursive removal
        // below is thus reached only for a folder this call created.
        if (::mkdir(to.constData(), info.st_mode & 07777) != 0)
            return errno;
        const QDir dir(QFile::decodeName(from));
        // Hidden and System bring in dot files, broken links and special files; left out, they
        // would be lost silently when a move deletes the original.
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (const auto error = copyTree(from + '/' + QFile::encodeName(name), to + '/' + QFile::encodeName(name), deadline)) {
                QDir(QFile::decodeName(to)).removeRecursively();
                return error;
            }
        }
        return std::nullopt;
    }
    // Sockets, pipes and devices cannot be copied by reading them, and opening a pipe could block.
    // One of them inside a folder fails the copy of the whole tree.
    if (!S_ISREG(info.st_mode))
        return ENOTSUP;
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // O_EXCL refuses an existing file, so the unlink at the end can only hit the file created
    // here.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(in);
        return error;
    }
    std::optional<int> error;
    char buffer[1 << 16];
    while (true) {
        if (Clock::now() >= deadline) {
            error = ETIMEDOUT;
            break;
        }
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // write() may accept fewer bytes than offered. If 65536 were read and 40000 written, the
        // next round offers the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                error = errno;
                break;
            }
            done += w;
        }
        if (error)
            break;
    }
    // Some file systems report a failed write only on close, so this result counts too; an earlier
    // error is kept, as it is the cause.
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    if (error)
        ::unlink(to.constData());
    return error;
}

bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    // isDir() follows links, so links are tested first: removing a link to a folder must delete
    // the link and leave the folder's contents alone.
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

} // namespace

LiveFinder::LiveFinder() = default;

// The call to clipboard() makes sure that watching has begun; without it, changes before the first
// clipboard access would go uncounted.
qint64 LiveFinder::changeCount()
{
    (void)clipboard();
    return s_changes.load();
}

std::vector<QUrl> LiveFinder::clipboardFiles()
{
    QClipboard *board = clipboard();
    if (!board)
        return {};
    const QMimeData *data = board->mimeData(QClipboard::Clipboard);
    if (!data)
        return {};
    std::vector<QUrl> out;
    const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
    // When this format is present it decides alone: if none of its lines is a usable local file
    // the result is empty, and the plain URL list is not consulted.
    if (!gnome.isEmpty()) {
        const QList<QByteArray> lines = gnome.left(1 << 20).split('\n');
        for (qsizetype i = 1; i < lines.size() && out.size() < 4096; ++i) {
            const QUrl url = QUrl::fromEncoded(lines[i].trimmed(), QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile())
                out.push_back(url);
        }
        return out;
    }
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && out.size() < 4096)
            out.push_back(url);
    }
    return out;
}

// Pairs windows with folders through the GTK object path, which the file manager lists over D-Bus
// and also sets as a property on its X11 windows. Windows missing from either side are left out,
// so an empty list is a valid success.
FinderFileAccess::Result<std::vector<FinderWindowFolder>> LiveFinder::folders()
{
    const auto pid = fileManagerProcess ? fileManagerProcess() : std::nullopt;
    if (!pid)
        return std::unexpected(notRunning());
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("OpenWindowsWithLocations");
    // Blocks the calling thread for up to two seconds if the file manager does not answer.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::unexpected(noFolders());
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::unexpected(noFolders());
    const QDBusArgument argument = value.value<QDBusArgument>();
    // The signature, a map from string to list of strings, is checked before reading, since
    // extracting a different layout would yield wrong or empty values.
    if (argument.currentSignature() != u"a{sas}")
        return std::unexpected(noFolders());
    std::map<QString, QString> locations;
    argument.beginMap();
    while (!argument.atEnd() && locations.size() < 1024) {
        QString path;
        QStringList uris;
        argument.beginMapEntry();
        argument >> path >> uris;
        argument.endMapEntry();
        // A window can report several locations; the first one stands for it.
        if (!uris.isEmpty())
            locations.emplace(path, uris.front());
    }
    argument.endMap();
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return std::unexpected(noFolders());
    std::vector<FinderWindowFolder> out;
    for (const X11Windows::Window &window : X11Windows::of(*x11, *pid)) {
        if (window.pid != *pid)
            continue;
        const auto objectPath = x11->text(window.id, "_GTK_WINDOW_OBJECT_PATH", 512);
        if (!objectPath)
            continue;
        const auto it = locations.find(*objectPath);
        if (it == locations.end())
            continue;
        const QUrl url(it->second, QUrl::StrictMode);
        if (!url.isLocalFile())
            continue;
        // Gives folders one uniform spelling with a closing slash: "/home/u/x/../Docs" becomes
        // "/home/u/Docs/", while "/" stays as it is.
        QString folder = QDir::cleanPath(url.toLocalFile());
        if (!folder.endsWith(u'/'))
            folder += u'/';
        out.push_back({window.title, window.frame, QUrl::fromLocalFile(folder)});
    }
    return out;
}

QCoro::Task<FinderFileAccess::Result<std::vector<FinderWindowFolder>>> LiveFinder::windowFolders()
{
    Result<std::vector<FinderWindowFolder>> result = folders();
    co_return result;
}

// Accessibility supplies names, not paths, so each selected name is joined to the folder the
// window shows and kept only if such an item exists. No reference, bus or known folder gives an
// empty list, the same as no selection.
std::vector<QUrl> LiveFinder::selectedItems(const AXWindowInfo &window)
{
    const auto ref = refOf(window.handle);
    const auto bus = AtspiBus::shared();
    if (!ref || !bus)
        return {};
    const auto shown = folders();
    if (!shown)
        return {};
    const auto folder = FinderClipboard::folder(window, *shown);
    if (!folder)
        return {};
    AtspiReader reader(bus);
    std::vector<AtspiRef> level{*ref};
    std::vector<QUrl> out;
    int visited = 0;
    const QString base = QDir::cleanPath(folder->toLocalFile());
    // Walks the window breadth first, one level per round, so the properties of a whole level are
    // requested together. The budget of 4000 objects bounds the time spent on very large windows.
    while (!level.empty() && visited < 4000) {
        reader.fetch(level, AtspiReader::role | AtspiReader::states | AtspiReader::children);
        std::vector<AtspiRef> selected;
        std::vector<AtspiRef> next;
        for (const AtspiRef &object : level) {
            if (++visited > 4000)
                break;
            const quint64 bits = reader.stateBits(object);
            // Both states are required, so an object marked selected that cannot be selected is
            // not taken for a file.
            if (AtspiState::has(bits, AtspiState::selectable) && AtspiState::has(bits, AtspiState::selected))
                selected.push_back(object);
            for (const AtspiRef &child : reader.childrenOf(object))
                next.push_back(child);
        }
        reader.fetch(selected, AtspiReader::name);
        for (const AtspiRef &item : selected) {
            const QString name = reader.nameOf(item).trimmed();
            // A file name cannot contain a slash, and "." or ".." would point to the folder itself
            // or its parent instead of an item in it.
            if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
                continue;
            const QString path = base + u'/' + name;
            // exists() follows links and is false for a broken one, so the second test keeps
            // broken links selectable.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                out.push_back(QUrl::fromLocalFile(path));
        }
        level = std::move(next);
    }
    return out;
}

QCoro::Task<std::vector<QUrl>> LiveFinder::clipboardItems()
{
    std::vector<QUrl> items = co_await onMainThread([] { return clipboardFiles(); });
    co_return items;
}

QCoro::Task<bool> LiveFinder::copyToClipboard(std::vector<QUrl> items)
{
    const Copy copy = co_await copyWithReceipt(std::move(items));
    co_return copy.copied;
}

QCoro::Task<FinderFileAccess::Copy> LiveFinder::copyWithReceipt(std::vector<QUrl> items)
{
    // Named first: g++ 12 destroys the captures of a lambda written inside a co_await twice.
    auto work = [items] {
        // File identities are taken before the write and again after it, to notice an item that
        // was replaced under the same path in between.
        const auto before = FinderMoveReceipt::capture(items, changeCount());
        if (!writeClipboard(items))
            return Copy{};
        const qint64 count = changeCount();
        const std::vector<QUrl> onBoard = clipboardFiles();
        // Reads the clipboard back: if it does not hold the requested files, the copy counts as
        // failed even though the write was accepted.
        if (resolvedSet(onBoard) != resolvedSet(items))
            return Copy{};
        const auto after = FinderMoveReceipt::capture(items, count);
        // A receipt needs every check to hold: the same plain paths, the same identities and no
        // further clipboard change. If one fails, the copy still stands but comes without a
        // receipt, and move() needs one.
        if (before && plainSet(onBoard) == plainSet(items) && after && after->identities == before->identities
            && changeCount() == count)
            return Copy{true, after};
        return Copy{true, std::nullopt};
    };
    Copy copy = co_await onMainThread(std::move(work));
    co_return copy;
}

// Moves item by item and stops at the first failure. Items moved before it stay in the new folder,
// and the caller gets an error rather than a partial list.
FinderFileAccess::Result<std::vector<QUrl>> LiveFinder::moveItems(const std::vector<QUrl> &items, const QUrl &folder,
                                                                  Clock::time_point deadline)
{
    std::vector<QUrl> moved;
    for (const QUrl &item : items) {
        if (Clock::now() >= deadline)
            return std::unexpected(FinderClipboardError::of(Kind::timedOut));
        const QString from = FinderClipboard::standardizedPath(item);
        const QString to = QDir::cleanPath(folder.toLocalFile()) + u'/' + QFileInfo(from).fileName();
        const QByteArray source = QFile::encodeName(from);
        const QByteArray target = QFile::encodeName(to);
        // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the
        // rename, so no separate check can be overtaken by another program.
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
            moved.push_back(QUrl::fromLocalFile(to));
            continue;
        }
        // EXDEV means that the target lies on another file system, where a rename is impossible;
        // only then is the item copied and the original removed.
        if (errno != EXDEV)
            return std::unexpected(fileError(errno));
        if (const auto error = copyTree(source, target, deadline))
            return std::unexpected(*error == ETIMEDOUT ? FinderClipboardError::of(Kind::timedOut) : fileError(*error));
        // Reached only after a complete copy. The copy is kept when removal fails, because part of
        // the original may already be gone.
        if (!removeTree(from))
            return std::unexpected(FinderClipboardError::failed(
                QStringLiteral("Marl copied an item but could not remove the original. Check both folders.")));
        moved.push_back(QUrl::fromLocalFile(to));
    }
    return moved;
}

// Keeps the original names and never overwrites: an item whose name is taken in the folder ends
// the run with alreadyExists, and copies finished earlier remain.
FinderFileAccess::Result<std::vector<QUrl>> LiveFinder::copyItems(const std::vector<QUrl> &items, const QUrl &folder,
                                                                  Clock::time_point deadline)
{
    std::vector<QUrl> made;
    for (const QUrl &item : items) {
        const QString from = FinderClipboard::standardizedPath(item);
        const QString to = QDir::cleanPath(folder.toLocalFile()) + u'/' + QFileInfo(from).fileName();
        if (const auto error = copyTree(QFile::encodeName(from), QFile::encodeName(to), deadline))
            return std::unexpected(*error == ETIMEDOUT ? FinderClipboardError::of(Kind::timedOut) : fileError(*error));
        made.push_back(QUrl::fromLocalFile(to));
    }
    return made;
}

QCoro::Task<FinderFileAccess::Result<std::vector<QUrl>>> LiveFinder::move(FinderMoveReceipt receipt, QUrl into,
                                                                         FinderItemIdentity expectedDirectory)
{
    if (!fileManagerProcess || !fileManagerProcess())
        co_return std::unexpected(notRunning());
    // One deadline covers the whole operation, not 20 seconds per item.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    const auto matches = [receipt] { return clipboardMatches(receipt); };
    const bool first = co_await onMainThread(matches);
    if (!first)
        co_return std::unexpected(FinderClipboardError::of(Kind::changedSelection));
    // Works out where the items should land before touching them; the result is later the
    // yardstick for verify().
    const auto targets = receipt.destinations(into, expectedDirectory);
    if (!targets)
        co_return std::unexpected(targets.error());
    // Asked again because the clipboard may have changed while the destinations were worked out;
    // this is the last check before files are touched.
    const bool second = co_await onMainThread(matches);
    if (!second)
        co_return std::unexpected(FinderClipboardError::of(Kind::changedSelection));
    // Runs on a worker thread so that a long copy does not hold up the thread awaiting it.
    QFuture<Result<std::vector<QUrl>>> work = QtConcurrent::run(moveItems, receipt.items, into, deadline);
    Result<std::vector<QUrl>> moved = co_await work;
    if (moved) {
        // A move that reported success is still compared with the planned destinations, and a
        // mismatch turns it into a failure.
        if (const auto verified = receipt.verify(*moved, *targets); !verified)
            moved = std::unexpected(verified.error());
    }
    if (!moved) {
        const Kind kind = moved.error().kind;
        // These errors are passed on as they are. alreadyExists is clear for one item, as nothing
        // was moved; with three items, two may have moved before the third collided, so the
        // message asks the user to check both folders.
        const bool kept = kind == Kind::notPermitted || kind == Kind::changedSelection || kind == Kind::timedOut
                       || (kind == Kind::alreadyExists && receipt.items.size() == 1);
        if (!kept)
            co_return std::unexpected(FinderClipboardError::failed(
                QStringLiteral("Marl could not confirm the full move. Check the original and destination folders before trying again.")));
        co_return std::unexpected(moved.error());
    }
    Result<std::vector<QUrl>> done = *targets;
    co_return done;
}

// Needs no receipt, since the originals stay in place; a running file manager is still required.
QCoro::Task<FinderFileAccess::Result<std::vector<QUrl>>> LiveFinder::duplicate(std::vector<QUrl> items, QUrl into)
{
    if (!fileManagerProcess || !fileManagerProcess())
        co_return std::unexpected(notRunning());
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    QFuture<Result<std::vector<QUrl>>> work = QtConcurrent::run(copyItems, items, into, deadline);
    Result<std::vector<QUrl>> made = co_await work;
    co_return made;
}

// Refuses with an error, while clipboardItems() and copyToClipboard() below have no error to
// return and answer with an empty list and false.
QCoro::Task<FinderFileAccess::Result<std::vector<FinderWindowFolder>>> UnavailableFinder::windowFolders()
{
    co_return std::unexpected(FinderClipboardError::of(Kind::notPermitted));
}

QCoro::Task<std::vector<QUrl>> UnavailableFinder::clipboardItems()
{
    co_return std::vector<QUrl>{};
}

QCoro::Task<bool> UnavailableFinder::copyToClipboard(std::vector<QUrl>)
{
    co_return false;
}

QCoro::Task<FinderFileAccess::Result<std::vector<QUrl>>> UnavailableFinder::duplicate(std::vector<QUrl>, QUrl)
{
    co_return std::unexpected(FinderClipboardError::of(Kind::notPermitted));
}

} // namespace marl
