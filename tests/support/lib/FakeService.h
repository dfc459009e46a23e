#pragma once

#include "FakeEventStream.h"
#include "FakeResponse.h"
#include "FakeWebSocketConnection.h"
#include "RecordedRequest.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QHttpServer;
class QHttpServerRequest;
class QTcpSocket;
class QWebSocketServer;

namespace marl {

class Clock;

// A scriptable HTTP and WebSocket service on 127.0.0.1 for tests and for the development service.
//
// Routes are matched newest first by method ("*" for any) and path pattern: literal segments
// compare with the decoded segment, "{name}" matches any one segment, and a final "*" matches
// the rest. Unmatched requests get a 404 error body. Every request is recorded. Delays run on the
// injected clock, so a test with a VirtualClock decides when a delayed reply goes out.
//
// WebSockets are accepted on the HTTP port (an upgrade request) and on a port of their own; the
// own port can refuse handshakes.
class FakeService final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;
    using WebSocketScript = std::function<void(FakeWebSocketConnection &)>;

    explicit FakeService(Clock &clock, QObject *parent = nullptr);
    explicit FakeService(QObject *parent = nullptr); // on the system clock
    ~FakeService() override;

    // Listens on 127.0.0.1 (0 picks a free port). False when a port is taken.
    bool listen(quint16 port = 0, quint16 webSocketPort = 0);
    quint16 port() const { return m_port; }
    quint16 webSocketPort() const { return m_webSocketPort; }
    QUrl baseUrl() const;                                    // http://127.0.0.1:<port>
    QUrl url(const QString &pathAndQuery) const;             // relative to baseUrl()
    QUrl webSocketUrl(const QString &path, bool ownPort = false) const;

    void route(const QByteArray &method, const QString &pattern, FakeResponse response);
    void route(const QByteArray &method, const QString &pattern, Handler handler);
    // Answers the n-th matching request with the n-th response; the last one repeats.
    void routeSequence(const QByteArray &method, const QString &pattern, QList<FakeResponse> responses);
    void unroute(const QByteArray &method, const QString &pattern);
    void setFallback(Handler handler);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requests(const QByteArray &method, const QString &pattern) const;
    int requestCount(const QByteArray &method, const QString &pattern) const;
    std::optional<RecordedRequest> lastRequest(const QByteArray &method, const QString &pattern) const;
    void clearRequests() { m_requests.clear(); }
    // Keeps only the newest `count` requests (0: none) instead of every one: a service that runs
    // for hours must not grow with each request and its body.
    void limitRecord(int count);
    // Runs the event loop until `count` requests in all were recorded, or the real-time limit passed.
    bool waitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(5));
    int pendingResponses() const { return int(m_pending.size()); } // delayed replies not yet sent

    // Server-sent-event replies opened so far (closed ones included while they exist).
    QList<FakeEventStream *> streams() const;
    FakeEventStream *lastStream() const;

    // The script runs for every new connection whose path matches; connections to other paths
    // are closed at once.
    void onWebSocket(const QString &pattern, WebSocketScript script);
    QList<FakeWebSocketConnection *> webSocketConnections() const;
    void refuseWebSocketHandshakes(int count) { m_refusals = count; } // own port only: 403
    bool waitForWebSocketConnections(int count, std::chrono::milliseconds limit = std::chrono::seconds(5));

    static bool matches(const QString &pattern, const QByteArray &rawPath);

Q_SIGNALS:
    void requestReceived(const marl::RecordedRequest &request);
    void streamOpened(marl::FakeEventStream *stream);
    void webSocketConnected(marl::FakeWebSocketConnection *connection);

private:
    struct Route {
        QByteArray method;
        QString pattern;
        Handler handler;
    };
    struct SocketRoute {
        QString pattern;
        WebSocketScript script;
        int connections = 0;
    };

    void handle(const QHttpServerRequest &request, QTcpSocket *socket);
    void respond(QPointer<QTcpSocket> socket, const RecordedRequest &request, FakeResponse response);
    void adopt(std::unique_ptr<QWebSocket> socket);
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit);

    Clock &m_clock;
    std::unique_ptr<QHttpServer> m_http;
    std::unique_ptr<QWebSocketServer> m_webSockets;
    quint16 m_port = 0;
    quint16 m_webSocketPort = 0;
    QList<Route> m_routes;
    QList<SocketRoute> m_socketRoutes;
    Handler m_fallback;
    QList<RecordedRequest> m_requests;
    std::optional<int> m_recordLimit;
    void record(const RecordedRequest &request);
    std::set<quint64> m_pending;
    QList<QPointer<FakeEventStream>> m_streams;
    QList<QPointer<FakeWebSocketConnection>> m_connections;
    int m_refusals = 0;
};

} // namespace marl
