/*
 * Registers handlers on a FakeService that answer sign-in, account, device-pairing, timeline and
 * coding-workspace requests from memory. A signed-in route goes through restRoute(), where
 * bearer() turns the access token into an account before the handler runs. Many handlers read or
 * replace parts of m_snapshot, one JSON object that the accounts share, and answer with the
 * result. issueTokens() and endSessions() keep the token maps in step and save at once, while
 * queueSave() writes other changes after a request when keepStateIn() has given a path. DevChat
 * and DevAssistant get callbacks onto the same tokens and snapshot. The workspace routes exist
 * only after useWorkspace() has succeeded.
 */
#include "DevService.h"

#include "DevAssistant.h"
#include "DevChat.h"
#include "DevWorkspace.h"
#include "FakeService.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <cstdio>
#include <sys/stat.h>

namespace marl {

namespace {

// Encodes random bytes as URL-safe Base64 without padding, so the result can stand in a header, a
// query or a JSON key as it is. The default 24 bytes give 32 characters, and 16 bytes give 22. The
// number of bytes must be a multiple of 4, because the buffer is filled in 32-bit words.
QString randomToken(int bytes = 24)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The error shape of the sign-in routes, which differs from the FakeResponse::error() answers of
// the /v1 routes. The status is sent twice, as the response's status and as the body's code, so
// both come from the one argument.
FakeResponse authError(int status, const QString &code, const QString &message)
{
    return FakeResponse::json(QJsonObject{{QStringLiteral("code"), status},
                                          {QStringLiteral("error_code"), code},
                                          {QStringLiteral("msg"), message}},
                              status);
}

// The snapshot a service starts with until restore() replaces it. The parts hang together by id:
// the sessions, the decision and the selection name the device dev-mac, and the decision belongs
// to session-codex. The pairing handler looks for dev-mac by that id to replace it, so the id
// can't be changed here alone.
QJsonObject sampleSnapshot()
{
    const auto device = QJsonObject{{QStringLiteral("id"), QStringLiteral("dev-mac")},
                                    {QStringLiteral("name"), QStringLiteral("Development Mac")},
                                    {QStringLiteral("connected"), true},
                                    {QStringLiteral("connectionEnabled"), true},
                                    {QStringLiteral("transportConnected"), true},
                                    {QStringLiteral("pendingApproval"), false},
                                    {QStringLiteral("tokenExpired"), false},
                                    {QStringLiteral("features"), QJsonArray{}},
                                    {QStringLiteral("lastSeen"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    // Fills in what the sample sessions have in common; id, provider, title and state are what
    // vary. The model is an explicit null, so the key is present in the JSON although no model is
    // named.
    const auto session = [](const QString &id, const QString &provider, const QString &title, const QString &state) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("deviceId"), QStringLiteral("dev-mac")},
                           {QStringLiteral("provider"), provider},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("cwd"), QStringLiteral("/home/dev/marl")},
                           {QStringLiteral("state"), state},
                           {QStringLiteral("connected"), true},
                           {QStringLiteral("model"), QJsonValue::Null},
                           {QStringLiteral("workspaceCwd"), QStringLiteral("/home/dev/marl")},
                           {QStringLiteral("gitProject"), true},
                           {QStringLiteral("workspaceNeedsTrust"), false},
                           {QStringLiteral("canViewWorkspaceHistory"), true}};
    };
    // The outer object says where the decision came from, the inner one what is asked. The respond
    // route finds a decision by the inner id, and pairing rewrites the outer deviceId, so both
    // levels have to stay as they are.
    const auto decision = QJsonObject{
        {QStringLiteral("deviceId"), QStringLiteral("dev-mac")},
        {QStringLiteral("provider"), QStringLiteral("codex")},
        {QStringLiteral("sessionId"), QStringLiteral("session-codex")},
        {QStringLiteral("decision"),
         QJsonObject{{QStringLiteral("id"), QStringLiteral("decision-1")},
                     {QStringLiteral("title"), QStringLiteral("Run the test suite?")},
                     {QStringLiteral("kind"), QStringLiteral("command")},
                     {QStringLiteral("command"), QStringLiteral("./marl test")},
                     {QStringLiteral("cwd"), QStringLiteral("/home/dev/marl")},
                     {QStringLiteral("choices"),
                      QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("allow")}, {QStringLiteral("label"), QStringLiteral("Allow")}},
                                 QJsonObject{{QStringLiteral("id"), QStringLiteral("deny")}, {QStringLiteral("label"), QStringLiteral("Deny")}}}}}}};
    // The selection is keyed by provider, with one device and session for each. At first it holds
    // claude alone; the select route adds or replaces one provider's entry at a time.
    return QJsonObject{
        {QStringLiteral("devices"), QJsonArray{device}},
        {QStringLiteral("sessions"),
         QJsonArray{session(QStringLiteral("session-claude"), QStringLiteral("claude"), QStringLiteral("Tidy the build scripts"), QStringLiteral("ready")),
                    session(QStringLiteral("session-codex"), QStringLiteral("codex"), QStringLiteral("Add the sign-in tests"), QStringLiteral("busy")),
                    // Closed: it opens for reading and offers "Continue chat".
                    session(QStringLiteral("session-closed"), QStringLiteral("claude"), QStringLiteral("Review the release notes"), QStringLiteral("offline"))}},
        {QStringLiteral("selected"),
         QJsonObject{{QStringLiteral("claude"), QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("dev-mac")}, {QStringLiteral("sessionId"), QStringLiteral("session-claude")}}}}},
        {QStringLiteral("decisions"), QJsonArray{decision}}};
}

// Wraps the whole snapshot in the data envelope. Routes that change the snapshot answer with it
// too, so a caller sees the state after its own change without asking again.
FakeResponse snapshotReply(const QJsonObject &snapshot)
{
    return FakeResponse::json(QJsonObject{{QStringLiteral("data"), snapshot}});
}

} // namespace

// Sets up the routes first, then the chat and the assistant. Both receive callbacks instead of
// copies, so a token that is issued, expired or ended later, or a snapshot that is replaced by
// restore(), counts for them at once.
DevService::DevService(FakeService &service, Printer print, QObject *parent)
    : QObject(parent), m_service(service), m_print(std::move(print)), m_snapshot(sampleSnapshot())
{
    // An empty printer is replaced here, so the rest of the class can call m_print without testing
    // it. Each line is flushed so that a sign-in code shows up immediately.
    if (!m_print) {
        m_print = [](const QString &line) {
            std::fprintf(stderr, "%s\n", qPrintable(line));
            std::fflush(stderr);
        };
    }
    // Only the path is printed: queries and bodies carry codes and tokens.
    connect(&m_service, &FakeService::requestReceived, this, [this](const RecordedRequest &request) {
        // The flag is read for each request and not when the handler is connected, so printing can
        // be switched on or off while the service runs.
        if (m_printRequests)
            m_print(QStringLiteral("%1 %2").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.rawPath)));
    });
    // These need nothing but m_service and the members already initialized. The workspace routes
    // are not among them, since they depend on a prepared worktree.
    installHealth();
    installAuth();
    installRest();
    installConnector();
    installTimeline();
    m_chat = new DevChat(
        m_service,
        [this](const RecordedRequest &r) -> std::optional<QString> {
            // The chat takes the account's id, whereas m_accounts and the token maps use the
            // e-mail address as their key. An empty result makes the chat answer 401.
            const auto account = bearer(r);
            if (!account)
                return std::nullopt;
            return account->id;
        },
        this);
    m_assistant = new DevAssistant(
        m_service,
        [this](const QString &token) -> std::optional<QString> {
            // The assistant hands over a bare token and not a request, so the test that bearer()
            // makes is repeated here: the token must be known and its expiry must lie in the
            // future. A token that expires exactly now is already refused. Change both places
            // together.
            const auto it = m_access.constFind(token);
            if (it == m_access.constEnd() || m_accessExpiry.value(token) <= QDateTime::currentDateTimeUtc())
                return std::nullopt;
            return m_accounts.value(*it).id;
        },
        [this] { return m_snapshot; }, this);
}

DevService::~DevService() = default;

// Trims and lower-cases the address just as the otp route does before it stores the code, so the
// spelling passed in may differ in case. Empty when no code was requested or when the verify route
// has used it up; after several requests it is the latest code.
std::optional<QString> DevService::lastCode(const QString &email) const
{
    const auto it = m_codes.constFind(email.trimmed().toLower());
    if (it == m_codes.constEnd())
        return std::nullopt;
    return *it;
}

