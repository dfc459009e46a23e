#pragma once

#include "Awake/AwakeSettings.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace marl {

// What is observed at the moment of one evaluation.
struct AwakeInputs {
    QDateTime now;
    bool onExternalPower = true;
    // Some coding-assistant task on this computer is working now.
    bool tasksRunning = false;
    // The last moment tasks were seen running.
    std::optional<QDateTime> lastTaskActivity;

    bool operator==(const AwakeInputs &) const = default;
};

// A hold the helper should keep: until when (none: no end set here) and the reason it is told.
struct AwakePlan {
    std::optional<QDateTime> until;
    QString reason;

    bool operator==(const AwakePlan &) const = default;
};

// The planner's answer: hold, wait (with the sentence that says why), idle (the mode is off) or
// expired (a timed hold has run out).
struct AwakePlanState {
    enum class Kind { hold, waiting, idle, expired };

    Kind kind = Kind::idle;
    AwakePlan plan;   // hold only
    QString reason;   // waiting only

    static AwakePlanState hold(AwakePlan plan) { return {Kind::hold, std::move(plan), {}}; }
    static AwakePlanState waiting(QString reason) { return {Kind::waiting, {}, std::move(reason)}; }
    static AwakePlanState idle() { return {}; }
    static AwakePlanState expired() { return {Kind::expired, {}, {}}; }

    bool isHold() const { return kind == Kind::hold; }
    bool operator==(const AwakePlanState &) const = default;
};

// Decides from the settings and the inputs whether the computer must be held awake now. Pure and
// total: the caller passes the moment in the inputs.
namespace AwakePlanner {

AwakePlanState plan(const AwakeSettings &settings, const AwakeInputs &inputs);

// The sentences and reasons the planner gives.
QString powerMessage();
QString tasksMessage();
QString modeReason();
QString tasksReason();

// taskGraceMinutes in seconds: a negative count is 0, a count too large for 64 bits saturates.
qint64 graceSeconds(qint64 taskGraceMinutes);

} // namespace AwakePlanner

} // namespace marl
