#include "Awake/AwakeSettings.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace marl;

namespace {

QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QDateTime utc(qint64 msecsSince1970)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSince1970, Qt::UTC);
}

} // namespace

TEST(AwakeSettings, ModesHaveTheirRawValuesAndTitles)
{
    const QList<std::pair<AwakeMode, QString>> table{
        {AwakeMode::off, QStringLiteral("Off")},
        {AwakeMode::timed, QStringLiteral("For a set time")},
        {AwakeMode::untilTurnedOff, QStringLiteral("Until I turn it off")},
        {AwakeMode::whileTasksRun, QStringLiteral("While tasks run")},
    };
    ASSERT_EQ(allAwakeModes().size(), table.size());
    for (qsizetype i = 0; i < table.size(); ++i) {
        EXPECT_EQ(allAwakeModes()[i], table[i].first);
        EXPECT_EQ(title(table[i].first), table[i].second);
        EXPECT_EQ(fromRaw<AwakeMode>(rawValue(table[i].first)), table[i].first);
    }
    EXPECT_EQ(rawValue(AwakeMode::untilTurnedOff), QStringLiteral("untilTurnedOff"));
    EXPECT_EQ(fromRaw<AwakeMode>(QStringLiteral("Timed")), std::nullopt);
    EXPECT_EQ(AwakeSettings::durations(), (QList<double>{3600, 10800, 28800, 86400}));
}

TEST(AwakeSettings, DefaultsEncodeWithoutTheOptionalKeysAndAnEmptyObjectDecodesToThem)
{
    const QJsonObject encoded = object(AwakeSettings().encode());
    EXPECT_EQ(encoded.keys(), (QStringList{"acknowledgedSafety", "batteryFloor", "darkenDisplay", "mode", "onlyOnPower",
                                          "taskGraceMinutes"}));
    EXPECT_EQ(encoded.value("mode").toString(), QStringLiteral("off"));
    EXPECT_EQ(encoded.value("batteryFloor").toInt(), 15);
    EXPECT_EQ(encoded.value("darkenDisplay").toBool(), true);
    EXPECT_EQ(encoded.value("taskGraceMinutes").toInt(), 10);
    EXPECT_EQ(AwakeSettings::decode("{}"), AwakeSettings());
    // Null counts as missing.
    EXPECT_EQ(AwakeSettings::decode(R"({"mode":null,"until":null,"batteryFloor":null,"bootSession":null})"), AwakeSettings());
}

TEST(AwakeSettings, RoundTripsWithDatesCountedFrom2001)
{
    AwakeSettings s;
    s.mode = AwakeMode::timed;
    s.until = utc(1767225600500); // 2026-01-01 00:00:00.5 UTC
    s.chosenDuration = 10800;
    s.batteryFloor = 90;
    s.onlyOnPower = true;
    s.darkenDisplay = false;
    s.taskGraceMinutes = -5;
    s.acknowledgedSafety = true;
    s.bootSession = QStringLiteral("8d8f1f0c-1f2e-4b57-9a3f-0123456789ab");
    const QByteArray data = s.encode();
    // 2026-01-01 is 788918400 seconds after 2001-01-01.
    EXPECT_DOUBLE_EQ(object(data).value("until").toDouble(), 788918400.5);
    EXPECT_EQ(AwakeSettings::decode(data), s);

    const auto designed = AwakeSettings::decode(R"({"mode":"timed","until":0,"chosenDuration":3600})");
    ASSERT_TRUE(designed.has_value());
    EXPECT_EQ(designed->until, utc(978307200000));
    EXPECT_EQ(designed->chosenDuration, 3600.0);
}

TEST(AwakeSettings, BadStoredValuesFailTheWholeDecodingButNumbersStayUnclamped)
{
    const auto floor90 = AwakeSettings::decode(R"({"mode":"whileTasksRun","batteryFloor":90,"taskGraceMinutes":-3})");
    ASSERT_TRUE(floor90.has_value());
    EXPECT_EQ(floor90->batteryFloor, 90);
    EXPECT_EQ(floor90->taskGraceMinutes, -3);
    EXPECT_EQ(AwakeSettings::decode(R"({"batteryFloor":15.0})")->batteryFloor, 15);

    for (const char *bad : {
             R"({"mode":"sometimes"})",
             R"({"mode":3})",
             R"({"until":"tomorrow"})",
             R"({"chosenDuration":true})",
             R"({"batteryFloor":"15"})",
             R"({"batteryFloor":15.5})",
             R"({"onlyOnPower":1})",
             R"({"darkenDisplay":"yes"})",
             R"({"taskGraceMinutes":1e300})",
             R"({"acknowledgedSafety":0})",
             R"({"bootSession":7})",
             R"({"until":1e300})",
             R"([])",
             R"(not json)",
             "",
         }) {
        EXPECT_EQ(AwakeSettings::decode(bad), std::nullopt) << bad;
    }
    EXPECT_TRUE(AwakeSettings::decode(R"({"unknown":[1,2],"mode":"off"})").has_value());
}

TEST(AwakeSettings, BatteryFloorClampsIntoTheOfferedRange)
{
    const QList<std::pair<qint64, qint64>> table{{5, 10}, {10, 10}, {30, 30}, {50, 50}, {80, 50}, {-7, 10}};
    for (const auto &[stored, clamped] : table)
        EXPECT_EQ(AwakeSettings::clampedBatteryFloor(stored), clamped) << stored;
}

TEST(AwakeSettings, ResumedTurnsTheModeOffOnlyInAnotherBoot)
{
    AwakeSettings timedA;
    timedA.mode = AwakeMode::timed;
    timedA.until = utc(1767225600000);
    timedA.chosenDuration = 28800;
    timedA.batteryFloor = 30;
    timedA.acknowledgedSafety = true;
    timedA.bootSession = QStringLiteral("A");

    const auto other = timedA.resumed(QStringLiteral("B"));
    EXPECT_TRUE(other.restarted);
    AwakeSettings expected = timedA;
    expected.mode = AwakeMode::off;
    expected.until.reset();
    expected.bootSession.reset();
    EXPECT_EQ(other.settings, expected);

    const auto unknown = timedA.resumed(std::nullopt);
    EXPECT_FALSE(unknown.restarted);
    EXPECT_EQ(unknown.settings, timedA);

    const auto same = timedA.resumed(QStringLiteral("A"));
    EXPECT_FALSE(same.restarted);
    EXPECT_EQ(same.settings, timedA);

    AwakeSettings off = timedA;
    off.mode = AwakeMode::off;
    EXPECT_EQ(off.resumed(QStringLiteral("B")).settings, off);
    EXPECT_FALSE(off.resumed(QStringLiteral("B")).restarted);

    AwakeSettings noBoot;
    noBoot.mode = AwakeMode::untilTurnedOff;
    const auto adopted = noBoot.resumed(QStringLiteral("A"));
    EXPECT_FALSE(adopted.restarted);
    EXPECT_EQ(adopted.settings.bootSession, QStringLiteral("A"));
    EXPECT_EQ(adopted.settings.mode, AwakeMode::untilTurnedOff);
}
