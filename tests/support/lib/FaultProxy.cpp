#include "FaultProxy.h"

#include "FakeService.h"
#include "Runtime/Clock.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace marl::test {

struct FaultProxy::Connection {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray buffer;
    bool raw = false; // upgraded: bytes pass both ways as they come
    bool cut = false; // the answer under way is dropped with the connection
};

namespace {

quint64 nextHeldId()
{
    static quint64 id = 0;
    return ++id;
}

} // namespace

FaultProxy::FaultProxy(quint16 targetPort, Clock &clock, QObject *parent)
    : QObject(parent), m_target(targetPort), m_clock(clock)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection())
            adopt(client);
    });
}

FaultProxy::~FaultProxy()
{
    for (const Held &held : std::as_const(m_held)) {
        if (held.timer)
            m_clock.cancel(held.timer);
    }
}

bool FaultProxy::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

QUrl FaultProxy::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void FaultProxy::fault(const QByteArray &method, const QString &pattern, Fault fault, int times, int status,
                       std::chrono::milliseconds delay)
{
    m_rules.prepend(Rule{method.toUpper(), pattern, fault, times, status, delay});
}

int FaultProxy::held() const
{
    return int(m_held.size());
}

void FaultProxy::release()
{
    while (!m_held.isEmpty())
        sendHeld(0);
}

const FaultProxy::Rule *FaultProxy::match(const QByteArray &method, const QByteArray &path)
{
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        Rule &rule = m_rules[i];
        if ((rule.method == "*" || rule.method == method) && FakeService::matches(rule.pattern, path) && rule.times != 0) {
            if (rule.times > 0)
                --rule.times;
            return &rule;
        }
    }
    return nullptr;
}

void FaultProxy::adopt(QTcpSocket *client)
{
    client->setParent(this);
    auto connection = std::make_shared<Connection>();
    connection->client = client;
    m_connections.append(connection);
    const std::weak_ptr<Connection> weak = connection;
    connect(client, &QTcpSocket::readyRead, this, [this, weak] {
        if (auto c = weak.lock())
            readClient(c);
    });
    connect(client, &QTcpSocket::disconnected, this, [this, weak] {
        auto c = weak.lock();
        if (!c)
            return;
        if (c->upstream)
            c->upstream->disconnectFromHost();
        if (c->client)
            c->client->deleteLater();
        m_connections.removeAll(c);
    });
}

QTcpSocket *FaultProxy::upstream(const std::shared_ptr<Connection> &connection)
{
    if (connection->upstream)
        return connection->upstream;
    auto *socket = new QTcpSocket(this);
    connection->upstream = socket;
    const std::weak_ptr<Connection> weak = connection;
    connect(socket, &QTcpSocket::readyRead, this, [weak, socket] {
        const QByteArray bytes = socket->readAll();
        auto c = weak.lock();
        if (!c || !c->client)
            return;
        if (c->cut) {
            // Lost on the way: the service answered, the asker hears nothing more.
            c->client->abort();
            socket->abort();
            return;
        }
        c->client->write(bytes);
    });
    connect(socket, &QTcpSocket::disconnected, this, [weak, socket] {
        socket->deleteLater();
        if (auto c = weak.lock(); c && c->client)
            c->client->disconnectFromHost();
    });
    // The service is not there (stopped, restarting): the asker's connection closes, as a
    // refused one would.
    connect(socket, &QTcpSocket::errorOccurred, this, [weak, socket](QAbstractSocket::SocketError) {
        if (socket->state() != QAbstractSocket::UnconnectedState)
            return;
        socket->deleteLater();
        if (auto c = weak.lock()) {
            if (c->upstream == socket)
                c->upstream = nullptr;
            if (c->client)
                c->client->abort();
        }
    });
    socket->connectToHost(QHostAddress::LocalHost, m_target);
    return socket;
}

void FaultProxy::forward(const std::shared_ptr<Connection> &connection, const QByteArray &bytes)
{
    upstream(connection)->write(bytes);
}

void FaultProxy::deliverOrphan(const QByteArray &bytes)
{
    // The asker is gone: the service still gets the request, its answer is read and dropped.
    auto *socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, [socket] {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    });
    socket->connectToHost(QHostAddress::LocalHost, m_target);
    socket->write(bytes);
}

void FaultProxy::sendHeld(qsizetype index)
{
    const Held held = m_held.takeAt(index);
    if (held.timer)
        m_clock.cancel(held.timer);
    if (auto c = held.connection.lock(); c && c->client && c->client->state() == QAbstractSocket::ConnectedState)
        forward(c, held.bytes);
    else
        deliverOrphan(held.bytes);
}

void FaultProxy::readClient(const std::shared_ptr<Connection> &connection)
{
    if (!connection->client)
        return;
    connection->buffer += connection->client->readAll();
    while (!connection->buffer.isEmpty()) {
        if (connection->raw) {
            forward(connection, connection->buffer);
            connection->buffer.clear();
            return;
        }
        const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
        qsizetype length = 0;
        bool upgrade = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
            else if (name == "upgrade")
                upgrade = true;
        }
        const qsizetype total = headEnd + 4 + length;
        if (connection->buffer.size() < total)
            return;
        const QByteArray request = connection->buffer.left(total);
        connection->buffer.remove(0, total);
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        const QByteArray method = start.value(0).toUpper();
        const QByteArray target = start.value(1);
        const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        if (upgrade) {
            connection->raw = true;
            forward(connection, request);
            continue;
        }
        const Rule *rule = match(method, path);
        if (!rule) {
            connection->cut = false;
            forward(connection, request);
            continue;
        }
        m_faulted.append(QString::fromUtf8(path));
        switch (rule->fault) {
        case Fault::fail: {
            const QByteArray body = R"({"error":"proxy_fault","message":"The proxy failed this request."})";
            connection->client->write("HTTP/1.1 " + QByteArray::number(rule->status) + " Proxy Fault\r\nContent-Type: application/json\r\n"
                                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            connection->client->disconnectFromHost();
            connection->buffer.clear();
            return;
        }
        case Fault::cut:
            connection->cut = true;
            forward(connection, request);
            continue;
        case Fault::hold:
            m_held.append(Held{connection, request, 0});
            continue;
        case Fault::late: {
            const quint64 id = nextHeldId();
            Held held{connection, request, 0};
            held.timer = m_clock.schedule(rule->delay, [this, id] {
                for (qsizetype i = 0; i < m_held.size(); ++i) {
                    if (m_held.at(i).id == id) {
                        m_held[i].timer = 0; // fired: nothing to cancel
                        sendHeld(i);
                        return;
                    }
                }
            });
            held.id = id;
            m_held.append(held);
            continue;
        }
        }
    }
}

} // namespace marl::test
