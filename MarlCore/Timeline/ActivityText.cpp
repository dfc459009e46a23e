#include "Timeline/ActivityText.h"

#include <QRegularExpression>

namespace marl::ActivityText {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

QString timeOf(const QDateTime &date, const QLocale &locale)
{
    return TimelineTime::clock(date, locale);
}

bool sameDay(const QDateTime &a, const QDateTime &b, const GregorianCalendar &calendar)
{
    return TimelineTime::dayKey(a, calendar) == TimelineTime::dayKey(b, calendar);
}

} // namespace

QString plain(const QString &text)
{
    return TimelineActivityDecoder::plain(text);
}

QString peopleLabel(const QStringList &names)
{
    switch (names.size()) {
    case 0:
        return {};
    case 1:
        return names.first();
    case 2:
        return names[0] + QStringLiteral(" and ") + names[1];
    default:
        return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") + names.last();
    }
}

QString clock(const QString &date, const std::optional<QString> &reference, const GregorianCalendar &calendar,
              const QLocale &locale)
{
    const auto d = TimelineTime::date(date);
    if (!d)
        return {};
    const QString time = timeOf(*d, locale);
    const auto ref = TimelineTime::date(reference);
    if (!ref || sameDay(*d, *ref, calendar))
        return time;
    return TimelineTime::shortDate(*d, locale) + QStringLiteral(", ") + time;
}

QString range(const TimelineActivity &activity, const QDateTime &now, const GregorianCalendar &calendar,
              const QLocale &locale)
{
    const auto first = TimelineTime::date(activity.firstHeardAt);
    if (!first)
        return {};
    const QString start = timeOf(*first, locale);
    const auto last = TimelineTime::date(activity.lastHeardAt);
    if (!last || *last < *first)
        return start;
    const auto ended = TimelineTime::date(activity.endedAt);
    const QDateTime end = ended ? std::max(*ended, *last) : *last;
    if (!ended) {
        const qint64 sinceLast = last->msecsTo(now);
        if (sinceLast >= 0 && sinceLast < 180 * 1000 && first->msecsTo(now) >= 300 * 1000)
            return start + QStringLiteral("\u2013now");
    }
    if (first->msecsTo(end) < 300 * 1000)
        return start;
    if (!sameDay(*first, end, calendar)) {
        return start + QStringLiteral("\u2013") + TimelineTime::shortDate(end, locale) + QStringLiteral(", ")
               + timeOf(end, locale);
    }
    QString startText = start;
    if (TimelineTime::usesDayPeriod(locale)) {
        const bool firstMorning = first->toTimeZone(calendar.timeZone).time().hour() < 12;
        const bool endMorning = end.toTimeZone(calendar.timeZone).time().hour() < 12;
        if (firstMorning == endMorning)
            startText = TimelineTime::formatPattern(*first, locale, QStringLiteral("h:mm"));
    }
    return startText + QStringLiteral("\u2013") + timeOf(end, locale);
}

Timing timing(const TimelineActivity &activity, const QDateTime &now, const GregorianCalendar &calendar,
              const QLocale &locale)
{
    const auto first = TimelineTime::date(activity.firstHeardAt);
    const auto last = TimelineTime::date(activity.lastHeardAt);
    const auto ended = TimelineTime::date(activity.endedAt);
    QStringList lines;
    if (first) {
        const QString time = timeOf(*first, locale);
        if (!time.isEmpty())
            lines.append(QStringLiteral("First heard ") + time);
    }
    const bool lastHeard = last && (!first || *last >= *first);
    if (ended && first && lastHeard && *ended >= *last)
        lines.append(QStringLiteral("Ended ") + clock(*activity.endedAt, activity.firstHeardAt, calendar, locale));
    else if (lastHeard)
        lines.append(QStringLiteral("Last heard ") + clock(activity.lastHeardAt, activity.firstHeardAt, calendar, locale));
    const QString r = range(activity, now, calendar, locale);
    const QString unavailable = QStringLiteral("Time unavailable");
    return {r.isEmpty() ? unavailable : r, lines.isEmpty() ? unavailable : lines.join(separator)};
}

