#pragma once

#include "RecordedRequest.h"

#include <QObject>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketProtocol>

#include <functional>
#include <memory>

namespace marl {

// One WebSocket connection to the fake service. It owns the server-side socket (which Qt hands
// over without a parent), records what the client sends and lets a script answer.
class FakeWebSocketConnection final : public QObject {
    Q_OBJECT
public:
    using TextHandler = std::function<void(FakeWebSocketConnection &, const QString &)>;
    using BinaryHandler = std::function<void(FakeWebSocketConnection &, const QByteArray &)>;

    FakeWebSocketConnection(std::unique_ptr<QWebSocket> socket, int index, QObject *parent = nullptr);
    ~FakeWebSocketConnection() override;

    int index() const { return m_index; } // 0 for the first connection to this path
    const RecordedRequest &handshake() const { return m_handshake; }
    QString path() const { return m_handshake.path; }
    bool isOpen() const;

    QStringList receivedText() const { return m_text; }
    QList<QByteArray> receivedBinary() const { return m_binary; }

    void onText(TextHandler handler) { m_onText = std::move(handler); }
    void onBinary(BinaryHandler handler) { m_onBinary = std::move(handler); }

    void sendText(const QString &text);
    void sendBinary(const QByteArray &data);
    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal, const QString &reason = {});
    void abort(); // drops the TCP connection with no closing handshake
    QWebSocket *socket() const { return m_socket.get(); }

Q_SIGNALS:
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &data);
    void disconnected();

private:
    std::unique_ptr<QWebSocket> m_socket;
    int m_index;
    RecordedRequest m_handshake;
    QStringList m_text;
    QList<QByteArray> m_binary;
    TextHandler m_onText;
    BinaryHandler m_onBinary;
};

} // namespace marl
