/*
 * Sends authenticated requests to the backend and turns what comes back into results. A whole
 * reply goes through exchange, on which send builds, and a streamed one through openStream; both
 * first go through prepare, which checks the path, waits for a credential and builds the network
 * request. Both also answer a first 401 by running once more, passing on the session ID of the
 * refused credential. exchange returns a reply whatever its HTTP status, and it is send that turns
 * a status outside 200 to 299 into a BackendError with a readable message.
 */
#include "Environment/BackendClient.h"

#include "Runtime/AwaitReply.h"
#include "Runtime/Text.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace marl {

namespace {

const QString networkMessage = QStringLiteral("Could not reach Marl. Check your connection.");

// Every byte outside the unreserved set is escaped, so "+", "&" and "=" in a value reach the
// service as themselves.
QByteArray encodeQueryPart(const QString &text)
{
    // For example, "a+b&c" becomes "a%2Bb%26c".
    return QUrl::toPercentEncoding(text);
}

// Takes either case: "F" gives 15. The -1 for anything else lets hasValidEscapes tell a bad digit
// from a zero.
int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    const QChar lower = c.toLower();
    if (lower >= QLatin1Char('a') && lower <= QLatin1Char('f'))
        return lower.unicode() - 'a' + 10;
    return -1;
}

bool isUnreserved(int byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '.' || byte == '_' || byte == '~';
}

// Every "%" starts a whole escape, and none escapes an unreserved character: the address would
// send those decoded, so "%2e%2e" would reach the service as a dot segment.
bool hasValidEscapes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) != QLatin1Char('%'))
            continue;
        // Both digits must lie inside the text: in "a%2" the sign is at 1 and the size is 3, so
        // the path is refused before at() could read past the end.
        if (i + 2 >= path.size())
            return false;
        const int high = hexValue(path.at(i + 1));
        const int low = hexValue(path.at(i + 2));
        // "%2F" is 2 * 16 + 15 = 47, a slash, and passes, so a slash inside a segment stays
        // escaped. "%2e" is 46, a dot, and is refused.
        if (high < 0 || low < 0 || isUnreserved(high * 16 + low))
            return false;
        i += 2;
    }
    return true;
}

} // namespace

// The credential source, the network manager and the clock are kept as references, so they must
// outlive the client and every task it has under way.
BackendClient::BackendClient(AppEnvironment environment, CredentialSource &auth, QNetworkAccessManager &network,
                             QString clientVersion, Clock &clock)
    : m_environment(std::move(environment)), m_auth(auth), m_network(network),
      m_clientVersion(clientVersion.isEmpty() ? QStringLiteral("0.0.0") : std::move(clientVersion)), m_clock(clock)
{
}

bool BackendClient::isValidPath(const QString &path)
{
    // The pattern must match the whole path and needs at least one character, so an empty path
    // fails. "?" and "#" are not in the set, so a path cannot bring in a query or a fragment of
    // its own. Two dots in a row are refused anywhere, even in "a..b".
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9/_.~%-]+")),
                                            QRegularExpression::CaseInsensitiveOption);
    return allowed.match(path).hasMatch() && !path.contains(QLatin1String("..")) && hasValidEscapes(path);
}

Result<QString> BackendClient::path(const QStringList &segments)
{
    QStringList encoded;
    for (const QString &segment : segments) {
        // Letters and digits of every script stay as they are; the path check refuses them later.
        QString out;
        // Going by code point, not by QChar, keeps a surrogate pair together, so a character
        // outside the basic plane is escaped as one UTF-8 sequence. A percent sign is escaped too:
        // "50%" becomes "50%25".
        for (const char32_t c : segment.toUcs4()) {
            if (QChar::isLetterOrNumber(c) || c == U'-' || c == U'_' || c == U'.' || c == U'~')
                out += QString::fromUcs4(&c, 1);
            else
                out += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUcs4(&c, 1)));
        }
        // An empty segment would leave a double slash, and a dot segment would point to another
        // path once the address is resolved.
        if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
            return failUser(invalidRequest);
        encoded.append(out);
    }
    // An empty list gives an empty path, which isValidPath refuses later.
    return encoded.join(QLatin1Char('/'));
}

