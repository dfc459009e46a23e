#include "Helper/HoldJournal.h"

#include "AwakeShared/AwakeJSON.h"
#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

    files::WriteStep failedStep = files::WriteStep::temporary;
    if (!files::writeAtomically(file(), AwakeJSON::encode(hold), true, &failedStep))
        return helperFailure(failedStep == files::WriteStep::rename ? QStringLiteral("The hold journal could not be saved.")
                                                                    : QStringLiteral("The hold journal could not be written."));
    return {};
}

void HoldJournal::remove() const
{
    ::unlink(QFile::encodeName(file()).constData());
}

} // namespace marl
