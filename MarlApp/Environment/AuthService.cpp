/*
 * Signs a user in through the browser or an emailed code, keeps the session in memory and in the
 * keyring, and hands out access tokens, renewing them near their expiry. Both sign-in flows end in
 * adopt(), while restore() loads a saved session. adopt() and clear() raise m_generation, by which
 * work begun under an earlier session notices, after a wait, that it must leave the present one
 * alone. Callers that need a renewed token share one Flight. Coroutines can outlive the service,
 * so they test a QPointer after a wait before they read or change its state.
 */
#include "Environment/AuthService.h"

#include "Environment/KeychainStore.h"
#include "Logging/Logging.h"
#include "Runtime/AwaitReply.h"
#include "Runtime/Graphemes.h"
#include "Runtime/IsoDate.h"
#include "Runtime/Text.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <unicode/uchar.h>

namespace marl {

namespace {

using namespace std::chrono_literals;

// The session's own limits: 20 s without progress, 30 s in all.
constexpr auto inactivityLimit = 20s;
constexpr auto totalLimit = 30s;
// A session with its user and their metadata is a few kilobytes; a reply past this is no sign-in
// reply, and is dropped as it arrives rather than held until the time-out.
constexpr qint64 replyLimit = 1024 * 1024;
// A token with 60 s or less left counts as expired, so that it does not run out on its way to the
// service: one that ends at 12:00:00 is renewed from 11:59:00 on.
constexpr auto tokenMargin = 60s;

const QString unreachable = QStringLiteral("Could not reach Marl. Check your connection and try again.");
const QString unexpected = QStringLiteral("Sign-in returned an unexpected response. Try again.");
const QString incomplete = QStringLiteral("Sign-in did not complete. Try again.");
const QString signInFirst = QStringLiteral("Sign in to Marl first.");
const QString expired = QStringLiteral("Your Marl sign-in expired. Sign in again.");

// Drops the HTTP status and keeps the sentence. runRefresh() needs the status, so it looks into
// the RequestError itself.
Error errorOf(const AuthService::RequestError &e)
{
    if (const auto *plain = std::get_if<Error>(&e))
        return *plain;
    return Error::user(std::get<AuthService::AuthHTTPError>(e).message);
}

QNetworkRequest baseRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // This timer starts again whenever bytes move, so a slow but steady reply would never trip it;
    // totalLimit, passed to awaitReply(), bounds the whole transfer.
    request.setTransferTimeout(int(std::chrono::milliseconds(inactivityLimit).count()));
    // A redirect is not followed, so the key and the tokens are not sent on to another address. A
    // 302 comes back as the status and is handled as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    return request;
}

// Query items as they were written: an item has a value only when it carries "=".
bool readItems(const QString &encoded, QMap<QString, QString> &into, bool laterWins)
{
    // A "%" without two hex digits after it, as in "%4" or "%zz", fails the read before anything
    // is written to the caller's map.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (badEscape.match(encoded).hasMatch())
        return false;
    // Collected apart first, so laterWins settles repeats within this text and then clashes with
    // what the map already holds. In "a=1&b&a=2" the b is skipped, and a becomes 2 when laterWins
    // is true, otherwise 1.
    QMap<QString, QString> found;
    for (const QString &item : encoded.split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Decoding comes after the splitting, so an escaped "%26" or "%3D" stays part of its
        // value. A "+" remains a plus and does not become a space.
        const QString name = QUrl::fromPercentEncoding(item.left(eq).toUtf8());
        const QString value = QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
        if (laterWins || !found.contains(name))
            found.insert(name, value);
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (laterWins || !into.contains(it.key()))
            into.insert(it.key(), it.value());
    }
    return true;
}

} // namespace

// This text is the "provider" parameter of the authorise address. fromRaw() reads it back by exact
// match, so "Apple" gives none.
QString rawValue(OAuthProvider provider)
{
    return provider == OAuthProvider::apple ? QStringLiteral("apple") : QStringLiteral("google");
}

template<>
std::optional<OAuthProvider> fromRaw<OAuthProvider>(const QString &raw)
{
    if (raw == QLatin1String("apple"))
        return OAuthProvider::apple;
    if (raw == QLatin1String("google"))
        return OAuthProvider::google;
    return std::nullopt;
}

QString displayName(OAuthProvider provider)
{
    return provider == OAuthProvider::apple ? QStringLiteral("Apple") : QStringLiteral("Google");
}

