#include "Timeline/TimelineActivity.h"

#include "Runtime/Text.h"
#include "Timeline/TimelineTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace marl {

namespace TimelineActivityDecoder {

namespace {

// Strings of a note's list, cleaned; stray entries and blank lines are skipped.
QStringList lines(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            continue;
        const QString line = plain(element.toString());
        if (!line.isEmpty())
            out.append(line);
    }
    return out;
}

// A clean array of strings, as sent; anything else gives nothing.
std::optional<QStringList> strings(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        out.append(element.toString());
    }
    return out;
}

std::optional<QString> readableTime(const QJsonValue &value)
{
    if (!value.isString() || !TimelineTime::date(value.toString()))
        return std::nullopt;
    return value.toString();
}

} // namespace

QString plain(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = text::trimmed(text);
    out.replace(spaces, QStringLiteral(" "));
    return out;
}

ActivityNoteState note(const QJsonObject &object)
{
    if (!object.contains(QLatin1String("note")))
        return ActivityNoteState::notWritten();
    const QJsonValue value = object.value(QLatin1String("note"));
    if (value.isNull())
        return ActivityNoteState::tooSmall();
    if (!value.isObject())
        return ActivityNoteState::notWritten();
    const QJsonObject noteObject = value.toObject();
    const QJsonValue summary = noteObject.value(QLatin1String("summary"));
    if (!summary.isString())
        return ActivityNoteState::notWritten();
    const QString cleaned = plain(summary.toString());
    if (cleaned.isEmpty())
        return ActivityNoteState::notWritten();
    return ActivityNoteState::written({cleaned, lines(noteObject.value(QLatin1String("points"))),
                                       lines(noteObject.value(QLatin1String("decisions"))),
                                       lines(noteObject.value(QLatin1String("open")))});
}

std::optional<TimelineActivity> activity(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    TimelineActivity a;

    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue headline = o.value(QLatin1String("headline"));
    if (!id.isString() || !headline.isString())
        return std::nullopt;
    a.id = id.toString();
    a.headline = headline.toString();

    const auto first = readableTime(o.value(QLatin1String("firstHeardAt")));
    const auto last = readableTime(o.value(QLatin1String("lastHeardAt")));
    if (!first || !last)
        return std::nullopt;
    a.firstHeardAt = *first;
    a.lastHeardAt = *last;

    const auto participants = strings(o.value(QLatin1String("participants")));
    const auto details = strings(o.value(QLatin1String("details")));
    if (!participants || !details)
        return std::nullopt;
    a.participants = *participants;
    a.details = *details;

    if (o.contains(QLatin1String("icon"))) {
        const QJsonValue icon = o.value(QLatin1String("icon"));
        if (!icon.isString())
            return std::nullopt;
        a.icon = icon.toString();
    }

    if (o.contains(QLatin1String("nextStep"))) {
        const QJsonValue next = o.value(QLatin1String("nextStep"));
        if (next.isObject()) {
            const QJsonObject n = next.toObject();
            const QJsonValue text = n.value(QLatin1String("text"));
            if (!text.isString())
                return std::nullopt;
            TimelineActivity::NextStep step{text.toString(), std::nullopt};
            const QJsonValue due = n.value(QLatin1String("dueLabel"));
            if (due.isString())
                step.dueLabel = due.toString();
            a.nextStep = step;
        } else if (!next.isNull()) {
            return std::nullopt;
        }
    }

    if (o.contains(QLatin1String("evidence"))) {
        const QJsonValue evidence = o.value(QLatin1String("evidence"));
        if (evidence.isArray()) {
            QList<TimelineActivity::Evidence> list;
            for (const QJsonValue &element : evidence.toArray()) {
                const QJsonObject e = element.toObject();
                const QJsonValue eid = e.value(QLatin1String("id"));
                const QJsonValue at = e.value(QLatin1String("at"));
                const QJsonValue text = e.value(QLatin1String("text"));
                if (!element.isObject() || !eid.isString() || !at.isString() || !text.isString())
                    return std::nullopt;
                list.append({eid.toString(), at.toString(), text.toString()});
            }
            a.evidence = list;
        } else if (!evidence.isNull()) {
            return std::nullopt;
        }
    }

    const QJsonValue ended = o.value(QLatin1String("endedAt"));
    if (ended.isString())
        a.endedAt = ended.toString();

    a.note = note(o);
    return a;
}

} // namespace TimelineActivityDecoder

std::optional<TimelineDay> TimelineDay::decode(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue dataValue = doc.object().value(QLatin1String("data"));
    if (!dataValue.isObject())
        return std::nullopt;
    const QJsonObject d = dataValue.toObject();
    const QJsonValue activities = d.value(QLatin1String("activities"));
    if (!activities.isArray())
        return std::nullopt;
    QJsonArray archivedArray;
    const QJsonValue archivedValue = d.value(QLatin1String("archivedActivities"));
    if (archivedValue.isArray())
        archivedArray = archivedValue.toArray();
    else if (!archivedValue.isUndefined() && !archivedValue.isNull())
        return std::nullopt;

    TimelineDay day;
    for (const QJsonValue &element : activities.toArray()) {
        auto a = TimelineActivityDecoder::activity(element);
        if (!a)
            return std::nullopt;
        day.activities.append(std::move(*a));
    }
    for (const QJsonValue &element : archivedArray) {
        auto a = TimelineActivityDecoder::activity(element);
        if (!a)
            return std::nullopt;
        day.archived.append(std::move(*a));
    }
    const QJsonValue reviewedAt = d.value(QLatin1String("reviewedAt"));
    if (reviewedAt.isString() && TimelineTime::date(reviewedAt.toString()))
        day.review.reviewedAt = reviewedAt.toString();
    const QJsonValue refreshing = d.value(QLatin1String("refreshing"));
    day.review.refreshing = refreshing.isBool() && refreshing.toBool();
    return day;
}

} // namespace marl
