/*
 * Reads note references from the service's JSON, converts them to and from the variant maps the
 * views use, and works out the time label that tells similar notes apart. A single reference
 * decodes strictly: a broken id or title fails it. lenientList runs that decoding for each array
 * entry, and choices then reduces the entries to distinct usable ones. The JSON and variant paths
 * share rawValue and noteSourceFrom, so both spell a source the same way.
 */
#include "Chat/MarlChatNoteReference.h"

#include "Runtime/Text.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace marl {

QString rawValue(MarlChatNoteReference::Source source)
{
    switch (source) {
    case MarlChatNoteReference::Source::passage: return QStringLiteral("passage");
    case MarlChatNoteReference::Source::window: return QStringLiteral("window");
    // The text differs from the enumerator's name here: unlinked travels as "none". noteSourceFrom
    // compares against these strings, so changing one changes both writing and reading.
    case MarlChatNoteReference::Source::unlinked: return QStringLiteral("none");
    }
    return {};
}

std::optional<MarlChatNoteReference::Source> noteSourceFrom(const QJsonValue &json)
{
    if (!json.isString())
        return std::nullopt;
    const QString text = json.toString();
    // A new source needs an entry in this list as well as in rawValue, or it could be written but
    // not read back. The match is exact, so "Window" gives no source.
    for (auto s : {MarlChatNoteReference::Source::passage, MarlChatNoteReference::Source::window,
                   MarlChatNoteReference::Source::unlinked}) {
        if (rawValue(s) == text)
            return s;
    }
    return std::nullopt;
}

bool MarlChatNoteReference::validID(const QString &id)
{
    if (id.isEmpty() || id.contains(QChar(0)))
        return false;
    // Counts code points, not UTF-16 units: a surrogate pair advances the index twice but the
    // count once. An id of 128 emoji outside the basic plane (256 units) passes, and a lone
    // surrogate counts as one.
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < id.size(); ++i) {
        if (id.at(i).isHighSurrogate() && i + 1 < id.size() && id.at(i + 1).isLowSurrogate())
            ++i;
        if (++scalars > 128)
            return false;
    }
    return true;
}

Result<MarlChatNoteReference> MarlChatNoteReference::decode(const QJsonValue &json)
{
    if (!json.isObject())
        return failUser(invalid);
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue title = o.value(QLatin1String("title"));
    if (!id.isString() || !title.isString())
        return failUser(invalid);
    MarlChatNoteReference r;
    r.id = id.toString();
    // Trimming comes before the checks, so a title of spaces alone is rejected as empty and
    // surrounding space does not count toward the 300 units.
    r.title = text::trimmed(title.toString());
    if (!validID(r.id) || r.title.isEmpty() || r.title.size() > 300)
        return failUser(invalid);
    // From here on nothing fails the decoding: a date that is not a string, an unknown source or a
    // non-boolean starred leaves the reference without that detail.
    if (const QJsonValue date = o.value(QLatin1String("date")); date.isString())
        r.date = TimelineTime::date(date.toString());
    r.source = noteSourceFrom(o.value(QLatin1String("source")));
    r.starred = o.value(QLatin1String("starred")).toBool(false);
    return r;
}

QList<Lenient<MarlChatNoteReference>> MarlChatNoteReference::lenientList(const QJsonValue &json, bool *isArray)
{
    QList<Lenient<MarlChatNoteReference>> out;
    // A non-array and an empty array both return an empty list; this flag is how the caller tells
    // them apart.
    if (isArray)
        *isArray = json.isArray();
    if (!json.isArray())
        return out;
    for (const QJsonValue &entry : json.toArray())
        out.append(Lenient<MarlChatNoteReference>::decode(entry, &MarlChatNoteReference::decode));
    return out;
}

QList<MarlChatNoteReference> MarlChatNoteReference::choices(const std::optional<QList<Lenient<MarlChatNoteReference>>> &entries)
{
    QList<MarlChatNoteReference> out;
    if (!entries)
        return out;
    // Empty slots and repeated ids do not use up the six places: the entries a, empty, a, b give
    // a, b.
    QSet<QString> seen;
    for (const auto &entry : *entries) {
        if (!entry.value || seen.contains(entry.value->id))
            continue;
        seen.insert(entry.value->id);
        out.append(*entry.value);
        if (out.size() == 6)
            break;
    }
    return out;
}

