#include "Helper/HoldJournal.h"

#include "AwakeShared/AwakeJSON.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl {

namespace {

std::unexpected<HelperCommandError> systemError(int error)
{
    return helperFailure(QString::fromLocal8Bit(std::strerror(error)));
}

// Creates the folder and its missing parents, each new one with mode 0700.
HelperResult<> makeDirectory(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        return systemError(errno);
    }
    return {};
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

HoldJournal::HoldJournal(QString directory) : m_directory(std::move(directory)) {}

HoldJournal::HoldJournal(const AwakeHelperIdentity &identity) : m_directory(identity.stateFolder) {}

QString HoldJournal::file() const
{
    return QDir(m_directory).filePath(QStringLiteral("awake-hold.json"));
}

bool HoldJournal::exists() const
{
    return QFileInfo::exists(file());
}

std::optional<AwakeHold> HoldJournal::read() const
{
    QFile f(file());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = f.read(maximumBytes + 1);
    if (data.size() > maximumBytes)
        return std::nullopt;
    const auto hold = AwakeJSON::decodeHold(data);
    if (!hold)
        return std::nullopt;
    return *hold;
}

HelperResult<> HoldJournal::write(const AwakeHold &hold) const
{
    if (auto made = makeDirectory(m_directory); !made)
        return made;
    const QByteArray dir = QFile::encodeName(m_directory);
    if (::chmod(dir.constData(), 0700) != 0)
        return systemError(errno);

    const QByteArray data = AwakeJSON::encode(hold);
    const QString written = QStringLiteral("The hold journal could not be written.");
    const QByteArray temporary = QFile::encodeName(
        QDir(m_directory).filePath(QStringLiteral(".awake-hold-%1.tmp").arg(AwakeJSON::uuidText(QUuid::createUuid()))));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return helperFailure(written);
    const bool synced = writeAll(fd, data) && (::fsync(fd) == 0 || ::fdatasync(fd) == 0);
    if (::close(fd) != 0 || !synced) {
        ::unlink(temporary.constData());
        return helperFailure(written);
    }
    if (::rename(temporary.constData(), QFile::encodeName(file()).constData()) != 0) {
        ::unlink(temporary.constData());
        return helperFailure(QStringLiteral("The hold journal could not be saved."));
    }
    // Sync the folder so the rename itself survives a power loss; a failure here does not undo it.
    if (const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

void HoldJournal::remove() const
{
    ::unlink(QFile::encodeName(file()).constData());
}

} // namespace marl
