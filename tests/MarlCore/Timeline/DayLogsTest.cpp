#include "TimelineTestUtil.h"

#include "Timeline/DayLogs.h"
#include "Timeline/TimelineCalendar.h"
#include "Timeline/TimelineRow.h"

#include <gtest/gtest.h>

using namespace marl;
using namespace marl::test;

namespace {

WorkoutEntry workout(const char *id, const char *exercise, const char *at)
{
    WorkoutEntry w;
    w.id = QString::fromLatin1(id);
    w.exercise = QString::fromLatin1(exercise);
    w.doneAt = QString::fromLatin1(at);
    return w;
}

LogGroup group(const QList<WorkoutEntry> &workouts)
{
    LogGroup g;
    g.kind = LogGroup::Kind::workout;
    g.workouts = workouts;
    return g;
}

} // namespace

TEST(DayLogs, DecodesAndGroupsARealisticDay)
{
    const auto groups = DayLogs::decode(fixture("day-logs.json"));
    ASSERT_TRUE(groups);
    QStringList ids;
    for (const auto &g : *groups)
        ids.append(g.id);
    // The unreadable workout sorts first; blocks chain within an hour of the previous workout.
    EXPECT_EQ(ids, (QStringList{"workout:w5", "food:r1", "workout:w1", "food:f3", "workout:w4", "food:f6"}));
    const LogGroup &breakfast = groups->at(1);
    EXPECT_EQ(breakfast.at, "2024-05-07T08:00:00Z");
    EXPECT_EQ(breakfast.title, "Eggs and toast");
    EXPECT_EQ(groups->at(2).workouts.size(), 3);
    EXPECT_EQ(DayLogs::title(groups->at(2)), QStringLiteral("Rows \u00B7 9\u00D78"));
    EXPECT_FALSE(groups->at(3).food.first().kcal); // a string of digits is not a number
    EXPECT_TRUE(DayLogs::open(groups->at(3)));
    const FoodEntry &salad = groups->at(5).food.first();
    EXPECT_EQ(salad.numbersSaid, (QStringList{"kcal", "Protein"}));
    EXPECT_EQ(salad.state(FoodEntry::Nutrient::protein), FoodEntry::NutrientState::estimated);
    EXPECT_EQ(salad.state(FoodEntry::Nutrient::kcal), FoodEntry::NutrientState::exact);
    EXPECT_EQ(salad.state(FoodEntry::Nutrient::fat), FoodEntry::NutrientState::missing);

    // Without the envelope the same groups come out; a bare array or text is no reply.
    QByteArray bare = fixture("day-logs.json").trimmed();
    bare = bare.mid(bare.indexOf(':') + 1);
    bare.chop(1);
    EXPECT_EQ(DayLogs::decode(bare), groups);
    EXPECT_EQ(DayLogs::decode(R"({"data":{}})"), QList<LogGroup>{});
    EXPECT_FALSE(DayLogs::decode("[]"));
    EXPECT_FALSE(DayLogs::decode("nope"));
}

