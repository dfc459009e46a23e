#pragma once

#include "Environment/AppEnvironment.h"
#include "Environment/CredentialSource.h"
#include "Meetings/MeetingEvent.h"
#include "Meetings/MeetingNotes.h"
#include "Environment/AccountProfile.h"
#include "Environment/BackendStream.h"
#include "Models/BackendErrorBody.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace marl {

struct Meeting;
class MacSession;
struct MacSnapshot;
struct PendingDecision;
struct DecisionAnswer;
struct AssistantConversationState;

// The one authorised client of the service's REST interface (under "/v1/"): path check, sorted
// query, bearer token, client header, JSON bodies, a time-out on the whole request, one retry
// after a 401 with a forced refresh, the owner guard, and one error model with the user's
// sentences. Immutable: any number of requests may run at once.
class BackendClient {
public:
    using Headers = QMap<QString, QString>;
    using Query = QMap<QString, QString>;

    // `clientVersion` is the application's short version, sent in the client header.
    BackendClient(AppEnvironment environment, CredentialSource &auth, QNetworkAccessManager &network,
                  QString clientVersion, Clock &clock = Clock::system());

    // The envelope every request shares. Returns the body of a 2xx reply.
    QCoro::Task<Result<QByteArray>> send(QString method, QString path, Query query = {},
                                         std::optional<QJsonObject> body = std::nullopt, Headers headers = {},
                                         std::chrono::milliseconds timeout = std::chrono::seconds(15),
                                         std::optional<QString> owner = std::nullopt,
                                         std::optional<quint64> retrying = std::nullopt, CancelToken token = {}) const;

    // One request in full: its query kept in the order given, an inactivity limit (none when zero)
    // beside the limit on the whole transfer, both on the client's clock.
    struct Request {
        QString method = QStringLiteral("GET");
        QString path; // below "v1/"; checked by isValidPath
        QList<QPair<QString, QString>> query;
        std::optional<QJsonObject> body;
        Headers headers;
        std::chrono::milliseconds idleTimeout{0};
        std::chrono::milliseconds totalTimeout{std::chrono::seconds(15)};
        std::optional<QString> owner;
        // A longer body ends the request as unreadable before more of it is held in memory.
        qint64 maxReplyBytes = defaultMaxReplyBytes;
    };
    // Far above any reply the service sends (a long session read, a meeting's transcription).
    static constexpr qint64 defaultMaxReplyBytes = 16 * 1024 * 1024;
    // The code of the BackendError that a body past the limit ends the request with.
    static inline const QString replyTooLarge = QStringLiteral("reply_too_large");
    // A reply with any HTTP status, after the one retry of a refused credential.
    struct HttpReply {
        int status = 0;
        QByteArray body;
        QString mimeType; // Content-Type without parameters
    };

    // The request as the caller maps the reply's status itself. Transport failures are
    // BackendError status 0 with the code "timeout" or "network".
    QCoro::Task<Result<HttpReply>> exchange(Request request, CancelToken token = {}) const;
    // The same request, its reply read as it arrives; the head has arrived when this returns.
    QCoro::Task<Result<std::shared_ptr<BackendStream>>> openStream(Request request, CancelToken token = {}) const;

    // The user's sentence for a failed status and the service's error body.
    static QString message(int status, const std::optional<BackendErrorBody> &body);
    // A path from identifier segments, each percent-encoded; "Invalid request." for a segment
    // that encodes to nothing, "." or "..".
    static Result<QString> path(const QStringList &segments);
    // The check every request path passes before anything is sent.
    static bool isValidPath(const QString &path);

    const AppEnvironment &environment() const { return m_environment; }

