/*
 * Turns the settings and one snapshot of inputs into a hold, waiting, idle or expired answer,
 * reading no clock itself. The mode picks the branch, and the order of checks within it decides
 * which answer wins when several apply.
 */
#include "Awake/AwakePlanner.h"

#include <limits>

namespace marl::AwakePlanner {

QString powerMessage()
{
    return QStringLiteral("Waiting for power. Connect a charger to keep your computer awake with the lid closed.");
}

QString tasksMessage()
{
    return QStringLiteral("Marl keeps your computer awake when Claude or Codex starts working.");
}

QString modeReason()
{
    return QStringLiteral("Lid-closed mode");
}

QString tasksReason()
{
    return QStringLiteral("Assistant tasks running");
}

qint64 graceSeconds(qint64 taskGraceMinutes)
{
    if (taskGraceMinutes <= 0)
        return 0;
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // Comparing with the limit divided by 60 catches overflow before the multiplication could
    // cause it.
    if (taskGraceMinutes > most / 60)
        return most;
    return taskGraceMinutes * 60;
}

AwakePlanState plan(const AwakeSettings &settings, const AwakeInputs &inputs)
{
    const bool powerFails = settings.onlyOnPower && !inputs.onExternalPower;
    switch (settings.mode) {
    case AwakeMode::off:
        return AwakePlanState::idle();
    case AwakeMode::timed:
        // The end itself is excluded: when now equals until, the hold has expired. This comes
        // before the power check, so a finished hold never asks for a charger.
        if (!settings.until || !(*settings.until > inputs.now))
            return AwakePlanState::expired();
        if (powerFails)
            return AwakePlanState::waiting(powerMessage());
        return AwakePlanState::hold({settings.until, modeReason()});
    case AwakeMode::untilTurnedOff:
        if (powerFails)
            return AwakePlanState::waiting(powerMessage());
        return AwakePlanState::hold({std::nullopt, modeReason()});
    case AwakeMode::whileTasksRun: {
        const double grace = double(graceSeconds(settings.taskGraceMinutes));
        bool active = inputs.tasksRunning;
        if (!active && inputs.lastTaskActivity) {
            // With 10 minutes of grace, activity 599.9 seconds ago still counts and 600 seconds
            // ago does not.
            const double since = double(inputs.lastTaskActivity->msecsTo(inputs.now)) / 1000.0;
            active = since < grace;
        }
        if (!active)
            return AwakePlanState::waiting(tasksMessage());
        if (powerFails)
            return AwakePlanState::waiting(powerMessage());
        return AwakePlanState::hold({std::nullopt, tasksReason()});
    }
    }
    return AwakePlanState::idle();
}

} // namespace marl::AwakePlanner
