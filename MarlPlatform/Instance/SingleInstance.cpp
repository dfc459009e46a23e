#include "Instance/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace marl {

namespace {

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent), m_path(runtimeFolder() + QLatin1Char('/') + name + QStringLiteral(".socket"))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, int timeoutMs)
{
    // The lock decides who runs (a lock left by an ended process is taken over); listening alone
    // would not, since a socket bound elsewhere and renamed into place replaces a live one.
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        QLocalServer::removeServer(m_path);
        return listen() ? Role::primary : Role::failed;
    }
    m_lock.reset();
    // The running instance may still be opening its socket.
    QElapsedTimer timer;
    timer.start();
    do {
        if (forward(arguments, timeoutMs))
            return Role::forwarded;
        QThread::msleep(50);
    } while (timer.elapsed() < timeoutMs);
    return Role::failed;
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

bool SingleInstance::forward(const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    if (message.size() >= maxMessageBytes)
        return false;
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance confirms, so a dying one does not swallow the arguments silently.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
