/*
 * Boils the controller's state down to one phase and turns that phase into what the page shows.
 * derive() tests the conditions in a fixed order and the first match wins; its text, where given,
 * comes from the helper state, the last error or the plan. The AwakePageStatus functions then map
 * the phase to label, symbol, color, title and detail without looking at the controller again.
 * Their switches have no default, so a new kind needs a case in each of them and in rawValue().
 */
#include "AwakeControl/AwakePagePhase.h"

#include "Analytics/DurationPhrases.h"

namespace marl {

using Kind = AwakePagePhase::Kind;

// The order is the rule here: helper problems come before errors, errors before the mode, and a
// standing hold before work in progress.
AwakePagePhase AwakePagePhase::derive(AwakeMode mode, const HelperState &helper, bool holding, bool working,
                                      const std::optional<QString> &lastError, const AwakePlanState &plan)
{
    if (helper.kind == HelperState::Kind::requiresApproval)
        return of(Kind::needsApproval);
    if (helper.kind == HelperState::Kind::unavailable)
        return of(Kind::unavailable, helper.message);
    // Outranks even a standing hold: with the mode on, holding true and an error set by a failed
    // renewal, the page shows failed, not active.
    if (lastError)
        return of(Kind::failed, *lastError);
    // With the mode off, a hold still in place means its release has not been confirmed yet.
    if (mode == AwakeMode::off)
        return of(holding ? Kind::stopping : Kind::off);
    if (holding)
        return of(Kind::active);
    // Tested before the plan, so a waiting reason is hidden while an operation runs.
    if (working)
        return of(Kind::starting);
    if (plan.kind == AwakePlanState::Kind::waiting)
        return of(Kind::waiting, plan.reason);
    // The mode is on, but nothing is held, running or waiting: the hold is still to come.
    return of(Kind::starting);
}

QString rawValue(AwakePagePhase::Kind kind)
{
    switch (kind) {
    case Kind::off: return QStringLiteral("off");
    case Kind::starting: return QStringLiteral("starting");
    case Kind::stopping: return QStringLiteral("stopping");
    case Kind::active: return QStringLiteral("active");
    case Kind::needsApproval: return QStringLiteral("needsApproval");
    case Kind::waiting: return QStringLiteral("waiting");
    case Kind::failed: return QStringLiteral("failed");
    case Kind::unavailable: return QStringLiteral("unavailable");
    }
    // Reached only by a value outside the enumerators, since each listed kind returns above.
    return {};
}

namespace AwakePageStatus {

QString label(const AwakePagePhase &phase)
{
    switch (phase.kind) {
    case Kind::off: return QStringLiteral("Off");
    case Kind::starting: return QStringLiteral("Starting");
    case Kind::stopping: return QStringLiteral("Turning off");
    case Kind::active: return QStringLiteral("On");
    case Kind::needsApproval: return QStringLiteral("Permission needed");
    case Kind::waiting: return QStringLiteral("Waiting");
    case Kind::failed: return QStringLiteral("Couldn’t start");
    case Kind::unavailable: return QStringLiteral("Not available");
    }
    return {};
}

QString symbol(const AwakePagePhase &phase)
{
    switch (phase.kind) {
    case Kind::off: return QStringLiteral("power");
    // Both directions share the hourglass; color() and title() tell them apart.
    case Kind::starting:
    case Kind::stopping: return QStringLiteral("hourglass");
    case Kind::active: return QStringLiteral("checkmark");
    case Kind::needsApproval: return QStringLiteral("lock.shield");
    case Kind::waiting: return QStringLiteral("clock");
    case Kind::failed:
    case Kind::unavailable: return QStringLiteral("exclamationmark.triangle");
    }
    return {};
}

QString color(const AwakePagePhase &phase)
{
    switch (phase.kind) {
    case Kind::off:
    case Kind::stopping: return QStringLiteral("secondary");
    case Kind::starting:
    case Kind::waiting: return QStringLiteral("awake");
    case Kind::active: return QStringLiteral("success");
    case Kind::needsApproval:
    case Kind::failed:
    case Kind::unavailable: return QStringLiteral("warning");
    }
    // Unlike the text functions, falls back to a usable color name instead of an empty string.
    return QStringLiteral("secondary");
}

QString title(const AwakePagePhase &phase)
{
    switch (phase.kind) {
    case Kind::off: return QStringLiteral("Keep working with the lid closed.");
    case Kind::starting: return QStringLiteral("Getting your computer ready…");
    case Kind::stopping: return QStringLiteral("Restoring normal sleep…");
    case Kind::active: return QStringLiteral("Your computer stays awake.");
    case Kind::needsApproval: return QStringLiteral("Allow Marl to keep your computer awake.");
    case Kind::waiting: return QStringLiteral("Waiting to keep your computer awake.");
    case Kind::failed: return QStringLiteral("Your computer needs attention.");
    case Kind::unavailable: return QStringLiteral("Lid-closed mode is not available in this copy of Marl.");
    }
    return {};
}

// Only the active phase uses remaining and preview. Waiting and unavailable show the phase's text
// alone, while failed puts the lid warning in front of it.
QString detail(const AwakePagePhase &phase, std::optional<double> remaining, bool preview)
{
    switch (phase.kind) {
    case Kind::off: return QStringLiteral("Your computer can sleep when you close the lid.");
    case Kind::starting: return QStringLiteral("Keep the lid open until Marl confirms this computer is awake.");
    case Kind::stopping: return QStringLiteral("Marl is restoring normal sleep.");
    case Kind::active:
        // Tests whether a time is given, not its size, so a remaining time of 0 is still spelled
        // out. A preview, or a hold without an end, gets the plain sentence.
        if (remaining && !preview)
            return QStringLiteral("You can close the lid. ") + spokenDuration(*remaining) + QStringLiteral(" remaining.");
        return QStringLiteral("You can close the lid now.");
    case Kind::needsApproval:
        return QStringLiteral("Choose Open Settings and allow the Marl helper when your system asks for it. It runs in "
                              "the background while lid-closed mode is on.");
    case Kind::waiting: return phase.text;
    case Kind::failed: return QStringLiteral("Keep the lid open. ") + phase.text;
    case Kind::unavailable: return phase.text;
    }
    return {};
}

} // namespace AwakePageStatus

} // namespace marl
