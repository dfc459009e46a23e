#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl::files {

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

Result<> writeAtomically(const QString &path, const QByteArray &data, bool isPrivate, WriteStep *failedStep)
{
    const QFileInfo info(path);
    const auto failed = [&](WriteStep step, const QString &reason) {
        if (failedStep)
            *failedStep = step;
        return failUser(QStringLiteral("Could not write %1: %2").arg(info.fileName(), reason));
    };
    // The temporary name adds 8 bytes; a name near the 255-byte limit gets a short one instead.
    const bool longName = QFile::encodeName(info.fileName()).size() + 8 > 255;
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QLatin1String("/.") +
                                           (longName ? QStringLiteral("partial") : info.fileName()) + QLatin1String(".XXXXXX"));
    // mkostemp creates the temporary file 0600; a public file is widened only after it is complete.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(WriteStep::temporary, systemReason());
    const auto abandon = [&](const QString &reason) {
        ::close(fd);
        ::unlink(pattern.constData());
        return failed(WriteStep::temporary, reason);
    };
    if (!writeAll(fd, data) || ::fsync(fd) != 0)
        return abandon(systemReason());
    if (!isPrivate && ::fchmod(fd, 0644) != 0)
        return abandon(systemReason());
    if (::close(fd) != 0) {
        const QString reason = systemReason();
        ::unlink(pattern.constData());
        return failed(WriteStep::temporary, reason);
    }
    if (::rename(pattern.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const QString reason = systemReason();
        ::unlink(pattern.constData());
        return failed(WriteStep::rename, reason);
    }
    // Without this the rename may still be lost to a power cut, leaving the old version. The new
    // contents are in place either way, so a failure here undoes nothing.
    syncFolder(info.absolutePath());
    return {};
}

namespace {

// ".<name>.XXXXXX", the six letters and digits mkostemp chose.
bool abandonedWriteName(const QString &name)
{
    if (name.size() < 9 || !name.startsWith(QLatin1Char('.')) || name.at(name.size() - 7) != QLatin1Char('.'))
        return false;
    for (qsizetype i = name.size() - 6; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

} // namespace

int removeAbandonedWrites(const QString &folder, const QDateTime &before, int depth)
{
    if (folder.isEmpty() || !QFileInfo(folder).isAbsolute() || depth < 0)
        return 0;
    const QString root = QDir::cleanPath(folder);
    QDir dir(root);
    int removed = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.contains(QLatin1Char('/')))
            continue;
        const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + name);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || st.st_uid != ::getuid())
            continue;
        if (S_ISDIR(st.st_mode)) {
            removed += removeAbandonedWrites(root + QLatin1Char('/') + name, before, depth - 1);
            continue;
        }
        if (S_ISREG(st.st_mode) && abandonedWriteName(name) && qint64(st.st_mtime) < before.toSecsSinceEpoch()
            && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

bool syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

Result<> ensurePrivateDirectory(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return failUser(QStringLiteral("Could not create the folder %1: a file is in the way.").arg(current));
            continue;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return failUser(QStringLiteral("Could not create the folder %1: %2").arg(current, systemReason()));
    }
    return {};
}

std::optional<QByteArray> readAtMost(const QString &path, qint64 maxBytes)
{
    // Opened without waiting, so a named pipe or a device in the file's place cannot block the
    // caller; anything but a regular file is refused before a byte is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;
    QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    while (true) {
        if (used == data.size()) {
            if (used > maxBytes)
                return std::nullopt; // it grew while being read
            data.resize(std::min<qsizetype>(data.size() * 2, qsizetype(maxBytes) + 1));
        }
        const ssize_t n = ::read(fd, data.data() + used, size_t(data.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        used += n;
    }
    if (used > maxBytes)
        return std::nullopt;
    data.truncate(used);
    return data;
}

} // namespace marl::files
