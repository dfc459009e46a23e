/*
 * Stores and deletes meetings, asks for their notes, reads the calendar and has audio transcribed.
 * Each call builds its path or JSON body, sends it through send() with the owner it was given, and
 * either drops the 2xx body or passes it to a static decoder. Saving and note requests take their
 * transcript from the same function, so both send the same text for the same meeting. The decoders
 * are strict: one bad event or word makes the whole reply unreadable.
 */
#include "Environment/BackendClient.h"

#include "Meetings/Meeting.h"
#include "Meetings/MeetingTranscript.h"
#include "Runtime/IsoDate.h"
#include "Runtime/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace marl {

namespace {

using namespace std::chrono_literals;

// The required "data" object of a reply.
std::optional<QJsonObject> dataOf(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue data = doc.object().value(u"data");
    // There is no fallback to the top level: {"words":[]} gives nothing, while
    // {"data":{"words":[]}} gives the inner object.
    if (!data.isObject())
        return std::nullopt;
    return data.toObject();
}

// The id stays a single segment: a slash inside it is percent-encoded and cannot add a level to
// the path.
Result<QString> meetingPath(const QString &meetingId)
{
    return BackendClient::path({QStringLiteral("meetings"), meetingId});
}

} // namespace

QString BackendClient::meetingTranscriptText(const Meeting &meeting)
{
    // The lines are merged before they become text, and the lambda supplies the speaker for a
    // track from this meeting.
    return MeetingTranscript::text(MeetingTranscript::merged(meeting.lines),
                                   [&meeting](MeetingTrack track) { return meeting.speaker(track); });
}

QJsonObject BackendClient::meetingBody(const Meeting &meeting)
{
    QJsonObject body;
    body.insert(QStringLiteral("title"), meeting.title);
    body.insert(QStringLiteral("startedAt"), iso8601::format(meeting.startedAt));
    body.insert(QStringLiteral("duration"), meeting.duration);
    body.insert(QStringLiteral("transcript"), meetingTranscriptText(meeting));
    // Without notes the key is left out, not sent as null. The id is not in the body either, as
    // saveMeeting() puts it in the path.
    if (meeting.notes)
        body.insert(QStringLiteral("notes"), meeting.notes->toJson());
    return body;
}

QCoro::Task<Result<>> BackendClient::saveMeeting(Meeting meeting, QString owner, CancelToken token) const
{
    const auto path = meetingPath(meeting.id);
    if (!path)
        co_return fail(path.error());
    // The std::nullopt after the owner fills `retrying`, only to reach the token parameter behind
    // it. The reply's body is not decoded: a 2xx status is enough for success.
    const auto data = co_await send(QStringLiteral("PUT"), *path, Query(), meetingBody(meeting), Headers(), 45s, owner,
                                    std::nullopt, token);
    if (!data)
        co_return fail(data.error());
    co_return Result<>{};
}

QCoro::Task<Result<>> BackendClient::deleteMeeting(QString meetingId, QString owner) const
{
    const auto path = meetingPath(meetingId);
    if (!path)
        co_return fail(path.error());
    // No token is taken here, so a caller cannot cancel a deletion through one as it can a save.
    const auto data = co_await send(QStringLiteral("DELETE"), *path, Query(), std::nullopt, Headers(), 20s, owner);
    if (!data)
        co_return fail(data.error());
    co_return Result<>{};
}

QCoro::Task<Result<MeetingNotes>> BackendClient::meetingNotes(Meeting meeting, QString owner, CancelToken token) const
{
    QJsonObject body;
    body.insert(QStringLiteral("transcript"), meetingTranscriptText(meeting));
    // The limit covers the whole request, including the wait for the reply, hence ten minutes here
    // against 45 seconds for a save.
    const auto data = co_await send(QStringLiteral("POST"), QStringLiteral("meetings/notes"), Query(), body, Headers(), 600s, owner,
                                    std::nullopt, token);
    if (!data)
        co_return fail(data.error());
    co_return decodeMeetingNotes(*data);
}

Result<MeetingNotes> BackendClient::decodeMeetingNotes(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return failUser(unreadableReply);
    // A missing "data" arrives as an undefined value, and MeetingNotes::fromJson decides what
    // counts as notes.
    auto notes = MeetingNotes::fromJson(doc.object().value(u"data"));
    if (!notes)
        return failUser(unreadableReply);
    return *notes;
}

