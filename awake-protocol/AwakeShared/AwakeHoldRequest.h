#pragma once

#include "AwakeShared/AwakeDate.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace marl {

// The application's request to start or renew a hold.
struct AwakeHoldRequest {
    QUuid holdId;
    std::optional<AwakeDate> until;
    qint64 leaseSeconds = 0;
    qint64 batteryFloor = 0;
    QString reason;
    // True when the application renews a hold it believes the helper still holds; absent or
    // false asks for a new hold, which takes over any hold in force.
    std::optional<bool> renew;

    bool operator==(const AwakeHoldRequest &) const = default;
};

} // namespace marl
