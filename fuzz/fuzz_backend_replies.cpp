// fuzz-libs: MarlAppLib
// The sign-in and service replies, the stored meeting and session, and callback addresses on
// arbitrary bytes: no crash, no hang, and what is read keeps its rules.
#include "Environment/AccountProfile.h"
#include "Environment/AuthService.h"
#include "Environment/AuthTokens.h"
#include "Environment/BackendClient.h"
#include "Meetings/Meeting.h"
#include "Models/AssistantConversationState.h"
#include "Models/MacSession.h"

#include "JsonFromBytes.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size == 0)
        return 0;
    static const QStringList words = {
        "data", "code", "message", "access_token", "refresh_token", "expires_in", "expires_at", "user", "id",
        "email", "user_metadata", "full_name", "name", "avatar_url", "picture", "identities", "identity_data",
        "accessToken", "refreshToken", "expiresAt", "avatarURL", "avatarSource", "avatarUrl", "avatarUrlExpiresAt",
        "custom", "none", "https://x.example/a.png", "session", "messages", "busy", "deviceId", "provider", "codex",
        "role", "text", "user", "connected", "events", "title", "start", "end", "callLink", "attendees",
        "2025-03-04T09:00:00Z", "words", "speaker", "language", "summary", "keyPoints", "decisions", "actionItems",
        "startedAt", "lines", "track", "me", "them", "speakerID", "speakerPart", "failedParts", "index", "phase",
        "notes", "notesState", "accountSync", "cloudNotes", "error_code", "msg", "error_description",
        "error", "type", "description", "source", "app", "duration", "transcript", "capturedCall", "archiveParts",
        "archiveWarning", "interrupted", "keepsAudio", "named", "notesError", "requestId", "sessionId", "items",
        "zoom"};
    QByteArray built;
    if (data[0] & 1)
        built = fuzz::JsonFromBytes(data + 1, size - 1, words).document();
    const QByteArray body = (data[0] & 1) ? built
                                          : QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    (void)TokenResponse::decode(body);
    if (const auto user = TokenResponse::User::decode(body)) {
        const AuthUser authUser = user->authUser();
        if (authUser.avatarURL && authUser.avatarURL->scheme() != QLatin1String("https"))
            std::abort();
        (void)authUser.initials();
    }
    if (const auto stored = StoredSession::decode(body))
        (void)stored->encode();
    (void)AuthService::readableError(body, int(data[0]));
    (void)BackendClient::decodePairingCode(body);
    (void)BackendClient::decodeProfile(body);
    (void)BackendClient::decodeMeetingNotes(body);
    (void)BackendClient::decodeMeetingCalendar(body);
    (void)BackendClient::decodeTranscription(body);
    static const MacSession session(QStringLiteral("s"), QStringLiteral("d"), AssistantProvider::codex, QString(), QString(),
                                    MacSessionState::ready, true, std::nullopt, std::nullopt, false, false, false);
    if (const auto read = BackendClient::decodeSessionRead(body, session); read && read->messages.size() > 200)
        std::abort();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        if (const auto meeting = Meeting::fromJson(doc.object())) {
            (void)MeetingTranscript::markdown(*meeting, QStringLiteral("date"));
            (void)Meeting::fromJson(meeting->toJson());
        }
    }
    (void)AuthService::callbackItems(QUrl(QString::fromUtf8(body)));
    return 0;
}
