/*
 * Answers the connector's history, usage and terminal calls from values the test sets in advance,
 * and refuses or trivially completes the others. The history methods first append their request to
 * one shared list, so its order is the order of the calls, whichever action was asked for. They
 * then hand the matching Answer to answer(), which counts the call and either returns the value or
 * waits for the test or the cancel token.
 */
#include "FakeHistoryConnector.h"

namespace marl::test {

namespace {

// The inert connector's sentence, so views behave as they did on it.
const QString unavailable = QStringLiteral("This is not available in the preview.");

// Made outside the coroutine: a capture of a shared pointer made inside one is miscounted.
int wakeOnCancel(const CancelToken &token, const std::shared_ptr<Waker> &waker)
{
    // Code 1 means cancelled; Answer::release() fires 0, and answer() tells the two apart by this
    // number alone.
    return token.onCancel([waker] { waker->fire(1); });
}

// A QCoro task runs at once up to its first suspension, so calls is already raised when the caller
// receives the task. The pointer is used again after the wait, so the connector has to outlive a
// held call.
template<typename T>
QCoro::Task<Result<T>> answer(FakeHistoryConnector::Answer<T> *a, CancelToken token)
{
    ++a->calls;
    if (a->hold) {
        auto waker = Waker::make();
        // Published before the wait so that release() can reach it. A later held call of the same
        // action puts its own waker here, and release() then wakes that one.
        a->waker = waker;
        const int registration = wakeOnCancel(token, waker);
        const int code = co_await wait(waker);
        // The callback owns a reference to the waker, so it is taken off once the wait is over,
        // whichever side ended it.
        token.removeOnCancel(registration);
        if (code == 1)
            co_return failCancelled();
    }
    // Read only now: a test can hold a call, change value and then release it to decide the
    // outcome late.
    co_return Result<T>(a->value);
}

} // namespace

QCoro::Task<Result<HistoryCatalog>> FakeHistoryConnector::history(HistoryRequest request)
{
    requests.append(request);
    // With a default token there is no caller's cancellation to pass on; a held catalog call waits
    // for release().
    return answer(&catalog, {});
}

QCoro::Task<Result<HistoryScan>> FakeHistoryConnector::scanHistory(HistoryRequest request, CancelToken token)
{
    requests.append(request);
    return answer(&scan, std::move(token));
}

QCoro::Task<Result<HistoryPreview>> FakeHistoryConnector::readHistory(HistoryRequest request, CancelToken token)
{
    requests.append(request);
    return answer(&read, std::move(token));
}

QCoro::Task<Result<Location>> FakeHistoryConnector::locateHistory(HistoryRequest request, CancelToken token)
{
    requests.append(request);
    return answer(&locate, std::move(token));
}

Result<> FakeHistoryConnector::openHistoryResume(ImportedSession session, QString)
{
    // Recorded even when resumeOpened is set to an error.
    resumed.append(session.id());
    return resumeOpened;
}

QCoro::Task<Result<QByteArray>> FakeHistoryConnector::agentUsage(AssistantProvider, QString, CancelToken token)
{
    return answer(&usage, std::move(token));
}

QCoro::Task<Result<>> FakeHistoryConnector::configureTerminal()
{
    // Answer needs a value to hold, so std::monostate stands for success here and is turned into a
    // plain Result<> below.
    const Result<std::monostate> result = co_await answer(&terminal, {});
    if (!result)
        co_return std::unexpected(result.error());
    co_return Result<>{};
}

QCoro::Task<Result<std::optional<QString>>> FakeHistoryConnector::connect(AssistantInstalls, PairingCode, CancelToken)
{
    co_return failUser(unavailable);
}

QCoro::Task<Result<std::optional<QString>>> FakeHistoryConnector::pairAgain(PairingCode, CancelToken)
{
    co_return failUser(unavailable);
}

QCoro::Task<Result<>> FakeHistoryConnector::start(std::optional<AssistantInstalls>)
{
    co_return failUser(unavailable);
}

QCoro::Task<Result<>> FakeHistoryConnector::stop()
{
    co_return Result<>();
}

QCoro::Task<Result<QString>> FakeHistoryConnector::copyClaudeSession(QString)
{
    co_return failUser(unavailable);
}

Result<> FakeHistoryConnector::openClaudeSession(QString, QString, QUuid)
{
    return failUser(unavailable);
}

} // namespace marl::test
