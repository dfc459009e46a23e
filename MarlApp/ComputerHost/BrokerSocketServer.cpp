/*
 * Serves computer control over a Unix socket, on a thread of its own. The public server starts
 * that thread and runs each operation on a worker living there; the worker owns the listener, the
 * token file and the accepted connections. A client is checked by its process first, then by a
 * hello carrying the token, and only then are its lines passed as requests to the handler. Replies
 * may come from any thread and return through a relay. Start, stop and the two status calls block
 * on the socket thread, so they must not be called from it.
 */
#include "ComputerHost/BrokerSocketServer.h"

#include "Broker/BrokerToken.h"
#include "Broker/ComputerJSON.h"
#include "Broker/LineFramer.h"
#include "Runtime/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace marl {

namespace {

constexpr qsizetype readChunk = 65536;

// The designed address: a 104-byte path field, so at most 103 bytes and a zero.
constexpr std::size_t pathField = 104;

// Clearing the structure first supplies the closing zero after the path. A path of 103 bytes fits
// and one of 104 is refused.
bool fillAddress(sockaddr_un &address, const QByteArray &path)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) > pathField - 1)
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

// Reads the flags first, so that those already set are kept.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

class BrokerSocketWorker;

// Carries replies from any thread to the socket thread while the worker exists.
class ReplyRelay {
public:
    explicit ReplyRelay(QObject *target) : m_target(target) {}
    // The lock is held while the step is queued, so the target cannot be destroyed between the
    // check and the call. Once cleared, steps are dropped.
    void post(std::function<void()> step)
    {
        QMutexLocker lock(&m_mutex);
        if (m_target)
            QMetaObject::invokeMethod(m_target, std::move(step), Qt::QueuedConnection);
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_target = nullptr;
    }

private:
    QMutex m_mutex;
    QObject *m_target;
};

// One accepted client. Lives on the socket thread; every member is touched only there.
class BrokerSocketConnection : public QObject {
public:
    BrokerSocketConnection(int fd, bool peerAllowed, BrokerSocketWorker *worker);
    ~BrokerSocketConnection() override { close(); }

    void start();
    void send(const QByteArray &bytes);
    void close();
    bool isClosed() const { return m_closed; }

private:
    void readAll();
    void handleLine(const QByteArray &line);
    void flush();

    int m_fd;
    // Handed to the hello check along with the token.
    const bool m_peerAllowed;
    QPointer<BrokerSocketWorker> m_worker;
    // Belongs to the BrokerSocketServer, which deletes the worker, and the connections with it,
    // before its own members go.
    const BrokerSocketServer::Options &m_options;
    std::unique_ptr<QSocketNotifier> m_notifier;
    LineFramer m_framer{BrokerProtocol::maxLineBytes};
    bool m_greeted = false;
    bool m_closed = false;
    bool m_closeAfterFlush = false;
    // Bytes accepted by send but not yet taken by the kernel, in order.
    QByteArray m_pending;
    // Set while writing makes no progress, and cleared by the next byte that gets through.
    std::optional<QElapsedTimer> m_stallSince;
    QTimer m_retry;
    QTimer m_helloTimer;
    // Ids of requests that the handler has not answered yet.
    std::set<QString> m_inFlight;
};

// The server's state on the socket thread.
class BrokerSocketWorker : public QObject {
public:
    BrokerSocketWorker(const BrokerSocketServer::Options &options, QString socketPath, QString tokenPath)
        : m_options(options), m_socketPath(std::move(socketPath)), m_tokenPath(std::move(tokenPath))
    {
    }
    ~BrokerSocketWorker() override
    {
        // Comes first, so that late replies no longer aim at an object being destroyed.
        m_relay->clear();
        stop();
    }
    std::shared_ptr<ReplyRelay> relay() const { return m_relay; }

    std::expected<void, BrokerSocketServer::ServerError> start();
    void stop();
    void remove(BrokerSocketConnection *connection)
    {
        const auto found = m_connections.find(connection);
        if (found == m_connections.end())
            return;
        // Deleted later and not here, because the connection itself calls this from close, and its
        // methods further up the stack still read its members afterwards.
        found->second.release()->deleteLater();
        m_connections.erase(found);
    }

