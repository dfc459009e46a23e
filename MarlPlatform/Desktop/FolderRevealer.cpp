#include "Desktop/FolderRevealer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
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

bool FolderRevealer::itemsRevealable(const QStringList &files)
{
    if (files.isEmpty())
        return false;
    for (const QString &file : files) {
        if (file.isEmpty() || file.contains(QChar(0)) || !QDir::isAbsolutePath(file))
            return false;
        const QFileInfo info(file);
        if (!info.exists() || !info.isFile())
            return false;
    }
    return true;
}

bool FolderRevealer::revealItems(const QStringList &)
{
    return false;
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

bool FileManagerRevealer::available() const
{
    const QString name = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(name))
        return true;
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusReply<QStringList> names = bus.call(call, QDBus::Block, 2000);
    return names.isValid() && names.value().contains(name);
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

namespace {

bool showItems(const QStringList &paths)
{
    QStringList uris;
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(QDir::cleanPath(path)).toString());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    return QDBusConnection::sessionBus().send(call);
}

} // namespace

bool FileManagerRevealer::revealItems(const QStringList &files)
{
    return itemsRevealable(files) && showItems(files);
}

bool FileManagerRevealer::revealSelected(const QString &folder)
{
    return revealable(folder) && showItems({folder});
}

} // namespace marl