    // --- Macs, sessions and decisions ---
    QCoro::Task<Result<MacSnapshot>> snapshot() const;
    QCoro::Task<Result<std::optional<AccountProfile>>> profile() const;
    QCoro::Task<Result<MacSnapshot>> approve(QString deviceId, bool allow) const;
    QCoro::Task<Result<QString>> createPairingCode() const;
    QCoro::Task<Result<MacSnapshot>> setConnection(QString deviceId, bool enabled) const;
    QCoro::Task<Result<MacSnapshot>> removeDevice(QString deviceId) const;
    QCoro::Task<Result<MacSnapshot>> archiveDevice(QString deviceId) const;
    QCoro::Task<Result<MacSnapshot>> select(MacSession session) const;
    QCoro::Task<Result<MacSnapshot>> answer(PendingDecision decision, DecisionAnswer answer) const;
    QCoro::Task<Result<AssistantConversationState>> readSession(MacSession session) const;

    static Result<QString> decodePairingCode(const QByteArray &body);
    static Result<std::optional<AccountProfile>> decodeProfile(const QByteArray &body);
    static Result<AssistantConversationState> decodeSessionRead(const QByteArray &body, const MacSession &session);

    // --- Meetings and transcription ---
    struct TranscriptWord {
        QString text;
        std::optional<QString> language;
        std::optional<double> start;
        std::optional<double> end;
        std::optional<qint64> speaker;
        bool operator==(const TranscriptWord &) const = default;
    };
    struct MeetingCalendarResult {
        bool connected = false;
        QList<MeetingEvent> events;
        bool operator==(const MeetingCalendarResult &) const = default;
    };

    // A cancelled token aborts the request (a cancellation).
    QCoro::Task<Result<>> saveMeeting(Meeting meeting, QString owner, CancelToken token = {}) const;
    QCoro::Task<Result<>> deleteMeeting(QString meetingId, QString owner) const;
    QCoro::Task<Result<MeetingNotes>> meetingNotes(Meeting meeting, QString owner, CancelToken token = {}) const;
    QCoro::Task<Result<MeetingCalendarResult>> meetingCalendar(QString owner) const;
    QCoro::Task<Result<QList<TranscriptWord>>> transcribe(QString requestId, QByteArray pcm16, QString language,
                                                          QStringList keyterms, std::optional<QString> owner,
                                                          bool diarize, CancelToken token = {}) const;

    static QString meetingTranscriptText(const Meeting &meeting);
    static QJsonObject meetingBody(const Meeting &meeting);
    static Result<MeetingNotes> decodeMeetingNotes(const QByteArray &body);
    static Result<MeetingCalendarResult> decodeMeetingCalendar(const QByteArray &body);
    static Result<QList<TranscriptWord>> decodeTranscription(const QByteArray &body);

    static inline const QString invalidRequest = QStringLiteral("Invalid request.");
    // A reply that does not decode as what was asked for.
    static inline const QString unreadableReply = QStringLiteral("Marl sent a reply this app could not read.");

private:
    QCoro::Task<Result<HttpReply>> exchange(Request request, std::optional<quint64> retrying, CancelToken token) const;
    QCoro::Task<Result<std::shared_ptr<BackendStream>>> openStream(Request request, std::optional<quint64> retrying,
                                                                  CancelToken token) const;
    // A checked request's credential, its network request and its body's bytes.
    struct Prepared;
    QCoro::Task<Result<Prepared>> prepare(const Request &request, std::optional<quint64> retrying, CancelToken token) const;
    // The network request for a credential; the body's bytes in `payload`.
    Result<QNetworkRequest> networkRequest(const Request &request, const Credential &credential, QByteArray &payload) const;
    QNetworkReply *start(const Request &request, const QNetworkRequest &networkRequest, const QByteArray &payload) const;

    QCoro::Task<Result<MacSnapshot>> snapshotRequest(QString method, QString path, std::optional<QJsonObject> body,
                                                     std::chrono::milliseconds timeout) const;

    AppEnvironment m_environment;
    CredentialSource &m_auth;
    QNetworkAccessManager &m_network;
    QString m_clientVersion;
    Clock &m_clock;
};

} // namespace marl
