/*
 * Plays the service backend and the assistant socket for session views. Backend calls that a test
 * can steer record their arguments where there is a list for them, then await the test's handler,
 * or fail with a fixed sentence when none is set. The socket half keeps one conversation state,
 * which putState() replaces before telling the model, and answers its calls from plain result
 * fields.
 */
#include "FakeSessionServices.h"

namespace marl::test {

namespace {
const QString outOfReach = QStringLiteral("This is not available in the preview.");
}

QCoro::Task<Result<AssistantConversationState>> FakeSessionBackend::readSession(MacSession session)
{
    // Recorded before the handler check, so a refused read still shows up in reads.
    reads.append(session);
    if (!onReadSession)
        co_return failUser(outOfReach);
    co_return co_await onReadSession(std::move(session));
}

QCoro::Task<Result<QByteArray>> FakeSessionBackend::send(QString method, QString path, QMap<QString, QString> query,
                                                         std::optional<QJsonObject> body, std::chrono::milliseconds timeout)
{
    Request request{std::move(method), std::move(path), std::move(query), std::move(body), timeout};
    // The list takes a copy first, because the request itself is moved into the handler below.
    sent.append(request);
    if (!onSend)
        co_return failUser(outOfReach);
    co_return co_await onSend(std::move(request));
}

QCoro::Task<Result<MacSnapshot>> FakeSessionBackend::snapshot()
{
    co_return failUser(QStringLiteral("Could not reach Marl."));
}

QCoro::Task<Result<std::optional<QJsonObject>>> FakeSessionBackend::profile(CancelToken)
{
    // Ends as a cancellation, not as the user-facing failure the neighbouring calls give.
    co_return failCancelled();
}

QCoro::Task<Result<MacSnapshot>> FakeSessionBackend::approve(QString, bool)
{
    co_return failUser(outOfReach);
}

QCoro::Task<Result<MacSnapshot>> FakeSessionBackend::setConnection(QString, bool)
{
    co_return failUser(outOfReach);
}

QCoro::Task<Result<MacSnapshot>> FakeSessionBackend::archiveDevice(QString)
{
    co_return failUser(outOfReach);
}

QCoro::Task<Result<MacSnapshot>> FakeSessionBackend::removeDevice(QString deviceId)
{
    // The id is kept although the removal is refused, so a test can check what was asked for.
    removedDevices.append(deviceId);
    co_return failUser(outOfReach);
}

QCoro::Task<Result<MacSnapshot>> FakeSessionBackend::select(MacSession)
{
    co_return failUser(outOfReach);
}

QCoro::Task<Result<MacSnapshot>> FakeSessionBackend::answer(PendingDecision decision, DecisionAnswer answer)
{
    if (!onAnswer)
        co_return failUser(outOfReach);
    co_return co_await onAnswer(std::move(decision), std::move(answer));
}

QCoro::Task<Result<MacSnapshot>> FakeSessionBackend::startSession(QJsonObject body, std::chrono::milliseconds)
{
    // Only the body is kept; the timeout is dropped here, while send() stores its own in the
    // Request.
    startBodies.append(body);
    if (!onStartSession)
        co_return failUser(outOfReach);
    co_return co_await onStartSession(std::move(body));
}

QCoro::Task<Result<QString>> FakeSessionBackend::createPairingCode()
{
    co_return failUser(outOfReach);
}

void FakeConversationSocket::putState(AssistantConversationState state)
{
    // Stored before the handler runs, so a handler that calls state() sees the new conversation.
    // Without a handler the state is still replaced.
    m_state = std::move(state);
    if (m_stateHandler)
        m_stateHandler();
}

// The handler is discarded: this socket delivers no server events, only state changes through
// putState().
void FakeConversationSocket::setEventHandler(std::function<void(const AssistantServerEvent &)>) {}

QCoro::Task<bool> FakeConversationSocket::waitForSession(QString key, std::chrono::milliseconds, CancelToken)
{
    // Decides at once from the current state and never waits, so the test must call putState()
    // with the wanted key beforehand.
    co_return m_state.sessionKey == key;
}

std::optional<QString> FakeConversationSocket::send(const QString &text)
{
    // Text of spaces or line breaks only is neither recorded nor given a request id. Other text is
    // recorded as it came, so " hi " keeps its spaces.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    sentTexts.append(text);
    return sendResult;
}

bool FakeConversationSocket::answer(const TerminalDecision &decision, const DecisionAnswer &answer)
{
    // Recorded whatever answerResult says, so a test can make the call fail and still see the
    // decision.
    answers.append({decision, answer});
    return answerResult;
}

bool FakeConversationSocket::cancel()
{
    ++cancels;
    return cancelResult;
}

} // namespace marl::test
