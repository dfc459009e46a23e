#include "Instance/SingleInstance.h"

#include "Logging/Logging.h"
#include "Paths/AppPaths.h"
#include "Runtime/PrivateFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace marl {

namespace {

// A folder another local user could have made first (in the shared temporary folder) passes only
// when lstat shows a real folder of ours that nobody else may enter.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

bool makePrivateFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

QString userName()
{
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name && *entry->pw_name)
        return QFile::decodeName(entry->pw_name);
    return QString::number(::geteuid());
}

// Room for the socket's name in a socket address.
bool fits(const QString &folder, const QString &name)
{
    return QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".socket")).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// Whether the folder's filesystem has no free block or no free file left.
bool full(const QString &folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return info.f_bavail == 0 || (info.f_files > 0 && info.f_favail == 0);
}

} // namespace

QString SingleInstance::privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    const QString temporary = QDir::tempPath() + QStringLiteral("/runtime-") + userName();
    if (makePrivateFolder(temporary))
        return temporary;
    const QString cache = AppPaths::resolve(QProcessEnvironment::systemEnvironment(), QString(), QString()).cachesDirectory();
    if (files::ensurePrivateDirectory(cache) && makePrivateFolder(cache + QStringLiteral("/marl-runtime")))
        return cache + QStringLiteral("/marl-runtime");
    return {};
}

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent)
{
    const QString folder = privateFolder();
    if (!folder.isEmpty() && fits(folder, name))
        m_path = folder + QLatin1Char('/') + name + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, int timeoutMs)
{
    if (m_path.isEmpty()) {
        qCWarning(logPlatform, "no private runtime folder for the single-instance socket: this start runs on its own "
                               "and later starts cannot hand their arguments to it");
        return Role::failed;
    }
    // The lock decides who runs (a lock left by an ended process is taken over); listening alone
    // would not, since a socket bound elsewhere and renamed into place replaces a live one.
    if (takeLock())
        return listen() ? Role::primary : Role::failed;
    // No lock file could be written at all: asking around would only wait out the limit for an
    // instance that is not there.
    if (m_noRoom)
        return Role::noRoom;
    const QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
    if (message.size() >= maxMessageBytes)
        return Role::unanswered;
    // The running instance may still be opening its socket, or be too busy (or stopped) to
    // answer yet: one connection waits for its reply, so it never gets the arguments twice.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        switch (forward(message, deadline)) {
        case Forward::confirmed:
            return Role::forwarded;
        case Forward::refused:
        case Forward::silent:
            return Role::unanswered;
        case Forward::unreachable:
            break;
        }
        if (takeLock())
            return listen() ? Role::primary : Role::failed;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return Role::unanswered;
}

bool SingleInstance::takeLock()
{
    const QString lockPath = m_path + QStringLiteral(".lock");
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_lock = std::make_unique<QLockFile>(lockPath);
        m_lock->setStaleLockTime(0);
        if (m_lock->tryLock(0)) {
            m_abandoned.reset();
            QLocalServer::removeServer(m_path);
            return true;
        }
        // QLockFile tells a lock held by another apart from one it could not write.
        m_noRoom = m_lock->error() == QLockFile::UnknownError && full(QFileInfo(lockPath).path());
        m_lock.reset();
        if (m_noRoom)
            return false;
        if (!removeAbandonedLock(lockPath))
            return false;
    }
    return false;
}

// A running instance holds its lock file's file lock from the moment it made the file until it
// ends. A file whose file lock is free belongs to no one, whatever it says (it may be empty, cut
// short, or name a process that reuses the ended one's number), yet QLockFile keeps one it cannot
// read for good. Such a file goes when it is seen free twice, a round of the claim apart (its
// socket did not answer in between), so a start that has just made its file and not yet locked it
// keeps it; it is removed while this start holds its file lock, as QLockFile removes its own.
bool SingleInstance::removeAbandonedLock(const QString &lockPath)
{
    if (m_path.isEmpty() || QFileInfo(lockPath).path() != QFileInfo(m_path).path())
        return false;
    const QByteArray native = QFile::encodeName(lockPath);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // gone meanwhile: try again
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_abandoned.reset();
        return false;
    }
    const std::pair<quint64, quint64> file{quint64(info.st_dev), quint64(info.st_ino)};
    if (m_abandoned != file) {
        m_abandoned = file;
        return false;
    }
    struct stat now {};
    if (::lstat(native.constData(), &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino)
        return false;
    qCWarning(logPlatform, "the single-instance lock %s was held by no running instance: it was removed", native.constData());
    m_abandoned.reset();
    return ::unlink(native.constData()) == 0;
}

bool SingleInstance::listen()
{
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

// unreachable: no connection, or one closed before the reply (an instance that is ending);
// silent: connected, but no reply by the deadline.
SingleInstance::Forward SingleInstance::forward(const QByteArray &message, const QDeadlineTimer &deadline)
{
    const auto left = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(left()))
        return Forward::unreachable;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left()))
            return socket.state() == QLocalSocket::ConnectedState ? Forward::silent : Forward::unreachable;
    }
    // The running instance confirms, so a dying one does not swallow the arguments silently.
    while (!socket.canReadLine()) {
        if (socket.waitForReadyRead(left()) || socket.canReadLine())
            continue;
        if (socket.state() != QLocalSocket::ConnectedState)
            return Forward::unreachable;
        if (deadline.hasExpired())
            return Forward::silent;
    }
    return socket.readLine().trimmed() == "ok" ? Forward::confirmed : Forward::refused;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never sends its line would otherwise keep its connection for good.
        auto *limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, [guard] {
            if (!guard)
                return;
            guard->abort();
            guard->deleteLater();
        });
        limit->start(m_lineLimitMs);
        const auto read = [this, guard] {
            if (!guard)
                return;
            if (!guard->canReadLine()) {
                if (guard->bytesAvailable() >= maxMessageBytes)
                    guard->disconnectFromServer();
                return;
            }
            const QByteArray line = guard->readLine(maxMessageBytes);
            const QJsonDocument document = QJsonDocument::fromJson(line);
            QStringList arguments;
            bool valid = document.isArray();
            for (const QJsonValue &value : document.array()) {
                valid = valid && value.isString();
                arguments << value.toString();
            }
            guard->write(valid ? "ok\n" : "refused\n");
            guard->flush();
            guard->disconnectFromServer();
            if (valid)
                emit argumentsReceived(arguments);
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // The message may have arrived before the connection was taken.
        if (socket->bytesAvailable() > 0)
            read();
    }
}

} // namespace marl