// Moves each expiry one second into the past and leaves the tokens in m_access. The next request
// with such a token is answered 401, but the refresh tokens still work, which is what a client
// meets when its access token runs out normally.
void DevService::expireAccessTokens()
{
    for (auto it = m_accessExpiry.begin(); it != m_accessExpiry.end(); ++it)
        it.value() = QDateTime::currentDateTimeUtc().addSecs(-1);
}

// Returns true when the file was restored or doesn't exist yet, as on a first start. False means
// that it could not be opened, is not a JSON object or was turned down by restore(). The path and
// the save connections are set before the file is read, so saving goes on after a false as well.
bool DevService::keepStateIn(const QString &path)
{
    m_statePath = path;
    // A handler runs after the request is announced: the state is written once it has.
    connect(&m_service, &FakeService::requestReceived, this, &DevService::queueSave);
    // A session's conversation grows over its socket, not by requests.
    connect(m_assistant, &DevAssistant::changed, this, &DevService::queueSave);
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // The tests run from left to right, so restore() sees nothing but a well-formed object. An
    // empty file does not parse and therefore gives false, unlike a file that is absent.
    return error.error == QJsonParseError::NoError && document.isObject() && restore(document.object());
}

// Gathers the changes of one pass of the event loop into one write: ten signals before the timer
// fires give a single save.
void DevService::queueSave()
{
    if (m_saveQueued)
        return;
    m_saveQueued = true;
    // A zero timer fires only once control is back in the event loop, when the handler of the
    // announced request has made its change. Saving directly here would write the state from
    // before it. The flag is cleared before the write, so a later change queues a new save.
    QTimer::singleShot(0, this, [this] {
        m_saveQueued = false;
        saveState();
    });
}

// Builds the object that restore() reads, so the keys must match on both sides. Pending e-mail
// codes, browser grants, pairing codes, the timeline, restored turns and the workspace task are
// not part of it and start afresh with the next process.
QJsonObject DevService::state() const
{
    QJsonArray accounts;
    for (const Account &a : m_accounts)
        accounts.append(QJsonObject{{QStringLiteral("id"), a.id}, {QStringLiteral("email"), a.email}, {QStringLiteral("name"), a.name}});
    // An access token is written with its address and its expiry in one entry, although the two
    // live in separate maps. The expiry is cut to whole seconds, so a restored token may end up to
    // a second early, never late.
    QJsonObject access;
    for (auto it = m_access.constBegin(); it != m_access.constEnd(); ++it)
        access.insert(it.key(), QJsonObject{{QStringLiteral("email"), it.value()},
                                            {QStringLiteral("expires"), m_accessExpiry.value(it.key()).toString(Qt::ISODate)}});
    QJsonObject refresh;
    for (auto it = m_refresh.constBegin(); it != m_refresh.constEnd(); ++it)
        refresh.insert(it.key(), it.value());
    QJsonObject devices;
    for (auto it = m_deviceTokens.constBegin(); it != m_deviceTokens.constEnd(); ++it)
        devices.insert(it.key(), it.value());
    // The sign-in each token belongs to, for access and refresh tokens alike. Without it a
    // restored token could not be ended together with the others of its sign-in.
    QJsonObject sessions;
    for (auto it = m_tokenSessions.constBegin(); it != m_tokenSessions.constEnd(); ++it)
        sessions.insert(it.key(), it.value());
    // Refresh tokens that were used but may be presented again for a short while. Their deadline
    // keeps its milliseconds, since the window is short enough for rounding to matter.
    QJsonObject reused;
    for (auto it = m_reusable.constBegin(); it != m_reusable.constEnd(); ++it)
        reused.insert(it.key(), QJsonObject{{QStringLiteral("email"), it->account},
                                            {QStringLiteral("session"), it->session},
                                            {QStringLiteral("until"), it->until.toString(Qt::ISODateWithMs)}});
    return QJsonObject{{QStringLiteral("accounts"), accounts}, {QStringLiteral("access"), access}, {QStringLiteral("refresh"), refresh},
                       {QStringLiteral("sessions"), sessions}, {QStringLiteral("deviceTokens"), devices},
                       {QStringLiteral("usedRefresh"), reused}, {QStringLiteral("snapshot"), m_snapshot},
                       {QStringLiteral("chat"), m_chat->state()}, {QStringLiteral("conversations"), m_assistant->state()}};
}

// Takes back what state() wrote. Without an accounts array and a snapshot object it returns false
// before it has touched anything; other missing parts count as empty. The order matters: accounts
// come first because the tokens are checked against them, and the tokens come before their
// sessions. Entries are added to the maps without clearing these first, so it is meant for a
// service that has just been set up.
bool DevService::restore(const QJsonObject &state)
{
    if (!state.value(u"accounts").isArray() || !state.value(u"snapshot").isObject())
        return false;
    for (const QJsonValue &v : state.value(u"accounts").toArray()) {
        const QJsonObject a = v.toObject();
        const QString email = a.value(u"email").toString();
        // The address is the key of m_accounts, so an entry without one can't be stored. Tokens
        // that refer to such an account are then passed over below.
        if (!email.isEmpty())
            m_accounts.insert(email, Account{a.value(u"id").toString(), email, a.value(u"name").toString()});
    }
    const QJsonObject access = state.value(u"access").toObject();
    for (auto it = access.constBegin(); it != access.constEnd(); ++it) {
        const QJsonObject token = it.value().toObject();
        const QString email = token.value(u"email").toString();
        // A token whose account is gone is not restored. Were it kept, bearer() would accept it
        // and hand the routes a default account with an empty id.
        if (!m_accounts.contains(email))
            continue;
        m_access.insert(it.key(), email);
        m_accessExpiry.insert(it.key(), QDateTime::fromString(token.value(u"expires").toString(), Qt::ISODate));
    }
    const QJsonObject refresh = state.value(u"refresh").toObject();
    for (auto it = refresh.constBegin(); it != refresh.constEnd(); ++it) {
        if (m_accounts.contains(it.value().toString()))
            m_refresh.insert(it.key(), it.value().toString());
    }
    // A restored token keeps its sign-in, so a local sign-out still ends that one only.
    const QJsonObject sessions = state.value(u"sessions").toObject();
    // A session is taken over only for a token that was itself restored above. Otherwise
    // m_tokenSessions would gather entries that endSessions() never reaches, as it walks the token
    // maps.
    for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it) {
        if (m_access.contains(it.key()) || m_refresh.contains(it.key()))
            m_tokenSessions.insert(it.key(), it.value().toString());
    }
    // Keyed by device id with the connector's token as the value. Thanks to this a paired
    // connector can go on reporting its state after a restart without pairing again.
    const QJsonObject devices = state.value(u"deviceTokens").toObject();
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        m_deviceTokens.insert(it.key(), it.value().toString());
    const QJsonObject reused = state.value(u"usedRefresh").toObject();
    // Entries whose time has passed are taken over too. They do no more than wait, because the
    // token route compares the deadline before it accepts one and sweeps out the old ones at the
    // next successful refresh.
    for (auto it = reused.constBegin(); it != reused.constEnd(); ++it) {
        const QJsonObject used = it.value().toObject();
        const QString email = used.value(u"email").toString();
        if (m_accounts.contains(email))
            m_reusable.insert(it.key(), UsedRefresh{email, used.value(u"session").toString(),
                                                    QDateTime::fromString(used.value(u"until").toString(), Qt::ISODateWithMs)});
    }
    // Replaces the sample snapshot as a whole. It is in place before the assistant is restored,
    // whose callback returns this object.
    m_snapshot = state.value(u"snapshot").toObject();
    m_chat->restore(state.value(u"chat").toObject());
    m_assistant->restore(state.value(u"conversations").toObject());
    return true;
}

// Brings every session to ready, the busy and the offline ones too, and lets the timeline settle.
// Devices, decisions and the selection stay as they are. The sessions are rebuilt in a new array
// and put back, since toArray() gives a copy and changing that alone would have no effect on the
// snapshot.
void DevService::settle()
{
    QJsonArray sessions;
    for (const QJsonValue &v : m_snapshot.value(u"sessions").toArray()) {
        QJsonObject session = v.toObject();
        session.insert(QStringLiteral("state"), QStringLiteral("ready"));
        sessions.append(session);
    }
    m_snapshot.insert(QStringLiteral("sessions"), sessions);
    m_timeline.settle();
}

