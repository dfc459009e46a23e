#pragma once

#include "Broker/BrokerPeerCheck.h"
#include "Broker/BrokerProtocol.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <expected>
#include <functional>

namespace marl {

class BrokerSocketWorker;

// The application's end of the computer-control channel: computer.sock and computer-token.json
// in the connector's folder. It refuses to start while another copy serves the socket, writes
// the token file atomically, accepts the connector's processes (peers by SO_PEERCRED and
// /proc/<pid>/exe) and carries their request lines to the handler and the replies back. Every
// socket operation runs on the server's own thread with plain POSIX calls: QLocalServer would
// neither keep the file's modes and identity checks nor the limits below.
class BrokerSocketServer : public QObject {
    Q_OBJECT
public:
    // Answers one request; callable from any thread, at most once.
    using Reply = std::function<void(BrokerResponse)>;
    // Runs one request; called on the socket thread, which it must not block.
    using Handler = std::function<void(BrokerRequest, Reply)>;

    struct Options {
        // The connector's configuration folder.
        QString directory;
        // Sent in hello_ok.
        QString appVersion;
        // Asked once per accepted connection, on the socket thread.
        std::function<BrokerPeerExpectation()> expectation;
        Handler handler;
        int maxConnections = 4;
        std::chrono::milliseconds helloTimeout = BrokerProtocol::helloTimeout;
        // A reader that takes nothing for this long is dropped.
        std::chrono::milliseconds writeStall{10000};
        std::chrono::milliseconds writeRetry{5};
        qsizetype maxPendingBytes = 4 * 1024 * 1024;
        int maxInFlight = 32;
    };

    struct ServerError {
        enum class Kind { occupied, system, pathTooLong, previousAppRunning };
        Kind kind = Kind::system;
        QString message;   // occupied
        QString operation; // system
        int error = 0;     // system: the errno

        static ServerError occupied(QString message) { return {Kind::occupied, std::move(message), {}, 0}; }
        static ServerError system(QString operation, int error) { return {Kind::system, {}, std::move(operation), error}; }
        static ServerError pathTooLong() { return {Kind::pathTooLong, {}, {}, 0}; }
        static ServerError previousAppRunning() { return {Kind::previousAppRunning, {}, {}, 0}; }
        QString description() const;
        bool operator==(const ServerError &) const = default;
    };

    explicit BrokerSocketServer(Options options, QObject *parent = nullptr);
    // Stops first when still listening.
    ~BrokerSocketServer() override;

    // The start sequence, on the socket thread; the caller waits. Twice is once.
    std::expected<void, ServerError> start();
    // Closes every connection, removes the socket and token file when they are still this
    // server's; the caller waits. Harmless when not listening.
    void stop();

    const Options &options() const { return m_options; }
    const QString &socketPath() const { return m_socketPath; }
    const QString &tokenPath() const { return m_tokenPath; }
    // The current start's token (empty before the first start).
    QString token() const;
    bool listening() const;
    int connectionCount() const;

    // Whether a server answers on the socket path.
    static bool canConnect(const QString &path);

private:
    void ensureThread();

    const Options m_options;
    const QString m_socketPath;
    const QString m_tokenPath;
    QThread m_thread;
    BrokerSocketWorker *m_worker = nullptr;
};

} // namespace marl
