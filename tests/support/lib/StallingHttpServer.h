#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

namespace marl::test {

// An HTTP server on 127.0.0.1 that answers every request with a head and the given pieces of a
// body, each piece a moment after the last, then keeps the connection open without another byte:
// a server that misbehaves or was taken over.
class StallingHttpServer {
public:
    StallingHttpServer(QByteArray head, QList<QByteArray> pieces);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    int answered() const { return m_answered; }

private:
    QTcpServer m_server;
    QByteArray m_head;
    QList<QByteArray> m_pieces;
    int m_answered = 0;
};

} // namespace marl::test
