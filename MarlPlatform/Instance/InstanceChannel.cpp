#include "Instance/InstanceChannel.h"

#include "Logging/Logging.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace marl {

namespace {

QString socketPath(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return name;
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QLatin1Char('/') + name;
}

bool sameUser(const QLocalSocket *socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

InstanceChannel::InstanceChannel(QString name, QObject *parent) : QObject(parent), m_name(socketPath(name)) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultName(const QString &identifier)
{
    return identifier + QStringLiteral(".instance");
}

bool InstanceChannel::isListening() const
{
    return m_server && m_server->isListening();
}

QString InstanceChannel::fullServerName() const
{
    return m_server ? m_server->fullServerName() : m_name;
}

bool InstanceChannel::listen()
{
    if (isListening())
        return true;
    // Another copy may be listening (a listen would quietly take its socket over); if nobody
    // answers, a socket left behind is removed.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500))
            return false;
    }
    QLocalServer::removeServer(m_name);
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        qCWarning(logApp, "the instance channel could not listen: %s", qPrintable(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    return true;
}

void InstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket)) {
            qCWarning(logApp, "dropped an instance connection from another user");
            socket->abort();
            continue;
        }
        QPointer<QLocalSocket> guard(socket);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, guard, buffer] {
            if (!guard)
                return;
            *buffer += guard->readAll();
            if (buffer->size() > maximumLength) {
                guard->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const QUrl url(QString::fromUtf8(buffer->left(end)), QUrl::StrictMode);
            guard->write("ok\n");
            guard->flush();
            guard->disconnectFromServer();
            if (url.isValid())
                Q_EMIT urlReceived(url);
        });
    }
}

bool InstanceChannel::forward(const QString &name, const QUrl &url, int timeoutMs)
{
    const QByteArray line = url.toString(QUrl::FullyEncoded).toUtf8() + '\n';
    if (line.size() > maximumLength)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith("ok");
}

} // namespace marl
