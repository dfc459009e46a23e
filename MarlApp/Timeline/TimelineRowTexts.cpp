/*
 * Flattens activities and log groups into string-keyed maps for the row views. Both builders put
 * in the keys common to their rows first and then add those that depend on the data, so a view has
 * to look at "note" or "kind" before it relies on the optional ones. Activity texts are mostly
 * cleaned through ActivityText::plain, and lines left empty by that are dropped. No state is kept:
 * the current time, calendar and locale come in as arguments, and movesWithTime() tells a caller
 * whether a built activity row can go stale.
 */
#include "Timeline/TimelineRowTexts.h"

#include "Runtime/Text.h"
#include "Timeline/ActivityText.h"
#include "Timeline/TimelineViewRules.h"

#include <QVariantList>

namespace marl::TimelineRowTexts {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Emptiness is tested after cleaning, so a line that consists only of what ActivityText::plain
// removes is dropped too. The order is kept and duplicates stay.
QStringList cleaned(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        const QString c = ActivityText::plain(line);
        if (!c.isEmpty())
            out.append(c);
    }
    return out;
}

QString noteState(const ActivityNoteState &note)
{
    if (note.isWritten())
        return QStringLiteral("written");
    if (note.isTooSmall())
        return QStringLiteral("tooSmall");
    return QStringLiteral("notWritten");
}

} // namespace

QStringList people(const QStringList &participants)
{
    return cleaned(participants);
}

bool movesWithTime(const TimelineActivity &activity, const QDateTime &now)
{
    // A readable end time fixes the range, so the passing of time no longer alters it. Without
    // both a readable first and last time there is no open range to extend either.
    if (TimelineTime::date(activity.endedAt))
        return false;
    const auto last = TimelineTime::date(activity.lastHeardAt);
    const auto first = TimelineTime::date(activity.firstHeardAt);
    if (!last || !first)
        return false;
    // "–now" shows from five minutes after the start until three minutes of quiet; a reading
    // within that window (or a clock set back before it) can change with the next one.
    const qint64 sinceLast = last->msecsTo(now);
    // Only the upper bound is tested. With the last reading at 12:00:00, a now of 12:02:59 gives
    // true and 12:03:00 gives false; a now of 11:59:00 gives a negative difference and therefore
    // true.
    return sinceLast < 180 * 1000;
}

QVariantMap activity(const TimelineActivity &a, const QStringList &todoIds, const QDateTime &now,
                     const GregorianCalendar &calendar, const QLocale &locale)
{
    QString title = ActivityText::plain(a.headline);
    // The fallback is set before the row is built because the icon choice and the accessible name
    // use the title as well.
    if (title.isEmpty())
        title = QStringLiteral("Activity");
    const auto timing = ActivityText::timing(a, now, calendar, locale);
    const QStringList who = people(a.participants);
    const QString peopleLine = who.isEmpty() ? QString() : QStringLiteral("With ") + ActivityText::peopleLabel(who);

    QVariantMap row{
        {key("id"), a.id},
        {key("title"), title},
        {key("clock"), timing.clock},
        {key("observed"), timing.observed},
        {key("icon"), ActivityText::icon(title, a.icon)},
        {key("accessibleName"), title + QStringLiteral(", ") + timing.clock},
        {key("note"), noteState(a.note)},
        {key("people"), peopleLine},
        {key("todoIds"), todoIds},
    };
    // These four keys exist only when there is a note; otherwise the row lacks them altogether
    // instead of holding empty values.
    if (const auto note = a.note.note()) {
        row.insert(key("summary"), ActivityText::plain(note->summary));
        row.insert(key("points"), cleaned(note->points));
        row.insert(key("decisions"), cleaned(note->decisions));
        row.insert(key("open"), cleaned(note->open));
    }
    // Cleaning comes before the cut, so a blank detail does not use up one of the two places: a
    // blank, A, B and C give A and B.
    QStringList facts = cleaned(a.details).mid(0, 2);
    QString step;
    QString due;
    if (a.nextStep) {
        step = ActivityText::plain(a.nextStep->text);
        if (a.nextStep->dueLabel)
            due = ActivityText::plain(*a.nextStep->dueLabel);
    }
    row.insert(key("facts"), facts);
    row.insert(key("step"), step);
    // A due label has no meaning without its step, so it is blanked when the step's text cleans to
    // nothing. "hasFacts" therefore need not look at it.
    row.insert(key("due"), step.isEmpty() ? QString() : due);
    row.insert(key("hasFacts"), !who.isEmpty() || !facts.isEmpty() || !step.isEmpty());

    QVariantList evidence;
    // Absent evidence and an empty list both end up as an empty "evidence" list, so this key is
    // there on every activity row.
    for (const auto &e : a.evidence.value_or(QList<TimelineActivity::Evidence>())) {
        // Quotes are trimmed but not passed through ActivityText::plain as the other lines are.
        const QString quote = text::trimmed(e.text);
        if (quote.isEmpty())
            continue;
        QString time = ActivityText::clock(e.at, a.firstHeardAt, calendar, locale);
        if (time.isEmpty())
            time = QStringLiteral("Time unavailable");
        evidence.append(QVariantMap{{key("id"), e.id}, {key("time"), time}, {key("quote"), quote}});
    }
    row.insert(key("evidence"), evidence);
    return row;
}