// One token refresh, shared by every caller that needs a token while it runs.
struct AuthService::Flight {
    // Must fire only after result is set: the waiters in refreshed() read result without testing
    // it.
    std::shared_ptr<Waker> done = Waker::make();
    // Cancelled by adopt(), clear() and the destructor. runRefresh() turns that into a cancelled
    // result and still fires done, so no waiter is left hanging.
    CancelSource cancel;
    std::optional<Result<StoredSession>> result;
};

AuthService::AuthService(AppEnvironment environment, SessionStoring *keychain, QNetworkAccessManager *network,
                         Clock &clock, QObject *parent)
    : QObject(parent), m_environment(std::move(environment)), m_keychain(keychain), m_network(network), m_clock(clock)
{
    // Without a store passed in, the service owns a keyring store opened for this environment's
    // raw value, "production" or "development".
    if (!m_keychain) {
        m_ownKeychain = std::make_unique<KeychainStore>(sessionService, rawValue(m_environment.kind));
        m_keychain = m_ownKeychain.get();
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
}

AuthService::~AuthService()
{
    // runRefresh() may still be waiting on its transfer. The cancelled token makes it finish as
    // cancelled instead of storing tokens in an object that is going away.
    if (m_refreshing)
        m_refreshing->cancel.cancel();
}

std::optional<AuthUser> AuthService::currentUser() const
{
    if (!m_stored)
        return std::nullopt;
    return m_stored->user;
}

QUrl AuthService::address(const QString &path) const
{
    // Keeps a path the base address may have. Callers pass the path without a leading "/":
    // "auth/v1/otp" becomes "/auth/v1/otp", or "/base/auth/v1/otp" when the base address has the
    // path "/base".
    QUrl url = m_environment.supabaseURL;
    QString base = url.path(QUrl::FullyEncoded);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    url.setPath(base + path, QUrl::TolerantMode);
    return url;
}

void AuthService::notify(const std::optional<AuthUser> &user)
{
    // The generation goes out with the user, so adopt() and clear() raise it before they call
    // this. restore() reports the present one unchanged.
    if (m_listener)
        m_listener(user, m_generation);
}

// --- request layer ---

bool AuthService::grantIsRefresh(const QList<QPair<QString, QString>> &query)
{
    // Compares values, not names. That is enough because request() asks only for paths ending in
    // "token", and tokenRequest() puts nothing but the grant type in their query.
    for (const auto &item : query) {
        if (item.second == QLatin1String("refresh_token"))
            return true;
    }
    return false;
}

QString AuthService::readableError(const QByteArray &data, int status)
{
    QString code, description;
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        // Only strings count as a code. In {"code":400,"msg":"Token has expired"} the number is
        // passed over, the code stays empty, and the description alone leads to the sentence about
        // an expired code.
        if (o.value(u"error_code").isString())
            code = o.value(u"error_code").toString();
        else if (o.value(u"code").isString())
            code = o.value(u"code").toString();
        for (const char *key : {"msg", "message", "error_description"}) {
            if (o.value(QLatin1String(key)).isString()) {
                description = o.value(QLatin1String(key)).toString();
                break;
            }
        }
        // The comparisons in has() are case-sensitive and written in lower case.
        description = description.toLower();
    }
    const auto has = [&](const char *part) { return description.contains(QLatin1String(part)); };
    // Status 429 is enough by itself, even when the body is not JSON and both texts are empty.
    if (status == 429 || code == QLatin1String("over_email_send_rate_limit") || code == QLatin1String("over_request_rate_limit"))
        return QStringLiteral("Too many attempts. Wait a minute, then try again.");
    if (code == QLatin1String("otp_expired") || has("expired") || (has("invalid") && has("token")))
        return QStringLiteral("That code didn't match or has expired. Request a new code.");
    if (code == QLatin1String("signup_disabled") || has("signups not allowed"))
        return QStringLiteral("New accounts are unavailable right now. Try again later.");
    if (code == QLatin1String("otp_disabled"))
        return QStringLiteral("Email sign-in is unavailable right now. Try Apple or Google.");
    if (code == QLatin1String("flow_state_expired") || code == QLatin1String("flow_state_not_found"))
        return QStringLiteral("Sign-in took too long. Try again.");
    // Whatever is not recognised ends in this general sentence. Each return here is a fixed text,
    // so the service's own wording does not reach the user by this way.
    return incomplete;
}

