#pragma once

#include "Connector/AppRuntimeProcess.h"
#include "Connector/AssistantDetector.h"
#include "Connector/AssistantInstall.h"
#include "Connector/ConnectorEnvironment.h"
#include "Connector/ConnectorLocalState.h"
#include "Connector/ConnectorPaths.h"
#include "Connector/ProcessResult.h"
#include "History/HistoryCatalog.h"
#include "History/HistoryPreview.h"
#include "History/HistoryRequest.h"
#include "History/HistoryScan.h"
#include "History/ImportedSession.h"
#include "History/Location.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"
#include "Runtime/Waker.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

class AppPaths;
class BundleInfo;
class LoginShellPath;

// The application's single owner of the per-user connector: it decides when the connector's
// scripts run (each a child process with an environment built from nothing), reads the
// connector's files, keeps the one long-running runtime, and turns every failure into a sentence.
// Lives on the main thread; its operations are coroutines whose bodies run one at a time.
class ConnectorService : public QObject {
    Q_OBJECT
public:
    using Environment = QMap<QString, QString>;
    using PairingCode = std::function<QCoro::Task<Result<QString>>()>;

    struct Options {
        // Wall time for recovery decisions; the runtime's waits run on processClock.
        Clock *clock = &Clock::system();
        Clock *processClock = &Clock::system();
        // Whether the application's own start-at-login entry is enabled.
        std::function<bool()> loginItemEnabled;
        AssistantDetector::AppLookup findApp;
        // Writes the launcher that runs the Claude app's own Claude Code (downloads, folder) -> path.
        std::function<Result<QString>(const QString &downloads, const QString &folder)> installClaudeLauncher;
        // Where the history scratch folders go; empty: the user's runtime folder, else the temporary folder.
        QString scratchParent;
        // How long one history exchange may run: import, and every other action.
        std::chrono::milliseconds historyImportTimeout{600000};
        std::chrono::milliseconds historyTimeout{60000};
        qint64 processId = 0; // 0: this process
        // The user's login-shell PATH, searched before the known folders; none: only those.
        LoginShellPath *loginShell = nullptr;
    };

    ConnectorService(ConnectorEnvironment environment, ConnectorPaths paths, Options options, QObject *parent = nullptr);
    ConnectorService(ConnectorEnvironment environment, ConnectorPaths paths, QObject *parent = nullptr)
        : ConnectorService(std::move(environment), std::move(paths), Options{}, parent)
    {
    }

    // The paths of an installed application: the runtime among its helpers, the scripts among its
    // resources.
    static ConnectorPaths bundlePaths(const QString &home, const QString &helpersDirectory,
                                      const QString &resourcesDirectory, const std::optional<QString> &shortVersion,
                                      bool development);
    static ConnectorPaths bundlePaths(const AppPaths &app, const BundleInfo &bundle, bool development);

    const ConnectorPaths &paths() const { return m_paths; }
    const ConnectorEnvironment &environment() const { return m_environment; }
    QString backend() const { return m_environment.backend(); }
    QString scriptFolder() const;

    // The connector's files, narrowed to a runtime this running copy of the application started.
    ConnectorLocalState readState() const;

    QCoro::Task<Result<>> configureTerminal(CancelToken token = {});
    // Prepares, pairs when not yet paired, and starts; the approval number to show, if any.
    QCoro::Task<Result<std::optional<QString>>> connect(AssistantInstalls assistants, PairingCode pairingCode,
                                                        CancelToken token = {});
    QCoro::Task<Result<std::optional<QString>>> pairAgain(PairingCode pairingCode, CancelToken token = {});

    QCoro::Task<Result<>> start(std::optional<AssistantInstalls> assistants = std::nullopt, CancelToken token = {});
    QCoro::Task<Result<>> stop();
    // A connect finds a runtime already there: it gets this long to answer its stop before it is
    // ended and replaced (a runtime that answers does so at once).
    static constexpr std::chrono::milliseconds replaceAnswerWait{5000};
    // The start the user asks for: a runtime that lives on but no longer reports (its status is
    // stale or gone) is replaced as a connect replaces it; the automatic start keeps it.
    QCoro::Task<Result<>> startByUser(CancelToken token = {});
    void requireUpdate();
    QCoro::Task<Result<>> recoverIfNeeded();
    QCoro::Task<Result<QString>> copyClaudeSession(QString sessionId);

