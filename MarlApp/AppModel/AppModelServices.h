#pragma once

#include "Analytics/LocalStats.h"
#include "AppModel/AppModelTypes.h"
#include "AwakeControl/AppModelAwake.h"
#include "Connector/AssistantInstall.h"
#include "Connector/ConnectorLocalState.h"
#include "Environment/AuthUser.h"
#include "Environment/OAuthProvider.h"
#include "History/HistoryCatalog.h"
#include "History/HistoryPreview.h"
#include "History/HistoryRequest.h"
#include "History/HistoryScan.h"
#include "History/ImportedSession.h"
#include "History/Location.h"
#include "Models/AssistantConversationState.h"
#include "Models/AssistantServerEvent.h"
#include "Models/DecisionAnswer.h"
#include "Models/MacSnapshot.h"
#include "Models/PendingDecision.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"

#include <QCoroTask>
#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QUuid>
#include <QVariantMap>

#include <chrono>

#include <functional>
#include <optional>

// What the application model uses of each neighbouring service, one interface each. The
// application wires the real services in; tests wire fakes.
namespace marl {

class AppModelAuth {
public:
    virtual ~AppModelAuth() = default;
    // Called on the main thread with the signed-in user (or none) and the session revision.
    virtual void setListener(std::function<void(std::optional<AuthUser>, quint64)> listener) = 0;
    virtual QCoro::Task<std::optional<AuthUser>> restore() = 0;
    virtual QCoro::Task<Result<>> sendEmailCode(QString email) = 0;
    virtual QCoro::Task<Result<AuthUser>> verifyEmailCode(QString email, QString code) = 0;
    // The web sign-in in the system browser; the user closing it is a cancellation.
    virtual QCoro::Task<Result<AuthUser>> signInOnWeb(OAuthProvider provider) = 0;
    virtual QCoro::Task<Result<AuthUser>> refreshUser(CancelToken token) = 0;
    // Forgets the session at once (the listener hears of it before the first wait), then asks the
    // service to end it; never fails.
    virtual QCoro::Task<void> signOut() = 0;
    // The user of the sign-in service's own stored session, not the model's copy.
    virtual std::optional<QString> storedUserId() const = 0;
    // Before the application ends: what the sign-in service has under way (a token refresh) is
    // finished and the session it holds is in the keyring, so the next start resumes it.
    virtual QCoro::Task<void> keepSession() { co_return; }
    // Why the session last ended when the service ended it (it refused the refresh); none when
    // the user signed out. Read while the listener hears of the end.
    virtual std::optional<QString> endedBecause() const { return std::nullopt; }
};

// The account profile as the profile store loads it.
struct ProfileLoad {
    std::optional<QJsonObject> profile;
    AuthUser user;
};

class AppModelBackend {
public:
    virtual ~AppModelBackend() = default;
    virtual QCoro::Task<Result<MacSnapshot>> snapshot() = 0;
    virtual QCoro::Task<Result<std::optional<QJsonObject>>> profile(CancelToken token) = 0;
    // Each of these answers with the account's fresh snapshot.
    virtual QCoro::Task<Result<MacSnapshot>> approve(QString deviceId, bool allow) = 0;
    virtual QCoro::Task<Result<MacSnapshot>> setConnection(QString deviceId, bool enabled) = 0;
    virtual QCoro::Task<Result<MacSnapshot>> archiveDevice(QString deviceId) = 0;
    virtual QCoro::Task<Result<MacSnapshot>> removeDevice(QString deviceId) = 0;
    virtual QCoro::Task<Result<MacSnapshot>> select(MacSession session) = 0;
    virtual QCoro::Task<Result<MacSnapshot>> answer(PendingDecision decision, DecisionAnswer answer) = 0;
    // Starts a session in a project folder ("mac/sessions" with this body).
    virtual QCoro::Task<Result<MacSnapshot>> startSession(QJsonObject body, std::chrono::milliseconds timeout) = 0;
    virtual QCoro::Task<Result<QString>> createPairingCode() = 0;
    // The session's recent messages, read through the service (for sessions the socket does not carry).
    virtual QCoro::Task<Result<AssistantConversationState>> readSession(MacSession session) = 0;
    // One request of the service's envelope: a relative path below its root; the body of a 2xx reply.
    virtual QCoro::Task<Result<QByteArray>> send(QString method, QString path, QMap<QString, QString> query,
                                                 std::optional<QJsonObject> body, std::chrono::milliseconds timeout) = 0;
};

class AppModelProfiles {
public:
    virtual ~AppModelProfiles() = default;
    virtual void reset(const std::optional<QString> &owner) = 0;
    using Loader = std::function<QCoro::Task<Result<ProfileLoad>>()>;
    virtual QCoro::Task<void> refresh(QString owner, bool force, Loader load) = 0;
    virtual std::optional<QString> owner() const = 0;
    virtual std::optional<QString> name() const = 0;
};

class AppModelConnector {
public:
    virtual ~AppModelConnector() = default;
    virtual ConnectorLocalState readState() = 0;
    // Fails with previousAppRunning set when an earlier copy of the application runs the connector.
    struct RecoveryError {
        bool previousAppRunning = false;
    };
    virtual QCoro::Task<std::optional<RecoveryError>> recoverIfNeeded() = 0;
    // The history script's list, import and remove.
    virtual QCoro::Task<Result<HistoryCatalog>> history(HistoryRequest request) = 0;
    // Its scan, read and locate; cancelling stops the script and ends in a cancellation.
    virtual QCoro::Task<Result<HistoryScan>> scanHistory(HistoryRequest request, CancelToken token) = 0;
    virtual QCoro::Task<Result<HistoryPreview>> readHistory(HistoryRequest request, CancelToken token) = 0;
    virtual QCoro::Task<Result<Location>> locateHistory(HistoryRequest request, CancelToken token) = 0;

