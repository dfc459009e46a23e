#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

namespace marl::test {

QString SmallDisk::root()
{
    const QString path = qEnvironmentVariable("MARL_TEST_SMALL_DISK");
    return !path.isEmpty() && QDir(path).exists() ? path : QString();
}

SmallDisk::SmallDisk()
{
    if (available())
        m_ballast = root() + QStringLiteral("/.ballast");
}

SmallDisk::~SmallDisk()
{
    makeRoom();
}

QString SmallDisk::folder(const QString &name) const
{
    const QString path = root() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

qint64 SmallDisk::freeBytes()
{
    struct statvfs info {};
    if (root().isEmpty() || ::statvfs(QFile::encodeName(root()).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

void SmallDisk::fill(qint64 leave)
{
    if (m_ballast.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(m_ballast).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Large blocks first, then smaller ones, until not even one byte fits.
    const std::vector<char> block(1 << 16, 'x');
    for (size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) == ssize_t(size)) {
        }
    }
    if (leave > 0) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        const long page = ::sysconf(_SC_PAGESIZE);
        const off_t cut = std::max<off_t>(0, end - off_t((leave + page - 1) / page * page));
        (void)::ftruncate(fd, cut);
    }
    ::close(fd);
}

void SmallDisk::makeRoom()
{
    if (!m_ballast.isEmpty())
        QFile::remove(m_ballast);
}

} // namespace marl::test
