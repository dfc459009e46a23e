#include "Desktop/EmailComposer.h"
#include "Timeline/Pebble.h"
#include "Timeline/QuietIcon.h"
#include "Timeline/TimelineFeedModel.h"
#include "Timeline/TimelineRefreshFrames.h"
#include "Timeline/TimelineRowTexts.h"
#include "Timeline/TimelineViewRules.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QUrlQuery>

#include <ctime>

using namespace marl;

namespace {

// Suffixes in the log rows are compared character by character, so an ordinary space in place of
// U+00A0 would make those comparisons fail.
const QString nbsp = QStringLiteral("\u00A0");

// Calendar tests derive from this fixture because midnight in the local zone decides which day a
// time belongs to. Their inputs are UTC midnights, which a zone west of UTC would place on the
// previous day.
struct UtcZone : ::testing::Test {
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        // Changing the environment alone is not enough: tzset makes the C library read TZ again,
        // and it has to come after the assignment.
        tzset();
    }
};

// Seconds are zero, and leaving out the hour gives midnight, the form in which the month functions
// below return their first days.
QDateTime utc(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

MarlTodo todo(MarlTodo::Status status)
{
    MarlTodo t;
    t.id = QStringLiteral("t");
    t.title = QStringLiteral("Tidy the desk");
    t.status = status;
    t.kind = MarlTodo::Kind::macTask;
    t.executor = MarlTodo::Executor::marl;
    t.planReady = true;
    t.updatedAt = QStringLiteral("2026-03-02T10:00:00Z");
    return t;
}

// Works on its own copy and leaves the status alone. That lets a case combine a failed status with
// a done resolution and show that the resolution decides the line.
MarlTodo resolvedAs(MarlTodo t, MarlTodo::Resolved resolved)
{
    t.lastChange = MarlTodo::Change{QStringLiteral("person"), resolved, false};
    return t;
}

} // namespace