    const BrokerSocketServer::Options &options() const { return m_options; }
    QString token() const
    {
        QMutexLocker lock(&m_tokenMutex);
        return m_token;
    }
    bool listening() const { return m_listener >= 0; }
    int connectionCount() const { return int(m_connections.size()); }

private:
    using ServerError = BrokerSocketServer::ServerError;
    std::expected<void, ServerError> prepareFolder();
    std::expected<void, ServerError> removeStaleSocket();
    std::expected<void, ServerError> writeTokenFile();
    std::expected<void, ServerError> listen();
    void acceptAll();
    void removeOwnFiles();

    const BrokerSocketServer::Options &m_options;
    const QString m_socketPath;
    const QString m_tokenPath;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    std::map<BrokerSocketConnection *, std::unique_ptr<BrokerSocketConnection>> m_connections;
    // Device and inode of the socket file made by listen. They tell it from a file that another
    // process has since put at the same path.
    std::optional<std::pair<dev_t, ino_t>> m_socketIdentity;
    mutable QMutex m_tokenMutex;
    QString m_token;
    std::shared_ptr<ReplyRelay> m_relay = std::make_shared<ReplyRelay>(this);
};

// ---- the connection ----

BrokerSocketConnection::BrokerSocketConnection(int fd, bool peerAllowed, BrokerSocketWorker *worker)
    : m_fd(fd), m_peerAllowed(peerAllowed), m_worker(worker), m_options(worker->options())
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(m_options.writeRetry);
    connect(&m_retry, &QTimer::timeout, this, &BrokerSocketConnection::flush);
    m_helloTimer.setSingleShot(true);
    m_helloTimer.setInterval(m_options.helloTimeout);
    // Keeps a silent client from holding one of the limited places for good. It also ends a
    // refused client whose error message cannot be written.
    connect(&m_helloTimer, &QTimer::timeout, this, [this] {
        if (!m_greeted)
            close();
    });
}

void BrokerSocketConnection::start()
{
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &BrokerSocketConnection::readAll);
    m_helloTimer.start();
}

// Reads until the socket would block. End of stream, a read error or a failure of the framer
// closes the connection without a reply; one read may yield no line, or several.
void BrokerSocketConnection::readAll()
{
    char buffer[readChunk];
    while (!m_closed) {
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (count <= 0) {
            close();
            return;
        }
        auto lines = m_framer.append(QByteArrayView(buffer, count));
        if (!lines) {
            close();
            return;
        }
        for (const QByteArray &line : *lines) {
            // A line can close the connection or get it refused, and the lines that came in the
            // same chunk must then not be handled.
            if (m_closed || m_closeAfterFlush)
                break;
            handleLine(line);
        }
    }
}

void BrokerSocketConnection::handleLine(const QByteArray &line)
{
    auto frame = BrokerProtocol::parse(line);
    if (!frame) {
        close();
        return;
    }
    if (!m_greeted) {
        const auto *hello = std::get_if<HelloFrame>(&*frame);
        // The first frame has to be a hello. Anything else closes the connection without an
        // answer, as does a second hello after the greeting.
        if (!hello || !m_worker) {
            close();
            return;
        }
        const auto refusal =
            BrokerProtocol::checkHello(hello->version, hello->token, m_worker->token(), m_peerAllowed);
        if (refusal) {
            // Set before sending, because send flushes at once and the flush closes the connection
            // when its buffer is empty. Set afterwards, it would be missed whenever the message
            // went out in one go.
            m_closeAfterFlush = true;
            send(BrokerProtocol::helloError(*refusal));
            return;
        }
        m_greeted = true;
        m_helloTimer.stop();
        send(BrokerProtocol::helloOK(m_options.appVersion));
        return;
    }
    auto *request = std::get_if<BrokerRequest>(&*frame);
    if (!request) {
        close();
        return;
    }
    // A refusal leaves the set alone, so an earlier request with the same id still gets its own
    // answer.
    if (m_inFlight.contains(request->id) || int(m_inFlight.size()) >= m_options.maxInFlight) {
        send(BrokerProtocol::responseLine(
            request->id, BrokerResponse::error(BrokerErrorCode::badRequest, QStringLiteral("That request id is already in use."))));
        return;
    }
    m_inFlight.insert(request->id);
    // Copied out because the request is moved into the handler below.
    const QString id = request->id;
    QPointer<BrokerSocketConnection> self(this);
    // The reply may come from any thread; it crosses back to the socket thread through the relay
    // and is dropped once the server or the connection is gone.
    auto answered = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<ReplyRelay> relay = m_worker->relay();
    // The handler is called on the socket thread, so while it runs no connection is served. It
    // should hand long work elsewhere and reply later.
    m_options.handler(std::move(*request), [relay, self, id, answered](BrokerResponse response) {
        // Only the first reply counts. The flag is shared by all copies of the callback: the first
        // exchange returns false and goes on, a later one returns true and stops.
        if (answered->exchange(true))
            return;
        relay->post([self, id, response = std::move(response)] {
            if (!self)
                return;
            // From here on the client may use the id again.
            self->m_inFlight.erase(id);
            self->send(BrokerProtocol::responseLine(id, response));
        });
    });
}

