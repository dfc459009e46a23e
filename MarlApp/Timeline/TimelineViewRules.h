#pragma once

#include "Timeline/DayLogs.h"
#include "Timeline/MarlTodo.h"
#include "Timeline/TimelineCalendar.h"
#include "TimelineStore/TimelineStore.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace marl {

// Whether a change of the feed's rows brings its end into view: the first rows of a day always
// do; later ones only while the end is on screen and rows were added.
namespace TimelineFollow {

bool follows(const QStringList &oldIds, const QStringList &newIds, const QString &followed, const QString &day,
             bool atEnd);

} // namespace TimelineFollow

// What one to-do line shows: its check control, its accessibility label and tooltip, the title's
// colour and strike, the live note and the note. Colours are names of the Quiet palette.
struct TodoLine {
    enum class Icon { waiting, live, symbol };

    Icon icon = Icon::symbol;
    QString symbol;
    QString symbolColor;
    bool stoppable = false;
    bool working = false;
    QString label;
    QString help;
    QString title;
    QString titleColor;
    bool struck = false;
    QString strikeColor;
    std::optional<MarlTodo::LiveNote> live;
    QString note;
    QString noteColor;

    bool operator==(const TodoLine &) const = default;

    static TodoLine of(const MarlTodo &todo, std::optional<TimelineStore::TodoBusy> busy,
                       const std::optional<QString> &error, const QDateTime &now);
    // The prefix of the check control's accessibility label, before the title.
    static QString labelPrefix(const MarlTodo &todo, std::optional<TimelineStore::TodoBusy> busy, bool stoppable,
                               bool working);
    // Whether the line's texts move with the time (a running task's clock).
    static bool ticks(const MarlTodo &todo, std::optional<TimelineStore::TodoBusy> busy);
};

// The texts of the log rows.
namespace LogRowText {

// The clock of a group: the time of day, or "—" when its time does not parse.
QString clock(const QString &at, const QLocale &locale);

struct Workout {
    QString title;
    // The names line is left out when the title already starts with the one exercise.
    bool names = false;
    QString namesText;
    // In the muted colour after the names: "+N more" (no-break spaces) and the chevron.
    QString namesSuffix;
    // After the title when the names line is left out.
    QString titleSuffix;
    bool operator==(const Workout &) const = default;
};
Workout workout(const LogGroup &group);

// One nutrition figure: the number, or "—" when the entry has none.
QString figure(const FoodEntry &entry, FoodEntry::Nutrient nutrient);

} // namespace LogRowText

// The rules of the date and month pickers.
namespace TimelinePicker {

struct DayFacts {
    QString key;
    QString number;
    bool inMonth = false;
    bool selected = false;
    bool today = false;
    bool marked = false;
    QString textColor;
    QString dotColor;
    QString accessibleName;
    bool operator==(const DayFacts &) const = default;
};
DayFacts day(const TimelineCalendar::Day &day, const QString &selectedKey, const QString &todayKey,
             const QHash<QString, bool> &markers, const GregorianCalendar &calendar);

// The start of the month `months` away; the month itself when the calendar cannot make it.
QDateTime step(const QDateTime &month, int months, const GregorianCalendar &calendar);
// The month step a finished drag asks for: +1 (to the left), -1 (to the right) or 0.
int dragStep(qreal dx, qreal dy);
// Every day key the month's grid shows, neighbouring days included, in order.
QStringList markerKeys(const QDateTime &month, const GregorianCalendar &calendar);

QString title(const QDateTime &month);
QString shortTitle(const QDateTime &month);

const QStringList &monthNames();
struct Years {
    int lowest = 1900;
    int highest = 2100;
    bool operator==(const Years &) const = default;
};
Years years(int valueYear);
// The first moment of the chosen month (month 0 is January), or `fallback`.
QDateTime confirm(int year, int monthIndex, const QDateTime &fallback, const GregorianCalendar &calendar);

} // namespace TimelinePicker

} // namespace marl