TEST(DayLogs, BlocksAndTitles)
{
    EXPECT_EQ(DayLogs::blocks({workout("a", "x", "2024-05-07T10:00:00Z"), workout("b", "x", "2024-05-07T11:00:01Z")}).size(), 2);
    EXPECT_EQ(DayLogs::blocks({workout("a", "x", "2024-05-07T10:00:00Z"), workout("b", "x", "2024-05-07T11:00:00Z")}).size(), 1);

    EXPECT_EQ(DayLogs::listTitle({"Eggs", "Toast", "Orange juice"}), "Eggs, toast and orange juice");
    EXPECT_EQ(DayLogs::listTitle({"Eggs", "BLT", "Coffee", "Toast"}), "Eggs, BLT and 2 more");
    EXPECT_EQ(DayLogs::listTitle({"BLT"}), "BLT");

    for (const auto &[v, text] : std::initializer_list<std::pair<double, const char *>>{
             {12, "12"}, {2.96, "3"}, {-1.5, "-1.5"}, {2.5, "2.5"}})
        EXPECT_EQ(DayLogs::format(v), text);

    const auto summary = [](auto setup) {
        WorkoutEntry w;
        setup(w);
        return DayLogs::workoutSummary(w);
    };
    EXPECT_EQ(summary([](WorkoutEntry &w) { w.sets = 3; w.reps = 10; w.weight = 135; }), QStringLiteral("3\u00D710 \u00B7 135 lb"));
    EXPECT_EQ(summary([](WorkoutEntry &w) { w.sets = 1; w.reps = 12; }), "12 reps");
    EXPECT_EQ(summary([](WorkoutEntry &w) { w.sets = 4; }), QStringLiteral("4 sets \u00B7 reps?"));
    EXPECT_EQ(summary([](WorkoutEntry &w) { w.weight = 20; w.addedWeight = true; w.weightUnit = "kg"; }), "+20 kg");
    EXPECT_EQ(summary([](WorkoutEntry &) {}), "");
    EXPECT_EQ(summary([](WorkoutEntry &w) { w.seconds = 1830; w.meters = 5000; }), QStringLiteral("31 min \u00B7 5 km"));
    EXPECT_EQ(summary([](WorkoutEntry &w) { w.seconds = 20; }), "1 min");
    EXPECT_EQ(summary([](WorkoutEntry &w) { w.bandPending = true; }), "Band data pending");
    EXPECT_EQ(summary([](WorkoutEntry &w) { w.type = "cardio"; }), "Logged");

    auto reps = [](double r) {
        auto w = workout("a", "Squat", "2024-05-07T10:00:00Z");
        w.sets = 3;
        w.reps = r;
        return w;
    };
    EXPECT_EQ(DayLogs::title(group({reps(8), reps(8), reps(10)})), QStringLiteral("Squat \u00B7 9 sets"));
    auto gym = workout("g", "GYM", "2024-05-07T10:00:00Z");
    gym.seconds = 900;
    EXPECT_EQ(DayLogs::title(group({gym})), QStringLiteral("Workout \u00B7 15\u00A0min"));
    EXPECT_EQ(DayLogs::title(group({workout("a", "Squat", "2024-05-07T10:00:00Z"), workout("b", "Press", "2024-05-07T10:40:00Z")})),
              QStringLiteral("Squat and press \u00B7 40\u00A0min"));
    auto run = workout("b", "Run", "2024-05-07T10:40:00Z");
    run.type = QStringLiteral("cardio");
    EXPECT_EQ(DayLogs::title(group({workout("a", "Squat", "2024-05-07T10:00:00Z"), run})),
              QStringLiteral("Workout \u00B7 40\u00A0min"));
    EXPECT_EQ(DayLogs::title(group({workout("a", "Squat", "2024-05-07T10:00:00Z"), workout("b", "Press", "2024-05-07T10:00:00Z")})),
              "Squat and press");
    EXPECT_EQ(DayLogs::title(group({})), "Workout");
    EXPECT_EQ(DayLogs::workoutNames(group({reps(8), run, reps(3)}), 1), (DayLogs::Names{{"Squat"}, 1}));
}

TEST(DayLogs, RunningTotalsCarryMarksAcrossMeals)
{
    const auto food = [](const char *id, std::optional<double> kcal, bool said, bool live = true) {
        FoodEntry f;
        f.id = QString::fromLatin1(id);
        f.name = f.id;
        f.kcal = kcal;
        f.estimated = !said;
        f.live = live;
        return f;
    };
    LogGroup first{"food:1", LogGroup::Kind::food, "2024-05-07T08:00:00Z", "", {food("a", 300, true), food("b", 500, false)}, {}};
    LogGroup second{"food:2", LogGroup::Kind::food, "2024-05-07T12:00:00Z", "", {food("c", 200, true), food("d", 1234.5678, true, false)}, {}};
    LogGroup workoutGroup{"workout:w", LogGroup::Kind::workout, "2024-05-07T09:00:00Z", "", {}, {workout("w", "x", "2024-05-07T09:00:00Z")}};
    const auto lines = DayLogs::runningTotals({second, workoutGroup, first}, [](const QString &) { return QStringLiteral("8:00 AM"); });
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.value("food:1"), QStringLiteral("By 8:00\u00A0AM \u00B7 800\u00A0kcal (estimated) \u00B7 protein \u2014\u00A0g"
                                                    " \u00B7 carbs \u2014\u00A0g \u00B7 fat \u2014\u00A0g"));
    EXPECT_TRUE(lines.value("food:2").contains(QStringLiteral("1,000\u00A0kcal (estimated)")));

    LogGroup big{"food:3", LogGroup::Kind::food, "2024-05-07T08:00:00Z", "", {food("e", 1234.5678, true), food("f", std::nullopt, true)}, {}};
    EXPECT_TRUE(DayLogs::runningTotals({big}, [](const QString &) { return QString(); })
                    .value("food:3")
                    .contains(QStringLiteral("1,234.568\u00A0kcal (partial total)")));
    EXPECT_EQ(DayLogs::kcal(second), 200);
}

