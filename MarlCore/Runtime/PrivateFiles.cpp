#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

Result<> writeAtomically(const QString &path, const QByteArray &data, bool isPrivate)
{
    const QFileInfo info(path);
    // The temporary name adds 8 bytes; a name near the 255-byte limit gets a short one instead.
    const bool longName = QFile::encodeName(info.fileName()).size() + 8 > 255;
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QLatin1String("/.") +
                                           (longName ? QStringLiteral("partial") : info.fileName()) + QLatin1String(".XXXXXX"));
    // mkostemp creates the temporary file 0600; a public file is widened only after it is complete.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return failUser(QStringLiteral("Could not write %1: %2").arg(info.fileName(), systemReason()));
    const auto abandon = [&](const QString &reason) {
        ::close(fd);
        ::unlink(pattern.constData());
        return failUser(QStringLiteral("Could not write %1: %2").arg(info.fileName(), reason));
    };
    if (!writeAll(fd, data) || ::fsync(fd) != 0)
        return abandon(systemReason());
    if (!isPrivate && ::fchmod(fd, 0644) != 0)
        return abandon(systemReason());
    if (::close(fd) != 0) {
        ::unlink(pattern.constData());
        return failUser(QStringLiteral("Could not write %1: %2").arg(info.fileName(), systemReason()));
    }
    if (::rename(pattern.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const QString reason = systemReason();
        ::unlink(pattern.constData());
        return failUser(QStringLiteral("Could not write %1: %2").arg(info.fileName(), reason));
    }
    return {};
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;
    QByteArray data = file.read(maxBytes + 1);
    if (data.size() > maxBytes)
        return std::nullopt;
    return data;
}

} // namespace marl::files
