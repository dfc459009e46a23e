#include "FakeService.h"

#include "Runtime/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerRouterRule>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace marl {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get: return "GET";
    case M::Put: return "PUT";
    case M::Delete: return "DELETE";
    case M::Post: return "POST";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Patch: return "PATCH";
    case M::Connect: return "CONNECT";
    case M::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray head(int status, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    return out;
}

// QHttpServer hands an upgrade to its WebSocket server only when a route handles the request:
// this rule takes every WebSocket upgrade, whatever the path, and nothing else.
class WebSocketUpgradeRule final : public QHttpServerRouterRule {
public:
    WebSocketUpgradeRule(const QString &pattern, RouterHandler handler)
        : QHttpServerRouterRule(pattern, std::move(handler))
    {
    }

protected:
    bool matches(const QHttpServerRequest &request, QRegularExpressionMatch *) const override
    {
        return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    }
};

} // namespace

FakeService::FakeService(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_http(std::make_unique<QHttpServer>()),
      m_webSockets(std::make_unique<QWebSocketServer>(QStringLiteral("marl-fake-service"), QWebSocketServer::NonSecureMode))
{
    m_http->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, responder.socket());
    });
    m_http->route<WebSocketUpgradeRule>(QStringLiteral("/"), [](const QHttpServerRequest &, QHttpServerResponder &&) {});
    connect(m_http.get(), &QHttpServer::newWebSocketConnection, this, [this] {
        while (m_http->hasPendingWebSocketConnections())
            adopt(m_http->nextPendingWebSocketConnection());
    });
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, [this] {
        while (m_webSockets->hasPendingConnections())
            adopt(std::unique_ptr<QWebSocket>(m_webSockets->nextPendingConnection()));
    });
    connect(m_webSockets.get(), &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) {
                if (m_refusals > 0) {
                    --m_refusals;
                    authenticator->setAllowed(false);
                }
            });
    m_fallback = [](const RecordedRequest &request) {
        return FakeResponse::error(404, QStringLiteral("not_found"),
                                   QStringLiteral("No route for %1 %2").arg(QString::fromLatin1(request.method), request.path));
    };
}

FakeService::FakeService(QObject *parent) : FakeService(Clock::system(), parent) {}

FakeService::~FakeService()
{
    for (quint64 id : m_pending)
        m_clock.cancel(id);
    m_pending.clear();
    // Streams and connections are children; the servers go before them so no new work arrives.
    m_webSockets->close();
    m_webSockets.reset();
    m_http.reset();
}

bool FakeService::listen(quint16 port, quint16 webSocketPort)
{
    m_port = m_http->listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        return false;
    if (!m_webSockets->listen(QHostAddress::LocalHost, webSocketPort))
        return false;
    m_webSocketPort = m_webSockets->serverPort();
    return true;
}

QUrl FakeService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl FakeService::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

QUrl FakeService::webSocketUrl(const QString &path, bool ownPort) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(ownPort ? m_webSocketPort : m_port).arg(path));
}

void FakeService::route(const QByteArray &method, const QString &pattern, FakeResponse response)
{
    route(method, pattern, [response](const RecordedRequest &) { return response; });
}

void FakeService::route(const QByteArray &method, const QString &pattern, Handler handler)
{
    m_routes.prepend(Route{method.toUpper(), pattern, std::move(handler)});
}

void FakeService::routeSequence(const QByteArray &method, const QString &pattern, QList<FakeResponse> responses)
{
    Q_ASSERT(!responses.isEmpty());
    auto state = std::make_shared<std::pair<QList<FakeResponse>, qsizetype>>(std::move(responses), 0);
    route(method, pattern, [state](const RecordedRequest &) {
        auto &[list, next] = *state;
        const FakeResponse &response = list.at(std::min(next, list.size() - 1));
        ++next;
        return response;
    });
}

void FakeService::unroute(const QByteArray &method, const QString &pattern)
{
    m_routes.removeIf([&](const Route &r) { return r.method == method.toUpper() && r.pattern == pattern; });
}

void FakeService::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

bool FakeService::matches(const QString &pattern, const QByteArray &rawPath)
{
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QList<QByteArray> have = rawPath.split('/');
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QString &segment = want.at(i);
        if (i == want.size() - 1 && segment == QLatin1String("*"))
            return true;
        if (i >= have.size())
            return false;
        if (segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}')))
            continue;
        if (segment != QUrl::fromPercentEncoding(have.at(i)))
            return false;
    }
    return want.size() == have.size();
}

QList<RecordedRequest> FakeService::requests(const QByteArray &method, const QString &pattern) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_requests) {
        if ((method == "*" || r.method == method.toUpper()) && matches(pattern, r.rawPath))
            out.append(r);
    }
    return out;
}

int FakeService::requestCount(const QByteArray &method, const QString &pattern) const
{
    return int(requests(method, pattern).size());
}

std::optional<RecordedRequest> FakeService::lastRequest(const QByteArray &method, const QString &pattern) const
{
    const QList<RecordedRequest> found = requests(method, pattern);
    if (found.isEmpty())
        return std::nullopt;
    return found.last();
}