TEST(DayLogs, HidesActivitiesCoveredByALog)
{
    auto meal = activity("m", "2024-05-07T12:00:00Z", "2024-05-07T12:40:00Z");
    meal.icon = QStringLiteral("meal");
    const auto foodAt = [](const char *at) { return LogGroup{"food:x", LogGroup::Kind::food, QString::fromLatin1(at), "", {}, {}}; };
    const auto workoutAt = [](const char *at) { return LogGroup{"workout:x", LogGroup::Kind::workout, QString::fromLatin1(at), "", {}, {}}; };
    EXPECT_TRUE(DayLogs::hides(meal, {foodAt("2024-05-07T12:55:00Z")}));
    EXPECT_FALSE(DayLogs::hides(meal, {foodAt("2024-05-07T12:55:01Z")}));
    EXPECT_FALSE(DayLogs::hides(meal, {workoutAt("2024-05-07T12:30:00Z")}));

    auto talk = activity("t", "2024-05-07T12:00:00Z", "2024-05-07T12:40:00Z");
    for (const auto &[headline, icon, hidden] : std::initializer_list<std::tuple<const char *, const char *, bool>>{
             {"We ATE pasta", nullptr, true}, {"We skated", nullptr, false}, {"Chat", "Meal", false}, {"Chat", "coffee", true}}) {
        talk.headline = QString::fromLatin1(headline);
        talk.icon = icon ? std::optional<QString>(QString::fromLatin1(icon)) : std::nullopt;
        EXPECT_EQ(DayLogs::hides(talk, {foodAt("2024-05-07T12:30:00Z")}), hidden) << headline;
    }
    EXPECT_FALSE(DayLogs::hides(activity("b", "2024-05-07T12:00:00Z", "2024-05-07T12:40:00Z", QStringLiteral("bad")),
                                {foodAt("2024-05-07T12:30:00Z")}));
}

TEST(TimelineRow, InterleavesByTimeAndSinksUntimedRows)
{
    EXPECT_TRUE(TimelineRow::build({}, {}, GregorianCalendar::utc()).isEmpty());
    const auto a = activity("42", "2024-05-07T12:30:00Z", "2024-05-07T12:31:00Z");
    const auto untimed = activity("u", "never", "never");
    const LogGroup lunch{"42", LogGroup::Kind::workout, "2024-05-07T12:30:00Z", "", {}, {}};
    const LogGroup late{"late", LogGroup::Kind::workout, "2024-05-07T23:59:00Z", "", {}, {}};
    const auto rows = TimelineRow::build({untimed, a}, {late, lunch}, GregorianCalendar::utc());
    QStringList ids;
    for (const auto &r : rows)
        ids.append(r.id);
    EXPECT_EQ(ids, (QStringList{"activity:42", "log:42", "log:late", "activity:u"}));
    EXPECT_TRUE(rows.first().first && rows.last().last && !rows.first().last);
    EXPECT_EQ(rows, TimelineRow::build({untimed, a}, {late, lunch}, GregorianCalendar{QTimeZone(3600)}));
    const auto single = TimelineRow::build({a}, {}, GregorianCalendar::utc());
    EXPECT_TRUE(single.first().first && single.first().last);
}

TEST(TimelineCalendar, MonthGridAndMarkers)
{
    const auto cal = GregorianCalendar::utc();
    EXPECT_EQ(TimelineCalendar::weekdays().first(), "Mon");
    EXPECT_EQ(TimelineCalendar::weeks(utc("2021-02-10T00:00:00Z"), cal).size(), 4); // starts Monday, 28 days
    const auto august = TimelineCalendar::weeks(utc("2021-08-20T10:00:00Z"), cal);   // starts Sunday, 31 days
    ASSERT_EQ(august.size(), 6);
    EXPECT_FALSE(august[0][5].inMonth);
    EXPECT_TRUE(august[0][6].inMonth);
    EXPECT_EQ(august[0][6].date, utc("2021-08-01T00:00:00Z"));
    EXPECT_EQ(august, TimelineCalendar::weeks(utc("2021-08-01T00:00:00Z"), cal));
    for (const auto &week : august) {
        ASSERT_EQ(week.size(), 7);
        EXPECT_EQ(week[0].date.date().dayOfWeek(), 1);
        EXPECT_EQ(week[0].date.daysTo(week[6].date), 6);
    }

    for (const QByteArray &bad : {QByteArray(), QByteArray("{"), QByteArray("[]"), QByteArray("{}"),
                                 QByteArray(R"({"data":[]})"), QByteArray(R"({"data":{}})")})
        EXPECT_FALSE(TimelineCalendar::decodeMarkers(bad, {"2024-05-01"})) << bad.constData();
    const auto markers = TimelineCalendar::decodeMarkers(R"({"data":{"days":["2024-05-02",3,"2024-06-01"]}})",
                                                         {"2024-05-01", "2024-05-02"});
    EXPECT_EQ(markers, (QHash<QString, bool>{{"2024-05-01", false}, {"2024-05-02", true}}));
    EXPECT_EQ(TimelineCalendar::decodeMarkers(R"({"data":{"days":[]}})", {}), (QHash<QString, bool>{}));
}