// The arguments are the rows before and after, the day last followed, the day now shown and
// whether the end is visible. A day not yet followed scrolls even when the end is out of view,
// while a followed day scrolls only if rows were added and the end was showing. Unchanged or empty
// rows do not scroll, even when the followed day differs.
TEST(TimelineFollow, FollowsTheFirstRowsOfADayAndNewRowsOnlyAtTheEnd)
{
    const QStringList none;
    const QStringList two{"activity:a", "log:b"};
    const QStringList three{"activity:a", "log:b", "activity:c"};
    // Same length as the two-row list but with another last id, so a replaced row can be told
    // apart from an added one.
    const QStringList twoOther{"activity:a", "activity:c"};
    struct Case {
        const char *what;
        QStringList before, after;
        QString followed;
        bool atEnd;
        bool follows;
    };
    const Case cases[] = {
        {"an empty list never scrolls", two, none, "2026-03-02", true, false},
        {"empty replaced by empty", none, none, "", true, false},
        {"the first rows of a new day", none, two, "", false, true},
        {"rows of a day not followed yet", two, three, "2026-03-01", false, true},
        {"a new row while the end shows", two, three, "2026-03-02", true, true},
        {"a new row after scrolling up", two, three, "2026-03-02", false, false},
        {"rows changed, same count", two, twoOther, "2026-03-02", true, false},
        {"a row removed", three, two, "2026-03-02", true, false},
        {"nothing changed", two, two, "", true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimelineFollow::follows(c.before, c.after, c.followed, QStringLiteral("2026-03-02"), c.atEnd), c.follows)
            << c.what;
}

TEST(TodoLine, IconsFollowTheFirstRuleThatApplies)
{
    using Busy = TimelineStore::TodoBusy;
    using Icon = TodoLine::Icon;
    // Still has the running status, so the first case proves that approval is looked at before the
    // running state.
    MarlTodo waiting = todo(MarlTodo::Status::running);
    waiting.pendingApproval = true;
    // Differs from the stoppable case only in its executor: the line is live all the same, but
    // cannot be stopped.
    MarlTodo claude = todo(MarlTodo::Status::running);
    claude.executor = MarlTodo::Executor::claude;
    struct Case {
        const char *what;
        MarlTodo todo;
        std::optional<Busy> busy;
        Icon icon;
        const char *symbol;
        const char *color;
        bool stoppable;
    };
    const Case cases[] = {
        {"waiting for approval", waiting, std::nullopt, Icon::waiting, "", "", true},
        {"running, stoppable", todo(MarlTodo::Status::running), std::nullopt, Icon::live, "", "", true},
        {"running elsewhere", claude, std::nullopt, Icon::live, "", "", false},
        {"run requested", todo(MarlTodo::Status::ready), Busy::running, Icon::live, "", "", false},
        {"called off", resolvedAs(todo(MarlTodo::Status::ready), MarlTodo::Resolved::dismissed), std::nullopt, Icon::symbol,
         "xmark.circle", "muted", false},
        {"you did it", resolvedAs(todo(MarlTodo::Status::failed), MarlTodo::Resolved::done), std::nullopt, Icon::symbol,
         "checkmark.circle", "muted", false},
        {"done", todo(MarlTodo::Status::done), std::nullopt, Icon::symbol, "checkmark.circle.fill", "accent", false},
        {"stopped", todo(MarlTodo::Status::stopped), std::nullopt, Icon::symbol, "play.circle", "secondary", false},
        {"failed", todo(MarlTodo::Status::failed), std::nullopt, Icon::symbol, "exclamationmark.circle", "danger", false},
        {"ready", todo(MarlTodo::Status::ready), std::nullopt, Icon::symbol, "circle", "muted", false},
        {"preparing", todo(MarlTodo::Status::preparing), std::nullopt, Icon::symbol, "circle", "muted", false},
    };
    const QDateTime now = utc(2026, 3, 2, 12);
    for (const Case &c : cases) {
        const TodoLine line = TodoLine::of(c.todo, c.busy, std::nullopt, now);
        EXPECT_EQ(line.icon, c.icon) << c.what;
        EXPECT_EQ(line.symbol, QString::fromLatin1(c.symbol)) << c.what;
        EXPECT_EQ(line.symbolColor, QString::fromLatin1(c.color)) << c.what;
        EXPECT_EQ(line.stoppable, c.stoppable) << c.what;
    }
}

TEST(TodoLine, LabelsHelpTitleColourAndStrike)
{
    using Busy = TimelineStore::TodoBusy;
    MarlTodo waiting = todo(MarlTodo::Status::running);
    waiting.pendingApproval = true;
    // An uncertain failure keeps the "Have Marl do: " label, yet its help is the plain title
    // instead of the action.
    MarlTodo uncertain = todo(MarlTodo::Status::failed);
    uncertain.uncertain = true;
    MarlTodo conversation = todo(MarlTodo::Status::ready);
    conversation.lastChange = MarlTodo::Change{QStringLiteral("conversation"), std::nullopt, false};
    struct Case {
        const char *what;
        MarlTodo todo;
        std::optional<Busy> busy;
        const char *label;
        const char *help;
        const char *titleColor;
        bool struck;
    };
    const Case cases[] = {
        {"a stop in flight", todo(MarlTodo::Status::running), Busy::stopping, "Stopping: ", "Tidy the desk", "ink", false},
        {"you did it", resolvedAs(todo(MarlTodo::Status::ready), MarlTodo::Resolved::done), std::nullopt,
         "You did this: ", "Have Marl do this", "muted", true},
        {"called off", resolvedAs(todo(MarlTodo::Status::dismissed), MarlTodo::Resolved::dismissed), std::nullopt,
         "Called off: ", "Tidy the desk", "muted", true},
        {"waiting", waiting, std::nullopt, "Needs your input: ", "Stop", "ink", false},
        {"done", todo(MarlTodo::Status::done), std::nullopt, "Done: ", "Tidy the desk", "secondary", true},
        {"stoppable", todo(MarlTodo::Status::running), std::nullopt, "Stop: ", "Stop", "ink", false},
        {"run requested", todo(MarlTodo::Status::ready), Busy::running, "Working: ", "Have Marl do this", "ink", false},
        {"stopped", todo(MarlTodo::Status::stopped), std::nullopt, "Continue: ", "Have Marl do this", "ink", false},
        {"ready", todo(MarlTodo::Status::ready), std::nullopt, "Have Marl do: ", "Have Marl do this", "ink", false},
        {"uncertain failure", uncertain, std::nullopt, "Have Marl do: ", "Tidy the desk", "ink", false},
        {"a tag that resolves nothing", conversation, std::nullopt, "Have Marl do: ", "Have Marl do this", "ink", false},
    };
    const QDateTime now = utc(2026, 3, 2, 12);
    for (const Case &c : cases) {
        const TodoLine line = TodoLine::of(c.todo, c.busy, std::nullopt, now);
        EXPECT_EQ(line.label, QString::fromUtf8(c.label) + QStringLiteral("Tidy the desk")) << c.what;
        EXPECT_EQ(line.help, QString::fromUtf8(c.help)) << c.what;
        EXPECT_EQ(line.titleColor, QString::fromLatin1(c.titleColor)) << c.what;
        EXPECT_EQ(line.struck, c.struck) << c.what;
    }
    // The strike of a resolved line is muted, of a done one secondary: each its title's colour.
    EXPECT_EQ(TodoLine::of(resolvedAs(todo(MarlTodo::Status::done), MarlTodo::Resolved::done), std::nullopt, std::nullopt, now)
                  .strikeColor,
              "muted");
    // Same status as the check above but without a resolution, which is what moves the colour from
    // muted to secondary.
    EXPECT_EQ(TodoLine::of(todo(MarlTodo::Status::done), std::nullopt, std::nullopt, now).strikeColor, "secondary");
}

// A live note joins the first two parts of the running step with a space and counts from startedAt
// to the given time. From 11:58:25 to 12:00:00 is 95 seconds, shown as 1:35.
TEST(TodoLine, NotesLiveNotesAndTheirColours)
{
    const QDateTime now = utc(2026, 3, 2, 12);
    MarlTodo running = todo(MarlTodo::Status::running);
    running.startedAt = QStringLiteral("2026-03-02T11:58:25Z");
    running.steps = {{QStringLiteral("Opening"), QStringLiteral("the notes app"), QStringLiteral("running")}};
    TodoLine line = TodoLine::of(running, std::nullopt, std::nullopt, now);
    // ASSERT rather than EXPECT, because the next lines dereference the optional and must not run
    // if it is empty.
    ASSERT_TRUE(line.live);
    EXPECT_EQ(line.live->text, "Opening the notes app");
    EXPECT_EQ(line.live->clock, QStringLiteral("1:35"));
    EXPECT_TRUE(TodoLine::ticks(running, std::nullopt));
    EXPECT_EQ(TodoLine::of(running, std::nullopt, std::nullopt, now.addSecs(1)).live->clock, QStringLiteral("1:36"));

    // An error replaces the note, silences the live note and warns.
    line = TodoLine::of(running, std::nullopt, QStringLiteral("Couldn\u2019t stop this. Try again."), now);
    EXPECT_FALSE(line.live);
    EXPECT_EQ(line.note, QStringLiteral("Couldn\u2019t stop this. Try again."));
    EXPECT_EQ(line.noteColor, "warningInk");

    // Copied with its start time and step still set, which shows that approval replaces the step
    // text and drops the clock even though both could be worked out.
    MarlTodo waiting = running;
    waiting.pendingApproval = true;
    line = TodoLine::of(waiting, std::nullopt, std::nullopt, now);
    ASSERT_TRUE(line.live);
    EXPECT_EQ(line.live->text, "Needs your input");
    EXPECT_TRUE(line.live->warning);
    EXPECT_FALSE(line.live->clock);

    EXPECT_EQ(TodoLine::of(todo(MarlTodo::Status::failed), std::nullopt, std::nullopt, now).noteColor, "warningInk");
    EXPECT_EQ(TodoLine::of(todo(MarlTodo::Status::ready), std::nullopt, std::nullopt, now).note, QString());
    EXPECT_FALSE(TodoLine::ticks(todo(MarlTodo::Status::done), std::nullopt));
}

// The German default would write 1234.5 as 1.234,5, so a formatter that used the default locale
// would fail here. Figures are rounded to at most three decimals, 12.3456 becoming 12.346, and
// carry no trailing zeros.
TEST(LogRowText, FiguresUseUsEnglishWhateverTheLocale)
{
    // Captures the current default before it is replaced, so that it can be put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {{1234.5, "1,234.5"}, {12.3456, "12.346"}, {30, "30"}, {0, "0"}, {1000000, "1,000,000"}};
    for (const Case &c : cases)
        EXPECT_EQ(DayLogs::number(c.value), QString::fromLatin1(c.text)) << c.value;
    FoodEntry entry;
    entry.kcal = 1234.5;
    EXPECT_EQ(LogRowText::figure(entry, FoodEntry::Nutrient::kcal), "1,234.5");
    // Only kcal was set on the entry. A nutrient without a value shows a dash, which keeps unknown
    // apart from a real zero.
    EXPECT_EQ(LogRowText::figure(entry, FoodEntry::Nutrient::fat), QStringLiteral("\u2014"));
    // The default locale belongs to the whole process and would otherwise leak into later tests.
    // The checks above use EXPECT, so a failing one does not skip this line.
    QLocale::setDefault(before);
}

TEST(LogRowText, WorkoutNamesLine)
{
    // Builds one group with entries five minutes apart. The sixth lands on 17:55; a seventh would
    // get minute 60, which is no valid time, so keep to six names.
    const auto group = [](QStringList exercises) {
        LogGroup g;
        g.id = QStringLiteral("workout:w");
        g.kind = LogGroup::Kind::workout;
        g.at = QStringLiteral("2026-03-02T17:30:00Z");
        int i = 0;
        for (const QString &e : exercises) {
            WorkoutEntry w;
            w.id = QString::number(i);
            w.exercise = e;
            // The increment sits in this expression, so the id above must be set first to get the
            // same index.
            w.doneAt = QStringLiteral("2026-03-02T17:%1:00Z").arg(30 + 5 * i++, 2, 10, QLatin1Char('0'));
            w.sets = 3;
            w.reps = 10;
            g.workouts.append(w);
        }
        return g;
    };
    // With a single exercise the title already names it. The separate names line is dropped and
    // the chevron goes on the title.
    const auto one = LogRowText::workout(group({"Squats"}));
    EXPECT_TRUE(one.title.startsWith("Squats"));
    EXPECT_FALSE(one.names);
    EXPECT_EQ(one.titleSuffix, nbsp + nbsp + QStringLiteral("\u203A"));

    // The names line lists the first four and counts the rest, 6 - 4 = 2. The chevron moves to its
    // end, leaving the title without a suffix.
    const auto six = LogRowText::workout(group({"Squats", "Lunges", "Push-ups", "Plank", "Deadlifts", "Rows"}));
    EXPECT_TRUE(six.names);
    EXPECT_EQ(six.namesText, QStringLiteral("Squats \u00B7 Lunges \u00B7 Push-ups \u00B7 Plank"));
    EXPECT_EQ(six.namesSuffix, nbsp + "+2" + nbsp + "more" + nbsp + nbsp + QStringLiteral("\u203A"));
    EXPECT_TRUE(six.titleSuffix.isEmpty());

    // Repeated exercises count once; a title that does not start with the one name keeps the line.
    const auto repeated = LogRowText::workout(group({"Gym", "Gym"}));
    EXPECT_FALSE(repeated.title.startsWith("Gym"));
    EXPECT_TRUE(repeated.names);
    EXPECT_EQ(repeated.namesText, "Gym");
    EXPECT_EQ(repeated.namesSuffix, nbsp + nbsp + QStringLiteral("\u203A"));

    // Unreadable times give the same dash as missing figures.
    EXPECT_EQ(LogRowText::clock(QStringLiteral("not a time"), QLocale()), QStringLiteral("\u2014"));
}

// Selection decides the text colour first, then belonging to another month, then being today. So
// today in a neighbouring cell is quiet rather than accent, while a selected neighbouring day is
// still onAccent. The dot colour depends on selection alone and is filled in even for a day
// without a mark.
TEST_F(UtcZone, DayButtonsColoursAndNames)
{
    const GregorianCalendar calendar = GregorianCalendar::current();
    // Holds both a false entry and, for 9 March, no entry at all. Both must come out as unmarked.
    const QHash<QString, bool> markers{{"2026-03-02", true}, {"2026-03-03", false}, {"2026-02-28", true}};
    const auto facts = [&](int y, int m, int d, bool inMonth, const char *selected) {
        return TimelinePicker::day({utc(y, m, d), inMonth}, QString::fromLatin1(selected), "2026-03-02", markers, calendar);
    };
    struct Case {
        const char *what;
        TimelinePicker::DayFacts facts;
        const char *text;
        const char *dot;
        bool marked;
    };
    const Case cases[] = {
        {"today, not selected", facts(2026, 3, 2, true, "2026-03-05"), "accent", "quiet", true},
        {"today, selected", facts(2026, 3, 2, true, "2026-03-02"), "onAccent", "onAccent", true},
        {"another day", facts(2026, 3, 3, true, "2026-03-05"), "ink", "quiet", false},
        {"a neighbouring day", facts(2026, 2, 28, false, "2026-03-05"), "quiet", "quiet", true},
        {"today in a neighbouring cell", facts(2026, 3, 2, false, "2026-03-05"), "quiet", "quiet", true},
        {"a neighbouring day, selected", facts(2026, 2, 28, false, "2026-02-28"), "onAccent", "onAccent", true},
        {"a day without an entry", facts(2026, 3, 9, true, "2026-03-05"), "ink", "quiet", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.facts.textColor, QString::fromLatin1(c.text)) << c.what;
        EXPECT_EQ(c.facts.dotColor, QString::fromLatin1(c.dot)) << c.what;
        EXPECT_EQ(c.facts.marked, c.marked) << c.what;
    }
    EXPECT_EQ(facts(2026, 3, 2, true, "").accessibleName, "Monday, March 2, 2026, today, timeline activity");
    // Being outside the month changes the colours but not the spoken name, which still says today
    // and mentions the activity.
    EXPECT_EQ(facts(2026, 3, 2, false, "").accessibleName, "Monday, March 2, 2026, today, timeline activity");
    EXPECT_EQ(facts(2026, 3, 3, true, "").accessibleName, "Tuesday, March 3, 2026");
    EXPECT_EQ(facts(2026, 2, 28, false, "").number, "28");
}

// The grid has as many weeks as the month touches. February 2027 starts on a Monday and has 28
// days, filling exactly 4. March 2026 starts on a Sunday, so 6 leading days + 31 = 37 cells need 6
// weeks.
TEST_F(UtcZone, MonthGridStepsDragsAndMarkers)
{
    const GregorianCalendar calendar = GregorianCalendar::current();
    EXPECT_EQ(TimelineCalendar::weeks(utc(2027, 2, 10), calendar).size(), 4);
    EXPECT_EQ(TimelineCalendar::weeks(utc(2026, 3, 20), calendar).size(), 6);

    struct Step {
        QDateTime from;
        int by;
        QDateTime to;
    };
    // Steps land on midnight of the first day. 31 January 15:00 plus one month gives 1 February,
    // neither a clamped 28 February nor an overflow into March. Stepping past December 2100 works
    // too, so the year range of the month picker does not limit it.
    const Step steps[] = {
        {utc(2026, 3, 1), 1, utc(2026, 4, 1)},
        {utc(2026, 1, 1), -1, utc(2025, 12, 1)},
        {utc(2100, 12, 1), 1, utc(2101, 1, 1)},
        {utc(2026, 1, 31, 15), 1, utc(2026, 2, 1)},
    };
    for (const Step &s : steps)
        EXPECT_EQ(TimelinePicker::step(s.from, s.by, calendar), s.to) << s.from.toString(Qt::ISODate).toStdString();

    struct Drag {
        qreal dx, dy;
        int step;
    };
    // A drag counts from 40 across, as long as it strays less than 20 up or down. Left goes
    // forward and right goes back. The vertical limit does not grow with the distance: 200 across
    // with 20 down still does nothing.
    const Drag drags[] = {{-39, 0, 0}, {-40, 19, 1}, {-40, -19, 1}, {60, 25, 0}, {60, 19.9, -1}, {40, 0, -1}, {-200, 20, 0}};
    for (const Drag &d : drags)
        EXPECT_EQ(TimelinePicker::dragStep(d.dx, d.dy), d.step) << d.dx << " " << d.dy;

    // March 2026 starts on a Sunday: the grid runs from Monday 23 February to Sunday 5 April.
    const QStringList keys = TimelinePicker::markerKeys(utc(2026, 3, 1), calendar);
    // Six days of February, 31 of March and five of April make 42, so neighbouring days in the
    // grid get their markers as well.
    EXPECT_EQ(keys.size(), 42);
    EXPECT_EQ(keys.first(), "2026-02-23");
    EXPECT_EQ(keys.last(), "2026-04-05");
    EXPECT_TRUE(keys.contains("2026-03-31"));

    EXPECT_EQ(TimelinePicker::title(utc(2026, 3, 1)), "March 2026");
    EXPECT_EQ(TimelinePicker::shortTitle(utc(2026, 3, 1)), "Mar 2026");
}

// The range runs from 1900 to 2100 and stretches just far enough to include the given year: 1850
// lowers the start, 2150 raises the end.
TEST_F(UtcZone, MonthPickerYearsAndConfirmation)
{
    struct Range {
        int year, lowest, highest;
    };
    const Range ranges[] = {{1850, 1850, 2100}, {2026, 1900, 2100}, {2150, 1900, 2150}, {1900, 1900, 2100}};
    for (const Range &r : ranges)
        EXPECT_EQ(TimelinePicker::years(r.year), (TimelinePicker::Years{r.lowest, r.highest})) << r.year;

    const GregorianCalendar calendar = GregorianCalendar::current();
    // Months count from zero here, as indexes into monthNames: 11 is December and 2 is March.
    // QDate counts from one, hence the 12 and 3 in the expected dates.
    EXPECT_EQ(TimelinePicker::confirm(2100, 11, utc(2026, 3, 1), calendar), utc(2100, 12, 1));
    EXPECT_EQ(TimelinePicker::confirm(2026, 2, utc(2026, 1, 1), calendar), utc(2026, 3, 1));
    EXPECT_EQ(TimelinePicker::monthNames().size(), 12);
    EXPECT_EQ(TimelinePicker::monthNames().first(), "January");
    EXPECT_EQ(TimelinePicker::monthNames().last(), "December");
}

// Extra line height is the wanted height minus the natural one, never below zero. Stroke width is
// the icon size divided by 16, so 13 gives 0.8125 without rounding to whole or half pixels.
TEST(Pebble, LineHeightsClampAndIconStrokes)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    const QFontMetricsF metrics(font);
    // Leading is part of the natural height. Leaving it out would make the expected extras too
    // large for fonts that have some.
    const qreal natural = metrics.ascent() + metrics.descent() + metrics.leading();
    EXPECT_DOUBLE_EQ(Pebble::lineExtra(metrics, natural + 4), 4);
    EXPECT_DOUBLE_EQ(Pebble::lineExtra(metrics, natural), 0);
    EXPECT_DOUBLE_EQ(Pebble::lineExtra(metrics, natural - 5), 0);
    EXPECT_DOUBLE_EQ(Pebble::lineExtra(metrics, 0), 0);

    struct Stroke {
        qreal size, width;
    };
    for (const Stroke &s : {Stroke{24, 1.5}, Stroke{12, 0.75}, Stroke{13, 0.8125}})
        EXPECT_DOUBLE_EQ(Pebble::iconStrokeWidth(s.size), s.width) << s.size;

    // The chevrons on their grid, scaled into the rectangle (each axis on its own).
    const QPainterPath down = QuietIcon::path(QStringLiteral("down"), QRectF(10, 20, 48, 24));
    ASSERT_EQ(down.elementCount(), 3);
    EXPECT_EQ(QPointF(down.elementAt(0)), QPointF(24, 30));
    EXPECT_EQ(QPointF(down.elementAt(1)), QPointF(34, 35));
    EXPECT_EQ(QPointF(down.elementAt(2)), QPointF(44, 30));
    EXPECT_EQ(QPointF(QuietIcon::path(QStringLiteral("back"), QRectF(0, 0, 24, 24)).elementAt(1)), QPointF(8, 12));
    EXPECT_EQ(QPointF(QuietIcon::path(QStringLiteral("arrow"), QRectF(0, 0, 24, 24)).elementAt(1)), QPointF(16, 12));
    // A name without a drawing yields an empty path instead of a fallback icon.
    EXPECT_TRUE(QuietIcon::path(QStringLiteral("up"), QRectF(0, 0, 24, 24)).isEmpty());

    Pebble pebble;
    // Words split at the ordinary space only, so the no-break space keeps the time and AM
    // together. Within a word each digit becomes its own run, while neighbouring other characters
    // share one.
    const QVariantList words = pebble.tabularWords(QStringLiteral("By 9:05\u00A0AM"));
    ASSERT_EQ(words.size(), 2);
    const QVariantList clock = words[1].toList();
    QStringList runs;
    // Digit runs get a # here, so one string comparison covers both text and flag.
    for (const QVariant &r : clock)
        runs.append(r.toMap().value("text").toString() + (r.toMap().value("digit").toBool() ? "#" : ""));
    EXPECT_EQ(runs, (QStringList{"9#", ":", "0#", "5#", QStringLiteral("\u00A0AM")}));
}

