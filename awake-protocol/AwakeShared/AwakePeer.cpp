#include "AwakeShared/AwakePeer.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace marl::AwakePeer {

namespace {

bool trustedStat(const struct stat &st, uid_t owner)
{
    return S_ISREG(st.st_mode) && st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool isTrustedFile(const QString &path, uid_t owner)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return trustedStat(st, owner);
}

bool runsExecutable(qint64 pid, const QString &expectedPath, uid_t owner)
{
    if (pid <= 0 || expectedPath.isEmpty())
        return false;
    // The link names the file the process was started from; stat through it reaches the very file
    // it runs, even when that path has since been replaced.
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    struct stat running {};
    struct stat expected {};
    if (::stat(link.constData(), &running) != 0)
        return false;
    if (::stat(QFile::encodeName(expectedPath).constData(), &expected) != 0)
        return false;
    if (running.st_dev != expected.st_dev || running.st_ino != expected.st_ino)
        return false;
    return trustedStat(running, owner);
}

std::optional<uid_t> processOwner(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    struct stat st {};
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

bool nameOwnerIsTrusted(const QDBusConnection &bus, const QString &busName, const QString &helperExecutable, uid_t owner)
{
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return false;
    const QDBusReply<uint> pid = daemon->servicePid(busName);
    const QDBusReply<uint> uid = daemon->serviceUid(busName);
    if (!pid.isValid() || !uid.isValid() || uid.value() != owner || processOwner(pid.value()) != owner)
        return false;
    return runsExecutable(pid.value(), helperExecutable, owner);
}

QString applicationPathForHelper(const QString &helperExecutable)
{
    const QDir helpers = QFileInfo(helperExecutable).absoluteDir();
    return QDir::cleanPath(helpers.absoluteFilePath(QStringLiteral("../../bin/Marl")));
}

QString helperPathForApplication(const QString &applicationExecutable)
{
    const QDir bin = QFileInfo(applicationExecutable).absoluteDir();
    return QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../libexec/marl/MarlAwakeHelper")));
}

} // namespace marl::AwakePeer