void BrokerSocketConnection::send(const QByteArray &bytes)
{
    if (m_closed)
        return;
    m_pending += bytes;
    // Checked before writing, so a single reply above the limit closes the connection even when
    // nothing else is waiting.
    if (m_pending.size() > m_options.maxPendingBytes) {
        close();
        return;
    }
    flush();
}

// Writes as much as the kernel takes and leaves the rest to the retry timer. With 10 bytes pending
// and 4 taken, the remaining 6 are tried again at once.
void BrokerSocketConnection::flush()
{
    if (m_closed)
        return;
    while (!m_pending.isEmpty()) {
        const ssize_t count = ::send(m_fd, m_pending.constData(), std::size_t(m_pending.size()), MSG_NOSIGNAL);
        if (count > 0) {
            m_pending.remove(0, count);
            m_stallSince.reset();
            if (m_closed)
                return;
            continue;
        }
        if (count == 0) {
            close();
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            // The time is measured from the first failed attempt and not from each retry;
            // otherwise a client that never reads would never reach the limit.
            if (!m_stallSince) {
                m_stallSince.emplace();
                m_stallSince->start();
            }
            if (m_stallSince->elapsed() < m_options.writeStall.count()) {
                m_retry.start();
                return;
            }
        }
        close();
        return;
    }
    if (m_closeAfterFlush)
        close();
}

void BrokerSocketConnection::close()
{
    if (m_closed)
        return;
    // Set first, so that a repeated call, such as the one from the destructor, does nothing.
    // Replies still unsent are dropped.
    m_closed = true;
    m_pending.clear();
    m_retry.stop();
    m_helloTimer.stop();
    // The notifier has to go before the descriptor is closed, or it would watch a number that the
    // system may give to another file.
    m_notifier.reset();
    ::close(m_fd);
    m_fd = -1;
    if (m_worker)
        m_worker->remove(this);
}

// ---- the server ----

std::expected<void, BrokerSocketServer::ServerError> BrokerSocketWorker::start()
{
    if (m_listener >= 0)
        return {};
    // Stricter than fillAddress: a path of 101 to 103 bytes can be probed by canConnect but is not
    // served.
    if (m_socketPath.toUtf8().size() > 100)
        return std::unexpected(ServerError::pathTooLong());
    if (auto folder = prepareFolder(); !folder)
        return folder;
    if (auto stale = removeStaleSocket(); !stale)
        return stale;
    {
        // Made only after the check for a running copy, so that copy's token file is never
        // overwritten. Each start that gets this far has a new token.
        QMutexLocker lock(&m_tokenMutex);
        m_token = BrokerToken::make();
    }
    // Written before listening, so a client that can connect already finds the token that will be
    // accepted.
    if (auto written = writeTokenFile(); !written)
        return written;
    if (auto listened = listen(); !listened) {
        ::unlink(QFile::encodeName(m_tokenPath).constData());
        return listened;
    }
    return {};
}

