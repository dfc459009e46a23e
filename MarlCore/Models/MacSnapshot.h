#pragma once

#include "Models/MacDevice.h"
#include "Models/MacSelection.h"
#include "Models/MacSession.h"
#include "Models/PendingDecision.h"

#include <QList>

#include <map>
#include <optional>

namespace marl {

// What the service reports for the signed-in account: Macs, sessions, the selected session per
// assistant and the decisions waiting for the user.
struct MacSnapshot {
    QList<MacDevice> devices;
    QList<MacSession> sessions; // no two with the same conversation key
    std::map<AssistantProvider, MacSelection> selected;
    QList<PendingDecision> decisions;

    static MacSnapshot empty() { return {}; }

    // Connected, ready/busy/viewOnly, on a connected Mac (an unlisted Mac counts as connected).
    bool isLive(const MacSession &session) const;
    // A closed Claude Code session whose workspace history can't be viewed, on a connected Mac.
    bool isPrevious(const MacSession &session) const;
    bool isSelected(const MacSession &session) const;
    std::optional<MacDevice> device(const std::optional<QString> &id) const;
    QList<MacSession> sessionsOn(const std::optional<QString> &deviceId) const;

    bool operator==(const MacSnapshot &) const = default;

private:
    bool macConnected(const QString &deviceId) const;
};

} // namespace marl