// At width 100 the segment travels 128, from -28 to 100, and then starts over. The motion eases in
// and out: a quarter of the period covers only 0.125 of the way (-12), half covers 0.5 (36) and
// three quarters cover 0.875 (84).
TEST(TimelineRefreshFrames, TheSegmentCrossesTheLineEvery1point4Seconds)
{
    EXPECT_DOUBLE_EQ(TimelineRefreshFrames::offsetAt(0, 100), -28);
    EXPECT_NEAR(TimelineRefreshFrames::offsetAt(0.7, 100), 36, 1e-9);
    EXPECT_NEAR(TimelineRefreshFrames::offsetAt(1.4, 100), -28, 1e-9);
    EXPECT_NEAR(TimelineRefreshFrames::offsetAt(0.35, 100), 0.125 * 128 - 28, 1e-9);
    EXPECT_NEAR(TimelineRefreshFrames::offsetAt(1.05, 100), 0.875 * 128 - 28, 1e-9);
    // Just before the wrap the segment may reach the far edge but not overshoot it.
    EXPECT_LT(TimelineRefreshFrames::offsetAt(1.3999, 100), 100 + 1e-6);
}

// The body holds characters with a meaning of their own in a URL: &, =, #, ? and line breaks.
// Unless they are percent-encoded, & would start another query item and # a fragment. Exactly two
// items, an unchanged decoded body and no fragment show that the text stays data. The empty path
// means that no recipient is filled in.
TEST(EmailComposer, TheMailtoAddressCarriesOnlyTheSubjectAndTheBody)
{
    const QUrl address = EmailComposer::mailto(QStringLiteral("Lunch & plans"),
                                               QStringLiteral("Hi\nto: a@b.c&cc=evil@example.com\r\nBcc: x@y.z #1 ?"));
    EXPECT_EQ(address.scheme(), "mailto");
    EXPECT_TRUE(address.path().isEmpty());
    const QUrlQuery query(address);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, "subject");
    EXPECT_EQ(items[0].second, "Lunch & plans");
    EXPECT_EQ(items[1].first, "body");
    EXPECT_EQ(items[1].second, QStringLiteral("Hi\nto: a@b.c&cc=evil@example.com\r\nBcc: x@y.z #1 ?"));
    EXPECT_FALSE(address.hasFragment());
    EXPECT_EQ(address.toEncoded(),
              "mailto:?subject=Lunch%20%26%20plans&body=Hi%0Ato%3A%20a%40b.c%26cc%3Devil%40example.com%0D%0ABcc%3A%20x%40y.z%20%231%20%3F");
}