    // The usage script's standard output (an usage report as JSON) for one assistant.
    QCoro::Task<Result<QByteArray>> agentUsage(AssistantProvider provider, QString executable, CancelToken token = {});
    // Runs the history script on one request; the bytes of its result file.
    QCoro::Task<Result<QByteArray>> history(QJsonObject request, CancelToken token = {});
    // One exchange decoded as its action's answer; an answer that does not decode as a whole fails
    // with historyUnreadable and nothing of it is used.
    QCoro::Task<Result<HistoryCatalog>> historyCatalog(HistoryRequest request, CancelToken token = {});
    QCoro::Task<Result<HistoryScan>> historyScan(HistoryRequest request, CancelToken token = {});
    QCoro::Task<Result<HistoryPreview>> historyPreview(HistoryRequest request, CancelToken token = {});
    QCoro::Task<Result<Location>> historyLocation(HistoryRequest request, CancelToken token = {});
    static inline const QString historyUnreadable = QStringLiteral("The session history answer could not be read.");

    Result<QString> claudeSessionScript(const QString &folder, const QString &executable, const QUuid &id,
                                        bool resume) const;
    Result<QString> resumeHistoryScript(AssistantProvider provider, const QString &sessionID, const QString &project,
                                        const QString &executable) const;
    Result<QString> resumeHistoryScript(const ImportedSession &session, const QString &executable) const
    {
        return resumeHistoryScript(session.provider, session.sessionID.toString(QUuid::WithoutBraces), session.project,
                                   executable);
    }

    Environment baseEnvironment() const;
    // The folders of the login shell's PATH read so far; empty without one.
    QStringList shellPath() const;
    // The locale a session gets: the application's own LANG when this machine has it, else
    // C.UTF-8, which every glibc system carries.
    static QString sessionLocale(const QString &own, const std::function<bool(const QString &)> &exists = {});
    static bool localeExists(const QString &name);
    Environment assistantEnvironment() const;
    Environment setupEnvironment(const AssistantInstalls &assistants) const;

    static QString pairFailureMessage(const ProcessResult &result);
    static QString displayName(AssistantProvider provider);

    bool wantsConnection() const { return m_wantsConnection; }
    bool updateRequired() const { return m_updateRequired; }
    bool hasLiveRuntime() const;
    // The runtime this copy started lives, is neither starting nor stopping, and its status does
    // not say it runs.
    bool hasQuietRuntime() const;
    std::shared_ptr<AppRuntimeProcess> runtime() const { return m_runtime; }

private:
    struct Flight {
        std::shared_ptr<Waker> waker = Waker::make();
        std::optional<Result<>> result;
        CancelSource cancel;
    };

    QCoro::Task<Result<>> prepare(CancelToken token);
    QCoro::Task<Result<std::optional<QString>>> pair(PairingCode pairingCode, CancelToken token);
    QCoro::Task<Result<ProcessResult>> runSetup(bool terminal, CancelToken token);
    QCoro::Task<Result<>> launch(std::optional<AssistantInstalls> assistants, CancelToken token);
    std::optional<QString> claudeAppLauncher() const;
    Result<QString> claudeScript(const QString &folder, const QString &executable, const QString &id, bool resume) const;
    Result<QString> terminalScript(const QString &folder, const Environment &environment, const QStringList &command,
                                   const QString &banner) const;

    static QCoro::Task<> runStart(QPointer<ConnectorService> self, std::shared_ptr<Flight> flight,
                                  std::optional<AssistantInstalls> assistants);
    static QCoro::Task<> runStop(std::shared_ptr<AppRuntimeProcess> runtime, std::shared_ptr<Flight> flight,
                                 std::optional<std::chrono::milliseconds> answerWithin);
    QCoro::Task<Result<>> stopRuntime(std::optional<std::chrono::milliseconds> answerWithin);

    ConnectorPaths m_paths;
    ConnectorEnvironment m_environment;
    Options m_options;
    std::shared_ptr<AppRuntimeProcess> m_runtime;
    std::shared_ptr<Flight> m_starting;
    std::shared_ptr<Flight> m_stopping;
    bool m_wantsConnection = false;
    bool m_updateRequired = false;
    QDateTime m_nextRecovery;
};

} // namespace marl