void FakeService::limitRecord(int count)
{
    m_recordLimit = std::max(0, count);
    while (m_requests.size() > *m_recordLimit)
        m_requests.removeFirst();
}

void FakeService::record(const RecordedRequest &request)
{
    if (m_recordLimit && *m_recordLimit == 0)
        return;
    m_requests.append(request);
    if (m_recordLimit && m_requests.size() > *m_recordLimit)
        m_requests.removeFirst();
}

bool FakeService::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

bool FakeService::waitForRequests(int count, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return m_requests.size() >= count; }, limit);
}

bool FakeService::waitForWebSocketConnections(int count, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return m_connections.size() >= count; }, limit);
}

QList<FakeEventStream *> FakeService::streams() const
{
    QList<FakeEventStream *> out;
    for (const auto &s : m_streams) {
        if (s)
            out.append(s.data());
    }
    return out;
}

FakeEventStream *FakeService::lastStream() const
{
    const auto all = streams();
    return all.isEmpty() ? nullptr : all.last();
}

QList<FakeWebSocketConnection *> FakeService::webSocketConnections() const
{
    QList<FakeWebSocketConnection *> out;
    for (const auto &c : m_connections) {
        if (c)
            out.append(c.data());
    }
    return out;
}

void FakeService::onWebSocket(const QString &pattern, WebSocketScript script)
{
    m_socketRoutes.prepend(SocketRoute{pattern, std::move(script), 0});
}

void FakeService::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    const QUrl url = request.url();
    recorded.path = url.path(QUrl::FullyDecoded);
    recorded.rawPath = url.path(QUrl::FullyEncoded).toUtf8();
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    record(recorded);
    Q_EMIT requestReceived(recorded);

    Handler handler = m_fallback;
    for (const Route &r : std::as_const(m_routes)) {
        if ((r.method == "*" || r.method == recorded.method) && matches(r.pattern, recorded.rawPath)) {
            handler = r.handler;
            break;
        }
    }
    FakeResponse response = handler(recorded);
    QPointer<QTcpSocket> target(socket);
    if (response.delay.count() > 0) {
        auto id = std::make_shared<quint64>(0);
        *id = m_clock.schedule(response.delay, [this, target, recorded, response, id] {
            m_pending.erase(*id);
            respond(target, recorded, response);
        });
        m_pending.insert(*id);
        return;
    }
    respond(target, recorded, std::move(response));
}

void FakeService::respond(QPointer<QTcpSocket> socket, const RecordedRequest &request, FakeResponse response)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (response.drop && !response.dropAfterBytes) {
        socket->abort();
        return;
    }

    if (response.stream) {
        auto headers = response.headers;
        if (!hasHeader(headers, "Content-Type"))
            headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
        headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
        headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        socket->write(head(response.status, headers) + "\r\n");
        socket->flush();
        auto *stream = new FakeEventStream(socket, m_clock, request.path, this);
        m_streams.append(stream);
        Q_EMIT streamOpened(stream);
        for (FakeEvent &event : response.events)
            stream->send(std::move(event));
        if (!response.keepOpen)
            stream->closeWhenDone();
        return;
    }

    auto headers = response.headers;
    headers.append({"Content-Length", QByteArray::number(response.body.size())});
    QByteArray bytes = head(response.status, headers) + "\r\n";
    if (request.method != "HEAD")
        bytes += response.dropAfterBytes ? response.body.left(*response.dropAfterBytes) : response.body;
    socket->write(bytes);
    if (response.drop) {
        // A clean close once the partial reply is out: the client sees a body shorter than promised.
        socket->disconnectFromHost();
    }
}

void FakeService::adopt(std::unique_ptr<QWebSocket> socket)
{
    if (!socket)
        return;
    const QString path = socket->requestUrl().path(QUrl::FullyDecoded);
    const QByteArray rawPath = socket->requestUrl().path(QUrl::FullyEncoded).toUtf8();
    SocketRoute *found = nullptr;
    for (SocketRoute &r : m_socketRoutes) {
        if (matches(r.pattern, rawPath)) {
            found = &r;
            break;
        }
    }
    auto *connection = new FakeWebSocketConnection(std::move(socket), found ? found->connections++ : 0, this);
    m_connections.append(connection);
    record(connection->handshake());
    Q_EMIT requestReceived(connection->handshake());
    Q_EMIT webSocketConnected(connection);
    // The WebSocket server still has a handshake read queued for this socket (the HTTP server
    // signals the upgraded socket's data once more); closing before it runs makes it peek into a
    // closed socket. The route acts once that read is done.
    const WebSocketScript script = found ? found->script : WebSocketScript();
    QMetaObject::invokeMethod(
        this,
        [connection = QPointer<FakeWebSocketConnection>(connection), script, path] {
            if (!connection)
                return;
            if (script)
                script(*connection);
            else
                connection->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("No route for ") + path);
        },
        Qt::QueuedConnection);
}

} // namespace marl
