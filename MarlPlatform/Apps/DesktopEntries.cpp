#include "Apps/DesktopEntries.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace marl::DesktopEntries {

QStringList applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<QString> applicationFor(const QString &identifier, const QStringList &folders)
{
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &folder : folders) {
        const QString entry = folder + QLatin1Char('/') + identifier + QStringLiteral(".desktop");
        QFile file(entry);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Only the main group counts; a user's hidden entry hides the system's too.
        bool inMain = false;
        std::optional<QString> path;
        bool hidden = false;
        const QList<QByteArray> lines = file.read(256 * 1024).split('\n');
        for (const QByteArray &raw : lines) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith('[')) {
                inMain = line == "[Desktop Entry]";
                continue;
            }
            if (!inMain)
                continue;
            if (line.startsWith("Path="))
                path = QString::fromUtf8(line.mid(5)).trimmed();
            else if (line == "Hidden=true")
                hidden = true;
        }
        if (hidden)
            return std::nullopt;
        if (path && !path->isEmpty() && QFileInfo(*path).isDir())
            return *path;
        return entry;
    }
    return std::nullopt;
}

} // namespace marl::DesktopEntries
