#pragma once

#include "Adapters/AXTypes.h"

#include <functional>
#include <set>

namespace marl {

struct BrokerConfiguration {
    QString appVersion;
    // The applications the user allows, asked afresh at every check.
    std::function<std::set<QString>()> allowedApps;
    bool requiresActionApproval = false;
    int settleMilliseconds = 150;
    int verifyMilliseconds = 650;
    // A busy machine's browser tells of a focus it took only after a second or more.
    int focusMilliseconds = 2000;
    AXTreeLimits treeLimits;
    // How long to wait after a "moving" cue before input; asked each time, capped at 1000 ms.
    std::function<int()> cursorLeadMilliseconds = [] { return 0; };

    BrokerConfiguration(QString appVersion, std::function<std::set<QString>()> allowedApps)
        : appVersion(std::move(appVersion)), allowedApps(std::move(allowedApps))
    {
    }
};

} // namespace marl