// Applying a list compares it with the current rows by id and reports only the differences, so a
// view can keep its state for rows that stay.
TEST(TimelineFeedModel, AppliesNewRowsInPlace)
{
    const auto entry = [](const char *id, const char *text = "x") {
        return TimelineFeedEntry{QString::fromLatin1(id), QStringLiteral("activity"), false, false, false,
                                 QVariantMap{{"title", QString::fromLatin1(text)}}};
    };
    const auto list = [&](std::initializer_list<const char *> ids) {
        QList<TimelineFeedEntry> out;
        for (const char *id : ids)
            out.append(entry(id));
        return out;
    };
    TimelineFeedModel model;
    model.apply(list({"a", "b", "c"}));
    EXPECT_EQ(model.ids(), (QStringList{"a", "b", "c"}));

    struct Counts {
        int data = 0, inserted = 0, removed = 0, moved = 0, reset = 0;
    } counts;
    // Connected after the first apply, so that filling the empty model is not counted.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++counts.data; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++counts.inserted; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++counts.removed; });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++counts.moved; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++counts.reset; });

    // The same rows: nothing is told. One row changed: only it.
    model.apply(list({"a", "b", "c"}));
    EXPECT_EQ(counts.data + counts.inserted + counts.removed + counts.moved, 0);
    auto changed = list({"a", "b", "c"});
    changed[1].row.insert("title", "y");
    model.apply(changed);
    EXPECT_EQ(counts.data, 1);
    EXPECT_EQ(model.entries()[1].row.value("title"), "y");

    // Removed, moved and new rows; a repeated id counts once.
    model.apply(list({"c", "d", "a", "a"}));
    EXPECT_EQ(model.ids(), (QStringList{"c", "d", "a"}));
    EXPECT_EQ(counts.removed, 1);
    EXPECT_EQ(counts.moved, 1);
    EXPECT_EQ(counts.inserted, 1);
    // Covers every apply since the signals were connected, including the unchanged list, whose sum
    // above leaves resets out.
    EXPECT_EQ(counts.reset, 0);
    EXPECT_EQ(model.indexOf("d"), 1);
    EXPECT_EQ(model.indexOf("b"), -1);
    model.apply({});
    EXPECT_EQ(model.count(), 0);
}