QCoro::Task<AuthService::RequestResult<QByteArray>> AuthService::request(QString path, QList<QPair<QString, QString>> query,
                                                                        QJsonObject body, CancelToken token)
{
    if (m_environment.supabaseKey.isEmpty())
        co_return std::unexpected(RequestError(Error::user(QStringLiteral("This build of Marl is missing its sign-in settings."))));

    QUrl url = address(path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        // QUrlQuery understands percent sequences in what it is given, so names and values are
        // encoded first: a literal "%" goes in as "%25" and a "+" as "%2B".
        for (const auto &[name, value] : query)
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    QNetworkRequest request = baseRequest(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("apikey", m_environment.supabaseKey.toUtf8());
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);

    QPointer<AuthService> self(this);
    OwnedReply reply(m_network->post(request, payload));
    const auto tooLarge = limitReply(reply.get(), replyLimit);
    const ReplyOutcome outcome = co_await awaitReply(reply.get(), m_clock, totalLimit, token);
    if (!reply || *tooLarge)
        co_return std::unexpected(RequestError(Error::user(unreachable)));
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived, for instance because the connection failed. A
    // refusal such as 400 does carry one and goes on to readableError().
    if (outcome != ReplyOutcome::Finished || !statusAttribute.isValid())
        co_return std::unexpected(RequestError(Error::user(unreachable)));
    const int status = statusAttribute.toInt();
    const QByteArray data = reply->readAll();
    if (status >= 200 && status <= 299)
        co_return data;

    const QString sentence = readableError(data, status);
    qCCritical(logAuth, "auth request failed with status %ld", long(status));
    // Only a refused refresh keeps its status, since runRefresh() must tell a dead refresh token
    // from a passing fault. Failures of the other requests need just the sentence.
    if (path.endsWith(QLatin1String("token")) && grantIsRefresh(query))
        co_return std::unexpected(RequestError(AuthHTTPError{status, sentence}));
    co_return std::unexpected(RequestError(Error::user(sentence)));
}

QCoro::Task<AuthService::RequestResult<TokenResponse>> AuthService::tokenRequest(QString grant, QJsonObject body,
                                                                                CancelToken token)
{
    // Named first: g++ 12 cannot keep a braced list alive across a co_await.
    QList<QPair<QString, QString>> query;
    query.append({QStringLiteral("grant_type"), grant});
    auto data = co_await request(QStringLiteral("auth/v1/token"), query, body, token);
    if (!data)
        co_return std::unexpected(data.error());
    // A 2xx reply that cannot be decoded becomes a plain Error, not an AuthHTTPError, so during a
    // refresh it does not end the session.
    auto reply = TokenResponse::decode(*data);
    if (!reply)
        co_return std::unexpected(RequestError(Error::user(unexpected)));
    co_return *reply;
}

QCoro::Task<std::pair<std::optional<int>, QByteArray>> AuthService::authorised(QByteArray method, QUrl url, QString token)
{
    // Gives no status when no usable answer came, otherwise the status as received, errors
    // included. Judging it is left to the caller: refreshUser() accepts 200 alone, and signOut()
    // ignores the outcome.
    QNetworkRequest request = baseRequest(url);
    request.setRawHeader("apikey", m_environment.supabaseKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    OwnedReply reply(m_network->sendCustomRequest(request, method));
    const auto tooLarge = limitReply(reply.get(), replyLimit);
    const ReplyOutcome outcome = co_await awaitReply(reply.get(), m_clock, totalLimit);
    if (!reply || *tooLarge)
        co_return std::pair<std::optional<int>, QByteArray>{std::nullopt, {}};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (outcome != ReplyOutcome::Finished || !status.isValid())
        co_return std::pair<std::optional<int>, QByteArray>{std::nullopt, {}};
    co_return std::pair<std::optional<int>, QByteArray>{status.toInt(), reply->readAll()};
}

// --- storing and adopting ---

Result<StoredSession> AuthService::store(const TokenResponse &reply, const std::optional<AuthUser> &fallbackUser,
                                        bool requirePersistence)
{
    QDateTime expiresAt;
    if (reply.expires_at) {
        // A time that cannot be represented becomes the present moment, which tokenMargin treats
        // as expired, so the next accessToken() refreshes instead of handing this token out.
        const auto at = epoch::fromSecondsSince1970(*reply.expires_at);
        expiresAt = at ? *at : m_clock.now();
    } else {
        // A reply with neither time is taken to last 3600 s. Received at 12:00, its token is
        // handed out until just before 12:59 and renewed after that.
        expiresAt = m_clock.now().addMSecs(qint64(reply.expires_in.value_or(3600) * 1000));
    }
    // A refresh reply may leave out the user, and the fallback then keeps the known one. adopt()
    // passes no fallback, so a sign-in reply without a user fails here, before anything is
    // written.
    std::optional<AuthUser> user = reply.user ? std::optional<AuthUser>(reply.user->authUser()) : fallbackUser;
    if (!user)
        return failUser(QStringLiteral("Sign-in did not return an account."));
    StoredSession session{reply.access_token, reply.refresh_token, expiresAt, *user};
    const QByteArray bytes = session.encode();
    if (requirePersistence) {
        // The write comes before the change in memory: if it fails, m_stored and the generation
        // are as they were and an earlier session goes on.
        if (auto written = m_keychain->write(bytes); !written)
            return fail(written.error());
        m_stored = session;
        m_unsaved = false;
    } else {
        // The service has replaced the old tokens already: these are the only ones that work, and
        // are written again at the next hand-out of a token and before the application ends.
        m_stored = session;
        m_unsaved = !m_keychain->write(bytes);
        if (m_unsaved)
            qCCritical(logAuth, "the refreshed session could not be saved to the keyring");
    }
    return session;
}

Result<AuthUser> AuthService::adopt(const TokenResponse &reply)
{
    auto session = store(reply, std::nullopt, true);
    if (!session)
        return fail(session.error());
    // Raised only once store() has succeeded. From here on a refresh or a credential() call begun
    // under the earlier session finds another number and ends as cancelled.
    ++m_generation;
    if (m_refreshing) {
        m_refreshing->cancel.cancel();
        // Lets the next refreshed() start a flight of its own. runRefresh() and the waiters hold
        // shared pointers to the old one, so it lives until they are done.
        m_refreshing.reset();
    }
    notify(session->user);
    return session->user;
}

void AuthService::saveAgain()
{
    // Writes only while an earlier write of refreshed tokens is still outstanding, so it can be
    // called at every hand-out of a token. Another failure leaves m_unsaved set for the next try.
    if (!m_unsaved || !m_stored)
        return;
    m_unsaved = !m_keychain->write(m_stored->encode());
    if (!m_unsaved)
        qCWarning(logAuth, "the refreshed session was saved to the keyring on a later try");
}

void AuthService::clear(std::optional<QString> because)
{
    // Raised before the refresh is cancelled, so that a refresh ending at any later point can no
    // longer bring the removed session back.
    ++m_generation;
    m_endedBecause = std::move(because);
    m_unsaved = false;
    if (m_refreshing) {
        m_refreshing->cancel.cancel();
        m_refreshing.reset();
    }
    m_stored.reset();
    m_keychain->remove();
    // Comes last, so the listener finds the session gone, the reason in m_endedBecause and the new
    // generation in place.
    notify(std::nullopt);
}

// --- sign-in flows ---

QUrl AuthService::redirectAddress(const QString &redirect, const QString &attempt)
{
    QUrl url(redirect);
    // The attempt travels as a query item of the redirect: "7" adds "attempt=7". An empty attempt
    // leaves the redirect as configured.
    if (!attempt.isEmpty()) {
        QUrlQuery q(url);
        q.addQueryItem(QStringLiteral("attempt"), attempt);
        url.setQuery(q);
    }
    return url;
}

QUrl AuthService::authorizationURL(OAuthProvider provider, const PKCEPair &pkce, const QString &attempt) const
{
    QUrl url = address(QStringLiteral("auth/v1/authorize"));
    QUrlQuery q;
    const auto item = [&q](const QString &name, const QString &value) {
        // The redirect is an address inside an address. Its own "?" and "=" are encoded here so
        // that they belong to the value of redirect_to.
        q.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    item(QStringLiteral("provider"), rawValue(provider));
    item(QStringLiteral("redirect_to"), redirectAddress(m_environment.oauthRedirect, attempt).toString(QUrl::FullyEncoded));
    // Only the challenge goes into the browser's address. The verifier stays in the PKCEPair until
    // completeWebSignIn() sends it along with the code, so the code alone cannot be exchanged for
    // a session.
    item(QStringLiteral("code_challenge"), pkce.challenge);
    item(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QMap<QString, QString> AuthService::callbackItems(const QUrl &callback)
{
    // An address that cannot be read as written (a malformed escape anywhere) gives nothing at
    // all, never the parameters of its other part.
    QMap<QString, QString> items;
    if (!callback.isValid())
        return items;
    // The query is read first and wins over the fragment: "code=1" in the query and "code=2" in
    // the fragment give 1. Among repeats, the last counts within the query and the first within
    // the fragment.
    if (callback.hasQuery() && !readItems(callback.query(QUrl::FullyEncoded), items, true))
        return {};
    if (callback.hasFragment() && !readItems(callback.fragment(QUrl::FullyEncoded), items, false))
        return {};
    return items;
}

QCoro::Task<Result<AuthUser>> AuthService::completeWebSignIn(QUrl callback, PKCEPair pkce)
{
    const QMap<QString, QString> items = callbackItems(callback);
    // Looked at before the code, so a callback that carries both is treated as a failure.
    if (items.contains(QStringLiteral("error"))) {
        const QString error = items.value(QStringLiteral("error"));
        // Turning back on the provider's page is the user's own choice and ends as a cancellation,
        // not as an error with a sentence.
        if (error == QLatin1String("access_denied") || error == QLatin1String("user_cancelled_login"))
            co_return failCancelled();
        const QString description = items.value(QStringLiteral("error_description"));
        // The description comes from the callback address: shown as plain text, and kept short.
        if (items.contains(QStringLiteral("error_description")) && !text::trimmed(description).isEmpty())
            co_return failUser(text::graphemePrefix(description, 500));
        co_return failUser(incomplete);
    }
    const QString code = items.value(QStringLiteral("code"));
    // A missing code and an empty one both end here, without a request to the service.
    if (code.isEmpty())
        co_return failUser(incomplete);
    QPointer<AuthService> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("auth_code"), code);
    body.insert(QStringLiteral("code_verifier"), pkce.verifier);
    auto reply = co_await tokenRequest(QStringLiteral("pkce"), body);
    // The service was destroyed during the exchange. adopt() would work on a deleted object, so
    // the new tokens are dropped.
    if (!self)
        co_return failCancelled();
    if (!reply)
        co_return fail(errorOf(reply.error()));
    co_return adopt(*reply);
}

Result<QString> AuthService::validEmail(const QString &email)
{
    // sendEmailCode() and verifyEmailCode() both go through here, so the service receives the same
    // spelling in each step, whatever spaces or capitals were typed.
    const QString normalised = text::trimmed(email).toLower();
    // Asks for exactly one "@", no white space, and a dot with text on both sides after the "@".
    // It is a check of form only; whether the address exists shows when the code is sent.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (text::exceedsGraphemes(normalised, 254) || !shape.match(normalised).hasMatch())
        return failUser(QStringLiteral("Enter a valid email address."));
    return normalised;
}

QCoro::Task<Result<>> AuthService::sendEmailCode(QString email)
{
    const auto address = validEmail(email);
    if (!address)
        co_return fail(address.error());
    QJsonObject body;
    body.insert(QStringLiteral("email"), *address);
    // Asks the service to create an account for an unknown address, so signing up and signing in
    // are the same step.
    body.insert(QStringLiteral("create_user"), true);
    auto reply = co_await request(QStringLiteral("auth/v1/otp"), QList<QPair<QString, QString>>(), body);
    if (!reply)
        co_return fail(errorOf(reply.error()));
    co_return Result<>{};
}

QCoro::Task<Result<AuthUser>> AuthService::verifyEmailCode(QString email, QString code)
{
    const auto address = validEmail(email);
    if (!address)
        co_return fail(address.error());
    QString token;
    qsizetype characters = 0;
    for (const QString &character : text::graphemes(code)) {
        const char32_t c = text::firstCodePoint(character);
        // Keeps the characters that Unicode gives a numeric type and drops the rest, so a code
        // pasted as "123 456" or "123-456" is sent as "123456". The 6 to 10 allowed are counted
        // after that: "12-34" has 4 and is refused without a request.
        if (u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
            token += character;
            ++characters;
        }
    }
    if (characters < 6 || characters > 10)
        co_return failUser(QStringLiteral("Enter the code from the email."));
    QPointer<AuthService> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("type"), QStringLiteral("email"));
    body.insert(QStringLiteral("email"), *address);
    body.insert(QStringLiteral("token"), token);
    auto data = co_await request(QStringLiteral("auth/v1/verify"), QList<QPair<QString, QString>>(), body);
    // Tested before the reply, because adopt() below needs the object to be alive.
    if (!self)
        co_return failCancelled();
    if (!data)
        co_return fail(errorOf(data.error()));
    const auto reply = TokenResponse::decode(*data);
    if (!reply)
        co_return failUser(unexpected);
    co_return adopt(*reply);
}

// --- tokens, refresh and sign-out ---

QCoro::Task<std::optional<AuthUser>> AuthService::restore()
{
    // Uses the keyring alone, without a request. A session whose token has run out is restored
    // too, and the first accessToken() renews it. An entry that cannot be read or decoded gives no
    // user and is not removed.
    const auto data = m_keychain->read();
    if (!data)
        co_return std::nullopt;
    const auto session = StoredSession::decode(*data);
    if (!session)
        co_return std::nullopt;
    m_stored = session;
    notify(session->user);
    co_return session->user;
}

QCoro::Task<Result<QString>> AuthService::accessToken(bool forceRefresh)
{
    if (!m_stored)
        co_return failUser(signInFirst);
    saveAgain();
    // forceRefresh skips the expiry test, for a caller whose token was turned down although it
    // still seemed valid.
    if (!forceRefresh && m_stored->expiresAt > m_clock.now().addSecs(tokenMargin.count()))
        co_return QString(m_stored->accessToken); // a copy: QCoro moves what co_return names
    const auto session = co_await refreshed();
    if (!session)
        co_return fail(session.error());
    co_return session->accessToken;
}

QCoro::Task<Result<StoredSession>> AuthService::refreshed()
{
    // Joins a refresh that is already running. A second request would send the same refresh token
    // again, which the service may have replaced by then. The local pointer keeps the flight alive
    // through the wait.
    if (auto flight = m_refreshing) {
        co_await wait(flight->done);
        co_return Result<StoredSession>(*flight->result); // every waiter gets its own copy
    }
    if (!m_stored)
        co_return failUser(signInFirst);
    // A copy, because m_stored can be replaced or cleared while the transfer runs.
    const StoredSession snapshot = *m_stored;
    const quint64 g = m_generation;
    auto flight = std::make_shared<Flight>();
    // Set before runRefresh() is called: that coroutine starts running at once, and a call to
    // refreshed() made while it waits must find this flight.
    m_refreshing = flight;
    runRefresh(QPointer<AuthService>(this), flight, snapshot, g); // not tied to this caller
    QPointer<AuthService> self(this);
    co_await wait(flight->done);
    // adopt() or clear() may have dropped this flight during the wait, and a newer one may have
    // taken its place. Only the flight started here is removed.
    if (self && m_generation == g && m_refreshing == flight)
        m_refreshing.reset();
    co_return Result<StoredSession>(*flight->result);
}

QCoro::Task<void> AuthService::runRefresh(QPointer<AuthService> self, std::shared_ptr<Flight> flight,
                                         StoredSession snapshot, quint64 generation)
{
    const CancelToken token = flight->cancel.token();
    QJsonObject body;
    body.insert(QStringLiteral("refresh_token"), snapshot.refreshToken);
    auto reply = co_await self->tokenRequest(QStringLiteral("refresh_token"), body, token);
    Result<StoredSession> result = failCancelled();
    if (!self || token.isCancelled() || self->m_generation != generation) {
        // Signed out or signed in anew meanwhile: whatever the transfer ended with, the callers
        // waiting on this refresh drop their request without a message.
        result = failCancelled();
    } else if (reply) {
        // Saving is not required here: a failed keyring write marks the session unsaved but still
        // gives the callers their token.
        result = self->store(*reply, snapshot.user, false);
    } else if (const auto *refused = std::get_if<AuthHTTPError>(&reply.error())) {
        // These three mean that the refresh token itself was refused, so the session ends. Another
        // status, such as 500, leaves it in place for a later try. clear() also cancels this very
        // flight, but the result is set afterwards, so the waiters get the sentence about the
        // expired sign-in and not a cancellation.
        if (refused->status == 400 || refused->status == 401 || refused->status == 403) {
            if (self->m_generation == generation)
                self->clear(expired);
            result = failUser(expired);
        } else {
            result = failUser(QStringLiteral("Marl could not refresh your sign-in. Try again in a moment."));
        }
    } else {
        // No usable answer came, or it could not be decoded. The session stays and a later call
        // tries again.
        result = fail(std::get<Error>(reply.error()));
    }
    flight->result = result;
    flight->done->fire(1);
}

QCoro::Task<Result<Credential>> AuthService::credential(std::optional<quint64> retrying, std::optional<QString> owner)
{
    // Work that belongs to one account must not go out with another's token, so a different user,
    // or none, ends it as cancelled.
    if (owner && (!m_stored || m_stored->user.id != *owner))
        co_return failCancelled();
    // A retry names the generation of the credential it used before. If that was 3 and the user
    // has signed out since, the present one is at least 4 and the retry is dropped.
    if (retrying && *retrying != m_generation)
        co_return failCancelled();
    const quint64 g = m_generation;
    QPointer<AuthService> self(this);
    // A retry forces a refresh, since handing out the same token again would only repeat the
    // failure.
    const auto token = co_await accessToken(retrying.has_value());
    if (!self)
        co_return failCancelled();
    // Comes before the generation test: a refused refresh calls clear() and raises the generation,
    // and testing that first would hide the sentence about the expired sign-in.
    if (!token)
        co_return fail(token.error());
    // A plain refresh does not change the generation, so a renewed token passes. A sign-in or
    // sign-out during the wait does not.
    if (m_generation != g)
        co_return failCancelled();
    co_return Credential{*token, g};
}

QCoro::Task<Result<AuthUser>> AuthService::refreshUser()
{
    const quint64 g = m_generation;
    QPointer<AuthService> self(this);
    const auto token = co_await accessToken(false);
    if (!self)
        co_return failCancelled();
    if (!token)
        co_return fail(token.error());
    const auto [status, data] = co_await authorised("GET", address(QStringLiteral("auth/v1/user")), *token);
    if (!self)
        co_return failCancelled();
    if (!status)
        co_return failUser(unreachable);
    if (*status != 200)
        co_return failUser(QStringLiteral("The profile could not be loaded."));
    const auto user = TokenResponse::User::decode(data);
    if (!user)
        co_return failUser(QStringLiteral("The profile could not be loaded."));
    const AuthUser fresh = user->authUser();
    // The reply describes the account whose token was sent. It is dropped if the session has ended
    // or changed since, or if the identifiers differ.
    if (m_generation != g || !m_stored || m_stored->user.id != fresh.id)
        co_return failCancelled();
    // Only the user is replaced. A refresh may have renewed the tokens during the wait without
    // raising the generation, and putting back an earlier copy of the session would lose them.
    m_stored->user = fresh;
    m_keychain->write(m_stored->encode()); // a failed write keeps the user in memory only
    co_return fresh;
}

QCoro::Task<void> AuthService::keepSession()
{
    QPointer<AuthService> self(this);
    // Bounded by the refresh request's own time limit.
    if (const std::shared_ptr<Flight> flight = m_refreshing)
        co_await wait(flight->done);
    // Runs after the wait, so tokens that a refresh has just brought but could not save get one
    // more try.
    if (self)
        self->saveAgain();
}

QCoro::Task<void> AuthService::signOut()
{
    // Copied first because clear() empties m_stored, and the tokens are still needed to end the
    // session at the service.
    const std::optional<StoredSession> prior = m_stored;
    // The local sign-out is complete before any request is made, so it holds without a connection.
    // What follows returns no error.
    clear();
    if (!prior)
        co_return;
    QPointer<AuthService> self(this);
    QString token = prior->accessToken;
    // The sign-out call needs a working access token, so one at or near its expiry is renewed
    // first. This goes straight to tokenRequest(): refreshed() would find no session, and store()
    // would bring the old one back.
    if (!(prior->expiresAt > m_clock.now().addSecs(tokenMargin.count()))) {
        QJsonObject body;
        body.insert(QStringLiteral("refresh_token"), prior->refreshToken);
        auto reply = co_await tokenRequest(QStringLiteral("refresh_token"), body);
        // Without a new token the service cannot be told, and the sign-out remains a local one.
        if (!self || !reply)
            co_return;
        token = reply->access_token;
    }
    QUrl url = address(QStringLiteral("auth/v1/logout"));
    url.setQuery(QStringLiteral("scope=local"));
    co_await self->authorised("POST", url, token);
}

} // namespace marl
