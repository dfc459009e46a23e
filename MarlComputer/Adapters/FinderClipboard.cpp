/*
 * Holds the path rules and the identity checks around a file-manager copy and move. `capture` pins
 * each item by device, inode, birth time and type. Before a move, `destinations` captures the same
 * items again, compares them with the receipt and works out one target per item. After it,
 * `verify` compares what now stands at those targets with the pinned identities. Paths are
 * compared in resolved form where links could hide that two spellings mean one place.
 */
#include "Adapters/FinderClipboard.h"

#include "Adapters/WindowMatch.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace marl {

namespace {

FinderClipboardError inspectError(int error)
{
    return FinderClipboardError::failed(QStringLiteral("Marl could not inspect a file or folder (error %1).").arg(error));
}

QString joinPath(const QString &base, const QString &rest)
{
    if (rest.isEmpty())
        return base;
    return base.endsWith(u'/') ? base + rest : base + u'/' + rest;
}

// Links resolved in the part of the path that exists; the rest is kept as written.
QString resolveLinks(const QString &clean)
{
    // Goes up from the full path until realpath succeeds, then puts the removed names back. With
    // "/a/link" leading to "/b", and nothing at "/a/link/new", the path "/a/link/new/x" becomes
    // "/b/new/x".
    QString prefix = clean;
    QStringList rest;
    while (true) {
        char buffer[PATH_MAX];
        const QByteArray encoded = QFile::encodeName(prefix);
        if (::realpath(encoded.constData(), buffer))
            return joinPath(QFile::decodeName(buffer), rest.join(u'/'));
        if (prefix == u"/" || prefix.isEmpty())
            return clean;
        const qsizetype slash = prefix.lastIndexOf(u'/');
        rest.prepend(prefix.mid(slash + 1));
        prefix = slash <= 0 ? QStringLiteral("/") : prefix.left(slash);
    }
}

bool isKind(quint16 kind, mode_t type)
{
    return (kind & S_IFMT) == type;
}

QString lastComponent(const QUrl &url)
{
    return QFileInfo(FinderClipboard::standardizedPath(url)).fileName();
}

} // namespace