QCoro::Task<Result<BackendClient::MeetingCalendarResult>> BackendClient::meetingCalendar(QString owner) const
{
    const auto data = co_await send(QStringLiteral("GET"), QStringLiteral("meetings/calendar"), Query(), std::nullopt,
                                    Headers(), 15s, owner);
    if (!data)
        co_return fail(data.error());
    co_return decodeMeetingCalendar(*data);
}

Result<BackendClient::MeetingCalendarResult> BackendClient::decodeMeetingCalendar(const QByteArray &body)
{
    const auto data = dataOf(body);
    if (!data)
        return failUser(unreadableReply);
    const QJsonValue connected = data->value(u"connected");
    const QJsonValue events = data->value(u"events");
    // Both fields are required, even when no calendar is connected:
    // {"connected":false,"events":[]} is a valid result, {"connected":false} alone is not.
    if (!connected.isBool() || !events.isArray())
        return failUser(unreadableReply);
    MeetingCalendarResult result;
    result.connected = connected.toBool();
    for (const QJsonValue &element : events.toArray()) {
        auto event = MeetingEvent::fromJson(element);
        if (!event)
            return failUser(unreadableReply);
        result.events.append(*event);
    }
    return result;
}

QCoro::Task<Result<QList<BackendClient::TranscriptWord>>> BackendClient::transcribe(QString requestId, QByteArray pcm16,
                                                                                    QString language, QStringList keyterms,
                                                                                    std::optional<QString> owner,
                                                                                    bool diarize, CancelToken token) const
{
    QJsonObject body;
    body.insert(QStringLiteral("requestId"), requestId);
    // Base64 makes four characters of every three bytes, so 960,000 bytes of audio become
    // 1,280,000 characters. The output is plain ASCII, so fromLatin1 loses nothing.
    body.insert(QStringLiteral("audio"), QString::fromLatin1(pcm16.toBase64()));
    body.insert(QStringLiteral("language"), language);
    body.insert(QStringLiteral("keyterms"), QJsonArray::fromStringList(keyterms));
    Headers headers;
    // The header is sent only when asked for; there is no "false" form.
    if (diarize)
        headers.insert(QStringLiteral("X-Marl-Diarize"), QStringLiteral("true"));
    const auto data = co_await send(QStringLiteral("POST"), QStringLiteral("transcripts/batch"), Query(), body, headers,
                                    30s, owner, std::nullopt, token);
    if (!data)
        co_return fail(data.error());
    co_return decodeTranscription(*data);
}

Result<QList<BackendClient::TranscriptWord>> BackendClient::decodeTranscription(const QByteArray &body)
{
    const auto data = dataOf(body);
    // `data` is tested first because the second half dereferences it.
    if (!data || !data->value(u"words").isArray())
        return failUser(unreadableReply);
    QList<TranscriptWord> words;
    for (const QJsonValue &element : data->value(u"words").toArray()) {
        if (!element.isObject())
            return failUser(unreadableReply);
        const QJsonObject o = element.toObject();
        if (!o.value(u"text").isString())
            return failUser(unreadableReply);
        TranscriptWord word;
        word.text = o.value(u"text").toString();
        bool ok = true;
        // Turns a missing key into null. An undefined QJsonValue is not isNull(), so without this
        // step an absent field would enter the branches below and be judged as a wrong type.
        const auto optional = [&](QStringView key) -> QJsonValue {
            const QJsonValue v = o.value(key);
            return (v.isUndefined() || v.isNull()) ? QJsonValue() : v;
        };
        // An absent field leaves its optional empty, but one of the wrong type clears `ok`:
        // {"text":"hi"} is a valid word, {"text":"hi","language":5} is not.
        if (const QJsonValue v = optional(u"language"); !v.isNull()) {
            ok = ok && v.isString();
            word.language = v.toString();
        }
        if (const QJsonValue v = optional(u"start"); !v.isNull()) {
            word.start = json::number(v);
            ok = ok && word.start;
        }
        if (const QJsonValue v = optional(u"end"); !v.isNull()) {
            word.end = json::number(v);
            ok = ok && word.end;
        }
        if (const QJsonValue v = optional(u"speaker"); !v.isNull()) {
            word.speaker = json::integer(v);
            ok = ok && word.speaker;
        }
        // Checked once after all four optional fields, so a half-filled word is never appended.
        if (!ok)
            return failUser(unreadableReply);
        words.append(word);
    }
    // An empty "words" array gives a successful empty list, which callers can tell from a failure.
    return words;
}

} // namespace marl
