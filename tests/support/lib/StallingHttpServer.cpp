#include "StallingHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace marl::test {

StallingHttpServer::StallingHttpServer(QByteArray head, QList<QByteArray> pieces)
    : m_head(std::move(head))
    , m_pieces(std::move(pieces))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                const bool started = request->contains("\r\n\r\n");
                request->append(socket->readAll());
                if (started || !request->contains("\r\n\r\n"))
                    return;
                ++m_answered;
                socket->write(m_head + "\r\n\r\n");
                // Pieces apart in time arrive as reads of their own, the way a burst after a trickle does.
                for (qsizetype i = 0; i < m_pieces.size(); ++i) {
                    QTimer::singleShot(int(i) * 20, socket, [socket = QPointer<QTcpSocket>(socket), piece = m_pieces[i]] {
                        if (socket)
                            socket->write(piece);
                    });
                }
            });
        }
    });
}

bool StallingHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

} // namespace marl::test