namespace FinderClipboard {

QString standardizedPath(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

QString resolvedPath(const QUrl &url)
{
    QString path = resolveLinks(standardizedPath(url));
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

std::optional<QUrl> folder(const AXWindowInfo &window, const std::vector<FinderWindowFolder> &folders)
{
    std::optional<QUrl> found;
    for (const FinderWindowFolder &f : folders) {
        // The title alone is not enough, since two windows can show folders of the same name.
        if (f.title != window.title || !WindowMatch::scaleBetween(f.frame, window.frame))
            continue;
        if (found)
            return std::nullopt;
        found = f.folder;
    }
    return found;
}

std::vector<QUrl> copyable(const std::vector<QUrl> &selection, const QUrl &folder)
{
    // The closing "/" keeps a neighbour such as "/d/ab" from counting as inside "/d/a".
    const QString root = resolvedPath(folder) + u'/';
    // The set sorts the paths and merges items that resolve to the same place.
    std::set<QString> paths;
    for (const QUrl &url : selection) {
        if (!url.isLocalFile())
            continue;
        const QString path = resolvedPath(url);
        if (path.startsWith(root) && path.size() > root.size())
            paths.insert(path);
    }
    std::vector<QUrl> out;
    for (const QString &path : paths) {
        const QString inside = path + u'/';
        // Every path is checked, not just the next in order: "/d/a-b" sorts between "/d/a" and
        // "/d/a/c". Here "/d/a" is dropped because "/d/a/c" is selected too.
        const bool hasInner = std::any_of(paths.begin(), paths.end(), [&](const QString &p) { return p.startsWith(inside); });
        if (!hasInner)
            out.push_back(QUrl::fromLocalFile(path));
    }
    return out;
}

// Compares each item as written with its resolved form. Items that lie outside the folder both
// ways are ignored, and a selection with nothing inside gives false.
bool canMoveSelection(const std::vector<QUrl> &selection, const QUrl &folder)
{
    const QString fs = standardizedPath(folder);
    const QString fr = resolvedPath(folder);
    bool inside = false;
    for (const QUrl &url : selection) {
        if (!url.isLocalFile())
            continue;
        const QString s = standardizedPath(url);
        const QString r = resolvedPath(url);
        QString rest;
        if (s.startsWith(fs + u'/'))
            rest = s.mid(fs.size());
        else if (s.startsWith(fr + u'/'))
            rest = s.mid(fr.size());
        if (!rest.isEmpty()) {
            // The part below the folder must survive resolving unchanged. With "/d/link" leading
            // to "/d/sub", the item "/d/link/x" resolves to "/d/sub/x" instead of "/d/link/x" and
            // is refused.
            if (r != fr + rest)
                return false;
            inside = true;
        } else if (r.startsWith(fr + u'/')) {
            // The item is written as being elsewhere, yet a link on its path leads into the
            // folder.
            return false;
        }
    }
    return inside;
}

QString names(const std::vector<QUrl> &items)
{
    if (items.size() == 1)
        return QStringLiteral("\u201C") + lastComponent(items.front()) + QStringLiteral("\u201D");
    return QString::number(items.size()) + QStringLiteral(" items");
}

FinderResult<bool> caseSensitive(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statfs info {};
    if (::statfs(path.constData(), &info) != 0)
        return std::unexpected(inspectError(errno));
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x4d44:     // FAT
    case 0x2011BAB0: // exFAT
    case 0x5346544e: // NTFS
        return false;
    default: break;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened, or whose flags cannot be read, counts as case-sensitive;
    // only a failed statfs is reported as an error.
    if (fd < 0)
        return true;
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return !(read && (flags & 0x40000000)); // FS_CASEFOLD_FL
}

} // namespace FinderClipboard

FinderResult<std::optional<FinderItemIdentity>> FinderItemIdentity::read(const QUrl &url)
{
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    struct statx info {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        // A missing item is an answer, not an error. Other failures stay errors, so a path that
        // cannot be inspected is not mistaken for a free one.
        if (errno == ENOENT)
            return std::optional<FinderItemIdentity>();
        return std::unexpected(inspectError(errno));
    }
    FinderItemIdentity identity;
    identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    // Not every file system reports a birth time. Without one both fields stay 0, and device,
    // inode and type decide alone.
    if (info.stx_mask & STATX_BTIME) {
        identity.birthSeconds = info.stx_btime.tv_sec;
        identity.birthNanoseconds = info.stx_btime.tv_nsec;
    }
    // Only the type bits are kept, so a change of permissions does not make it another item.
    identity.kind = quint16(info.stx_mode & S_IFMT);
    return identity;
}

std::optional<FinderMoveReceipt> FinderMoveReceipt::capture(const std::vector<QUrl> &items, qint64 changeCount)
{
    if (items.empty())
        return std::nullopt;
    FinderMoveReceipt receipt{items, changeCount, {}};
    for (const QUrl &url : items) {
        if (!url.isLocalFile())
            return std::nullopt;
        const auto identity = FinderItemIdentity::read(url);
        if (!identity || !*identity)
            return std::nullopt;
        // The identity was read without following links, so a symbolic link fails here even when
        // it leads to a regular file.
        if (!isKind((*identity)->kind, S_IFREG) && !isKind((*identity)->kind, S_IFDIR))
            return std::nullopt;
        receipt.identities.push_back(**identity);
    }
    return receipt;
}

FinderResult<std::vector<QUrl>> FinderMoveReceipt::destinations(const QUrl &folder,
                                                                const FinderItemIdentity &expectedDirectory) const
{
    // Reads every identity anew. An item that was deleted and replaced by another of the same name
    // no longer equals the receipt, although its path does.
    const auto again = capture(items, changeCount);
    if (!again || *again != *this)
        return std::unexpected(FinderClipboardError::of(FinderClipboardError::Kind::changedSelection));
    if (!isKind(expectedDirectory.kind, S_IFDIR))
        return std::unexpected(FinderClipboardError::of(FinderClipboardError::Kind::changedSelection));
    const auto directory = FinderItemIdentity::read(folder);
    if (!directory)
        return std::unexpected(directory.error());
    if (!*directory || **directory != expectedDirectory)
        return std::unexpected(FinderClipboardError::of(FinderClipboardError::Kind::changedSelection));
    const auto sensitive = FinderClipboard::caseSensitive(folder.toLocalFile());
    if (!sensitive)
        return std::unexpected(sensitive.error());

    const QString dp = FinderClipboard::resolvedPath(folder);
    std::set<QString> keys;
    std::vector<QUrl> targets;
    for (const QUrl &item : items) {
        const QString p = FinderClipboard::resolvedPath(item);
        // A folder cannot go into itself or below itself: "/d/a" into "/d/a/b" is refused because
        // the destination starts with "/d/a/".
        if (p == u"/" || p == dp || dp.startsWith(p + u'/'))
            return std::unexpected(FinderClipboardError::failed(QStringLiteral("Choose a destination outside the selected item.")));
        const QString name = lastComponent(item);
        const QUrl target = QUrl::fromLocalFile(joinPath(FinderClipboard::standardizedPath(folder), name));
        // Items from different folders can share a name. Where case does not count, "Read.txt" and
        // "READ.TXT" both give "read.txt", and the second is refused.
        const QString key = *sensitive ? name : name.toCaseFolded();
        if (!keys.insert(key).second)
            return std::unexpected(FinderClipboardError::of(FinderClipboardError::Kind::alreadyExists));
        const auto existing = FinderItemIdentity::read(target);
        if (!existing)
            return std::unexpected(existing.error());
        // A link already at the target counts as existing even when it leads nowhere.
        if (*existing)
            return std::unexpected(FinderClipboardError::of(FinderClipboardError::Kind::alreadyExists));
        // Targets keep the order of the items; `verify` relies on this to pair each target with
        // its pinned identity.
        targets.push_back(target);
    }
    return targets;
}

FinderResult<void> FinderMoveReceipt::verify(const std::vector<QUrl> &moved, const std::vector<QUrl> &targets) const
{
    const auto unverified = [] {
        return std::unexpected(FinderClipboardError::failed(
            QStringLiteral("Marl could not verify the move. Check the original and destination folders before trying again.")));
    };
    // The loop below uses one index for items, targets and identities, so their lengths must agree
    // first.
    if (moved.size() != targets.size() || moved.size() != items.size() || items.size() != identities.size())
        return unverified();
    // Only the parent is resolved. The last name stays as written, so a link standing in the
    // item's place is not exchanged for what it leads to.
    const auto normalised = [](const QUrl &url) {
        const QString clean = FinderClipboard::standardizedPath(url);
        const QString parent = FinderClipboard::resolvedPath(QUrl::fromLocalFile(QFileInfo(clean).path()));
        return joinPath(parent, QFileInfo(clean).fileName());
    };
    std::set<QString> m, t;
    for (const QUrl &url : moved)
        m.insert(normalised(url));
    for (const QUrl &url : targets)
        t.insert(normalised(url));
    // Sets are compared, so `moved` may come in another order than the targets.
    if (m != t)
        return unverified();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto old = FinderItemIdentity::read(items[i]);
        if (!old)
            return std::unexpected(old.error());
        // Something still at the old path means the item was copied or the move did not finish.
        if (*old)
            return unverified();
        const auto now = FinderItemIdentity::read(targets[i]);
        if (!now)
            return std::unexpected(now.error());
        if (!*now || (*now)->kind != identities[i].kind)
            return unverified();
        // A rename within one device keeps inode and birth time, so both must match. A move to
        // another device creates a new item with its own values, and there only the type is
        // compared.
        if ((*now)->device == identities[i].device
            && ((*now)->inode != identities[i].inode || (*now)->birthSeconds != identities[i].birthSeconds
                || (*now)->birthNanoseconds != identities[i].birthNanoseconds))
            return unverified();
    }
    return {};
}

} // namespace marl
