#include "FakeEventStream.h"

#include "Runtime/Clock.h"

namespace marl {

FakeEventStream::FakeEventStream(QTcpSocket *socket, Clock &clock, QString path, QObject *parent)
    : QObject(parent), m_socket(socket), m_clock(clock), m_path(std::move(path))
{
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_closedSignalled) {
            m_closedSignalled = true;
            Q_EMIT closed();
        }
    });
}

FakeEventStream::~FakeEventStream()
{
    if (m_timer)
        m_clock.cancel(m_timer);
}

bool FakeEventStream::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void FakeEventStream::send(FakeEvent event)
{
    m_queue.append(std::move(event));
    pump();
}

void FakeEventStream::sendRaw(QByteArray bytes)
{
    FakeEvent e;
    e.raw = std::move(bytes);
    send(std::move(e));
}

void FakeEventStream::pump()
{
    if (m_timer)
        return; // waiting for the head event's delay
    while (!m_queue.isEmpty()) {
        FakeEvent &head = m_queue.first();
        if (head.delay.count() > 0) {
            const auto wait = head.delay;
            head.delay = std::chrono::milliseconds(0);
            m_timer = m_clock.schedule(wait, [this] {
                m_timer = 0;
                pump();
            });
            return;
        }
        const FakeEvent event = m_queue.takeFirst();
        if (!isOpen())
            continue;
        m_socket->write(event.encoded());
        m_socket->flush();
        Q_EMIT eventWritten(++m_sent);
    }
    if (m_closeWhenDone)
        close();
}

void FakeEventStream::closeWhenDone()
{
    m_closeWhenDone = true;
    pump();
}

void FakeEventStream::close()
{
    m_queue.clear();
    if (m_socket)
        m_socket->disconnectFromHost();
}

void FakeEventStream::abort()
{
    m_queue.clear();
    if (m_socket)
        m_socket->abort();
}

} // namespace marl
