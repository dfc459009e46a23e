/*
 * Decodes chat messages and answers what a view needs to know about them: the text to show, the
 * tasks, the notes to open and which messages are visible. Decoding is strict on the outside and
 * lenient within: a message with a bad envelope fails its whole list, while Content::decode()
 * cannot fail and leaves unusable members at their defaults. The later methods rely on the rules
 * set during decoding, such as a list of notes holding at least two.
 */
#include "Chat/MarlChatMessage.h"

#include "Runtime/Text.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace marl {

namespace {

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Representable exactly: both defaults agree only when the value itself was read.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    // 7 reads as 7 both times; 1.5 gives 0 and then 1, and is refused.
    if (a != b)
        return std::nullopt;
    return a;
}

// Of the values that are there, only null and an empty array count as absent; false, 0, "" and {}
// count as present.
bool presentValue(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return false;
    if (value.isArray())
        return !value.toArray().isEmpty();
    return true;
}

} // namespace

MarlChatMessage::Content MarlChatMessage::Content::decode(const QJsonObject &o)
{
    Content c;
    if (const QJsonValue text = o.value(QLatin1String("text")); text.isString())
        c.text = text.toString();

    if (auto sources = MarlChatSource::decodeList(o.value(QLatin1String("sources"))))
        c.sources = std::move(*sources);

    // Rule A: the list decodes whole or not at all; invalid attachments go; three at most.
    qsizetype rawAttachments = 0;
    if (const QJsonValue attachments = o.value(QLatin1String("attachments")); attachments.isArray()) {
        const QJsonArray array = attachments.toArray();
        // Counted before anything is dropped, so that the comparison further down can tell whether
        // something is not shown.
        rawAttachments = array.size();
        QList<MarlChatAttachment> list;
        bool ok = true;
        for (const QJsonValue &entry : array) {
            auto attachment = MarlChatAttachment::decode(entry);
            if (!attachment) {
                ok = false;
                break;
            }
            list.append(std::move(*attachment));
        }
        if (ok) {
            for (const MarlChatAttachment &a : std::as_const(list)) {
                // The limit counts kept attachments, so an invalid one takes no place: from one
                // invalid and three valid entries all three valid ones stay.
                if (c.attachments.size() == 3)
                    break;
                if (a.isValid())
                    c.attachments.append(a);
            }
        }
    }

    // Rule P: cards and actions only the phone app shows.
    for (const char *key : {"connectionCards", "needs", "memoryApproval", "actions", "website"}) {
        if (presentValue(o.value(QLatin1String(key)))) {
            c.phoneDetails = true;
            break;
        }
    }
    // Five sent and three kept gives 5 > 3, and the message points to the phone app. A list that
    // failed to decode keeps none, so it is flagged too.
    if (rawAttachments > c.attachments.size())
        c.phoneDetails = true;

    if (const QJsonValue calls = o.value(QLatin1String("toolCalls")); calls.isArray()) {
        QList<MarlChatToolCall> list;
        bool ok = true;
        for (const QJsonValue &entry : calls.toArray()) {
            auto call = MarlChatToolCall::decode(entry);
            if (!call) {
                ok = false;
                break;
            }
            list.append(std::move(*call));
        }
        // As with the attachments, one entry that does not decode discards the whole list,
        // including the calls read before it.
        if (ok)
            c.toolCalls = std::move(list);
    }

    if (auto reference = MarlChatNoteReference::decode(o.value(QLatin1String("noteRef"))))
        c.noteReference = std::move(*reference);

    // Rule N.
    const QJsonValue rawRefs = o.value(QLatin1String("noteRefs"));
    bool refsIsArray = false;
    const auto refEntries = MarlChatNoteReference::lenientList(rawRefs, &refsIsArray);
    const auto listed = MarlChatNoteReference::choices(refsIsArray ? std::optional(refEntries) : std::nullopt);
    // A single listed note is not kept, so listedNotes is either empty or has at least two
    // entries.
    if (listed.size() >= 2)
        c.listedNotes = listed;
    bool choicesIsArray = false;
    const auto choiceEntries = MarlChatNoteReference::lenientList(o.value(QLatin1String("noteChoices")), &choicesIsArray);
    c.noteChoices = MarlChatNoteReference::choices(choicesIsArray ? std::optional(choiceEntries) : std::nullopt);

    // Rule S: the summary only when the note members agree.
    const bool refsAbsent = rawRefs.isUndefined() || rawRefs.isNull();
    // A summary describes either the one referenced note or the complete list. If noteRefs has
    // four entries and only three survive, 4 and 3 differ and the summary is dropped. An empty
    // noteRefs array is not absent, so beside a noteRef it also blocks the summary.
    const bool agree = (c.noteReference && refsAbsent)
                       || (!c.noteReference && !c.listedNotes.isEmpty() && refsIsArray
                           && rawRefs.toArray().size() == c.listedNotes.size());
    if (agree) {
        const QJsonValue summary = o.value(QLatin1String("noteListSummary"));
        if (summary.isString()) {
            const QString s = summary.toString();
            // Measured and searched before trimming: a line break at the very end, or spaces that
            // bring the text to 301 units, already rule it out.
            if (s.size() <= 300 && !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n'))) {
                const QString trimmed = text::trimmed(s);
                if (!trimmed.isEmpty())
                    c.noteListSummary = trimmed;
            }
        }
    }

    if (const QJsonValue v = o.value(QLatin1String("nativeVoiceSession")); v.isString())
        c.voiceSession = v.toString();
    c.voiceTurn = wholeNumber(o.value(QLatin1String("nativeVoiceTurn")));
    c.voiceBackend = o.value(QLatin1String("nativeVoiceBackend")).toBool(false);
    if (const QJsonValue v = o.value(QLatin1String("nativeVoiceEvent")); v.isString())
        c.voiceEvent = v.toString();
    return c;
}

