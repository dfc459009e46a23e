#include "TimelineTestUtil.h"

#include "Timeline/TimelineTime.h"

#include <gtest/gtest.h>

using namespace marl;
using namespace marl::test;

TEST(TimelineTime, ReadsBothInternetFormsAndNothingElse)
{
    EXPECT_FALSE(TimelineTime::date(std::nullopt));
    EXPECT_FALSE(TimelineTime::date(QString()));
    EXPECT_EQ(TimelineTime::date(QStringLiteral("2024-05-07T09:30:00Z")), utc("2024-05-07T09:30:00Z"));
    EXPECT_EQ(TimelineTime::date(QStringLiteral("2024-05-07T09:30:00.250+02:00")), utc("2024-05-07T07:30:00.250Z"));
    for (const char *bad : {"2024-05-07", "2024-05-07T09:30:00", "2024-05-07 09:30:00Z", "2024-05-07T09:30:00+0200",
                            "2024-05-07T09:30:00Z\n"})
        EXPECT_FALSE(TimelineTime::date(QString::fromLatin1(bad))) << bad;
}

TEST(TimelineTime, DayKeysFollowTheCalendarZone)
{
    const GregorianCalendar plusTwo{QTimeZone(2 * 3600)};
    EXPECT_EQ(TimelineTime::dayKey(utc("2024-01-05T12:00:00Z"), GregorianCalendar::utc()), "2024-01-05");
    EXPECT_EQ(TimelineTime::dayKey(utc("2024-05-07T23:30:00Z"), plusTwo), "2024-05-08");
    EXPECT_EQ(TimelineTime::dayKey(utc("2024-05-07T23:30:00Z"), GregorianCalendar::utc()), "2024-05-07");

    struct Case {
        const char *key;
        const char *start; // empty: no date
    };
    for (const Case &c : {Case{"2024-05-07", "2024-05-06T22:00:00Z"}, Case{"2024--05-07", "2024-05-06T22:00:00Z"},
                          Case{"2024-May-05-07", "2024-05-06T22:00:00Z"}, Case{"+2024-05-07", "2024-05-06T22:00:00Z"},
                          Case{"2024-05", ""}, Case{"2024-05-07-01", ""}, Case{"", ""}}) {
        const auto d = TimelineTime::day(QString::fromLatin1(c.key), plusTwo);
        if (*c.start) {
            ASSERT_TRUE(d) << c.key;
            EXPECT_EQ(*d, utc(c.start)) << c.key;
            EXPECT_EQ(TimelineTime::dayKey(*d, plusTwo), "2024-05-07");
        } else {
            EXPECT_FALSE(d) << c.key;
        }
    }
}

TEST(TimelineTime, RelativeDaysAndLocaleTexts)
{
    useZone("UTC");
    const auto cal = GregorianCalendar::utc();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = utc("2024-05-08T00:01:00Z");
    EXPECT_EQ(TimelineTime::relativeDay(utc("2024-05-08T23:59:00Z"), now, cal, us), "Today");
    EXPECT_EQ(TimelineTime::relativeDay(utc("2024-05-07T23:59:00Z"), now, cal, us), "Yesterday");
    EXPECT_EQ(TimelineTime::relativeDay(utc("2024-05-09T12:00:00Z"), now, cal, us), "Tomorrow");
    EXPECT_EQ(TimelineTime::relativeDay(utc("2024-05-04T12:00:00Z"), now, cal, us), "Sat, May 4");
    EXPECT_EQ(TimelineTime::relativeDay(utc("2023-12-28T12:00:00Z"), now, cal, us), "Thu, Dec 28, 2023");

    EXPECT_TRUE(TimelineTime::usesDayPeriod(us));
    EXPECT_FALSE(TimelineTime::usesDayPeriod(QLocale(QLocale::German, QLocale::Germany)));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TimelineTime::fullDate(utc("2024-05-07T12:00:00Z")), "Tuesday, May 7, 2024");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(spaced(TimelineTime::clock(utc("2024-05-07T09:05:00Z"), us)), "9:05 AM");
    EXPECT_EQ(TimelineTime::clock(utc("2024-05-07T09:05:00Z"), QLocale(QLocale::German, QLocale::Germany)), "09:05");
}