std::expected<void, BrokerSocketServer::ServerError> BrokerSocketWorker::prepareFolder()
{
    const QByteArray path = QFile::encodeName(m_options.directory);
    struct stat info {};
    // Does not follow a symbolic link, so a link in the folder's place is refused below even if it
    // leads to a folder.
    if (::lstat(path.constData(), &info) != 0) {
        if (errno != ENOENT)
            return std::unexpected(ServerError::system(QStringLiteral("lstat"), errno));
        // Parents are made 0700 as well: they are the user's own configuration folders.
        if (!files::ensurePrivateDirectory(m_options.directory) || ::chmod(path.constData(), 0700) != 0)
            return std::unexpected(ServerError::occupied(
                QStringLiteral("Marl could not create %1.").arg(m_options.directory)));
        if (::lstat(path.constData(), &info) != 0)
            return std::unexpected(ServerError::system(QStringLiteral("lstat"), errno));
    }
    if (S_ISDIR(info.st_mode) && info.st_uid == ::getuid()) {
        // Mode 0755 leaves 055 here, meaning access for others, and is narrowed; 0700 leaves zero
        // and stays.
        if ((info.st_mode & 077) != 0)
            ::chmod(path.constData(), 0700);
        return {};
    }
    return std::unexpected(ServerError::occupied(
        QStringLiteral("%1 is not a folder that belongs to this user.").arg(m_options.directory)));
}

std::expected<void, BrokerSocketServer::ServerError> BrokerSocketWorker::removeStaleSocket()
{
    const QByteArray path = QFile::encodeName(m_socketPath);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return {};
    if (S_ISSOCK(info.st_mode) && info.st_uid == ::getuid()) {
        // A socket that accepts a connection belongs to a running copy and stays. One that does
        // not is a leftover, and has to be removed because bind fails on an existing path.
        if (BrokerSocketServer::canConnect(m_socketPath))
            return std::unexpected(ServerError::previousAppRunning());
        ::unlink(path.constData());
        return {};
    }
    return std::unexpected(ServerError::occupied(QStringLiteral("Something else uses %1.").arg(m_socketPath)));
}

std::expected<void, BrokerSocketServer::ServerError> BrokerSocketWorker::writeTokenFile()
{
    const QByteArray contents =
        BrokerToken::fileContents(m_token, qint32(::getpid()), QDateTime::currentDateTimeUtc());
    if (!files::writeAtomically(m_tokenPath, contents, true))
        return std::unexpected(ServerError::system(QStringLiteral("write token"), errno ? errno : EIO));
    return {};
}

std::expected<void, BrokerSocketServer::ServerError> BrokerSocketWorker::listen()
{
    const QByteArray path = QFile::encodeName(m_socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected(ServerError::system(QStringLiteral("socket"), errno));
    sockaddr_un address {};
    if (!fillAddress(address, path)) {
        ::close(fd);
        return std::unexpected(ServerError::system(QStringLiteral("bind"), ENAMETOOLONG));
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // Saved before the clean-up calls, which may change errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(ServerError::system(QStringLiteral("bind"), error));
    }
    ::chmod(path.constData(), 0600);
    if (::listen(fd, 8) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.constData());
        return std::unexpected(ServerError::system(QStringLiteral("listen"), error));
    }
    // Lets the loop in acceptAll end when no client is waiting, instead of blocking the socket
    // thread.
    setNonBlocking(fd);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0)
        m_socketIdentity = std::pair{info.st_dev, info.st_ino};
    m_listener = fd;
    m_acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, &BrokerSocketWorker::acceptAll);
    return {};
}

// Takes every waiting client in one go; a failed accept, usually an empty queue, ends the loop.
void BrokerSocketWorker::acceptAll()
{
    while (m_listener >= 0) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Above the limit a client is closed without an answer, but the loop goes on so that the
        // queue is still emptied.
        if (int(m_connections.size()) >= m_options.maxConnections) {
            ::close(fd);
            continue;
        }
        const BrokerPeer peer = BrokerPeerCheck::peerOf(fd);
        // Asked for anew with each client, so a changed expectation applies to the next one.
        const BrokerPeerExpectation expected = m_options.expectation ? m_options.expectation() : BrokerPeerExpectation{};
        const bool allowed = std::holds_alternative<BrokerPeerCheck::Allowed>(BrokerPeerCheck::evaluate(peer, expected));
        if (!allowed) {
            // Answered and closed at once: a process that may not use the socket must not hold
            // one of the connector's few places for the hello's whole time.
            const QByteArray refusal = BrokerProtocol::helloError(HelloError::badPeer);
            [[maybe_unused]] const ssize_t sent = ::send(fd, refusal.constData(), std::size_t(refusal.size()), MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<BrokerSocketConnection>(fd, true, this);
        BrokerSocketConnection *raw = connection.get();
        m_connections.emplace(raw, std::move(connection));
        raw->start();
    }
}

void BrokerSocketWorker::stop()
{
    m_acceptNotifier.reset();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    // Closing a connection calls remove, which would erase from the map while it is being walked.
    // With the map moved away, remove finds nothing and the local map deletes the connections.
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto &[raw, connection] : connections)
        connection->close();
    connections.clear();
    removeOwnFiles();
}