// Writes the whole state in one go and does nothing as long as keepStateIn() has set no path.
// QSaveFile writes to a temporary file and puts it in place of the old one at commit(), so a crash
// or a full disk midway leaves the previous state readable. Failures are printed, not returned.
void DevService::saveState() const
{
    if (m_statePath.isEmpty())
        return;
    // The file holds live tokens: only this user reads it, from its first byte on.
    QSaveFile file(m_statePath);
    // The mode is set on the open handle before the first write, so there is no moment at which
    // the tokens lie in a file with wider permissions. If either step fails, the return drops the
    // temporary file and the old state remains.
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        m_print(QStringLiteral("marl-dev-service: cannot write %1").arg(m_statePath));
        return;
    }
    // The result of write() need not be checked here: QSaveFile remembers a failed write, and
    // commit() then returns false and leaves the old file alone.
    file.write(QJsonDocument(state()).toJson(QJsonDocument::Compact));
    if (!file.commit())
        m_print(QStringLiteral("marl-dev-service: cannot write %1").arg(m_statePath));
}

void DevService::installHealth()
{
    // Named, so `./marl run` tells this service from another program on its port.
    m_service.route("GET", QStringLiteral("/health"), FakeResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                                                     {QStringLiteral("service"), QStringLiteral("marl-dev-service")}}));
}

// Finds or creates the account and returns its key, the address, which is what issueTokens() and
// the token maps take. The name counts only when the account is created; a later sign-in does not
// rename it. The address is used as given, so callers must have trimmed and lower-cased it.
QString DevService::accountFor(const QString &email, const QString &name)
{
    auto it = m_accounts.find(email);
    if (it == m_accounts.end()) {
        // A version 5 UUID is computed from its input and not drawn at random, so the same address
        // gets the same id in every run, even without a state file. What is stored under an
        // account id therefore still fits after a new sign-in.
        const QString id = QUuid::createUuidV5(QUuid(), email).toString(QUuid::WithoutBraces);
        it = m_accounts.insert(email, Account{id, email, name});
    }
    return email;
}

QJsonObject DevService::userJson(const Account &account) const
{
    return QJsonObject{{QStringLiteral("id"), account.id},
                       {QStringLiteral("email"), account.email},
                       {QStringLiteral("user_metadata"), QJsonObject{{QStringLiteral("full_name"), account.name}}},
                       {QStringLiteral("identities"), QJsonArray{}}};
}