    using PairingCode = std::function<QCoro::Task<Result<QString>>()>;
    // Prepares, pairs when not paired yet, and starts; the approval number the pairing printed.
    // Cancelling ends the step under way and the call with a cancellation.
    virtual QCoro::Task<Result<std::optional<QString>>> connect(AssistantInstalls assistants, PairingCode pairingCode,
                                                                CancelToken token) = 0;
    virtual QCoro::Task<Result<std::optional<QString>>> pairAgain(PairingCode pairingCode, CancelToken token) = 0;
    virtual QCoro::Task<Result<>> start(std::optional<AssistantInstalls> assistants) = 0;
    // The start the user asked for, which replaces a runtime that lives on but no longer reports.
    virtual QCoro::Task<Result<>> startByUser();
    virtual QCoro::Task<Result<>> stop() = 0;
    virtual void requireUpdate() = 0;
    // The id of the copy.
    virtual QCoro::Task<Result<QString>> copyClaudeSession(QString sessionId) = 0;
    virtual AssistantInstalls detectAssistants() = 0;
    // Writes the launch script for a new Claude Code session and opens it in a terminal.
    virtual Result<> openClaudeSession(QString folder, QString executable, QUuid id) = 0;
    // Writes the resume script of an imported session and opens it in a terminal.
    virtual Result<> openHistoryResume(ImportedSession session, QString executable) = 0;
    // The usage script's report for one assistant, as printed; cancelling stops the script.
    virtual QCoro::Task<Result<QByteArray>> agentUsage(AssistantProvider provider, QString executable, CancelToken token);
    // Connects new Claude terminal sessions to this application.
    virtual QCoro::Task<Result<>> configureTerminal();
};

class AppModelSocket {
public:
    virtual ~AppModelSocket() = default;
    virtual void setEventHandler(std::function<void(const AssistantServerEvent &)> handler) = 0;
    virtual bool enabled() const = 0;
    // Marks the socket wanted, resets its attempt counter and connects; it then reconnects by itself.
    virtual void connectEnabled() = 0;
    // Disconnects and clears the conversation state.
    virtual void stop() = 0;
    virtual AssistantConversationState state() const = 0;
    virtual void setProvider(AssistantProvider provider) = 0;
    // True once the socket holds this conversation while connected.
    virtual QCoro::Task<bool> waitForSession(QString key, std::chrono::milliseconds timeout, CancelToken token) = 0;
    // The request id of the message that went out, or nothing.
    virtual std::optional<QString> send(const QString &text) = 0;
    virtual bool answer(const TerminalDecision &decision, const DecisionAnswer &answer) = 0;
    // Asks the service to stop the running task; false when nothing could be sent.
    virtual bool cancel() = 0;
    // Called after every change of the conversation state.
    virtual void setStateHandler(std::function<void()> handler) = 0;
};

class AppModelAnalytics {
public:
    virtual ~AppModelAnalytics() = default;
    virtual void configure(bool preview) = 0;
    virtual void setAccount(const std::optional<QString> &id, bool excluded) = 0;
    virtual void capture(const QString &event, const QVariantMap &properties) = 0;
    virtual QUuid context() const = 0;
    virtual QUuid preferenceContext() const = 0;
    virtual bool excluded(const AuthUser &user) const = 0;
};

class AppModelNotifier {
public:
    virtual ~AppModelNotifier() = default;
    virtual bool available() const = 0;
    // Delivered at once; a later request with the same identifier replaces it.
    virtual void post(const QString &identifier, const QString &title, const QString &body,
                      const std::optional<QString> &page) = 0;
};

// Local usage statistics the model keeps.
class AppModelStats {
public:
    virtual ~AppModelStats() = default;
    virtual void markActive(const QDateTime &now) = 0;
    virtual void addAwakeSeconds(double seconds) = 0;
    virtual void addApprovalAnswered() = 0;
    virtual void addTaskSent() = 0;
    virtual void save() = 0;
    // The record as counted so far (the profile's statistics strip).
    virtual LocalStats current() const { return {}; }
};

// What quitting and a required update ask of the other services: whether they are busy, and how
// they restore the computer and stop.
class AppModelLifecycle {
public:
    virtual ~AppModelLifecycle() = default;
    virtual bool chatSending() const = 0;
    virtual bool chatPreparingAttachments() const = 0;
    virtual bool dictating() const = 0;
    // Starting or recording; a recorder that is stopping does not count.
    virtual bool meetingRecording() const = 0;
    virtual bool computerTaskActive() const = 0;
    // Locks a computer the unlock feature opened; false with a note when it could not.
    virtual QCoro::Task<bool> unlockPrepareToQuit() = 0;
    virtual std::optional<QString> unlockNote() const = 0;
    // Ends lid-closed mode and confirms normal sleep; false with the last error when it could not.
    virtual QCoro::Task<bool> awakePrepareToQuit() = 0;
    virtual std::optional<QString> awakeLastError() const = 0;
    virtual void resetChat() = 0;
    virtual QCoro::Task<void> stopComputerControl() = 0;
    // Computer control's socket server waits because another copy serves the socket; the
    // model's refresh starts it again when the application may take new work.
    virtual bool computerServerWaiting() const { return false; }
    virtual void startWaitingComputerServer() {}
    virtual void shutdownDictation() = 0;
    virtual QCoro::Task<void> meetingsPrepareToQuit() = 0;
    // Writes a meeting's notes as files for the chat; their paths, none when it could not.
    virtual QStringList meetingChatFiles(const QString &meetingId) = 0;
    virtual void newChatAttaching(const QStringList &files) = 0;
};

} // namespace marl
