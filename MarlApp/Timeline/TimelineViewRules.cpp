/*
 * Turns timeline data into the texts, symbol names and colour names that the views show, and holds
 * the small decisions behind scrolling and the pickers. The functions keep no state between calls;
 * the current moment reaches them as an argument, such as `now` or `todayKey`. Many results come
 * from a chain of tests in which the first match wins, so the order of the branches is part of the
 * rule. Month arithmetic is done on local dates in the calendar's time zone and falls back to a
 * given value when no valid date comes out.
 */
#include "Timeline/TimelineViewRules.h"

#include "Timeline/TimelineTime.h"

#include <QLocale>

#include <cmath>

namespace marl {

namespace {
const QString nbsp = QStringLiteral("\u00A0");
}

bool TimelineFollow::follows(const QStringList &oldIds, const QStringList &newIds, const QString &followed,
                             const QString &day, bool atEnd)
{
    // An emptied or unchanged feed never scrolls, not even when the day differs; the day test
    // below counts only once there are rows.
    if (newIds.isEmpty() || oldIds == newIds)
        return false;
    if (followed != day)
        return true;
    // Only the number of rows is compared: going from 5 to 6 at the end follows, while swapping
    // one row for another at the same count does not.
    return atEnd && newIds.size() > oldIds.size();
}

// ---- to-do lines ----

QString TodoLine::labelPrefix(const MarlTodo &todo, std::optional<TimelineStore::TodoBusy> busy, bool stoppable,
                              bool working)
{
    // A stop in progress comes first because the status may still read running, which would
    // otherwise give one of the later prefixes.
    if (busy == TimelineStore::TodoBusy::stopping)
        return QStringLiteral("Stopping: ");
    if (const auto tag = todo.rowTag(); tag && todo.resolved())
        return *tag + QStringLiteral(": ");
    if (todo.status == MarlTodo::Status::running && todo.pendingApproval)
        return QStringLiteral("Needs your input: ");
    if (todo.status == MarlTodo::Status::done)
        return QStringLiteral("Done: ");
    // Tested before `working`, since a running task that can be stopped is both and the control
    // should name what a tap does.
    if (stoppable)
        return QStringLiteral("Stop: ");
    if (working)
        return QStringLiteral("Working: ");
    if (todo.status == MarlTodo::Status::stopped)
        return QStringLiteral("Continue: ");
    return QStringLiteral("Have Marl do: ");
}

bool TodoLine::ticks(const MarlTodo &todo, std::optional<TimelineStore::TodoBusy>)
{
    return todo.status == MarlTodo::Status::running;
}

TodoLine TodoLine::of(const MarlTodo &todo, std::optional<TimelineStore::TodoBusy> busy,
                      const std::optional<QString> &error, const QDateTime &now)
{
    using Status = MarlTodo::Status;
    TodoLine line;
    // Any busy mark rules out stopping. An unresolved to-do that is neither running nor done but
    // has the busy mark `running` thus gets the live icon and the prefix "Working: ".
    line.stoppable = !busy && todo.canStop();
    line.working = todo.status == Status::running || busy == TimelineStore::TodoBusy::running;
    const auto resolved = todo.resolved();
    const bool done = todo.status == Status::done;

    const auto symbol = [&](const char *name, const char *color) {
        line.symbol = QString::fromLatin1(name);
        line.symbolColor = QString::fromLatin1(color);
    };
    // Waiting and live leave `symbol` and `symbolColor` empty; the remaining branches keep the
    // default icon kind and fill both. The resolution is tested before the status, so a failed
    // to-do that was dismissed shows the muted cross and not the danger mark.
    if (todo.status == Status::running && todo.pendingApproval)
        line.icon = Icon::waiting;
    else if (line.working)
        line.icon = Icon::live;
    else if (resolved == MarlTodo::Resolved::dismissed)
        symbol("xmark.circle", "muted");
    else if (resolved == MarlTodo::Resolved::done)
        symbol("checkmark.circle", "muted");
    else if (done)
        symbol("checkmark.circle.fill", "accent");
    else if (todo.status == Status::stopped)
        symbol("play.circle", "secondary");
    else if (todo.status == Status::failed)
        symbol("exclamationmark.circle", "danger");
    else
        symbol("circle", "muted");

    line.label = labelPrefix(todo, busy, line.stoppable, line.working) + todo.title;
    if (line.stoppable)
        line.help = QStringLiteral("Stop");
    else if (todo.startsOnTap())
        line.help = QStringLiteral("Have Marl do this");
    else
        line.help = todo.title;

    line.title = todo.title;
    line.titleColor = resolved ? QStringLiteral("muted") : done ? QStringLiteral("secondary") : QStringLiteral("ink");
    line.struck = resolved.has_value() || done;
    line.strikeColor = resolved ? QStringLiteral("muted") : QStringLiteral("secondary");

    // An error takes the place of the live note; the error itself goes into the note below.
    if (!error)
        line.live = todo.liveNote(now);
    line.note = todo.note(now, error);
    line.noteColor = (todo.status == Status::failed || error) ? QStringLiteral("warningInk") : QStringLiteral("secondary");
    return line;
}

// ---- log rows ----

QString LogRowText::clock(const QString &at, const QLocale &locale)
{
    const auto date = TimelineTime::date(at);
    return date ? TimelineTime::clock(*date, locale) : QStringLiteral("\u2014");
}

LogRowText::Workout LogRowText::workout(const LogGroup &group)
{
    Workout w;
    w.title = DayLogs::title(group);
    const auto names = DayLogs::workoutNames(group, 4);
    const QString chevron = nbsp + nbsp + QStringLiteral("\u203A");
    // With the title "Squat 3x5" and the single name "Squat", a names line would only repeat the
    // title, so `names` stays false and the chevron follows the title instead.
    const bool leftOut = names.names.size() == 1 && names.more == 0 && w.title.startsWith(names.names.first());
    if (leftOut) {
        w.titleSuffix = chevron;
        return w;
    }
    w.names = true;
    w.namesText = names.names.join(QStringLiteral(" \u00B7 "));
    // Two names with 3 more give "A · B" as the text and "+3 more" plus the chevron as the suffix.
    // The no-break spaces keep the suffix from being split at a line end.
    if (names.more > 0)
        w.namesSuffix = nbsp + QStringLiteral("+") + QString::number(names.more) + nbsp + QStringLiteral("more");
    w.namesSuffix += chevron;
    return w;
}

QString LogRowText::figure(const FoodEntry &entry, FoodEntry::Nutrient nutrient)
{
    const auto value = entry.value(nutrient);
    return value ? DayLogs::number(*value) : QStringLiteral("\u2014");
}

// ---- pickers ----

TimelinePicker::DayFacts TimelinePicker::day(const TimelineCalendar::Day &day, const QString &selectedKey,
                                             const QString &todayKey, const QHash<QString, bool> &markers,
                                             const GregorianCalendar &calendar)
{
    DayFacts f;
    // The selection, today and the markers are all matched by this key, so callers must pass keys
    // in the form TimelineTime::dayKey gives.
    f.key = TimelineTime::dayKey(day.date, calendar);
    f.number = QString::number(day.date.toTimeZone(calendar.timeZone).date().day());
    f.inMonth = day.inMonth;
    f.selected = f.key == selectedKey;
    f.today = f.key == todayKey;
    f.marked = markers.value(f.key, false);
    // Selection wins over the month, and the month over today: today shown as a neighbouring
    // month's day stays "quiet", though its accessible name still says ", today".
    if (f.selected)
        f.textColor = QStringLiteral("onAccent");
    else if (!day.inMonth)
        f.textColor = QStringLiteral("quiet");
    else
        f.textColor = f.today ? QStringLiteral("accent") : QStringLiteral("ink");
    f.dotColor = f.selected ? QStringLiteral("onAccent") : QStringLiteral("quiet");
    f.accessibleName = TimelineTime::fullDate(day.date);
    if (f.today)
        f.accessibleName += QStringLiteral(", today");
    if (f.marked)
        f.accessibleName += QStringLiteral(", timeline activity");
    return f;
}

QDateTime TimelinePicker::step(const QDateTime &month, int months, const GregorianCalendar &calendar)
{
    // The month has to be read in the calendar's zone: midnight on 1 March at UTC+2 is still the
    // last day of February in UTC.
    const QDate local = month.toTimeZone(calendar.timeZone).date();
    const QDate moved = local.addMonths(months);
    if (!moved.isValid())
        return month;
    // addMonths shortens the day where needed (31 January plus one month gives the end of
    // February), and taking day 1 then drops the day altogether. startOfDay is used because a
    // clock change can make a day begin later than 00:00.
    const QDateTime start = QDate(moved.year(), moved.month(), 1).startOfDay(calendar.timeZone);
    return start.isValid() ? start : month;
}

int TimelinePicker::dragStep(qreal dx, qreal dy)
{
    // Short or slanted drags do nothing. A dx of -60 with a dy of 5 gives 1, and 40 with 19 gives
    // -1, while a dx of 39 or a dy of 20 gives 0.
    if (std::abs(dx) < 40 || std::abs(dy) >= 20)
        return 0;
    return dx < 0 ? 1 : -1;
}

QStringList TimelinePicker::markerKeys(const QDateTime &month, const GregorianCalendar &calendar)
{
    QStringList keys;
    // Uses the same key function as day(), so markers stored under these keys are found again
    // there.
    for (const auto &week : TimelineCalendar::weeks(month, calendar)) {
        for (const auto &d : week)
            keys.append(TimelineTime::dayKey(d.date, calendar));
    }
    return keys;
}

QString TimelinePicker::title(const QDateTime &month)
{
    return TimelineTime::formatPattern(month, QLocale(QLocale::English, QLocale::UnitedStates),
                                       QStringLiteral("MMMM yyyy"));
}

QString TimelinePicker::shortTitle(const QDateTime &month)
{
    return TimelineTime::formatPattern(month, QLocale(QLocale::English, QLocale::UnitedStates),
                                       QStringLiteral("MMM yyyy"));
}

const QStringList &TimelinePicker::monthNames()
{
    // Built once on the first call, which is why a reference can be returned; the names stay
    // English whatever the user's locale.
    static const QStringList names = [] {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QStringList out;
        for (int m = 1; m <= 12; ++m)
            out.append(english.standaloneMonthName(m, QLocale::LongFormat));
        return out;
    }();
    return names;
}

TimelinePicker::Years TimelinePicker::years(int valueYear)
{
    // The range widens to take in the current value: 2024 gives 1900 to 2100, 1850 gives 1850 to
    // 2100, and 2150 gives 1900 to 2150.
    return {std::min(valueYear, 1900), std::max(valueYear, 2100)};
}

QDateTime TimelinePicker::confirm(int year, int monthIndex, const QDateTime &fallback, const GregorianCalendar &calendar)
{
    // The index counts from 0 and QDate from 1, so 11 is December and 12 makes an invalid date
    // that returns the fallback.
    const QDate first(year, monthIndex + 1, 1);
    if (!first.isValid())
        return fallback;
    const QDateTime start = first.startOfDay(calendar.timeZone);
    return start.isValid() ? start : fallback;
}

} // namespace marl
