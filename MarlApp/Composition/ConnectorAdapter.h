/*
 * Declares the connector as the application model sees it, joined from a connector service, a home
 * folder, a terminal opener and an application lookup. The service and the terminal are borrowed
 * and must outlive the adapter; the home path and the lookup are its own. Slow work returns a
 * task, while detection, reading the state and opening a session answer directly.
 */
#pragma once

#include "AppModel/AppModelServices.h"
#include "Connector/AssistantDetector.h"

namespace marl {

class ConnectorService;
class TerminalOpener;

// The connector service as the application model uses it, with the assistant search and the
// terminal that opens launch scripts.
class ConnectorAdapter final : public AppModelConnector {
public:
    // An omitted findApp is stored as an empty function and handed to the detector as it is.
    ConnectorAdapter(ConnectorService &service, QString home, TerminalOpener &terminal,
                     AssistantDetector::AppLookup findApp = {});

    ConnectorLocalState readState() override;
    // An empty optional is the good outcome here, the reverse of the Result calls, where an error
    // marks failure.
    QCoro::Task<std::optional<RecoveryError>> recoverIfNeeded() override;
    QCoro::Task<Result<HistoryCatalog>> history(HistoryRequest request) override;
    QCoro::Task<Result<HistoryScan>> scanHistory(HistoryRequest request, CancelToken token) override;
    QCoro::Task<Result<HistoryPreview>> readHistory(HistoryRequest request, CancelToken token) override;
    QCoro::Task<Result<Location>> locateHistory(HistoryRequest request, CancelToken token) override;
    QCoro::Task<Result<std::optional<QString>>> connect(AssistantInstalls assistants, PairingCode pairingCode,
                                                        CancelToken token) override;
    QCoro::Task<Result<std::optional<QString>>> pairAgain(PairingCode pairingCode, CancelToken token) override;
    QCoro::Task<Result<>> start(std::optional<AssistantInstalls> assistants) override;
    QCoro::Task<Result<>> startByUser() override;
    QCoro::Task<Result<>> stop() override;
    void requireUpdate() override;
    QCoro::Task<Result<QString>> copyClaudeSession(QString sessionId) override;
    AssistantInstalls detectAssistants() override;
    Result<> openClaudeSession(QString folder, QString executable, QUuid id) override;
    Result<> openHistoryResume(ImportedSession session, QString executable) override;
    QCoro::Task<Result<QByteArray>> agentUsage(AssistantProvider provider, QString executable, CancelToken token) override;
    QCoro::Task<Result<>> configureTerminal() override;

private:
    // The provider goes into the making of the command file: claude for a new session, the
    // imported session's own provider for a resumed one.
    Result<> openScript(const Result<QString> &script, AssistantProvider provider);

    ConnectorService &m_service;
    QString m_home;
    TerminalOpener &m_terminal;
    // Used only by detectAssistants.
    AssistantDetector::AppLookup m_findApp;
};

} // namespace marl
