/*
 * Forwards the model's calls to the assistant socket, which holds the conversation's state. Only
 * the connection for the state handler is kept here.
 */
#include "Composition/SocketAdapter.h"

#include "Connector/AssistantSocket.h"

namespace marl {

SocketAdapter::SocketAdapter(AssistantSocket &socket) : m_socket(socket) {}

void SocketAdapter::setEventHandler(std::function<void(const AssistantServerEvent &)> handler)
{
    // The socket has a single handler, so setting a new one replaces the last.
    m_socket.onEvent = std::move(handler);
}

bool SocketAdapter::enabled() const
{
    return m_socket.isEnabled();
}

void SocketAdapter::connectEnabled()
{
    m_socket.start();
}

void SocketAdapter::stop()
{
    m_socket.stop();
}

AssistantConversationState SocketAdapter::state() const
{
    return m_socket.state();
}

void SocketAdapter::setProvider(AssistantProvider provider)
{
    m_socket.setProvider(provider);
}

QCoro::Task<bool> SocketAdapter::waitForSession(QString key, std::chrono::milliseconds timeout, CancelToken token)
{
    return m_socket.waitForSession(std::move(key), timeout, std::move(token));
}

std::optional<QString> SocketAdapter::send(const QString &text)
{
    return m_socket.send(text);
}

bool SocketAdapter::answer(const TerminalDecision &decision, const DecisionAnswer &answer)
{
    return m_socket.answer(decision, answer);
}

bool SocketAdapter::cancel()
{
    return m_socket.cancel();
}

void SocketAdapter::setStateHandler(std::function<void()> handler)
{
    // Without this an earlier handler would go on being called beside the new one. On the first
    // call the connection is still empty and disconnecting does nothing.
    QObject::disconnect(m_stateConnection);
    // The socket is also the context object, so the connection ends with it. An empty handler just
    // leaves the state unobserved.
    if (handler)
        m_stateConnection = QObject::connect(&m_socket, &AssistantSocket::stateChanged, &m_socket, std::move(handler));
}

} // namespace marl
