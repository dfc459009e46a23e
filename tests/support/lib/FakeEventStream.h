#pragma once

#include "FakeResponse.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace marl {

class Clock;

// An open server-sent-event reply. The service writes the route's events; a test may push more
// while it is open, then end it (cleanly or by dropping the connection).
class FakeEventStream final : public QObject {
    Q_OBJECT
public:
    FakeEventStream(QTcpSocket *socket, Clock &clock, QString path, QObject *parent = nullptr);
    ~FakeEventStream() override;

    QString path() const { return m_path; }
    bool isOpen() const;
    int eventsSent() const { return m_sent; }

    // Queued behind any events still waiting for their delay.
    void send(FakeEvent event);
    void sendRaw(QByteArray bytes);
    void close();        // ends the reply cleanly
    void abort();        // drops the connection
    void closeWhenDone(); // ends it once the queued events are written

Q_SIGNALS:
    void eventWritten(int count);
    void closed();

private:
    void pump();

    QPointer<QTcpSocket> m_socket;
    Clock &m_clock;
    QString m_path;
    QList<FakeEvent> m_queue;
    quint64 m_timer = 0;
    int m_sent = 0;
    bool m_closeWhenDone = false;
    bool m_closedSignalled = false;
};

} // namespace marl
