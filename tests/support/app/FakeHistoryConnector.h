#pragma once

#include "AppModel/AppModelServices.h"
#include "Runtime/Waker.h"

#include <QList>

#include <memory>

namespace marl::test {

// The connector as the projects views reach it: the history script's answers are set by the test
// and can be held open until it releases them (a held call ends in a cancellation when its caller
// gives up). Every other operation answers as the inert connector does.
class FakeHistoryConnector final : public AppModelConnector
{
public:
    // One action's next answer.
    template<typename T>
    struct Answer {
        Result<T> value = T{};
        bool hold = false;
        std::shared_ptr<Waker> waker;
        int calls = 0;
        // Lets a held call go on with the answer as it is now.
        void release()
        {
            if (waker)
                waker->fire(0);
        }
    };

    Answer<HistoryScan> scan;
    Answer<HistoryPreview> read;
    Answer<HistoryCatalog> catalog; // list, import and remove
    Answer<Location> locate;
    Answer<QByteArray> usage; // the usage script's output
    Answer<std::monostate> terminal; // configureTerminal
    QList<HistoryRequest> requests;
    QStringList resumed;
    Result<> resumeOpened = {};

    ConnectorLocalState readState() override { return state; }
    ConnectorLocalState state;
    QCoro::Task<std::optional<RecoveryError>> recoverIfNeeded() override { co_return std::nullopt; }
    QCoro::Task<Result<HistoryCatalog>> history(HistoryRequest request) override;
    QCoro::Task<Result<HistoryScan>> scanHistory(HistoryRequest request, CancelToken token) override;
    QCoro::Task<Result<HistoryPreview>> readHistory(HistoryRequest request, CancelToken token) override;
    QCoro::Task<Result<Location>> locateHistory(HistoryRequest request, CancelToken token) override;
    Result<> openHistoryResume(ImportedSession session, QString executable) override;

    QCoro::Task<Result<std::optional<QString>>> connect(AssistantInstalls, PairingCode, CancelToken) override;
    QCoro::Task<Result<std::optional<QString>>> pairAgain(PairingCode, CancelToken) override;
    QCoro::Task<Result<>> start(std::optional<AssistantInstalls>) override;
    QCoro::Task<Result<>> stop() override;
    void requireUpdate() override {}
    QCoro::Task<Result<QString>> copyClaudeSession(QString) override;
    AssistantInstalls detectAssistants() override { return {}; }
    Result<> openClaudeSession(QString, QString, QUuid) override;
    QCoro::Task<Result<QByteArray>> agentUsage(AssistantProvider provider, QString executable, CancelToken token) override;
    QCoro::Task<Result<>> configureTerminal() override;
};

} // namespace marl::test
