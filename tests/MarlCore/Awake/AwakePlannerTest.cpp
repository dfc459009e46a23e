/*
 * Checks the pure decision of whether to keep the computer awake: settings and a picture of the
 * moment go in, and a state to idle, expire, wait or hold comes out. The two helpers build those
 * inputs around one fixed time, so no row depends on the clock. A table covers the modes and the
 * order of their rules, and separate tests cover the grace period's arithmetic and the comparison
 * of states that the table relies on.
 */
#include "Awake/AwakePlanner.h"

#include <gtest/gtest.h>

#include <limits>

using namespace marl;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The end is given in seconds from now and may be negative for one already past. Without it, until
// stays unset, which the timed mode treats as expired.
AwakeSettings settings(AwakeMode mode, std::optional<qint64> untilOffset = std::nullopt, bool onlyOnPower = false,
                       qint64 grace = 10)
{
    AwakeSettings s;
    s.mode = mode;
    if (untilOffset)
        s.until = now.addSecs(*untilOffset);
    s.onlyOnPower = onlyOnPower;
    s.taskGraceMinutes = grace;
    return s;
}

// A negative offset puts the last task activity in the past; leaving it out means that no task was
// ever seen.
AwakeInputs inputs(bool power = true, bool running = false, std::optional<qint64> lastOffset = std::nullopt)
{
    AwakeInputs i{now, power, running, std::nullopt};
    if (lastOffset)
        i.lastTaskActivity = now.addSecs(*lastOffset);
    return i;
}

} // namespace

// The order shows where two rules apply at once. A timed mode that is past its end is expired even
// on battery, and with no tasks the wait is for tasks, not for power. The power rule comes in just
// where the mode would otherwise hold.
TEST(AwakePlanner, DecidesByModeInTheRulesOrder)
{
    const auto power = AwakePlanState::waiting(AwakePlanner::powerMessage());
    const auto tasks = AwakePlanState::waiting(AwakePlanner::tasksMessage());
    const auto holdMode = AwakePlanState::hold({std::nullopt, QStringLiteral("Lid-closed mode")});
    const auto holdTasks = AwakePlanState::hold({std::nullopt, QStringLiteral("Assistant tasks running")});
    struct Row {
        const char *name;
        AwakeSettings settings;
        AwakeInputs inputs;
        AwakePlanState expected;
    };
    // The default grace of 10 minutes is 600 seconds and its end is exclusive: activity 599
    // seconds ago still holds, 600 does not. With grace 0, activity right now is already too old,
    // while activity 5 seconds ahead holds. Running tasks hold whatever the grace.
    const QList<Row> table{
        {"off ignores a future end", settings(AwakeMode::off, 3600), inputs(), AwakePlanState::idle()},
        {"timed without an end", settings(AwakeMode::timed), inputs(), AwakePlanState::expired()},
        {"timed ending now", settings(AwakeMode::timed, 0), inputs(), AwakePlanState::expired()},
        {"timed a second ahead", settings(AwakeMode::timed, 1), inputs(),
         AwakePlanState::hold({now.addSecs(1), QStringLiteral("Lid-closed mode")})},
        {"timed past, on battery, power only", settings(AwakeMode::timed, -60, true), inputs(false), AwakePlanState::expired()},
        {"timed ahead, on battery, power only", settings(AwakeMode::timed, 60, true), inputs(false), power},
        {"timed ahead, on battery", settings(AwakeMode::timed, 60), inputs(false),
         AwakePlanState::hold({now.addSecs(60), QStringLiteral("Lid-closed mode")})},
        {"until off", settings(AwakeMode::untilTurnedOff), inputs(), holdMode},
        {"until off, on battery, power only", settings(AwakeMode::untilTurnedOff, std::nullopt, true), inputs(false), power},
        {"tasks running", settings(AwakeMode::whileTasksRun), inputs(true, true), holdTasks},
        {"tasks seen 599 s ago", settings(AwakeMode::whileTasksRun), inputs(true, false, -599), holdTasks},
        {"tasks seen 600 s ago", settings(AwakeMode::whileTasksRun), inputs(true, false, -600), tasks},
        {"no tasks ever", settings(AwakeMode::whileTasksRun), inputs(), tasks},
        {"tasks running, on battery, power only", settings(AwakeMode::whileTasksRun, std::nullopt, true),
         inputs(false, true), power},
        {"no tasks, on battery, power only", settings(AwakeMode::whileTasksRun, std::nullopt, true), inputs(false), tasks},
        {"grace -5, seen a second ago", settings(AwakeMode::whileTasksRun, std::nullopt, false, -5), inputs(true, false, -1), tasks},
        {"grace 0, seen now", settings(AwakeMode::whileTasksRun, std::nullopt, false, 0), inputs(true, false, 0), tasks},
        {"grace 0, seen in the future", settings(AwakeMode::whileTasksRun, std::nullopt, false, 0), inputs(true, false, 5),
         holdTasks},
        {"grace -5, running", settings(AwakeMode::whileTasksRun, std::nullopt, false, -5), inputs(true, true), holdTasks},
        {"huge grace", settings(AwakeMode::whileTasksRun, std::nullopt, false, std::numeric_limits<qint64>::max()),
         inputs(true, false, -86400 * 365), holdTasks},
    };
    for (const Row &row : table)
        EXPECT_EQ(AwakePlanner::plan(row.settings, row.inputs), row.expected) << row.name;
}

TEST(AwakePlanner, GraceSaturatesInsteadOfOverflowing)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // Negative minutes count as zero. The largest count that still fits is most / 60; one minute
    // more would overflow when multiplied by 60, so the result stays at the maximum.
    const QList<std::pair<qint64, qint64>> table{
        {-5, 0}, {0, 0}, {10, 600}, {60, 3600}, {most / 60, (most / 60) * 60}, {most / 60 + 1, most}, {most, most}};
    for (const auto &[minutes, seconds] : table)
        EXPECT_EQ(AwakePlanner::graceSeconds(minutes), seconds) << minutes;
}

// States of the same kind must differ when their message, end or reason differs. Otherwise the
// table above would accept a wait for power where one for tasks is expected.
TEST(AwakePlanner, PlanStatesCompareTheirPayloads)
{
    EXPECT_EQ(AwakePlanState::waiting(QStringLiteral("a")), AwakePlanState::waiting(QStringLiteral("a")));
    EXPECT_NE(AwakePlanState::waiting(QStringLiteral("a")), AwakePlanState::waiting(QStringLiteral("b")));
    EXPECT_NE(AwakePlanState::hold({now, QStringLiteral("r")}), AwakePlanState::hold({std::nullopt, QStringLiteral("r")}));
    EXPECT_NE(AwakePlanState::idle(), AwakePlanState::expired());
}
