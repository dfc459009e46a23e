/*
 * Declares the model's view of a borrowed assistant socket, which must outlive the adapter. Events
 * and state changes come back through two handlers, each replaced by the next one set.
 */
#pragma once

#include "AppModel/AppModelServices.h"

#include <QMetaObject>

namespace marl {

class AssistantSocket;

// The assistant socket as the application model uses it.
class SocketAdapter final : public AppModelSocket {
public:
    explicit SocketAdapter(AssistantSocket &socket);

    void setEventHandler(std::function<void(const AssistantServerEvent &)> handler) override;
    bool enabled() const override;
    void connectEnabled() override;
    void stop() override;
    AssistantConversationState state() const override;
    void setProvider(AssistantProvider provider) override;
    QCoro::Task<bool> waitForSession(QString key, std::chrono::milliseconds timeout, CancelToken token) override;
    std::optional<QString> send(const QString &text) override;
    bool answer(const TerminalDecision &decision, const DecisionAnswer &answer) override;
    bool cancel() override;
    // An empty function removes the handler.
    void setStateHandler(std::function<void()> handler) override;

private:
    AssistantSocket &m_socket;
    // Remembered so that setStateHandler can end exactly its own connection and leave other
    // listeners of the signal alone.
    QMetaObject::Connection m_stateConnection;
};

} // namespace marl