// The order of the tests decides the text. Statuses 429, 403 and 401 come before the codes, so a
// 403 with "terminal_busy" still gets the account message, and the service's own wording is never
// used for those three.
QString BackendClient::message(int status, const std::optional<BackendErrorBody> &body)
{
    const std::optional<QString> code = body ? body->code : std::nullopt;
    const auto is = [&](const char *c) { return code && *code == QLatin1String(c); };
    if (status == 429)
        return QStringLiteral("Too many requests. Wait a moment, then try again.");
    if (status == 403 && (is("account_deletion_in_progress") || is("deletion_in_progress")))
        return QStringLiteral("Account deletion is in progress.");
    if (status == 403)
        return QStringLiteral("This Marl account cannot use computer connections.");
    if (status == 401)
        return QStringLiteral("Your Marl sign-in expired. Sign in again.");
    if (is("terminal_busy"))
        return QStringLiteral("Stop the current task before switching sessions.");
    if (is("terminal_offline"))
        return QStringLiteral("This computer is offline right now.");
    if (is("terminal_project_unknown"))
        return QStringLiteral("Start one session in this folder first, then Marl can open more there.");
    if (is("mac_update_required"))
        return QStringLiteral("Update the Marl connector on this computer to continue.");
    if (is("relay_capacity"))
        return QStringLiteral("Computer connections are busy. Try again shortly.");
    if (is("approval_missing"))
        return QStringLiteral("This computer is no longer waiting for approval.");
    // The service's own text is used only for codes not handled above, and only when it is neither
    // empty nor over the length limit; otherwise the general sentence stands in.
    if (body && body->message && !body->message->isEmpty() && !text::exceedsGraphemes(*body->message, 299))
        return *body->message;
    return QStringLiteral("Marl could not complete that request. Try again.");
}

QCoro::Task<Result<QByteArray>> BackendClient::send(QString method, QString path, Query query,
                                                    std::optional<QJsonObject> body, Headers headers,
                                                    std::chrono::milliseconds timeout, std::optional<QString> owner,
                                                    std::optional<quint64> retrying, CancelToken token) const
{
    Request request;
    request.method = std::move(method);
    request.path = std::move(path);
    for (auto it = query.cbegin(); it != query.cend(); ++it) // QMap: sorted by name
        request.query.append({it.key(), it.value()});
    request.body = std::move(body);
    request.headers = std::move(headers);
    request.totalTimeout = timeout;
    request.owner = std::move(owner);
    // A caller that passes a session number in retrying gets a single pass, because exchange
    // repeats a 401 only when that value is none.
    const Result<HttpReply> reply = co_await exchange(std::move(request), retrying, token);
    if (!reply)
        co_return fail(reply.error());
    if (reply->status >= 200 && reply->status <= 299)
        co_return QByteArray(reply->body);
    // An error body that cannot be decoded does not hide the failure: the status is kept, the code
    // is none and the message is chosen from the status alone. Failures without a usable HTTP
    // reply carry status 0 instead.
    const std::optional<BackendErrorBody> errorBody = BackendErrorBody::decode(reply->body);
    co_return fail(BackendError{reply->status, errorBody ? errorBody->code : std::nullopt, message(reply->status, errorBody)});
}

