#include "Desktop/FolderRevealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace marl {

namespace {

FolderRevealer *s_override = nullptr;

} // namespace

bool FolderRevealer::revealable(const QString &folder)
{
    if (folder.isEmpty() || folder.contains(QChar(0)) || !QDir::isAbsolutePath(folder))
        return false;
    const QFileInfo info(folder);
    return info.exists() && info.isDir();
}

FolderRevealer &FolderRevealer::shared()
{
    static FileManagerRevealer desktop;
    return s_override ? *s_override : desktop;
}

void FolderRevealer::use(FolderRevealer *revealer)
{
    s_override = revealer;
}

bool FileManagerRevealer::reveal(const QString &folder)
{
    if (!revealable(folder))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    call << QStringList{QUrl::fromLocalFile(QDir::cleanPath(folder)).toString()} << QString();
    return QDBusConnection::sessionBus().send(call);
}

} // namespace marl
