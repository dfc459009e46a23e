#pragma once

#include "Environment/AppEnvironment.h"
#include "Environment/AuthTokens.h"
#include "Environment/CredentialSource.h"
#include "Environment/OAuthProvider.h"
#include "Environment/SessionStoring.h"
#include "Models/PKCE.h"
#include "Models/RawValue.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"
#include "Runtime/Waker.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <variant>

class QNetworkAccessManager;

namespace marl {

// The application's one client of the hosted authentication service: signs in (web sign-in with
// PKCE, or a one-time code by e-mail), keeps the session in memory and in the keychain, hands out
// access tokens (one refresh in flight, however many callers), and signs out. Lives on the main
// thread; every wait re-checks the sign-in session number (`generation`) before it touches state.
class AuthService final : public QObject, public CredentialSource {
    Q_OBJECT
public:
    using Credential = marl::Credential;
    // Told of every change of the signed-in account (none after a sign-out) with the new number.
    using Listener = std::function<void(const std::optional<AuthUser> &user, quint64 generation)>;

    // The hosted service's refusal of a token refresh; never shown as such.
    struct AuthHTTPError {
        int status = 0;
        QString message;
        bool operator==(const AuthHTTPError &) const = default;
    };
    using RequestError = std::variant<Error, AuthHTTPError>;
    template<typename T>
    using RequestResult = std::expected<T, RequestError>;

    // Without a keychain the session item of the environment is used; without a network access
    // manager the service makes its own.
    explicit AuthService(AppEnvironment environment, SessionStoring *keychain = nullptr,
                         QNetworkAccessManager *network = nullptr, Clock &clock = Clock::system(),
                         QObject *parent = nullptr);
    ~AuthService() override;

    void setListener(Listener listener) { m_listener = std::move(listener); }
    // Why the session last ended, when the service refused it; none after a sign-out.
    const std::optional<QString> &endedBecause() const { return m_endedBecause; }

    QCoro::Task<std::optional<AuthUser>> restore();
    std::optional<AuthUser> currentUser() const;
    QCoro::Task<Result<AuthUser>> refreshUser();

    // `attempt` goes into the redirect address, which the service sends back with the code or the
    // error. It is not the OAuth state: the service keeps that for its own exchange with the provider.
    QUrl authorizationURL(OAuthProvider provider, const PKCEPair &pkce, const QString &attempt = {}) const;
    static QUrl redirectAddress(const QString &redirect, const QString &attempt);
    QCoro::Task<Result<AuthUser>> completeWebSignIn(QUrl callback, PKCEPair pkce);
    QCoro::Task<Result<>> sendEmailCode(QString email);
    QCoro::Task<Result<AuthUser>> verifyEmailCode(QString email, QString code);

    QCoro::Task<Result<Credential>> credential(std::optional<quint64> retrying, std::optional<QString> owner) override;
    QCoro::Task<Result<QString>> accessToken(bool forceRefresh);
    QCoro::Task<void> signOut();
    // Before the application ends: a refresh under way is waited for (the service has taken the old
    // refresh token already, so only its answer holds the session), and a session the keyring
    // refused to keep is written again, so the next start finds the tokens the service issued last.
    QCoro::Task<void> keepSession();

    quint64 generation() const { return m_generation; }
    bool isRefreshing() const { return bool(m_refreshing); }
    const std::optional<StoredSession> &stored() const { return m_stored; }
    const AppEnvironment &environment() const { return m_environment; }

    static QMap<QString, QString> callbackItems(const QUrl &callback);
    static Result<QString> validEmail(const QString &email);
    static QString readableError(const QByteArray &data, int status);
    static bool grantIsRefresh(const QList<QPair<QString, QString>> &query);

    static inline const QString sessionService = QStringLiteral("com.marlworks.marl.mac.session");

private:
    struct Flight;

    QCoro::Task<RequestResult<QByteArray>> request(QString path, QList<QPair<QString, QString>> query,
                                                   QJsonObject body, CancelToken token = {});
    QCoro::Task<RequestResult<TokenResponse>> tokenRequest(QString grant, QJsonObject body, CancelToken token = {});
    // A GET or POST with the bearer token (read user, sign out); nullopt status for no reply.
    QCoro::Task<std::pair<std::optional<int>, QByteArray>> authorised(QByteArray method, QUrl url, QString token);
    QCoro::Task<Result<StoredSession>> refreshed();
    static QCoro::Task<void> runRefresh(QPointer<AuthService> self, std::shared_ptr<Flight> flight,
                                        StoredSession snapshot, quint64 generation);

    Result<StoredSession> store(const TokenResponse &reply, const std::optional<AuthUser> &fallbackUser,
                                bool requirePersistence);
    Result<AuthUser> adopt(const TokenResponse &reply);
    void clear(std::optional<QString> because = std::nullopt);
    void saveAgain();
    void notify(const std::optional<AuthUser> &user);
    QUrl address(const QString &path) const;

    AppEnvironment m_environment;
    std::unique_ptr<SessionStoring> m_ownKeychain;
    SessionStoring *m_keychain;
    QNetworkAccessManager *m_network;
    Clock &m_clock;
    std::optional<StoredSession> m_stored;
    std::shared_ptr<Flight> m_refreshing;
    // The session in memory is newer than the keyring's copy (a write was refused).
    bool m_unsaved = false;
    quint64 m_generation = 0;
    std::optional<QString> m_endedBecause;
    Listener m_listener;
};

} // namespace marl
