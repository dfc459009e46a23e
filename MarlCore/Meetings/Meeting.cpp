#include "Meetings/Meeting.h"

#include "Meetings/MeetingJson.h"
#include "Runtime/IsoDate.h"
#include "Runtime/Json.h"

#include <array>

namespace marl {

namespace {

template<typename E, size_t N>
QString nameOf(E value, const std::array<const char *, N> &names)
{
    return QString::fromLatin1(names.at(size_t(value)));
}

template<typename E, size_t N>
std::optional<E> valueOf(const QString &raw, const std::array<const char *, N> &names)
{
    for (size_t i = 0; i < N; ++i) {
        if (raw == QLatin1String(names[i]))
            return E(i);
    }
    return std::nullopt;
}

constexpr std::array<const char *, 3> phaseNames{"recording", "transcribing", "done"};
constexpr std::array<const char *, 2> sourceNames{"recorded", "imported"};
constexpr std::array<const char *, 5> notesStateNames{"none", "writing", "ready", "failed", "unavailable"};
constexpr std::array<const char *, 2> accountSyncNames{"pending", "synced"};

template<typename E>
std::optional<E> enumMember(const QJsonObject &o, QStringView key)
{
    const auto text = json::string(o.value(key));
    return text ? fromRaw<E>(*text) : std::nullopt;
}

// A list that reads as empty when any element fails.
QList<MeetingPartRef> parts(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return {};
    QList<MeetingPartRef> out;
    for (const QJsonValue &element : v.toArray()) {
        auto ref = MeetingPartRef::fromJson(element);
        if (!ref)
            return {};
        out.append(*ref);
    }
    return out;
}

QJsonArray partsJson(const QList<MeetingPartRef> &list)
{
    QJsonArray out;
    for (const MeetingPartRef &ref : list)
        out.append(ref.toJson());
    return out;
}

// The stored form has whole-second internet date-times only.
std::optional<QDateTime> storedDate(const QJsonValue &value)
{
    const auto text = json::string(value);
    if (!text || text->contains(QLatin1Char('.')))
        return std::nullopt;
    return iso8601::parse(*text);
}

const QString unreadable = QStringLiteral("Marl could not read this meeting.");

} // namespace

QString rawValue(Meeting::Phase phase) { return nameOf(phase, phaseNames); }
QString rawValue(Meeting::Source source) { return nameOf(source, sourceNames); }
QString rawValue(Meeting::NotesState state) { return nameOf(state, notesStateNames); }
QString rawValue(Meeting::AccountSync sync) { return nameOf(sync, accountSyncNames); }

template<>
std::optional<Meeting::Phase> fromRaw<Meeting::Phase>(const QString &raw)
{
    return valueOf<Meeting::Phase>(raw, phaseNames);
}
template<>
std::optional<Meeting::Source> fromRaw<Meeting::Source>(const QString &raw)
{
    return valueOf<Meeting::Source>(raw, sourceNames);
}
template<>
std::optional<Meeting::NotesState> fromRaw<Meeting::NotesState>(const QString &raw)
{
    return valueOf<Meeting::NotesState>(raw, notesStateNames);
}
template<>
std::optional<Meeting::AccountSync> fromRaw<Meeting::AccountSync>(const QString &raw)
{
    return valueOf<Meeting::AccountSync>(raw, accountSyncNames);
}

Meeting Meeting::create(QString id, QDateTime startedAt, std::optional<QString> title)
{
    Meeting m;
    m.id = std::move(id);
    m.named = title.has_value();
    m.title = title ? *title : placeholderTitle(startedAt);
    m.startedAt = std::move(startedAt);
    return m;
}

QString Meeting::placeholderTitle(const QDateTime &date)
{
    const QTime time = date.toLocalTime().time();
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("Meeting at %1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QList<MeetingLine> Meeting::transcript() const
{
    return MeetingTranscript::merged(lines);
}

QString Meeting::speaker(MeetingTrack track) const
{
    return source == Source::imported ? QStringLiteral("Speaker") : marl::speaker(track);
}

QString Meeting::speaker(const MeetingTranscript::Turn &turn) const
{
    if (const auto label = turn.speakerLabel())
        return *label;
    return speaker(turn.track);
}

QJsonObject Meeting::toJson() const
{
    QJsonObject o;
    if (accountSync)
        o.insert(QStringLiteral("accountSync"), rawValue(*accountSync));
    if (app)
        o.insert(QStringLiteral("app"), *app);
    o.insert(QStringLiteral("archiveParts"), partsJson(archiveParts));
    if (archiveWarning)
        o.insert(QStringLiteral("archiveWarning"), *archiveWarning);
    o.insert(QStringLiteral("attendees"), meetingjson::strings(attendees));
    o.insert(QStringLiteral("capturedCall"), capturedCall);
    if (cloudNotes)
        o.insert(QStringLiteral("cloudNotes"), *cloudNotes);
    o.insert(QStringLiteral("duration"), duration);
    o.insert(QStringLiteral("failedParts"), partsJson(failedParts));
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("interrupted"), interrupted);
    if (keepsAudio)
        o.insert(QStringLiteral("keepsAudio"), *keepsAudio);
    QJsonArray lineArray;
    for (const MeetingLine &line : lines)
        lineArray.append(line.toJson());
    o.insert(QStringLiteral("lines"), lineArray);
    o.insert(QStringLiteral("named"), named);
    if (notes)
        o.insert(QStringLiteral("notes"), notes->toJson());
    if (notesError)
        o.insert(QStringLiteral("notesError"), *notesError);
    o.insert(QStringLiteral("notesState"), rawValue(notesState));
    o.insert(QStringLiteral("phase"), rawValue(phase));
    o.insert(QStringLiteral("source"), rawValue(source));
    o.insert(QStringLiteral("startedAt"), iso8601::format(startedAt));
    o.insert(QStringLiteral("title"), title);
    return o;
}

Result<Meeting> Meeting::fromJson(const QJsonObject &o)
{
    const auto id = json::string(o.value(u"id"));
    const auto startedAt = storedDate(o.value(u"startedAt"));
    if (!id || !startedAt)
        return failUser(unreadable);

    Meeting m;
    m.id = *id;
    m.startedAt = *startedAt;

    const QJsonValue sync = o.value(u"accountSync");
    if (!sync.isUndefined() && !sync.isNull()) {
        const auto parsed = sync.isString() ? fromRaw<AccountSync>(sync.toString()) : std::nullopt;
        if (!parsed)
            return failUser(unreadable);
        m.accountSync = parsed;
    }
    bool ok = true;
    m.cloudNotes = meetingjson::optionalBoolean(o, u"cloudNotes", ok);
    if (!ok)
        return failUser(unreadable);

    m.app = json::string(o.value(u"app"));
    m.archiveParts = parts(o, u"archiveParts");
    m.archiveWarning = json::string(o.value(u"archiveWarning"));
    m.attendees = meetingjson::requiredStrings(o, u"attendees").value_or(QStringList{});
    m.capturedCall = json::boolean(o.value(u"capturedCall")).value_or(true);
    m.duration = json::number(o.value(u"duration")).value_or(0);
    m.failedParts = parts(o, u"failedParts");
    m.interrupted = json::boolean(o.value(u"interrupted")).value_or(false);
    m.keepsAudio = json::boolean(o.value(u"keepsAudio"));
    if (const QJsonValue v = o.value(u"lines"); v.isArray()) {
        const QJsonArray lines = v.toArray();
        m.lines.reserve(lines.size());
        for (const QJsonValue &element : lines) {
            auto line = MeetingLine::fromJson(element);
            if (!line) {
                m.lines.clear();
                break;
            }
            m.lines.append(std::move(*line));
        }
    }
    m.named = json::boolean(o.value(u"named")).value_or(false);
    m.notes = MeetingNotes::fromJson(o.value(u"notes"));
    m.notesError = json::string(o.value(u"notesError"));
    m.notesState = enumMember<NotesState>(o, u"notesState").value_or(m.notes ? NotesState::ready : NotesState::none);
    m.phase = enumMember<Phase>(o, u"phase").value_or(Phase::done);
    m.source = enumMember<Source>(o, u"source").value_or(Source::recorded);
    m.title = json::string(o.value(u"title")).value_or(placeholderTitle(m.startedAt));
    return m;
}

} // namespace marl
