#include "AwakeShared/AwakeEndReason.h"

namespace marl {

QString rawValue(AwakeEndReason reason)
{
    switch (reason) {
    case AwakeEndReason::released: return QStringLiteral("released");
    case AwakeEndReason::leaseExpired: return QStringLiteral("leaseExpired");
    case AwakeEndReason::deadlineReached: return QStringLiteral("deadlineReached");
    case AwakeEndReason::batteryFloor: return QStringLiteral("batteryFloor");
    case AwakeEndReason::batteryUnreadable: return QStringLiteral("batteryUnreadable");
    case AwakeEndReason::criticalHeat: return QStringLiteral("criticalHeat");
    case AwakeEndReason::restartRecovery: return QStringLiteral("restartRecovery");
    case AwakeEndReason::replaced: return QStringLiteral("replaced");
    case AwakeEndReason::failed: return QStringLiteral("failed");
    }
    return {};
}

std::optional<AwakeEndReason> awakeEndReasonFromRaw(const QString &raw)
{
    for (AwakeEndReason reason : allAwakeEndReasons()) {
        if (rawValue(reason) == raw)
            return reason;
    }
    return std::nullopt;
}

const QList<AwakeEndReason> &allAwakeEndReasons()
{
    static const QList<AwakeEndReason> all{
        AwakeEndReason::released,        AwakeEndReason::leaseExpired, AwakeEndReason::deadlineReached,
        AwakeEndReason::batteryFloor,    AwakeEndReason::batteryUnreadable, AwakeEndReason::criticalHeat,
        AwakeEndReason::restartRecovery, AwakeEndReason::replaced,     AwakeEndReason::failed,
    };
    return all;
}

QString explanation(AwakeEndReason reason)
{
    switch (reason) {
    case AwakeEndReason::released: return QStringLiteral("You turned off lid-closed mode.");
    case AwakeEndReason::leaseExpired: return QStringLiteral("Marl stopped responding, so your computer can sleep again.");
    case AwakeEndReason::deadlineReached: return QStringLiteral("The time you chose has ended.");
    case AwakeEndReason::batteryFloor: return QStringLiteral("The battery reached your low-battery limit.");
    case AwakeEndReason::batteryUnreadable:
        return QStringLiteral("The battery level could not be read, so sleep was turned back on.");
    case AwakeEndReason::criticalHeat: return QStringLiteral("Your computer got too hot, so sleep was turned back on.");
    case AwakeEndReason::restartRecovery: return QStringLiteral("Your computer restarted, so normal sleep was restored.");
    case AwakeEndReason::replaced: return QStringLiteral("A new awake session replaced the previous one.");
    case AwakeEndReason::failed: return QStringLiteral("Sleep settings could not be changed.");
    }
    return {};
}

} // namespace marl
