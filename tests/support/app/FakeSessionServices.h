#pragma once

#include "AppModel/AppModelServices.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace marl::test {

// The service as the session views reach it: reads and requests are answered by handlers a test
// sets (a handler may hold its request open on a Waker); every call is recorded.
class FakeSessionBackend final : public AppModelBackend
{
public:
    struct Request {
        QString method;
        QString path;
        QMap<QString, QString> query;
        std::optional<QJsonObject> body;
        std::chrono::milliseconds timeout{0};
    };

    std::function<QCoro::Task<Result<AssistantConversationState>>(MacSession)> onReadSession;
    std::function<QCoro::Task<Result<QByteArray>>(Request)> onSend;
    QList<MacSession> reads;
    QList<Request> sent;
    // Starting a session in a project folder: every body asked for, answered by the handler.
    std::function<QCoro::Task<Result<MacSnapshot>>(QJsonObject)> onStartSession;
    QList<QJsonObject> startBodies;
    // Answers to pending decisions, answered by the handler (refused when there is none).
    std::function<QCoro::Task<Result<MacSnapshot>>(PendingDecision, DecisionAnswer)> onAnswer;

    QCoro::Task<Result<AssistantConversationState>> readSession(MacSession session) override;
    QCoro::Task<Result<QByteArray>> send(QString method, QString path, QMap<QString, QString> query,
                                         std::optional<QJsonObject> body, std::chrono::milliseconds timeout) override;

    // Everything else is out of reach in view tests.
    QCoro::Task<Result<MacSnapshot>> snapshot() override;
    QCoro::Task<Result<std::optional<QJsonObject>>> profile(CancelToken token) override;
    QCoro::Task<Result<MacSnapshot>> approve(QString deviceId, bool allow) override;
    QCoro::Task<Result<MacSnapshot>> setConnection(QString deviceId, bool enabled) override;
    QCoro::Task<Result<MacSnapshot>> archiveDevice(QString deviceId) override;
    QCoro::Task<Result<MacSnapshot>> removeDevice(QString deviceId) override;
    QStringList removedDevices; // every device id removeDevice was asked for
    QCoro::Task<Result<MacSnapshot>> select(MacSession session) override;
    QCoro::Task<Result<MacSnapshot>> answer(PendingDecision decision, DecisionAnswer answer) override;
    QCoro::Task<Result<MacSnapshot>> startSession(QJsonObject body, std::chrono::milliseconds timeout) override;
    QCoro::Task<Result<QString>> createPairingCode() override;
};

// The live conversation of the assistant socket, put in place by the test.
class FakeConversationSocket final : public AppModelSocket
{
public:
    // Sets the conversation and tells the model, the way a state frame does.
    void putState(AssistantConversationState state);

    QStringList sentTexts;
    struct Answer {
        TerminalDecision decision;
        DecisionAnswer answer;
    };
    QList<Answer> answers;
    int cancels = 0;
    // What send() answers for text that is not blank; nothing for blank text.
    std::optional<QString> sendResult = QStringLiteral("request-1");
    bool answerResult = true;
    bool cancelResult = true;

    void setEventHandler(std::function<void(const AssistantServerEvent &)> handler) override;
    bool enabled() const override { return true; }
    void connectEnabled() override {}
    void stop() override {}
    AssistantConversationState state() const override { return m_state; }
    void setProvider(AssistantProvider) override {}
    QCoro::Task<bool> waitForSession(QString key, std::chrono::milliseconds timeout, CancelToken token) override;
    std::optional<QString> send(const QString &text) override;
    bool answer(const TerminalDecision &decision, const DecisionAnswer &answer) override;
    bool cancel() override;
    void setStateHandler(std::function<void()> handler) override { m_stateHandler = std::move(handler); }

private:
    AssistantConversationState m_state;
    std::function<void()> m_stateHandler;
};

} // namespace marl::test