QString icon(const QString &headline, const std::optional<QString> &category)
{
    static const QHash<QString, QString> categories{
        {QStringLiteral("workout"), QStringLiteral("dumbbell.fill")},
        {QStringLiteral("meal"), QStringLiteral("fork.knife")},
        {QStringLiteral("coffee"), QStringLiteral("cup.and.saucer")},
        {QStringLiteral("hardware"), QStringLiteral("memorychip")},
        {QStringLiteral("meeting"), QStringLiteral("person.3")},
        {QStringLiteral("design"), QStringLiteral("pencil")},
        {QStringLiteral("coding"), QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("walk"), QStringLiteral("figure.walk")},
        {QStringLiteral("travel"), QStringLiteral("car.side")},
        {QStringLiteral("shopping"), QStringLiteral("cart")},
        {QStringLiteral("reading"), QStringLiteral("text.book.closed.fill")},
        {QStringLiteral("call"), QStringLiteral("phone")},
        {QStringLiteral("focus"), QStringLiteral("keyboard")},
        {QStringLiteral("break"), QStringLiteral("cup.and.saucer")},
        {QStringLiteral("social"), QStringLiteral("person.3")},
        {QStringLiteral("errand"), QStringLiteral("checklist")},
        {QStringLiteral("health"), QStringLiteral("heart.fill")},
        {QStringLiteral("other"), QStringLiteral("quote.bubble")},
    };
    if (category) {
        if (auto it = categories.constFind(*category); it != categories.constEnd())
            return *it;
    }
    static const auto rule = [](const char *pattern) {
        return QRegularExpression(QString::fromLatin1(pattern),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    };
    static const std::pair<QRegularExpression, QString> rules[] = {
        {rule("workout|strength training|gym|exercise"), QStringLiteral("dumbbell.fill")},
        {rule("breakfast|coffee|tea\\b"), QStringLiteral("cup.and.saucer")},
        {rule("hardware|firmware|enclosure"), QStringLiteral("memorychip")},
        {rule("stand.?up|team meeting"), QStringLiteral("person.3")},
        {rule("design|redesign"), QStringLiteral("pencil")},
        {rule("coding|code|building.*app"), QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {rule("lunch|dinner|meal|restaurant"), QStringLiteral("fork.knife")},
        {rule("walk|stroll"), QStringLiteral("figure.walk")},
        {rule("drive|commut|travel|flight|train ride"), QStringLiteral("car.side")},
        {rule("shop|grocer"), QStringLiteral("cart")},
        {rule("reading|read a book"), QStringLiteral("text.book.closed.fill")},
        {rule("call|phone"), QStringLiteral("phone")},
        {rule("meeting|catch.up|stand.?up"), QStringLiteral("person.3")},
    };
    for (const auto &[pattern, symbol] : rules) {
        if (pattern.match(headline).hasMatch())
            return symbol;
    }
    return QStringLiteral("quote.bubble");
}

Share shareText(const TimelineActivity &activity, const QList<MarlTodo> &todos, const QDateTime &now)
{
    QString title = plain(activity.headline);
    if (title.isEmpty())
        title = QStringLiteral("Activity");
    QStringList people;
    for (const QString &p : activity.participants) {
        const QString cleaned = plain(p);
        if (!cleaned.isEmpty())
            people.append(cleaned);
    }
    QStringList headerParts;
    const QString r = range(activity, now, GregorianCalendar::current(), QLocale());
    if (!r.isEmpty())
        headerParts.append(r);
    if (!people.isEmpty())
        headerParts.append(QStringLiteral("with ") + peopleLabel(people));

    QList<QStringList> sections(5);
    sections[0] = {title, headerParts.join(separator)};
    const auto note = activity.note.note();
    if (note) {
        sections[1].append(plain(note->summary));
        for (const QString &p : note->points)
            sections[2].append(QStringLiteral("- ") + plain(p));
        for (const QString &d : note->decisions)
            sections[3].append(QStringLiteral("Decided: ") + plain(d));
        for (const QString &o : note->open)
            sections[3].append(QStringLiteral("Open: ") + plain(o));
    } else {
        for (const QString &d : activity.details)
            sections[1].append(plain(d));
    }
    for (const auto &todo : MarlTodo::noteTodos(todos)) {
        sections[4].append(QStringLiteral("- [") + (todo.status == MarlTodo::Status::done ? u'x' : u' ')
                           + QStringLiteral("] ") + plain(todo.title));
    }
    QStringList joined;
    for (QStringList &section : sections) {
        section.removeIf([](const QString &line) { return line.isEmpty(); });
        if (!section.isEmpty())
            joined.append(section.join(QLatin1Char('\n')));
    }
    return {title, joined.join(QStringLiteral("\n\n"))};
}

} // namespace marl::ActivityText