QList<MarlComputerTaskReference> MarlChatMessage::Content::tasks() const
{
    QList<MarlComputerTaskReference> out;
    QSet<QString> keys;
    for (const MarlChatToolCall &call : toolCalls) {
        // The first call for a task decides its place and its reference; later calls with the same
        // id are skipped.
        if (!call.activity || keys.contains(call.activity->id()))
            continue;
        keys.insert(call.activity->id());
        out.append(*call.activity);
    }
    return out;
}

// Hides a message that only repeats a task's state. For a task named "Report", the text "Report is
// working on it." gives an empty string, but one more word after it keeps the text. Trimming
// serves the comparison only; the text returned is the original.
QString MarlChatMessage::Content::displayText() const
{
    static const char *const endings[] = {" is working on it.", " needs your input to continue.",
                                          " has not confirmed the result yet.", " needs your approval to continue."};
    const QString trimmed = text::trimmed(text);
    for (const MarlComputerTaskReference &task : tasks()) {
        const QString name = task.name();
        for (const char *ending : endings) {
            if (trimmed == name + QLatin1String(ending))
                return {};
        }
    }
    return text;
}

// True when every task of the message has finished and at least one call marked as failed belongs
// to a task that in the end completed.
bool MarlChatMessage::Content::hasRecoveredTask(const QHash<QString, MarlComputerTaskFeed> &feeds) const
{
    const QList<MarlComputerTaskReference> all = tasks();
    if (all.isEmpty())
        return false;
    for (const MarlComputerTaskReference &task : all) {
        const auto it = feeds.constFind(task.id());
        // A task without a feed or a snapshot counts as unfinished, so the answer stays false
        // until all of them are known.
        if (it == feeds.constEnd() || !it->snapshot || !it->snapshot->finished())
            return false;
    }
    // Goes through the calls again, not the tasks, because tasks() merges calls with the same id
    // and loses their separate states.
    for (const MarlChatToolCall &call : toolCalls) {
        if (call.state != QLatin1String("failed") || !call.activity)
            continue;
        const auto it = feeds.constFind(call.activity->id());
        if (it != feeds.constEnd() && it->snapshot && it->snapshot->status == MarlComputerTaskSnapshot::Status::completed)
            return true;
    }
    return false;
}

