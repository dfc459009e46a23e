#include "FakeWebSocketConnection.h"

#include <QNetworkRequest>

namespace marl {

FakeWebSocketConnection::FakeWebSocketConnection(std::unique_ptr<QWebSocket> socket, int index, QObject *parent)
    : QObject(parent), m_socket(std::move(socket)), m_index(index)
{
    const QNetworkRequest request = m_socket->request();
    const QUrl url = request.url().isValid() ? request.url() : m_socket->requestUrl();
    m_handshake.method = "GET";
    m_handshake.path = url.path(QUrl::FullyDecoded);
    m_handshake.rawPath = url.path(QUrl::FullyEncoded).toUtf8();
    m_handshake.query = QUrlQuery(url);
    m_handshake.webSocket = true;
    for (const QByteArray &name : request.rawHeaderList())
        m_handshake.headers.append({name, request.rawHeader(name)});

    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        m_text.append(text);
        Q_EMIT textReceived(text);
        if (m_onText)
            m_onText(*this, text);
    });
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
        m_binary.append(data);
        Q_EMIT binaryReceived(data);
        if (m_onBinary)
            m_onBinary(*this, data);
    });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &FakeWebSocketConnection::disconnected);
}

FakeWebSocketConnection::~FakeWebSocketConnection()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

bool FakeWebSocketConnection::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void FakeWebSocketConnection::sendText(const QString &text)
{
    if (isOpen())
        m_socket->sendTextMessage(text);
}

void FakeWebSocketConnection::sendBinary(const QByteArray &data)
{
    if (isOpen())
        m_socket->sendBinaryMessage(data);
}

void FakeWebSocketConnection::close(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    if (m_socket)
        m_socket->close(code, reason);
}

void FakeWebSocketConnection::abort()
{
    if (m_socket)
        m_socket->abort();
}

} // namespace marl
