#pragma once

#include "AwakeShared/AwakeDate.h"
#include "AwakeShared/AwakeEnd.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace marl {

// The helper's state, sent after every hold, release and status command.
struct AwakeHelperStatus {
    qint64 protocolVersion = 0;
    QString helperVersion;
    // A hold is in force and no restoration of sleep is pending.
    bool active = false;
    std::optional<QUuid> holdId;
    std::optional<AwakeDate> startedAt;
    std::optional<AwakeDate> until;
    std::optional<AwakeDate> leaseExpiresAt;
    // The system's sleep-disabled setting when the status was built; absent when unreadable.
    std::optional<bool> sleepDisabled;
    std::optional<AwakeEnd> lastEnd;

    bool operator==(const AwakeHelperStatus &) const = default;
};

} // namespace marl