// Makes an access and a refresh token for an account and enters them in all the maps that describe
// them. accountKey must be a key of m_accounts. An empty session starts a new sign-in; a refresh
// passes its old one, so the tokens of one sign-in share a session through any number of refreshes
// and can be ended together.
FakeResponse DevService::issueTokens(const QString &accountKey, QString session)
{
    const Account account = m_accounts.value(accountKey);
    const QString access = QStringLiteral("dev-access-") + randomToken();
    const QString refresh = QStringLiteral("dev-refresh-") + randomToken();
    if (session.isEmpty())
        session = randomToken();
    // Both tokens get the session, but only the access token gets an expiry. A refresh token lasts
    // until it is used or its sign-in is ended.
    m_tokenSessions.insert(access, session);
    m_tokenSessions.insert(refresh, session);
    m_access.insert(access, accountKey);
    m_accessExpiry.insert(access, QDateTime::currentDateTimeUtc().addSecs(accessLifetime));
    m_refresh.insert(refresh, accountKey);
    ++m_tokensIssued;
    // Kept before the answer leaves: `./marl run` ends this service as soon as Marl has quit, and
    // tokens it issued but did not keep would sign the next start out.
    saveState();
    // expires_in is the same lifetime that was added to the stored expiry above, so the client and
    // bearer() agree on when the token ends.
    return FakeResponse::json(QJsonObject{{QStringLiteral("access_token"), access},
                                          {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                          {QStringLiteral("expires_in"), double(accessLifetime)},
                                          {QStringLiteral("refresh_token"), refresh},
                                          {QStringLiteral("user"), userJson(account)}});
}

// Resolves the access token of a request to a copy of its account. A missing header, another
// scheme, an unknown token and an expired one all give an empty result, and the callers turn that
// into a 401. The prefix is compared with its exact case and its space, 7 characters, which is
// also what mid(7) cuts off.
std::optional<DevService::Account> DevService::bearer(const RecordedRequest &request) const
{
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const QString token = QString::fromUtf8(header.mid(7));
    const auto it = m_access.constFind(token);
    if (it == m_access.constEnd() || m_accessExpiry.value(token) <= QDateTime::currentDateTimeUtc())
        return std::nullopt;
    return m_accounts.value(*it);
}

// Offers two ways to sign in and one to stay signed in. With e-mail, otp makes a code and verify
// trades it for tokens. In the browser, authorize redirects back with a grant code that the token
// route trades in. The token route also renews a sign-in from its refresh token. All of them end
// in issueTokens().
void DevService::installAuth()
{
    // Asks for an apikey header that is not empty and does not compare its value. The authorize
    // and logout routes do without it; a page opened in a browser can't send a header of its own.
    const auto keyed = [](const RecordedRequest &r) { return !r.header("apikey").isEmpty(); };
    const auto missingKey = [] { return authError(401, QStringLiteral("no_api_key"), QStringLiteral("No API key found in request")); };

    m_service.route("POST", QStringLiteral("/auth/v1/otp"), [this, keyed, missingKey](const RecordedRequest &r) {
        if (!keyed(r))
            return missingKey();
        const QString email = r.json().object().value(u"email").toString().trimmed().toLower();
        if (!email.contains(QLatin1Char('@')))
            return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address"));
        // One code for an address every two seconds. secsTo() counts whole seconds, so after 1.9
        // seconds the difference is 1 and the request is refused, and after 2.0 seconds it passes.
        // The time stays on record when the code is used, so a request straight after signing in
        // is limited too.
        const auto last = m_codeTimes.constFind(email);
        if (last != m_codeTimes.constEnd() && last->secsTo(QDateTime::currentDateTimeUtc()) < 2)
            return authError(429, QStringLiteral("over_email_send_rate_limit"), QStringLiteral("Too many requests"));
        // Draws from 0 to 999999 and pads with zeros to six digits, so 4217 becomes 004217. It is
        // kept as text, since a number would lose the leading zeros that verify compares.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        // A new code replaces the earlier one for the address, which stops working at once. The
        // code is not mailed: it is found in the printed line or through lastCode().
        m_codes.insert(email, code);
        m_codeTimes.insert(email, QDateTime::currentDateTimeUtc());
        m_print(QStringLiteral("marl-dev-service: the sign-in code for %1 is %2").arg(email, code));
        return FakeResponse::json(QJsonObject{});
    });

    m_service.route("POST", QStringLiteral("/auth/v1/verify"), [this, keyed, missingKey](const RecordedRequest &r) {
        if (!keyed(r))
            return missingKey();
        const QJsonObject body = r.json().object();
        const QString email = body.value(u"email").toString().trimmed().toLower();
        const QString token = body.value(u"token").toString();
        // A wrong type, an address without a code and a wrong code get the same answer, and a
        // wrong attempt leaves the code usable. contains() has to come first: for an address
        // without a code value() returns an empty string, and an empty token would match it.
        if (body.value(u"type").toString() != QLatin1String("email") || !m_codes.contains(email) || m_codes.value(email) != token)
            return authError(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
        m_codes.remove(email); // one use
        // At the first sign-in the part of the address before the @ becomes the account's name. An
        // existing account keeps the name it has.
        return issueTokens(accountFor(email, email.section(QLatin1Char('@'), 0, 0)));
    });

    // The browser sign-in: a development user of the chosen provider is signed in at once.
    m_service.route("GET", QStringLiteral("/auth/v1/authorize"), [this](const RecordedRequest &r) {
        const QString provider = r.queryValue(QStringLiteral("provider"));
        const QString redirect = r.queryValue(QStringLiteral("redirect_to"));
        const QString challenge = r.queryValue(QStringLiteral("code_challenge"));
        // Without a redirect address or with an unknown provider the error is answered here
        // directly. Every later outcome, an error included, travels back to the application in the
        // redirect.
        if (redirect.isEmpty() || (provider != QLatin1String("apple") && provider != QLatin1String("google")))
            return FakeResponse::text("unknown provider or redirect", 400);
        QUrl target(redirect);
        QUrlQuery query(target);
        // A challenge is required, and its method must be spelled s256 in lower case. The plain
        // method of PKCE is turned down in the same way as a missing challenge.
        if (challenge.isEmpty() || r.queryValue(QStringLiteral("code_challenge_method")) != QLatin1String("s256")) {
            query.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_request"));
            query.addQueryItem(QStringLiteral("error_description"), QStringLiteral("A PKCE code challenge is required."));
        } else {
            // The grant remembers the challenge until the token route sees the matching verifier.
            // The account goes into a second map under the same code, so the two entries must be
            // added and removed together. There is one account per provider, so repeated sign-ins
            // with the same provider meet the same account.
            const QString code = randomToken(16);
            m_grants.insert(code, Grant{challenge, provider});
            m_grantAccounts.insert(code, accountFor(provider + QStringLiteral("-user@dev.marlworks.com"),
                                                    provider == QLatin1String("apple") ? QStringLiteral("Apple Developer")
                                                                                       : QStringLiteral("Google Developer")));
            query.addQueryItem(QStringLiteral("code"), code);
        }
        // The redirect address keeps its own query (the attempt), with a code or an error alike.
        target.setQuery(query);
        return FakeResponse::redirect(target.toString(QUrl::FullyEncoded).toUtf8());
    });

    // Chooses by grant_type between renewing a sign-in and completing one from the browser; any
    // other type is answered 400. The type comes from the query, the tokens and codes from the
    // body.
    m_service.route("POST", QStringLiteral("/auth/v1/token"), [this, keyed, missingKey](const RecordedRequest &r) {
        if (!keyed(r))
            return missingKey();
        const QString grant = r.queryValue(QStringLiteral("grant_type"));
        const QJsonObject body = r.json().object();
        if (grant == QLatin1String("refresh_token")) {
            const QString refresh = body.value(u"refresh_token").toString();
            // Three cases follow. A live refresh token is used up here, one that was used a moment
            // ago is accepted again, and anything else is refused with 400. In the first two,
            // account and session are copied out before the maps change, as removing an entry
            // invalidates the iterator to it.
            const auto it = m_refresh.constFind(refresh);
            QString account;
            QString session;
            if (it != m_refresh.constEnd()) {
                account = *it;
                m_refresh.remove(refresh); // refresh tokens are used once...
                // take() also removes the token's entry in m_tokenSessions, so the session has to
                // travel in the UsedRefresh record. Without it a repeated use could not be joined
                // to its sign-in.
                session = m_tokenSessions.take(refresh);
                m_reusable.insert(refresh, UsedRefresh{account, session, QDateTime::currentDateTimeUtc().addMSecs(refreshReuse.count())});
            } else if (const auto used = m_reusable.constFind(refresh);
                       used != m_reusable.constEnd() && used->until >= QDateTime::currentDateTimeUtc() && m_accounts.contains(used->account)
                       && !used->session.isEmpty()) {
                // ...but taken again for a short while, as hosted sign-in services do: the answer
                // to the first use may have been lost on the way.
                account = used->account;
                // The repeated use continues the same session. The pair that the first use handed
                // out belongs to it as well and is ended below, so afterwards just the newest pair
                // works.
                session = used->session;
            } else {
                return authError(400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
            }
            // Drops the used tokens whose time is over, so the map does not grow with every
            // refresh. The iterator moves on either through erase() or through std::next(), never
            // both, so no entry is skipped.
            for (auto u = m_reusable.begin(); u != m_reusable.end();)
                u = u->until < QDateTime::currentDateTimeUtc() ? m_reusable.erase(u) : std::next(u);
            // The new access token replaces the session's old one, which stops working (and
            // leaves the kept state) at once.
            if (!session.isEmpty())
                endSessions([&session](const QString &, const QString &tokenSession) { return tokenSession == session; });
            // The new pair is issued after the old one has been ended. In the reverse order the
            // new tokens, which carry the same session, would be ended along with the old. An
            // empty session is kept away from endSessions(), since it would match each token that
            // has no session on record; issueTokens() then starts a new one.
            FakeResponse issued = issueTokens(account, session);
            // Only the answer carries the delay. By then the old token is used up and the new ones
            // are stored, so a client that gives up waiting can still fall back on the reuse
            // window.
            issued.delay = m_refreshDelay;
            return issued;
        }
        if (grant == QLatin1String("pkce")) {
            const QString code = body.value(u"auth_code").toString();
            const auto it = m_grants.constFind(code);
            // An unknown code and one that has already been traded in look the same here, because
            // a successful exchange removes the grant.
            if (it == m_grants.constEnd())
                return authError(404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"));
            // The S256 rule of PKCE: hash the verifier with SHA-256 and write the digest in
            // URL-safe Base64 without padding. The 32 bytes give 43 characters, which must equal
            // the challenge character for character; with padding or the standard alphabet the
            // comparison would fail.
            const QByteArray digest = QCryptographicHash::hash(body.value(u"code_verifier").toString().toUtf8(), QCryptographicHash::Sha256);
            const QString expected = QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            if (expected != it->challenge)
                return authError(400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match previously saved code verifier"));
            // A wrong verifier has returned before this point and leaves the grant in place, so
            // the right one may still follow. The account must be read before its entry is
            // removed. No session is passed on, so this counts as a new sign-in.
            const QString account = m_grantAccounts.value(code);
            m_grants.remove(code);
            m_grantAccounts.remove(code);
            return issueTokens(account);
        }
        return authError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported grant type"));
    });

    m_service.route("GET", QStringLiteral("/auth/v1/user"), [this, keyed, missingKey](const RecordedRequest &r) {
        if (!keyed(r))
            return missingKey();
        const auto account = bearer(r);
        if (!account)
            return authError(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
        return FakeResponse::json(userJson(*account));
    });

    // Answers 204 whether or not the token is known, so signing out twice is no error. The token
    // is looked up in m_access directly and not through bearer(), so an expired access token can
    // still end its sign-in.
    m_service.route("POST", QStringLiteral("/auth/v1/logout"), [this](const RecordedRequest &r) {
        const QByteArray header = r.header("Authorization");
        const QString token = QString::fromUtf8(header.mid(7));
        const QString account = m_access.value(token);
        if (!account.isEmpty()) {
            // "local" ends this sign-in only; otherwise every session of the account ends.
            const QString session = m_tokenSessions.value(token);
            const bool local = r.queryValue(QStringLiteral("scope")) == QLatin1String("local");
            // Suppose an account is signed in on two computers, as sessions A and B. With
            // scope=local and A's token only A's tokens go; with any other scope, or none, B's go
            // as well. The session was copied beforehand, because this call removes the entry it
            // was read from.
            endSessions([&](const QString &owner, const QString &other) {
                return owner == account && (!local || other == session);
            });
            // An ended sign-in is not renewed by a used refresh token either.
            m_reusable.removeIf([&](QHash<QString, UsedRefresh>::iterator used) {
                return used.value().account == account && (!local || used.value().session == session);
            });
        }
        return FakeResponse::empty(204);
    });
}

// Removes each access and refresh token for which the callback returns true, together with its
// session and expiry. Used refresh tokens in m_reusable are not touched, so a caller that wants to
// rule out their reuse has to remove them itself, as logout does.
void DevService::endSessions(const std::function<bool(const QString &account, const QString &session)> &ends)
{
    // Saves once when the function is left, after both maps have been gone through, so the file
    // never shows a sign-in that is half ended. It runs even if no token matched.
    const auto saving = qScopeGuard([this] { saveState(); });
    // Both maps lead from a token to the account's address, so one loop serves for the two.
    // Refresh tokens have no expiry entry, and removing one that is not there does nothing.
    for (QHash<QString, QString> *tokens : {&m_access, &m_refresh}) {
        for (auto it = tokens->begin(); it != tokens->end();) {
            // The session has to be looked up before its entry is removed on the next line, as the
            // callback decides by it.
            if (ends(it.value(), m_tokenSessions.value(it.key()))) {
                m_tokenSessions.remove(it.key());
                m_accessExpiry.remove(it.key());
                it = tokens->erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Registers a route that needs a sign-in. The account is resolved anew for each request, and
// without one the handler doesn't run. The handler gets a reference to a local copy, which is
// valid only during the call and must not be kept.
void DevService::restRoute(const QByteArray &method, const QString &pattern,
                           std::function<FakeResponse(const RecordedRequest &, const Account &)> handler)
{
    m_service.route(method, pattern, [this, handler](const RecordedRequest &r) {
        const auto account = bearer(r);
        if (!account)
            return FakeResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again."));
        return handler(r, *account);
    });
}

// Routes for a signed-in client. The devices, sessions, selections and decisions come from the one
// m_snapshot, so a change made under one account shows under the others too. JSON objects and
// arrays are values in Qt, so each handler edits a copy and has to insert it again for the change
// to last.
void DevService::installRest()
{
    restRoute("GET", QStringLiteral("/v1/mac/sessions"), [this](const RecordedRequest &, const Account &) { return snapshotReply(m_snapshot); });
    restRoute("GET", QStringLiteral("/v1/profile"), [](const RecordedRequest &, const Account &account) {
        return FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), account.name},
                                                                                  {QStringLiteral("avatarSource"), QStringLiteral("none")}}}});
    });
    // First step of pairing: a code of six digits, padded as for the e-mail codes, waits in memory
    // until the claim route removes it.
    restRoute("POST", QStringLiteral("/v1/mac/pair/code"), [this](const RecordedRequest &, const Account &account) {
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        m_pairingCodes.insert(code, account.email);
        return FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("code"), code}}}});
    });

    // The position of a device in the snapshot's list, or -1. It holds only until the list
    // changes, so callers use it at once.
    const auto deviceIndex = [this](const QString &id) -> qsizetype {
        const QJsonArray devices = m_snapshot.value(u"devices").toArray();
        for (qsizetype i = 0; i < devices.size(); ++i) {
            if (devices.at(i).toObject().value(u"id").toString() == id)
                return i;
        }
        return -1;
    };
    // The shared part of the routes that alter one device: find it, let the callback edit a copy,
    // put the copy back and answer with the snapshot. An unknown id gives 404 and the callback
    // isn't called.
    const auto changeDevice = [this, deviceIndex](const RecordedRequest &r, const std::function<void(QJsonObject &)> &change) {
        // The path starts with a slash, so section 0 is empty. In /v1/mac/devices/abc/approval
        // section 3 is devices and section 4 is abc.
        const QString id = r.path.section(QLatin1Char('/'), 4, 4);
        const qsizetype i = deviceIndex(id);
        if (i < 0)
            return FakeResponse::error(404, QStringLiteral("device_not_found"), QStringLiteral("This Mac is not linked to your account."));
        QJsonArray devices = m_snapshot.value(u"devices").toArray();
        QJsonObject device = devices.at(i).toObject();
        change(device);
        devices.replace(i, device);
        m_snapshot.insert(QStringLiteral("devices"), devices);
        return snapshotReply(m_snapshot);
    };
    // Settles a waiting computer either way: the pending mark goes, and allow decides whether the
    // connection is enabled. A body without allow reads as false, which is a refusal.
    restRoute("POST", QStringLiteral("/v1/mac/devices/{id}/approval"), [changeDevice](const RecordedRequest &r, const Account &) {
        const bool allow = r.json().object().value(u"allow").toBool();
        return changeDevice(r, [allow](QJsonObject &d) {
            d.insert(QStringLiteral("pendingApproval"), false);
            d.insert(QStringLiteral("connectionEnabled"), allow);
        });
    });
    restRoute("POST", QStringLiteral("/v1/mac/devices/{id}/connection"), [changeDevice](const RecordedRequest &r, const Account &) {
        const bool enabled = r.json().object().value(u"enabled").toBool();
        return changeDevice(r, [enabled](QJsonObject &d) { d.insert(QStringLiteral("connectionEnabled"), enabled); });
    });
    // Takes the device out of the list and its sessions with it, so the remaining sessions don't
    // name a computer that is gone. Deleting and archiving share this handler and have the same
    // effect.
    const auto dropDevice = [this, deviceIndex](const RecordedRequest &r, const Account &) {
        const QString id = r.path.section(QLatin1Char('/'), 4, 4);
        const qsizetype i = deviceIndex(id);
        if (i < 0)
            return FakeResponse::error(404, QStringLiteral("device_not_found"), QStringLiteral("This Mac is not linked to your account."));
        QJsonArray devices = m_snapshot.value(u"devices").toArray();
        devices.removeAt(i);
        QJsonArray sessions;
        for (const QJsonValue &s : m_snapshot.value(u"sessions").toArray()) {
            if (s.toObject().value(u"deviceId").toString() != id)
                sessions.append(s);
        }
        m_snapshot.insert(QStringLiteral("devices"), devices);
        m_snapshot.insert(QStringLiteral("sessions"), sessions);
        return snapshotReply(m_snapshot);
    };
    restRoute("DELETE", QStringLiteral("/v1/mac/devices/{id}"), dropDevice);
    restRoute("POST", QStringLiteral("/v1/mac/devices/{id}/archive"), dropDevice);

    // Replaces the selection of the named provider and leaves the others alone. The assistant is
    // told after m_snapshot has been updated, because its callback reads the selection from there.
    restRoute("POST", QStringLiteral("/v1/mac/select"), [this](const RecordedRequest &r, const Account &) {
        const QJsonObject body = r.json().object();
        QJsonObject selected = m_snapshot.value(u"selected").toObject();
        selected.insert(body.value(u"provider").toString(),
                        QJsonObject{{QStringLiteral("deviceId"), body.value(u"deviceId")}, {QStringLiteral("sessionId"), body.value(u"sessionId")}});
        m_snapshot.insert(QStringLiteral("selected"), selected);
        m_assistant->selectionChanged();
        return snapshotReply(m_snapshot);
    });
    // Keeps every decision but the answered one. The chosen option is not read, and an unknown id
    // leaves the list as it was, so answering twice gives the current snapshot and no error.
    restRoute("POST", QStringLiteral("/v1/mac/decisions/respond"), [this](const RecordedRequest &r, const Account &) {
        const QString id = r.json().object().value(u"decisionId").toString();
        QJsonArray decisions;
        for (const QJsonValue &d : m_snapshot.value(u"decisions").toArray()) {
            if (d.toObject().value(u"decision").toObject().value(u"id").toString() != id)
                decisions.append(d);
        }
        m_snapshot.insert(QStringLiteral("decisions"), decisions);
        return snapshotReply(m_snapshot);
    });
    // Repeats the device, provider and session from sections 4, 5 and 6 of the path and adds the
    // same short conversation for any of them. No lookup takes place, so an unknown session gets
    // an answer too.
    restRoute("GET", QStringLiteral("/v1/mac/sessions/{device}/{provider}/{session}"), [](const RecordedRequest &r, const Account &) {
        const QStringList parts = r.path.split(QLatin1Char('/'));
        const QJsonObject session{{QStringLiteral("deviceId"), parts.value(4)},
                                  {QStringLiteral("provider"), parts.value(5)},
                                  {QStringLiteral("id"), parts.value(6)}};
        const QJsonArray messages{QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")},
                                              {QStringLiteral("role"), QStringLiteral("user")},
                                              {QStringLiteral("text"), QStringLiteral("Where do the sign-in tests live?")}},
                                  QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")},
                                              {QStringLiteral("role"), QStringLiteral("assistant")},
                                              {QStringLiteral("text"), QStringLiteral("They live in `tests/MarlApp/Environment`:\n\n"
                                                                             "- **AuthServiceTest**: e-mail codes, web sign-in, refresh\n"
                                                                             "- **BackendClientTest**: the request envelope and its errors\n\n"
                                                                             "Run them with `ctest -R Auth`.")}}};
        return FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("session"), session},
                                                                                  {QStringLiteral("messages"), messages},
                                                                                  {QStringLiteral("busy"), false}}}});
    });

    // Coding changes: two turns, the latest ready with a small diff until it is restored.
    restRoute("GET", QStringLiteral("/v1/mac/sessions/{device}/{provider}/{session}/changes"), [this](const RecordedRequest &r, const Account &) {
        // The session's path serves as the key. Cutting the last section off .../s1/changes and
        // the last two off .../s1/changes/restore both leave .../s1, so the two routes meet at the
        // same entry. If one of the paths gets longer, its section count must follow.
        const QString key = r.path.section(QLatin1Char('/'), 0, -2);
        const bool restored = m_restoredTurns.contains(key);
        const QJsonArray turns{QJsonObject{{QStringLiteral("requestId"), QStringLiteral("turn-2")},
                                           {QStringLiteral("status"), QStringLiteral("confirmed")},
                                           {QStringLiteral("ready"), true},
                                           {QStringLiteral("restored"), restored},
                                           {QStringLiteral("recovered"), false}},
                               QJsonObject{{QStringLiteral("requestId"), QStringLiteral("turn-1")},
                                           {QStringLiteral("status"), QStringLiteral("unrecorded")},
                                           {QStringLiteral("ready"), false},
                                           {QStringLiteral("restored"), false},
                                           {QStringLiteral("recovered"), false}}};
        // The diff is sent only when turn-2 is asked for by its requestId; a plain request lists
        // the turns. The object is returned as it is, without the data envelope that most routes
        // here use.
        QJsonObject review{{QStringLiteral("turns"), turns}};
        if (r.queryValue(QStringLiteral("requestId")) == QLatin1String("turn-2"))
            review.insert(QStringLiteral("diff"),
                          QStringLiteral("diff --git a/src/sign_in.cpp b/src/sign_in.cpp\n"
                                         "--- a/src/sign_in.cpp\n+++ b/src/sign_in.cpp\n"
                                         "@@ -10,3 +10,4 @@\n     const auto code = read();\n"
                                         "-    check(code);\n+    if (!check(code))\n+        return fail();\n"));
        return FakeResponse::json(review);
    });
    restRoute("POST", QStringLiteral("/v1/mac/sessions/{device}/{provider}/{session}/changes/restore"), [this](const RecordedRequest &r, const Account &) {
        // Marks the session's latest turn as restored for the life of the process. Doing it again
        // changes nothing.
        m_restoredTurns.insert(r.path.section(QLatin1Char('/'), 0, -3));
        return FakeResponse::json(QJsonObject{});
    });

    // Meetings are accepted but not stored: uploading and deleting answer with an empty object for
    // any id.
    restRoute("PUT", QStringLiteral("/v1/meetings/{id}"), [](const RecordedRequest &, const Account &) { return FakeResponse::json(QJsonObject{}); });
    restRoute("DELETE", QStringLiteral("/v1/meetings/{id}"), [](const RecordedRequest &, const Account &) { return FakeResponse::json(QJsonObject{}); });
    restRoute("POST", QStringLiteral("/v1/meetings/notes"), [](const RecordedRequest &r, const Account &) {
        // The length of the transcript goes into the summary, so a test can tell that its text
        // arrived. A missing transcript counts as 0 characters.
        const QString transcript = r.json().object().value(u"transcript").toString();
        const QJsonObject notes{{QStringLiteral("summary"), QStringLiteral("A development meeting of %1 characters.").arg(transcript.size())},
                                {QStringLiteral("keyPoints"), QJsonArray{}},
                                {QStringLiteral("decisions"), QJsonArray{}},
                                {QStringLiteral("actionItems"), QJsonArray{}}};
        return FakeResponse::json(QJsonObject{{QStringLiteral("data"), notes}});
    });
    // A fixed answer of an account without a calendar. The transcription route below is alike: its
    // list of words is empty whatever is sent.
    restRoute("GET", QStringLiteral("/v1/meetings/calendar"), [](const RecordedRequest &, const Account &) {
        return FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("connected"), false},
                                                                                  {QStringLiteral("events"), QJsonArray{}}}}});
    });
    restRoute("POST", QStringLiteral("/v1/transcripts/batch"), [](const RecordedRequest &, const Account &) {
        return FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("words"), QJsonArray{}}}}});
    });
}

