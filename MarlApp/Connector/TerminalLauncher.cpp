/*
 * Writes a script to a fresh executable file that only the user can access, and separately hands
 * such a file to a TerminalOpener. commandFile() secures the folder, sweeps out old scripts and
 * then creates the new one. A script is not deleted after use; it stays until a later
 * commandFile() call finds it old enough.
 */
#include "Connector/TerminalLauncher.h"

#include "Runtime/PrivateFiles.h"
#include "Terminal/TerminalOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl::TerminalLauncher {

QString launchFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Marl for Mac/Launch");
}

void removeOldScripts(const QString &folder, const QDateTime &now)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != QLatin1String("command") || !entry.fileName().endsWith(QLatin1String(".command")))
            continue;
        const QDateTime modified = entry.lastModified();
        // More than 600,000 ms counts as old: a script written nine minutes ago stays, one written
        // eleven minutes ago goes. A file without a valid time goes too.
        if (!modified.isValid() || modified.msecsTo(now) > 600'000)
            QFile::remove(entry.filePath());
    }
}

Result<QString> commandFile(const QString &script, AssistantProvider provider, const QString &folder,
                            const QDateTime &now)
{
    if (auto made = files::ensurePrivateDirectory(folder); !made)
        return fail(made.error());
    removeOldScripts(folder, now);
    const QString name = rawValue(provider) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                         + QStringLiteral(".command");
    const QString path = folder + QLatin1Char('/') + name;
    const QByteArray bytes = script.toUtf8();
    // O_EXCL refuses a name that already exists, so nothing is overwritten. The umask can narrow
    // 0700 here, which is why fchmod sets it again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
        return failUser(QStringLiteral("Marl could not prepare the Terminal window."));
    // A short write counts as a failure, because half a script must not be run.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::fchmod(fd, 0700);
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        return failUser(QStringLiteral("Marl could not prepare the Terminal window."));
    }
    return path;
}

Result<> showCommand(const QString &file, TerminalOpener &opener)
{
    return opener.open(file);
}

} // namespace marl::TerminalLauncher
