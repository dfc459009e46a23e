#pragma once

#include "Models/AssistantConversationState.h"
#include "Models/AssistantServerEvent.h"
#include "Models/DecisionAnswer.h"
#include "Models/TerminalDecision.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QWebSocket;

namespace marl {

// The one WebSocket to the service for live assistant conversations: it authenticates in its first
// frame, follows the conversation state the server pushes, sends messages, decision answers and
// stop requests, and reconnects with back-off while enabled. Failures show as texts in the state.
// Main thread only.
class AssistantSocket : public QObject {
    Q_OBJECT
public:
    using TokenProvider = std::function<QCoro::Task<Result<QString>>()>;

    static constexpr qint64 maximumIncomingMessage = 2097152;
    static constexpr std::chrono::milliseconds retries[] = {std::chrono::milliseconds(500), std::chrono::milliseconds(1500),
                                                            std::chrono::milliseconds(4000), std::chrono::milliseconds(8000)};
    static constexpr std::chrono::milliseconds slowRetry{60000};
    static constexpr std::chrono::milliseconds answerConfirmation{20000};
    static constexpr std::chrono::milliseconds stopConfirmation{20000};
    static constexpr std::chrono::milliseconds refreshAfter{30000};
    static constexpr qsizetype maximumMessageText = 32000;

    AssistantSocket(QUrl url, TokenProvider token, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~AssistantSocket() override;

    const AssistantConversationState &state() const { return m_state; }
    std::function<void(const AssistantServerEvent &)> onEvent;

    void start();
    void stop();
    void setProvider(AssistantProvider provider);
    // The request id of the message that went out, or nothing.
    std::optional<QString> send(const QString &text);
    bool answer(const TerminalDecision &decision, const DecisionAnswer &answer);
    bool cancel();
    QCoro::Task<bool> waitForSession(QString id, std::chrono::milliseconds timeout, CancelToken token = {});

    // For tests: the reconnection attempts since the last good state frame, and whether the
    // socket refuses its address (plain ws to a host other than this machine).
    qint64 attempts() const { return m_attempts; }
    bool isEnabled() const { return m_enabled; }
    static bool addressAllowed(const QUrl &url);

signals:
    void stateChanged();

private:
    void connectNow();
    static QCoro::Task<> attempt(QPointer<AssistantSocket> self, quint64 ticket);
    void opened(quint64 ticket);
    void received(quint64 ticket, const QString &text);
    void closed(quint64 ticket);
    void dropped(quint64 ticket, bool refresh);
    void scheduleRetry();
    void detach();
    bool write(const QJsonObject &object);
    void checkAnswersAfterReconnect();
    void sendPendingProvider();

    template<typename F>
    void mutate(F change)
    {
        AssistantConversationState next = m_state;
        change(next);
        setState(std::move(next));
    }
    void setState(AssistantConversationState next);

    AssistantConversationState m_state;
    QUrl m_url;
    TokenProvider m_token;
    Clock &m_clock;
    QWebSocket *m_socket = nullptr;
    quint64 m_generation = 0;
    bool m_enabled = false;
    qint64 m_attempts = 0;
    quint64 m_retry = 0;
    quint64 m_stopTimer = 0;
    quint64 m_answerCheck = 0;
    QSet<QString> m_unconfirmedAnswers;
    std::optional<std::chrono::milliseconds> m_connectedAt; // monotonic
    std::optional<AssistantProvider> m_pendingProvider;
};

} // namespace marl
