/*
 * Checks the usage record of LocalStats and the two texts made from a number of seconds. Day texts
 * reach streaks either as literal lists or through markActive, and whole records travel through
 * save and load over an in-memory defaults store. The instant and the zone are passed in by the
 * caller, so the expected days and streaks do not depend on the machine's clock or zone.
 */
#include "Analytics/DurationPhrases.h"
#include "Analytics/LocalStats.h"
#include "Defaults/MemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace marl;

namespace {

const QTimeZone utc = QTimeZone::utc();

QDateTime at(const char *iso, const QTimeZone &zone = QTimeZone::utc())
{
    // The text has no offset, so it parses as local time. setTimeZone then keeps the date and
    // clock digits and ties them to the given zone; without it the instant would vary with the
    // machine.
    QDateTime d = QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
    d.setTimeZone(zone);
    return d;
}

QStringList days(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *d : list)
        out << QLatin1String(d);
    return out;
}

} // namespace

TEST(LocalStats, StreaksEndTodayOrYesterday)
{
    struct Case { QStringList days; const char *today; int current, longest; };
    // The first three rows move today past the same days: on 4 and 5 March the run ending on 4
    // March still counts as 1, on 6 March it is 0, and the longest stays 2 from 1 and 2 March. The
    // other rows cover unsorted days, a repeat with malformed texts, a year end and a leap day,
    // and no days.
    const Case cases[] = {
        {days({"2024-03-01", "2024-03-02", "2024-03-04"}), "2024-03-04T12:00:00", 1, 2},
        {days({"2024-03-01", "2024-03-02", "2024-03-04"}), "2024-03-05T12:00:00", 1, 2},
        {days({"2024-03-01", "2024-03-02", "2024-03-04"}), "2024-03-06T12:00:00", 0, 2},
        {days({"2024-03-01", "2024-03-03", "2024-03-02"}), "2024-03-03T00:00:00", 3, 3},
        {days({"2024-03-01", "2024-03-01", "not a day", "2024-3-1"}), "2024-03-01T23:59:59", 1, 1},
        {days({"2023-12-30", "2023-12-31", "2024-01-01", "2024-02-28", "2024-02-29", "2024-03-01"}), "2024-03-02T08:00:00", 3, 3},
        {{}, "2024-03-01T00:00:00", 0, 0},
    };
    for (const Case &c : cases) {
        const auto s = LocalStats::streaks(c.days, at(c.today), utc);
        EXPECT_EQ(s, (LocalStats::Streaks{c.current, c.longest})) << c.today << " " << c.days.join(',').toStdString();
    }
}

TEST(LocalStats, StreaksAcrossDaylightSavingChanges)
{
    // Needs the system's time zone data, so the test stops here when the zone cannot be found.
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(newYork.isValid());
    // 2024-03-10 has 23 hours there, 2024-11-03 has 25.
    LocalStats stats = LocalStats::fresh(at("2024-03-08T12:00:00"));
    // 23:30 on 9 March in New York is 04:30 UTC on 10 March, so taking the day in UTC would store
    // 10 to 12 March instead.
    for (const char *instant : {"2024-03-09T23:30:00", "2024-03-10T23:30:00", "2024-03-11T23:30:00"})
        stats.markActive(at(instant, newYork), newYork);
    EXPECT_EQ(stats.activeDays, days({"2024-03-09", "2024-03-10", "2024-03-11"}));
    // Midnight to midnight over 10 March is 82800 seconds, which whole division by 86400 would
    // count as 0 days and so break the run.
    EXPECT_EQ(LocalStats::streaks(stats.activeDays, at("2024-03-12T00:30:00", newYork), newYork), (LocalStats::Streaks{3, 3}));

    // Here the long day, 3 November, lies inside the run. In the last check 03:00 UTC on 6
    // November is 22:00 on the 5th in New York, so the 4th is still yesterday.
    const QStringList fall = days({"2024-11-02", "2024-11-03", "2024-11-04"});
    EXPECT_EQ(LocalStats::streaks(fall, at("2024-11-04T00:10:00", newYork), newYork), (LocalStats::Streaks{3, 3}));
    // The same instant is already the next day in UTC terms; the zone decides the day.
    EXPECT_EQ(LocalStats::streaks(fall, at("2024-11-06T03:00:00", utc), newYork), (LocalStats::Streaks{3, 3}));
}

