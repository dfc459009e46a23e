#pragma once

#include "AwakeShared/AwakeDate.h"
#include "AwakeShared/AwakeEndReason.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace marl {

// The one hold the helper keeps in memory and in its journal.
struct AwakeHold {
    AwakeHold() = default;
    AwakeHold(QUuid holdId, AwakeDate startedAt, std::optional<AwakeDate> until, AwakeDate leaseExpiresAt,
              qint64 batteryFloor, QString reason, bool sleepWasDisabledBefore, QString bootSession)
        : holdId(holdId), startedAt(startedAt), until(until), leaseExpiresAt(leaseExpiresAt),
          batteryFloor(batteryFloor), reason(std::move(reason)), sleepWasDisabledBefore(sleepWasDisabledBefore),
          bootSession(std::move(bootSession))
    {
    }

    QUuid holdId;
    AwakeDate startedAt = 0;
    std::optional<AwakeDate> until;
    AwakeDate leaseExpiresAt = 0;
    qint64 batteryFloor = 0;
    QString reason;
    // Sleep was already disabled when the hold began, so its end leaves it disabled.
    bool sleepWasDisabledBefore = false;
    QString bootSession;
    // Set once the hold has ended while normal sleep still has to be restored.
    std::optional<AwakeEndReason> restoreReason;

    bool operator==(const AwakeHold &) const = default;
};

} // namespace marl