Result<MarlChatMessage> MarlChatMessage::decode(const QJsonValue &json)
{
    // For a value that is no object this gives an empty one, so the reads below are harmless and
    // the combined test rejects it.
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue role = o.value(QLatin1String("role"));
    const QJsonValue kind = o.value(QLatin1String("kind"));
    const QJsonValue content = o.value(QLatin1String("content"));
    const auto seq = wholeNumber(o.value(QLatin1String("seq")));
    if (!json.isObject() || !id.isString() || !seq || !role.isString() || !kind.isString() || !content.isObject())
        return fail(chatwire::corrupt());
    MarlChatMessage message;
    message.id = id.toString();
    message.seq = *seq;
    message.role = role.toString();
    message.kind = kind.toString();
    message.content = Content::decode(content.toObject());
    // A wrong type in either of these two fails the message, unlike a wrong type inside the
    // content.
    if (chatwire::optionalString(o, QLatin1String("status"), message.status) == chatwire::Presence::wrongType
        || chatwire::optionalString(o, QLatin1String("client_msg_id"), message.clientMessageId) == chatwire::Presence::wrongType)
        return fail(chatwire::corrupt());
    return message;
}

Result<QList<MarlChatMessage>> MarlChatMessage::decodeList(const QJsonValue &json)
{
    if (!json.isArray())
        return fail(chatwire::corrupt());
    const QJsonArray array = json.toArray();
    QList<MarlChatMessage> out;
    out.reserve(array.size());
    for (const QJsonValue &entry : array) {
        auto message = decode(entry);
        if (!message)
            return std::unexpected(message.error());
        out.append(std::move(*message));
    }
    return out;
}

// Only a complete assistant text offers notes. A single reference comes first; otherwise the
// listed notes are given, but not when the message also carries choices, in which case the result
// is empty.
QList<MarlChatNoteReference> MarlChatMessage::savedNotesToOpen() const
{
    if (role != QLatin1String("assistant") || kind != QLatin1String("text") || status != QLatin1String("complete"))
        return {};
    if (content.noteReference)
        return {*content.noteReference};
    if (content.noteChoices.isEmpty())
        return content.listedNotes;
    return {};
}

QList<MarlChatMessage> MarlChatMessage::visible(const QList<MarlChatMessage> &messages)
{
    // Reads both optionals without a test, so callers must check session and turn first, as both
    // conditions below do. Session "a" with turn 2 gives "a/2".
    const auto turnKey = [](const Content &c) { return *c.voiceSession + QLatin1Char('/') + QString::number(*c.voiceTurn); };
    // The turns with a finished backend reply are collected in a pass of their own, because that
    // reply may stand later in the list than the voice event it replaces.
    QSet<QString> turns;
    for (const MarlChatMessage &m : messages) {
        const Content &c = m.content;
        if (m.role == QLatin1String("assistant") && m.status == QLatin1String("complete") && c.voiceBackend
            && !c.text.isEmpty() && c.voiceSession && c.voiceTurn)
            turns.insert(turnKey(c));
    }
    QList<MarlChatMessage> kept;
    kept.reserve(messages.size());
    for (const MarlChatMessage &m : messages) {
        const bool shownKind = m.kind == QLatin1String("text") || m.kind == QLatin1String("note") || m.kind == QLatin1String("failure");
        // The kind filter does not touch user messages, though the voice rule below can still drop
        // them.
        if (m.role != QLatin1String("user") && !shownKind)
            continue;
        const Content &c = m.content;
        if (c.voiceEvent && c.voiceSession && c.voiceTurn && !turns.isEmpty() && turns.contains(turnKey(c)))
            continue;
        kept.append(m);
    }
    // Stable, so messages with an equal seq keep the order in which they came.
    std::stable_sort(kept.begin(), kept.end(), [](const MarlChatMessage &a, const MarlChatMessage &b) { return a.seq < b.seq; });
    return kept;
}

} // namespace marl
