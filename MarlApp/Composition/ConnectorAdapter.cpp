/*
 * Passes the application model's connector calls on to the connector service, and adds what the
 * service does not do itself: finding the installed assistants and opening launch scripts in a
 * terminal. Most calls hand back the service's own task. The two session openers ask the service
 * for a script and share openScript for the rest, so a failure at any step comes back as the
 * result.
 */
#include "Composition/ConnectorAdapter.h"

#include "Connector/ConnectorService.h"
#include "Connector/ConnectorStartError.h"
#include "Connector/TerminalLauncher.h"


namespace marl {

ConnectorAdapter::ConnectorAdapter(ConnectorService &service, QString home, TerminalOpener &terminal,
                                   AssistantDetector::AppLookup findApp)
    : m_service(service), m_home(std::move(home)), m_terminal(terminal), m_findApp(std::move(findApp))
{
}

ConnectorLocalState ConnectorAdapter::readState()
{
    return m_service.readState();
}

// Nullopt means that recovery succeeded. On failure only one fact about the error is kept, whether
// it says that a previous app is running; the error's other details do not reach the model.
QCoro::Task<std::optional<AppModelConnector::RecoveryError>> ConnectorAdapter::recoverIfNeeded()
{
    // This is a coroutine, unlike its neighbours, because the result has to be awaited before it
    // can be turned into the model's type.
    const auto recovered = co_await m_service.recoverIfNeeded();
    if (recovered)
        co_return std::nullopt;
    co_return RecoveryError{ConnectorStartError::isPreviousAppRunning(recovered.error())};
}

QCoro::Task<Result<HistoryCatalog>> ConnectorAdapter::history(HistoryRequest request)
{
    // The request goes on with the action its caller set, whereas the three calls below overwrite
    // it.
    return m_service.historyCatalog(std::move(request));
}

QCoro::Task<Result<HistoryScan>> ConnectorAdapter::scanHistory(HistoryRequest request, CancelToken token)
{
    // The action is set here so that a caller cannot ask for a scan with a request still marked
    // for reading or locating. The request is a copy, so the caller's own is unchanged.
    request.action = HistoryRequest::Action::scan;
    return m_service.historyScan(std::move(request), std::move(token));
}

QCoro::Task<Result<HistoryPreview>> ConnectorAdapter::readHistory(HistoryRequest request, CancelToken token)
{
    request.action = HistoryRequest::Action::read;
    return m_service.historyPreview(std::move(request), std::move(token));
}

QCoro::Task<Result<Location>> ConnectorAdapter::locateHistory(HistoryRequest request, CancelToken token)
{
    request.action = HistoryRequest::Action::locate;
    return m_service.historyLocation(std::move(request), std::move(token));
}

QCoro::Task<Result<std::optional<QString>>> ConnectorAdapter::connect(AssistantInstalls assistants, PairingCode pairingCode,
                                                                      CancelToken token)
{
    return m_service.connect(std::move(assistants), std::move(pairingCode), std::move(token));
}

QCoro::Task<Result<std::optional<QString>>> ConnectorAdapter::pairAgain(PairingCode pairingCode, CancelToken token)
{
    return m_service.pairAgain(std::move(pairingCode), std::move(token));
}

QCoro::Task<Result<>> ConnectorAdapter::start(std::optional<AssistantInstalls> assistants)
{
    return m_service.start(std::move(assistants));
}

QCoro::Task<Result<>> ConnectorAdapter::startByUser()
{
    return m_service.startByUser();
}

QCoro::Task<Result<>> ConnectorAdapter::stop()
{
    return m_service.stop();
}

void ConnectorAdapter::requireUpdate()
{
    m_service.requireUpdate();
}

QCoro::Task<Result<QString>> ConnectorAdapter::copyClaudeSession(QString sessionId)
{
    return m_service.copyClaudeSession(std::move(sessionId));
}

QCoro::Task<Result<QByteArray>> ConnectorAdapter::agentUsage(AssistantProvider provider, QString executable,
                                                             CancelToken token)
{
    return m_service.agentUsage(provider, std::move(executable), std::move(token));
}

QCoro::Task<Result<>> ConnectorAdapter::configureTerminal()
{
    return m_service.configureTerminal();
}

AssistantInstalls ConnectorAdapter::detectAssistants()
{
    // The shell path is asked for at each detection, so a later search uses what the service knows
    // by then.
    return AssistantDetector::detect(m_home, m_findApp, m_service.shellPath());
}

Result<> ConnectorAdapter::openClaudeSession(QString folder, QString executable, QUuid id)
{
    return openScript(m_service.claudeSessionScript(folder, executable, id, false), AssistantProvider::claude);
}

Result<> ConnectorAdapter::openHistoryResume(ImportedSession session, QString executable)
{
    return openScript(m_service.resumeHistoryScript(session, executable), session.provider);
}

// Takes the script as a result, so both openers can pass the service's answer straight in. A
// failed script ends here, before a command file is made or a terminal opened.
Result<> ConnectorAdapter::openScript(const Result<QString> &script, AssistantProvider provider)
{
    if (!script)
        return fail(script.error());
    const auto file = TerminalLauncher::commandFile(*script, provider);
    if (!file)
        return fail(file.error());
    return TerminalLauncher::showCommand(*file, m_terminal);
}

} // namespace marl
