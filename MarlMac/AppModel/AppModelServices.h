#pragma once

#include "AppModel/AppModelTypes.h"
#include "AwakeShared/AwakeEnd.h"
#include "Connector/ConnectorLocalState.h"
#include "Environment/AuthUser.h"
#include "Environment/OAuthProvider.h"
#include "History/ImportedSession.h"
#include "Models/AssistantConversationState.h"
#include "Models/AssistantServerEvent.h"
#include "Models/MacSnapshot.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QUuid>
#include <QVariantMap>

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
    virtual QCoro::Task<Result<HistoryCatalog>> history(HistoryRequest request) = 0;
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
};

// A service that starts with the application and follows the signed-in account (chat, dictation,
// meetings, computer control, keep-awake): each reacts to what concerns it.
class AppModelCompanion {
public:
    virtual ~AppModelCompanion() = default;
    virtual void start() {}
    virtual void accountChanged(const std::optional<QString> &) {}
};

// Keep-awake as the model uses it.
class AppModelAwake : public AppModelCompanion {
public:
    std::function<bool()> tasksRunning;
    std::function<void(const AwakeEnd &)> onHoldEnded;
    std::function<void(double)> onAwakeSeconds;
};

} // namespace marl