TEST(LocalStats, MarkActiveKeepsTheLast400Days)
{
    LocalStats stats = LocalStats::fresh(at("2020-01-01T00:00:00"));
    stats.markActive(at("2020-01-01T10:00:00"), utc);
    // A second mark on the same day adds no entry.
    stats.markActive(at("2020-01-01T20:00:00"), utc);
    EXPECT_EQ(stats.activeDays.size(), 1);
    QDateTime day = at("2020-01-02T12:00:00");
    // Adds 2 January 2020 and the 398 days after it, which fills the list to 400. The loop leaves
    // day at 4 February 2021, the first day not marked yet.
    for (int i = 0; i < 399; ++i, day = day.addDays(1))
        stats.markActive(day, utc);
    ASSERT_EQ(stats.activeDays.size(), 400);
    EXPECT_EQ(stats.activeDays.first(), QStringLiteral("2020-01-01"));
    // Day 401 pushes out the oldest entry, so the list stays in date order with the newest last.
    stats.markActive(day, utc);
    ASSERT_EQ(stats.activeDays.size(), 400);
    EXPECT_EQ(stats.activeDays.first(), QStringLiteral("2020-01-02"));
    EXPECT_EQ(stats.activeDays.last(), day.date().toString(Qt::ISODate));
}

TEST(LocalStats, SavedRecordReadsBackEqual)
{
    MemoryUserDefaults defaults;
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(1711111111123, utc);
    LocalStats stats = LocalStats::fresh(first);
    stats.tasksSent = 12;
    stats.approvalsAnswered = 3;
    stats.awakeSeconds = 5400.25;
    stats.markActive(first, utc);
    stats.save(defaults);
    ASSERT_TRUE(defaults.data(LocalStats::defaultsKey)); // stored as bytes
    // The fallback time differs from first, so a load that gave up and returned a fresh record
    // could not compare equal.
    EXPECT_EQ(LocalStats::load(defaults, QDateTime::currentDateTimeUtc()), stats);

    // The date is seconds since 2001-01-01 UTC, not since 1970.
    const QJsonObject json = QJsonDocument::fromJson(*defaults.data(LocalStats::defaultsKey)).object();
    // The expected number is 732803911.123; the tolerance of a millisecond allows for rounding of
    // the double.
    EXPECT_NEAR(json.value(QStringLiteral("firstUse")).toDouble(), 1711111111.123 - 978307200, 1e-3);

    // JSON has no infinity.
    stats.awakeSeconds = qInf(); // cannot be stored: the old record stays
    stats.tasksSent = 99;
    stats.save(defaults);
    EXPECT_EQ(LocalStats::load(defaults, first).tasksSent, 12);
}

TEST(LocalStats, UnreadableRecordGivesAFreshOne)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, utc);
    // One bad field rejects the whole record: in turn a missing firstUse, a count as text, a
    // fractional count, a null, a day that is not text, and text that is not JSON.
    const char *bad[] = {
        R"({"tasksSent":1,"approvalsAnswered":2,"awakeSeconds":3,"activeDays":[]})",
        R"({"tasksSent":"1","approvalsAnswered":2,"awakeSeconds":3,"activeDays":[],"firstUse":1})",
        R"({"tasksSent":1.5,"approvalsAnswered":2,"awakeSeconds":3,"activeDays":[],"firstUse":1})",
        R"({"tasksSent":1,"approvalsAnswered":2,"awakeSeconds":null,"activeDays":[],"firstUse":1})",
        R"({"tasksSent":1,"approvalsAnswered":2,"awakeSeconds":3,"activeDays":[1],"firstUse":1})",
        "not json",
    };
    for (const char *json : bad) {
        MemoryUserDefaults defaults;
        defaults.setValue(LocalStats::defaultsKey, QByteArray(json));
        EXPECT_EQ(LocalStats::load(defaults, now), LocalStats::fresh(now)) << json;
    }
    MemoryUserDefaults textual; // text, not bytes
    textual.setValue(LocalStats::defaultsKey, QStringLiteral(R"({"tasksSent":1,"approvalsAnswered":2,"awakeSeconds":3,"activeDays":[],"firstUse":1})"));
    EXPECT_EQ(LocalStats::load(textual, now), LocalStats::fresh(now));
}

TEST(DurationPhrases, SpokenAndCompact)
{
    struct Case { double seconds; const char *spoken, *compact; };
    // Spoken texts round down and change to days at 172800 seconds. Compact texts round to one
    // decimal below 36000 seconds, so 35999 gives 10.0h, and from there drop the fraction, so
    // 259199 gives 71h. Negative input reads like zero.
    const Case cases[] = {
        {0, "under a minute", "0m"}, {59, "under a minute", "0m"}, {60, "1 min", "1m"}, {3599, "59 min", "59m"},
        {3600, "1 h", "1.0h"}, {3660, "1 h 1 min", "1.0h"}, {5400, "1 h 30 min", "1.5h"}, {35999, "9 h 59 min", "10.0h"},
        {36000, "10 h", "10h"}, {172799, "47 h 59 min", "47h"}, {172800, "2 days", "48h"}, {259199, "2 days", "71h"},
        {-5, "under a minute", "0m"}, {108000, "30 h", "30h"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(spokenDuration(c.seconds), QLatin1String(c.spoken)) << c.seconds;
        EXPECT_EQ(compactHours(c.seconds), QLatin1String(c.compact)) << c.seconds;
    }
}
