#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <memory>

class QTcpSocket;

namespace marl {

class Clock;

namespace test {

// An HTTP proxy on 127.0.0.1 in front of a service on this machine, for the network's faults:
// a request whose method and path match a rule is held (the service sees it only when released,
// and the asker waits until then), cut (the service answers, the asker's connection closes
// before a byte of the answer), failed (the proxy answers with a status; the service never sees
// it) or late (held for a while on the clock, then sent on). Everything else passes, upgrades to
// WebSockets included. A held request whose asker gave up still reaches the service when it is
// released, as a request held up by the network does; its answer goes nowhere.
class FaultProxy final : public QObject {
    Q_OBJECT
public:
    enum class Fault { hold, cut, fail, late };

    explicit FaultProxy(quint16 targetPort, Clock &clock, QObject *parent = nullptr);
    ~FaultProxy() override;

    // Listens on 127.0.0.1 (0 picks a free port). False when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl() const;
    // The service behind it moved (it was started again on another port).
    void setTarget(quint16 port) { m_target = port; }

    // The next `times` requests (-1: every one) of the method ("*" for any) whose path matches
    // the pattern (FakeService's patterns) get the fault; the newest rule that matches wins.
    // `status` is a failed answer's, `delay` a late one's.
    void fault(const QByteArray &method, const QString &pattern, Fault fault, int times = -1, int status = 502,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    void clearFaults() { m_rules.clear(); }
    // Sends every held request on now.
    void release();
    int held() const;
    // Requests that met a fault so far, by the path they asked for.
    QStringList faulted() const { return m_faulted; }

private:
    struct Rule {
        QByteArray method;
        QString pattern;
        Fault fault;
        int times;
        int status;
        std::chrono::milliseconds delay;
    };
    struct Connection;
    struct Held {
        std::weak_ptr<Connection> connection;
        QByteArray bytes;
        quint64 timer = 0;
        quint64 id = 0;
    };

    void adopt(QTcpSocket *client);
    void readClient(const std::shared_ptr<Connection> &connection);
    void forward(const std::shared_ptr<Connection> &connection, const QByteArray &bytes);
    void deliverOrphan(const QByteArray &bytes);
    void sendHeld(qsizetype index);
    QTcpSocket *upstream(const std::shared_ptr<Connection> &connection);
    const Rule *match(const QByteArray &method, const QByteArray &path);

    quint16 m_target;
    Clock &m_clock;
    QTcpServer m_server;
    QList<Rule> m_rules;
    QList<std::shared_ptr<Connection>> m_connections;
    QList<Held> m_held;
    QStringList m_faulted;
};

} // namespace test
} // namespace marl