Result<QNetworkRequest> BackendClient::networkRequest(const Request &request, const Credential &credential,
                                                      QByteArray &payload) const
{
    QUrl url = m_environment.apiBaseURL;
    if (!url.isValid())
        return failUser(invalidRequest);
    QString basePath = url.path(QUrl::FullyEncoded);
    // With a base path of "/api/" and a request path of "items" the result is "/api/v1/items";
    // without the loop it would hold a double slash.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // The path is already escaped. setPath's default mode would take it as decoded text and escape
    // the percent signs again, so "%2F" would be sent as "%252F".
    url.setPath(basePath + QStringLiteral("/v1/") + request.path, QUrl::TolerantMode);
    if (!request.query.isEmpty()) {
        QByteArray encoded;
        for (const auto &[name, value] : request.query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += encodeQueryPart(name) + '=' + encodeQueryPart(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    } else {
        // Clears any query the base address carries; the branch above replaces it, so neither case
        // lets it through.
        url.setQuery(QString());
    }
    if (!url.isValid())
        return failUser(invalidRequest);

    // Headers in order; a later one replaces an earlier one of the same name (any case).
    QList<QPair<QByteArray, QByteArray>> list;
    const auto set = [&list](const QByteArray &name, const QByteArray &value) {
        list.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
        list.append({name, value});
    };
    set("Authorization", "Bearer " + credential.token.toUtf8());
    set("Accept", "application/json");
    set("X-Marl-Client", "marl-mac/" + m_clientVersion.toUtf8());
    // Applied after the three defaults, so a request header of the same name replaces one of them.
    // Content-Type for a body is set later still and therefore wins over the request's own.
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        set(it.key().toUtf8(), it.value().toUtf8());
    // The payload is an output the caller owns; clearing it first means a request without a body
    // leaves nothing from earlier use in it.
    payload.clear();
    if (request.body) {
        set("Content-Type", "application/json");
        payload = QJsonDocument(*request.body).toJson(QJsonDocument::Compact);
    }

    QNetworkRequest out(url);
    for (const auto &[name, value] : list)
        out.setRawHeader(name, value);
    // A redirect is not followed but comes back as an ordinary 3xx reply, so the bearer token is
    // not sent on to the address it names.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The network manager comes from outside and may serve other requests, so cookies are neither
    // saved from these replies nor added to these requests.
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    // Replies belong to one account, so they are neither read from a cache nor written to one.
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return out;
}

// The presence of a body, not the method, picks the call: an empty JSON object is still sent as
// "{}". The caller takes charge of the returned reply: exchange wraps it in an OwnedReply and
// openStream hands it to a BackendStream.
QNetworkReply *BackendClient::start(const Request &request, const QNetworkRequest &networkRequest,
                                    const QByteArray &payload) const
{
    return request.body ? m_network.sendCustomRequest(networkRequest, request.method.toLatin1(), payload)
                        : m_network.sendCustomRequest(networkRequest, request.method.toLatin1());
}

// The credential travels with the request built from it, because a 401 must be reported with the
// session ID of exactly the token that was refused.
struct BackendClient::Prepared {
    Credential credential;
    QNetworkRequest request;
    QByteArray payload;
};

// The request is held by reference across a wait, so it must outlive the task. exchange and
// openStream meet this by keeping their own copy and awaiting at once.
QCoro::Task<Result<BackendClient::Prepared>> BackendClient::prepare(const Request &request, std::optional<quint64> retrying,
                                                                   CancelToken token) const
{
    // Checked before the credential is asked for, so a bad path never causes a token refresh.
    if (!isValidPath(request.path))
        co_return failUser(invalidRequest);
    const Result<Credential> credential = co_await m_auth.credential(retrying, request.owner);
    if (!credential)
        co_return fail(credential.error());
    // Waiting for the credential can take as long as a refresh; a request cancelled meanwhile ends
    // here, before anything is sent.
    if (token.isCancelled())
        co_return failCancelled();
    Prepared out{*credential, {}, {}};
    Result<QNetworkRequest> built = networkRequest(request, *credential, out.payload);
    if (!built)
        co_return fail(built.error());
    out.request = std::move(*built);
    co_return out;
}

QCoro::Task<Result<BackendClient::HttpReply>> BackendClient::exchange(Request request, CancelToken token) const
{
    co_return co_await exchange(std::move(request), std::nullopt, std::move(token));
}

// The retrying value does two jobs: it tells the credential source which session's token was
// refused, and it marks the second pass, so there is never a third.
QCoro::Task<Result<BackendClient::HttpReply>> BackendClient::exchange(Request request, std::optional<quint64> retrying,
                                                                     CancelToken token) const
{
    const Result<Prepared> prepared = co_await prepare(request, retrying, token);
    if (!prepared)
        co_return fail(prepared.error());

    OwnedReply reply(start(request, prepared->request, prepared->payload));
    // The body is held whole until the end, so one past the limit is cut off as it grows.
    const auto tooLarge = limitReply(reply.get(), request.maxReplyBytes);
    const ReplyOutcome outcome = co_await awaitReply(reply.get(), m_clock, request.totalTimeout, request.idleTimeout, token);
    // Tested before the outcome and the reply's error, so a body cut off for its size is reported
    // as that and not as a cancel or a lost connection.
    if (*tooLarge)
        co_return fail(BackendError{0, replyTooLarge, unreadableReply});
    // The reply may be gone once the wait is over. This test must stay ahead of the lines that use
    // it, and such a loss counts as a cancel.
    if (outcome == ReplyOutcome::Cancelled || !reply)
        co_return failCancelled();
    if (outcome == ReplyOutcome::TimedOut || reply->error() == QNetworkReply::TimeoutError)
        co_return fail(BackendError{0, QStringLiteral("timeout"), networkMessage});
    // Qt reports HTTP refusals as errors too, numbered above 200: a 404 arrives as
    // ContentNotFoundError, 203, and goes on as a normal reply. Lower numbers are connection and
    // proxy failures, so a 200 whose body broke off ends as "network" even though it has a status.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status, or a reply cut short by the connection: nothing usable arrived.
    if (!statusAttribute.isValid() || (reply->error() != QNetworkReply::NoError && int(reply->error()) < 200))
        co_return fail(BackendError{0, QStringLiteral("network"), networkMessage});

    const int status = statusAttribute.toInt();
    // Only the bare media type is kept, in lower case: "Text/HTML; charset=utf-8" becomes
    // "text/html".
    HttpReply out{status, reply->readAll(),
                  reply->header(QNetworkRequest::ContentTypeHeader).toString().section(QLatin1Char(';'), 0, 0).trimmed().toLower()};
    // The second pass asks for a credential again and starts both time limits anew, so the whole
    // call can outlast totalTimeout. If it also ends in 401, that reply is returned as it is, and
    // send turns it into the expired sign-in message.
    if (status == 401 && !retrying) {
        // Lets go of the refused reply now; this coroutine's frame lives on until the second pass
        // ends and would otherwise hold it all that time.
        reply.reset();
        co_return co_await exchange(std::move(request), prepared->credential.sessionID, token);
    }
    co_return out;
}

QCoro::Task<Result<std::shared_ptr<BackendStream>>> BackendClient::openStream(Request request, CancelToken token) const
{
    co_return co_await openStream(std::move(request), std::nullopt, std::move(token));
}

// Finishes once the head of the reply is in, not the body. Apart from a first 401, a stream is
// returned whatever its status, so the caller must look at status() before reading the content as
// a success.
QCoro::Task<Result<std::shared_ptr<BackendStream>>> BackendClient::openStream(Request request, std::optional<quint64> retrying,
                                                                             CancelToken token) const
{
    const Result<Prepared> prepared = co_await prepare(request, retrying, token);
    if (!prepared)
        co_return fail(prepared.error());
    auto stream = std::make_shared<BackendStream>(start(request, prepared->request, prepared->payload), m_clock, request.idleTimeout,
                                                  request.totalTimeout, token);
    const Result<> head = co_await stream->head();
    if (!head)
        co_return fail(head.error());
    if (stream->status() == 401 && !retrying) {
        // The refused stream is cancelled and released before the second one opens, so the two do
        // not run side by side.
        stream->cancel();
        stream.reset();
        co_return co_await openStream(std::move(request), prepared->credential.sessionID, token);
    }
    co_return stream;
}

} // namespace marl