void BrokerSocketWorker::removeOwnFiles()
{
    // The file goes only if device and inode still match. After a failed start there is no
    // identity, so another copy's socket is left alone.
    if (m_socketIdentity) {
        const QByteArray path = QFile::encodeName(m_socketPath);
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && info.st_dev == m_socketIdentity->first
            && info.st_ino == m_socketIdentity->second)
            ::unlink(path.constData());
        m_socketIdentity.reset();
    }
    const QString token = this->token();
    if (token.isEmpty())
        return;
    QFile file(m_tokenPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto json = ComputerJSON::decodeObject(file.readAll());
    file.close();
    if (!json)
        return;
    const ComputerJSON *stored = (*json)[QStringLiteral("token")];
    // The token file may have been rewritten by another copy; only one that still holds this
    // server's token is deleted.
    if (stored && stored->string() && *stored->string() == token)
        QFile::remove(m_tokenPath);
}

// ---- the public face ----

QString BrokerSocketServer::ServerError::description() const
{
    // A system error names the call and its reason, for example "bind failed: Address already in
    // use".
    switch (kind) {
    case Kind::occupied:
        return message;
    case Kind::system:
        return QStringLiteral("%1 failed: %2").arg(operation, QString::fromLocal8Bit(std::strerror(error)));
    case Kind::pathTooLong:
        return QStringLiteral("The computer control socket path is longer than 100 bytes.");
    case Kind::previousAppRunning:
        return QStringLiteral("Another copy of Marl already controls this computer.");
    }
    return message;
}

BrokerSocketServer::BrokerSocketServer(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_socketPath(QDir(m_options.directory).filePath(QStringLiteral("computer.sock"))),
      m_tokenPath(QDir(m_options.directory).filePath(QStringLiteral("computer-token.json")))
{
    m_thread.setObjectName(QStringLiteral("computer-socket"));
}

BrokerSocketServer::~BrokerSocketServer()
{
    if (m_worker) {
        // Deleted on the socket thread, because its notifiers and timers must be destroyed where
        // they live. The thread has to be running for this, so it is stopped only afterwards.
        QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
        m_worker = nullptr;
    }
    m_thread.quit();
    m_thread.wait();
}

// Runs once, at the first start. The thread and worker then survive stop, so the server can be
// started again.
void BrokerSocketServer::ensureThread()
{
    if (m_worker)
        return;
    m_thread.start();
    auto *worker = new BrokerSocketWorker(m_options, m_socketPath, m_tokenPath);
    worker->moveToThread(&m_thread);
    m_worker = worker;
}

std::expected<void, BrokerSocketServer::ServerError> BrokerSocketServer::start()
{
    ensureThread();
    std::expected<void, ServerError> result;
    // Waits until the worker is done, which is why the lambda may write to a local variable by
    // reference.
    QMetaObject::invokeMethod(m_worker, [&] { result = m_worker->start(); }, Qt::BlockingQueuedConnection);
    return result;
}

void BrokerSocketServer::stop()
{
    if (!m_worker)
        return;
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
}

// Guarded by a mutex instead of a blocking call, so it does not wait for the socket thread. Empty
// before the first start.
QString BrokerSocketServer::token() const { return m_worker ? m_worker->token() : QString(); }

bool BrokerSocketServer::listening() const
{
    if (!m_worker)
        return false;
    bool result = false;
    QMetaObject::invokeMethod(m_worker, [&] { result = m_worker->listening(); }, Qt::BlockingQueuedConnection);
    return result;
}

int BrokerSocketServer::connectionCount() const
{
    if (!m_worker)
        return 0;
    int result = 0;
    QMetaObject::invokeMethod(m_worker, [&] { result = m_worker->connectionCount(); }, Qt::BlockingQueuedConnection);
    return result;
}

// Tells a served socket from a leftover file by connecting and hanging up at once. The kernel
// completes the connection from the listener's queue, so the other side need not have accepted it
// yet. Any failure counts as not served.
bool BrokerSocketServer::canConnect(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    if (!fillAddress(address, QFile::encodeName(path))) {
        ::close(fd);
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace marl