QVariantMap log(const LogGroup &group, const std::optional<QString> &total, const QLocale &locale)
{
    // A missing total becomes an empty string, so the view cannot tell it from a total that is
    // empty. "title" is the title to display, while "storedTitle" hands on the group's own field
    // unchanged.
    QVariantMap row{
        {key("id"), group.id},
        {key("clock"), LogRowText::clock(group.at, locale)},
        {key("title"), DayLogs::title(group)},
        {key("storedTitle"), group.title},
        {key("total"), total.value_or(QString())},
        {key("open"), DayLogs::open(group)},
    };
    // Workout rows return from inside this block, so "several", "kcalTotal" and "entries" exist
    // only on the rows that go on as food.
    if (group.kind == LogGroup::Kind::workout) {
        const auto w = LogRowText::workout(group);
        row.insert(key("kind"), QStringLiteral("workout"));
        row.insert(key("titleSuffix"), w.titleSuffix);
        row.insert(key("names"), w.names);
        row.insert(key("namesText"), w.namesText);
        row.insert(key("namesSuffix"), w.namesSuffix);
        return row;
    }
    row.insert(key("kind"), QStringLiteral("food"));
    const bool several = group.food.size() > 1;
    row.insert(key("several"), several);
    row.insert(key("kcalTotal"), DayLogs::number(DayLogs::kcal(group)) + QStringLiteral(" kcal total"));
    struct Metric {
        FoodEntry::Nutrient nutrient;
        const char *label;
        const char *unit;
    };
    static constexpr Metric metrics[] = {{FoodEntry::Nutrient::kcal, "Calories", "kcal"},
                                         {FoodEntry::Nutrient::protein, "Protein", "g"},
                                         {FoodEntry::Nutrient::carbs, "Carbs", "g"},
                                         {FoodEntry::Nutrient::fat, "Fat", "g"}};
    QVariantList entries;
    for (const auto &entry : group.food) {
        // Two or more entries each get a "name" header, live or not. A single entry gets
        // "nutrition" once it is live and "none" before that.
        QString header = several ? QStringLiteral("name") : entry.live ? QStringLiteral("nutrition") : QStringLiteral("none");
        QVariantList figures;
        for (const auto &m : metrics) {
            const bool calories = m.nutrient == FoodEntry::Nutrient::kcal;
            // Calories go out with an empty unit and their own flag, so the view can set them
            // apart; the other three figures carry "g".
            figures.append(QVariantMap{{key("value"), LogRowText::figure(entry, m.nutrient)},
                                       {key("unit"), calories ? QString() : QString::fromLatin1(m.unit)},
                                       {key("label"), QString::fromLatin1(m.label)},
                                       {key("calories"), calories}});
        }
        entries.append(QVariantMap{{key("name"), entry.name},
                                   {key("header"), header},
                                   {key("settled"), entry.live},
                                   {key("figures"), figures}});
    }
    row.insert(key("entries"), entries);
    return row;
}

} // namespace marl::TimelineRowTexts