// The computer's side of pairing. The connector has no account token, so these routes bypass
// restRoute(): the first is opened by the pairing code, the second by the device token that the
// first one hands out. In order, a signed-in client asks for a code, the connector claims it, the
// client approves the computer and the connector reports its state.
void DevService::installConnector()
{
    // The connector claims the code it was given; the computer it names waits for the owner's
    // approval with the number the connector prints.
    m_service.route("POST", QStringLiteral("/mac/pair/claim"), [this](const RecordedRequest &r) {
        const QJsonObject body = r.json().object();
        const QString code = body.value(u"code").toString();
        if (!m_pairingCodes.contains(code))
            return FakeResponse::error(400, QStringLiteral("invalid_code"), QStringLiteral("The pairing code was not accepted."));
        m_pairingCodes.remove(code); // one use
        // Each claim makes a new id, even for a computer that was paired before. That is why an
        // earlier pairing has to be recognized by its name further down.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString token = QStringLiteral("dev-device-") + randomToken();
        // Drawn from 0 to 999 and padded to three digits, so 7 becomes 007. It goes into the
        // device for the client and into the answer for the connector, so the owner can compare
        // the two.
        const QString approval = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000), 3, 10, QLatin1Char('0'));
        QString name = body.value(u"hostname").toString().trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Development computer");
        // What the sample computer's connector could do, this one can (the workspace's Git).
        QJsonArray features;
        // Has to happen before the list is rebuilt below, since that drops the sample computer
        // whose features are read here.
        for (const QJsonValue &d : m_snapshot.value(u"devices").toArray()) {
            if (d.toObject().value(u"id").toString() == QLatin1String("dev-mac"))
                features = d.toObject().value(u"features").toArray();
        }

        // The computer starts out disconnected and pending. The approval route clears the pending
        // mark, and the status route turns the connected fields on once the connector reports.
        const QJsonObject device{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("connected"), false},
                                 {QStringLiteral("connectionEnabled"), true},
                                 {QStringLiteral("transportConnected"), false},
                                 {QStringLiteral("pendingApproval"), true},
                                 {QStringLiteral("approvalCode"), approval},
                                 {QStringLiteral("tokenExpired"), false},
                                 {QStringLiteral("features"), features},
                                 {QStringLiteral("lastSeen"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
        // The claimed computer takes the place of the sample computer, and of an earlier pairing
        // of the same computer: their sessions, decisions and selections move over to it.
        QSet<QString> replaced{QStringLiteral("dev-mac")};
        QJsonArray devices;
        for (const QJsonValue &d : m_snapshot.value(u"devices").toArray()) {
            const QJsonObject o = d.toObject();
            const QString known = o.value(u"id").toString();
            // A device gives way if it is the sample or if it was paired before, so has a token,
            // and bears the same name. Say a computer called desk was paired as A and is now
            // claimed as B: A leaves the list, its token stops working and its id joins the
            // replaced ones. A paired computer with another name stays.
            if (replaced.contains(known) || (m_deviceTokens.contains(known) && o.value(u"name").toString() == name)) {
                replaced.insert(known);
                m_deviceTokens.remove(known);
            } else {
                devices.append(d);
            }
        }
        m_deviceTokens.insert(id, token);
        devices.append(device);
        m_snapshot.insert(QStringLiteral("devices"), devices);
        // Points an item at the new computer if it belonged to a replaced one and returns others
        // unchanged. It relies on deviceId being at the top level, which holds for sessions,
        // decisions and selections alike.
        const auto moved = [&](const QJsonValue &value) {
            QJsonObject o = value.toObject();
            if (replaced.contains(o.value(u"deviceId").toString()))
                o.insert(QStringLiteral("deviceId"), id);
            return o;
        };
        for (const char *list : {"sessions", "decisions"}) {
            QJsonArray items;
            for (const QJsonValue &item : m_snapshot.value(QLatin1String(list)).toArray())
                items.append(moved(item));
            m_snapshot.insert(QLatin1String(list), items);
        }
        // The selection is an object keyed by provider and not an array, so its values are
        // rewritten in place in the copy, which then goes back into the snapshot.
        QJsonObject selected = m_snapshot.value(u"selected").toObject();
        for (auto it = selected.begin(); it != selected.end(); ++it)
            it.value() = moved(it.value());
        m_snapshot.insert(QStringLiteral("selected"), selected);
        // Comes after the devices, sessions and selection have all been replaced, so the assistant
        // doesn't find a selection that names the old computer.
        m_assistant->selectionChanged();

        m_print(QStringLiteral("marl-dev-service: %1 paired as %2, waiting for approval %3").arg(name, id, approval));
        // The token is handed out here and in no other answer, so the connector has to keep it for
        // its status reports.
        return FakeResponse::json(QJsonObject{{QStringLiteral("deviceId"), id},
                                              {QStringLiteral("approvalCode"), approval},
                                              {QStringLiteral("token"), token}});
    });

    // The connector's runtime reports its state with the token it was given.
    m_service.route("POST", QStringLiteral("/mac/connector/status"), [this](const RecordedRequest &r) {
        const QJsonObject body = r.json().object();
        const QString id = body.value(u"deviceId").toString();
        const QByteArray header = r.header("Authorization");
        // The id must be known before the header is compared. For an unknown one value() gives an
        // empty string, and a bare Bearer prefix would pass. A computer replaced by a newer
        // pairing lands here as well, and the message asks for pairing again.
        if (!m_deviceTokens.contains(id) || header != "Bearer " + m_deviceTokens.value(id).toUtf8())
            return FakeResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("Pair this connector with Marl again."));
        // Any state other than connected, a missing one included, counts as disconnected. Both
        // connection fields take the same value.
        const bool connected = body.value(u"state").toString() == QLatin1String("connected");
        QJsonArray devices = m_snapshot.value(u"devices").toArray();
        for (qsizetype i = 0; i < devices.size(); ++i) {
            QJsonObject d = devices.at(i).toObject();
            if (d.value(u"id").toString() != id)
                continue;
            d.insert(QStringLiteral("connected"), connected);
            d.insert(QStringLiteral("transportConnected"), connected);
            d.insert(QStringLiteral("lastSeen"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
            devices.replace(i, d);
        }
        m_snapshot.insert(QStringLiteral("devices"), devices);
        return FakeResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}

// Puts the timeline, to-do and log routes behind the sign-in and passes them on to m_timeline,
// which tells them apart by method and path. The handler is the same for all of them, but a path
// reaches it only if it is listed below.
void DevService::installTimeline()
{
    const auto handler = [this](const RecordedRequest &r, const Account &) {
        // If a key appears more than once in the query, the last value wins, since insert()
        // replaces the earlier one.
        QMap<QString, QString> query;
        for (const auto &[key, value] : r.query.queryItems(QUrl::FullyDecoded))
            query.insert(key, value);
        const auto reply = m_timeline.handle(QString::fromLatin1(r.method), r.path.mid(int(qstrlen("/v1/"))), query,
                                             r.json().object());
        // No reply at all means that the timeline does not know the path. A reply with an error
        // status keeps its number but gets the same code and text, so its body is not passed on.
        if (!reply)
            return FakeResponse::error(404, QStringLiteral("not_found"), QStringLiteral("Not found."));
        if (reply->status >= 400)
            return FakeResponse::error(reply->status, QStringLiteral("not_found"), QStringLiteral("Not found."));
        return FakeResponse::json(reply->body, reply->status);
    };
    restRoute("GET", QStringLiteral("/v1/timeline/activities"), handler);
    restRoute("GET", QStringLiteral("/v1/todos"), handler);
    restRoute("GET", QStringLiteral("/v1/logs/day"), handler);
    restRoute("GET", QStringLiteral("/v1/intents/notes/activity"), handler);
    restRoute("POST", QStringLiteral("/v1/timeline/review"), handler);
    restRoute("PATCH", QStringLiteral("/v1/timeline/activities/{id}/archive"), handler);
    restRoute("POST", QStringLiteral("/v1/todos/{id}/run"), handler);
    restRoute("POST", QStringLiteral("/v1/todos/{id}/stop"), handler);
}

} // namespace marl

namespace marl {

// Prepares a sample worktree under root and adds a session and a task for it. Returns the problem
// as text, or nothing on success. The worktree is prepared in a local object first, so after a
// failure the snapshot, the task and any earlier workspace are as they were.
std::optional<QString> DevService::useWorkspace(const QString &root)
{
    auto workspace = std::make_unique<DevWorkspace>();
    if (auto problem = workspace->prepare(root))
        return problem;
    const QString folder = workspace->folder();
    m_workspace = std::move(workspace);
    m_task = WorkspaceTaskState{};

    // The session on the computer the other samples are on (after a pairing, this one), whose
    // worktree is the sample; the computer reports the workspace's Git.
    QJsonArray devices = m_snapshot.value(u"devices").toArray();
    // The computer for the session is the one the first listed session is on; without sessions it
    // is the first device, and without devices it stays empty. After a restored pairing this gives
    // the paired computer and not the sample one.
    QString device;
    QJsonArray sessions;
    for (const QJsonValue &value : m_snapshot.value(u"sessions").toArray()) {
        const QJsonObject session = value.toObject();
        if (device.isEmpty())
            device = session.value(u"deviceId").toString();
        // A workspace session that came back from the state file is left out, since a new one with
        // the current folder is appended below. Otherwise workspaceSession() would find the old
        // one first.
        if (session.value(u"id").toString() != QLatin1String(workspaceSessionId))
            sessions.append(session);
    }
    if (device.isEmpty() && !devices.isEmpty())
        device = devices.first().toObject().value(u"id").toString();
    for (qsizetype i = 0; i < devices.size(); ++i) {
        QJsonObject d = devices.at(i).toObject();
        // Every device gets the feature. It is added only if it isn't there yet, so a restored
        // snapshot does not collect it once per start.
        QJsonArray features = d.value(u"features").toArray();
        if (!features.contains(QStringLiteral("coding_workspace_git_v1")))
            features.append(QStringLiteral("coding_workspace_git_v1"));
        d.insert(QStringLiteral("features"), features);
        devices.replace(i, d);
    }
    sessions.append(QJsonObject{{QStringLiteral("id"), QString::fromLatin1(workspaceSessionId)},
                                {QStringLiteral("deviceId"), device},
                                {QStringLiteral("provider"), QStringLiteral("codex")},
                                {QStringLiteral("title"), QString::fromLatin1(DevChat::workspaceTitle)},
                                {QStringLiteral("cwd"), folder},
                                {QStringLiteral("state"), QStringLiteral("ready")},
                                {QStringLiteral("connected"), true},
                                {QStringLiteral("model"), QJsonValue::Null},
                                {QStringLiteral("workspaceCwd"), folder},
                                {QStringLiteral("gitProject"), true},
                                {QStringLiteral("workspaceNeedsTrust"), false},
                                {QStringLiteral("canViewWorkspaceHistory"), true}});
    m_snapshot.insert(QStringLiteral("devices"), devices);
    m_snapshot.insert(QStringLiteral("sessions"), sessions);
    // The chat learns the task id here and keeps the thread for each account; workspaceTask()
    // later refers to that thread.
    m_chat->offerWorkspaceTask(QString::fromLatin1(workspaceTaskId));
    // Comes last because the handlers use m_workspace without testing it. Registering them in the
    // constructor would let a request arrive before there is a worktree.
    installWorkspace();
    return std::nullopt;
}

// Looked up in the snapshot each time and not remembered, because pairing can move the session to
// another device and dropping a device can remove it. Callers must be ready for an empty result.
std::optional<QJsonObject> DevService::workspaceSession() const
{
    for (const QJsonValue &value : m_snapshot.value(u"sessions").toArray()) {
        if (value.toObject().value(u"id").toString() == QLatin1String(workspaceSessionId))
            return value.toObject();
    }
    return std::nullopt;
}

// Describes the task as JSON, but also brings m_task up to date with the worktree, so calling it
// can raise the task's revision. It needs m_workspace to be set. The thread is the one in the
// asking account's chat, while the task itself is shared by the accounts.
QJsonObject DevService::workspaceTask(const QString &thread)
{
    const auto session = workspaceSession();
    const QString folder = m_workspace->folder();
    // The task's checkpoint follows the worktree until a local commit records one.
    const auto committed = m_workspace->lastCommit();
    const QString patch = committed ? committed->value(u"revision").toString() : m_workspace->revision();
    // The first patch seen is only noted down, as there is nothing to compare it with. After that
    // a different patch raises the revision: at revision n, going from patch a to patch b gives n
    // + 1, and asking again with b leaves it there.
    if (patch != m_task.patch) {
        if (!m_task.patch.isEmpty())
            ++m_task.revision;
        m_task.patch = patch;
    }
    // The actions a client may offer now. They must match what installWorkspace() accepts: a task
    // under human control can be returned or cancelled, one under Marl's can be taken over,
    // advanced or cancelled, and a finished task has none.
    QJsonArray actions;
    if (m_task.status == QLatin1String("ready_for_review")) {
        actions = m_task.control == QLatin1String("human")
                      ? QJsonArray{QStringLiteral("return_control"), QStringLiteral("cancel")}
                      : QJsonArray{QStringLiteral("take_over"), QStringLiteral("advance"), QStringLiteral("cancel")};
    }
    // The single step is already completed. Its patchRevision and the revision of its check are
    // the same value, so the check is shown as made on the current patch even after the worktree
    // has changed.
    const QJsonObject step{{QStringLiteral("id"), QStringLiteral("step-1")},
                           {QStringLiteral("kind"), QStringLiteral("code")},
                           {QStringLiteral("role"), QStringLiteral("builder")},
                           {QStringLiteral("title"), QString::fromLatin1(DevChat::workspaceTitle)},
                           {QStringLiteral("provider"), QStringLiteral("codex")},
                           {QStringLiteral("sessionId"), QString::fromLatin1(workspaceSessionId)},
                           {QStringLiteral("status"), QStringLiteral("completed")},
                           {QStringLiteral("result"), QStringLiteral("greet() takes a name; test_greet.py checks it.")},
                           {QStringLiteral("checkpointId"), QStringLiteral("checkpoint-1")},
                           {QStringLiteral("patchRevision"), patch},
                           {QStringLiteral("checks"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Git whitespace check")},
                                                                             {QStringLiteral("status"), QStringLiteral("passed")},
                                                                             {QStringLiteral("revision"), patch}}}}};
    // Without a workspace session, as after its device was dropped, the task names dev-mac as its
    // device. updatedAt is the time of this call and not of the last change, so clients have to
    // compare revision to notice one.
    QJsonObject task{{QStringLiteral("id"), QString::fromLatin1(workspaceTaskId)},
                     {QStringLiteral("threadId"), thread},
                     {QStringLiteral("deviceId"), session ? session->value(u"deviceId") : QJsonValue(QStringLiteral("dev-mac"))},
                     {QStringLiteral("project"), folder},
                     {QStringLiteral("goal"), QStringLiteral("Make the sample project greet people by name, with a test.")},
                     {QStringLiteral("revision"), m_task.revision},
                     {QStringLiteral("updatedAt"), double(QDateTime::currentMSecsSinceEpoch())},
                     {QStringLiteral("status"), m_task.status},
                     {QStringLiteral("control"), m_task.control},
                     {QStringLiteral("steps"), QJsonArray{step}},
                     {QStringLiteral("actions"), actions},
                     {QStringLiteral("workspace"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("codex")},
                                                               {QStringLiteral("sessionId"), QString::fromLatin1(workspaceSessionId)}}},
                     {QStringLiteral("peerMessages"), QJsonArray{}}};
    // Present only after the task was advanced to its end. A cancelled task has no completion.
    if (m_task.completion)
        task.insert(QStringLiteral("completion"), QJsonObject{{QStringLiteral("kind"), *m_task.completion},
                                                              {QStringLiteral("at"), double(QDateTime::currentMSecsSinceEpoch())}});
    return task;
}

// Registers the routes for the task and for its worktree. The task routes check the task id alone,
// the worktree routes also the device, provider and session in the path.
void DevService::installWorkspace()
{
    // Serves both reading and acting, so the two answer with the same task object. The id is
    // section 4 of the path, with or without /actions after it.
    const auto taskReply = [this](const RecordedRequest &r, const Account &account, bool acting) {
        if (r.path.section(QLatin1Char('/'), 4, 4) != QLatin1String(workspaceTaskId))
            return FakeResponse::error(404, QStringLiteral("workspace_task_not_found"), QStringLiteral("This workspace task does not exist."));
        const QString thread = m_chat->workspaceThread(account.id);
        if (acting) {
            // Without this step an edit made since the client last looked would go unnoticed. Say
            // the client saw revision 3 and a file has changed since: the call makes it 4, and the
            // action that expects 3 is answered 409. A missing expectedRevision reads as 0.
            workspaceTask(thread); // brings the revision up to the worktree
            const QJsonObject body = r.json().object();
            const QString action = body.value(u"action").toString();
            if (body.value(u"expectedRevision").toInteger() != m_task.revision)
                return FakeResponse::error(409, QStringLiteral("workspace_task_stale"), QStringLiteral("The task changed. Look at it again."));
            // Completed and cancelled are final. The staleness test runs first, so a client with
            // an old revision is told to look again and not that the task has ended.
            if (m_task.status != QLatin1String("ready_for_review"))
                return FakeResponse::error(409, QStringLiteral("workspace_action_unavailable"), QStringLiteral("The task has ended."));
            // Each action needs the matching control, so advancing while a person has taken over
            // falls through to the 409 at the end. Cancelling works under either control.
            if (action == QLatin1String("take_over") && m_task.control == QLatin1String("marl"))
                m_task.control = QStringLiteral("human");
            else if (action == QLatin1String("return_control") && m_task.control == QLatin1String("human"))
                m_task.control = QStringLiteral("marl");
            else if (action == QLatin1String("advance") && m_task.control == QLatin1String("marl")) {
                m_task.status = QStringLiteral("completed");
                m_task.completion = QStringLiteral("reviewed");
            } else if (action == QLatin1String("cancel"))
                m_task.status = QStringLiteral("cancelled");
            else
                return FakeResponse::error(409, QStringLiteral("workspace_action_unavailable"), QStringLiteral("This action is not available now."));
            // Reached only when an action was carried out, as the refusals return earlier. A
            // second click with the same expected revision is therefore stale and does not act
            // twice.
            ++m_task.revision;
        }
        // The task is described again after the action, so the answer carries the new revision,
        // control and list of actions.
        return FakeResponse::json(QJsonObject{{QStringLiteral("task"), workspaceTask(thread)}});
    };
    restRoute("GET", QStringLiteral("/v1/mac/workspace-tasks/{id}"),
              [taskReply](const RecordedRequest &r, const Account &a) { return taskReply(r, a, false); });
    restRoute("POST", QStringLiteral("/v1/mac/workspace-tasks/{id}/actions"),
              [taskReply](const RecordedRequest &r, const Account &a) { return taskReply(r, a, true); });

    // The worktree routes answer only for the workspace session, on the computer it is on.
    const auto worktree = [this](const RecordedRequest &r) {
        // The device is compared with the one the session is on now. After a pairing has moved the
        // session, a path with the former device id is answered 404.
        const QStringList parts = r.path.split(QLatin1Char('/'));
        const auto session = workspaceSession();
        return session && parts.value(4) == session->value(u"deviceId").toString() && parts.value(5) == QLatin1String("codex")
               && parts.value(6) == QLatin1String(workspaceSessionId);
    };
    // The workspace decides on status, code and message of a refusal, and they are passed on
    // unchanged.
    const auto refused = [](const DevWorkspace::Refusal &refusal) { return FakeResponse::error(refusal.status, refusal.code, refusal.message); };
    const auto missing = [] { return FakeResponse::error(404, QStringLiteral("workspace_not_found"), QStringLiteral("This session has no workspace.")); };
    // The helper lambdas are captured by copy, because the handlers live on in the service after
    // this function has returned and its locals are gone.
    restRoute("GET", QStringLiteral("/v1/mac/sessions/{device}/{provider}/{session}/workspace"), [=, this](const RecordedRequest &r, const Account &) {
        if (!worktree(r))
            return missing();
        // The same checkpoint id that the task's step names in workspaceTask(), so a client can
        // match the two.
        return FakeResponse::json(m_workspace->status(QStringLiteral("checkpoint-1")));
    });
    restRoute("GET", QStringLiteral("/v1/mac/sessions/{device}/{provider}/{session}/workspace/diff"), [=, this](const RecordedRequest &r, const Account &) {
        if (!worktree(r))
            return missing();
        // The result is a variant of a refusal or the JSON answer. The refusal has to be ruled out
        // first, as std::get throws when the other type is held.
        auto reply = m_workspace->diff(r.queryValue(QStringLiteral("revision")), r.queryValue(QStringLiteral("path")));
        if (const auto *refusal = std::get_if<DevWorkspace::Refusal>(&reply))
            return refused(*refusal);
        return FakeResponse::json(std::get<QJsonObject>(reply));
    });
    restRoute("POST", QStringLiteral("/v1/mac/sessions/{device}/{provider}/{session}/workspace/commit"), [=, this](const RecordedRequest &r, const Account &) {
        if (!worktree(r))
            return missing();
        // Once lastCommit() reports the commit, workspaceTask() takes its revision as the patch in
        // place of the worktree's. The task's own revision is brought up to date the next time the
        // task is asked for.
        auto reply = m_workspace->commit(r.json().object());
        if (const auto *refusal = std::get_if<DevWorkspace::Refusal>(&reply))
            return refused(*refusal);
        return FakeResponse::json(std::get<QJsonObject>(reply));
    });
}

} // namespace marl