std::optional<QString> MarlChatNoteReference::resultTime(const QList<MarlChatNoteReference> &among,
                                                         const GregorianCalendar &calendar, const QLocale &locale) const
{
    // An undated note yields no time, and two missing times compare equal below, so undated notes
    // of the same title count as twins.
    const auto time = [&](const MarlChatNoteReference &x, bool seconds) -> std::optional<QString> {
        if (!x.date)
            return std::nullopt;
        return TimelineTime::formatSkeleton(*x.date, locale, seconds ? QStringLiteral("jmmss") : QStringLiteral("jmm"),
                                            calendar.timeZone);
    };
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const std::optional<QString> shortTime = time(*this, false);
    QList<MarlChatNoteReference> twins;
    for (const MarlChatNoteReference &other : among) {
        if (collator.compare(other.title, title) == 0 && time(other, false) == shortTime)
            twins.append(other);
    }
    // When the list holds this reference, it matches itself, so a single twin means that no other
    // note shares its title and minute.
    if (twins.size() < 2)
        return shortTime;
    const std::optional<QString> standard = time(*this, true);
    QList<MarlChatNoteReference> twins2;
    for (const MarlChatNoteReference &other : std::as_const(twins)) {
        if (time(other, true) == standard)
            twins2.append(other);
    }
    if (twins2.size() < 2)
        return standard;
    // The position follows the order of the list, counted from one: the second of three "Plan"
    // notes saved in the same second gets its time with seconds, then "2 of 3". A reference whose
    // id is not among the twins keeps the time alone.
    qsizetype position = -1;
    for (qsizetype i = 0; i < twins2.size(); ++i) {
        if (twins2.at(i).id == id) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return standard;
    const QString label = QStringLiteral("%1 of %2").arg(position + 1).arg(twins2.size());
    if (!standard)
        return label;
    return *standard + QStringLiteral(" \u00B7 ") + label;
}

QVariantMap MarlChatNoteReference::toVariant() const
{
    QVariantMap out{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}, {QStringLiteral("starred"), starred}};
    if (date)
        out.insert(QStringLiteral("date"), *date);
    if (source)
        out.insert(QStringLiteral("source"), rawValue(*source));
    return out;
}

std::optional<MarlChatNoteReference> MarlChatNoteReference::fromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    const QVariant title = map.value(QStringLiteral("title"));
    // The types are checked because QVariant would otherwise turn a number into text; a numeric id
    // gives no reference.
    if (id.typeId() != QMetaType::QString || title.typeId() != QMetaType::QString)
        return std::nullopt;
    MarlChatNoteReference note;
    note.id = id.toString();
    note.title = title.toString();
    // A date that went through the views comes back in local time; it names the same moment.
    if (const QVariant date = map.value(QStringLiteral("date")); date.typeId() == QMetaType::QDateTime && date.toDateTime().isValid())
        note.date = date.toDateTime().toUTC();
    if (const QVariant source = map.value(QStringLiteral("source")); source.typeId() == QMetaType::QString)
        note.source = noteSourceFrom(QJsonValue(source.toString()));
    note.starred = map.value(QStringLiteral("starred")).toBool();
    return note;
}

QVariantList MarlChatNoteReference::toVariantList(const QList<MarlChatNoteReference> &notes)
{
    QVariantList out;
    for (const MarlChatNoteReference &note : notes)
        out.append(note.toVariant());
    return out;
}

QList<MarlChatNoteReference> MarlChatNoteReference::listFromVariant(const QVariant &value)
{
    QList<MarlChatNoteReference> out;
    // Entries that do not convert are skipped, so the result can be shorter than the input and
    // positions need not match.
    for (const QVariant &entry : value.toList()) {
        if (auto note = fromVariant(entry))
            out.append(std::move(*note));
    }
    return out;
}

} // namespace marl
