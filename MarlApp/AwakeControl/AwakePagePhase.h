#pragma once

#include "Awake/AwakePlanner.h"
#include "Awake/AwakeSettings.h"
#include "AwakeControl/HelperState.h"

#include <QString>

#include <optional>

namespace marl {

// What the lid-closed page shows, derived from the controller (or the preview value). waiting,
// failed and unavailable carry their sentence.
struct AwakePagePhase {
    enum class Kind { off, starting, stopping, active, needsApproval, waiting, failed, unavailable };

    Kind kind = Kind::off;
    QString text;

    static AwakePagePhase off() { return {}; }
    static AwakePagePhase of(Kind kind, QString text = {}) { return {kind, std::move(text)}; }
    bool operator==(const AwakePagePhase &) const = default;

    // The helper's registration decides first, then a pending error, then the mode and the hold.
    static AwakePagePhase derive(AwakeMode mode, const HelperState &helper, bool holding, bool working,
                                 const std::optional<QString> &lastError, const AwakePlanState &plan);
};

// "off", "starting", ... as the views and tests name the phases.
QString rawValue(AwakePagePhase::Kind kind);

// The status card's texts and look for a phase.
namespace AwakePageStatus {

QString label(const AwakePagePhase &phase);
// A symbol name of the shared symbol table.
QString symbol(const AwakePagePhase &phase);
// A colour name of the theme.
QString color(const AwakePagePhase &phase);
QString title(const AwakePagePhase &phase);
// `remaining` is the seconds left of a timed hold (shown only outside preview mode).
QString detail(const AwakePagePhase &phase, std::optional<double> remaining, bool preview);

} // namespace AwakePageStatus

} // namespace marl
