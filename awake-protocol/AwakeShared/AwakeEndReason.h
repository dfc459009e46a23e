#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marl {

// Why a hold ended; written on the wire as its raw value.
enum class AwakeEndReason {
    released,
    leaseExpired,
    deadlineReached,
    batteryFloor,
    batteryUnreadable,
    criticalHeat,
    restartRecovery,
    replaced,
    failed,
};

QString rawValue(AwakeEndReason reason);
std::optional<AwakeEndReason> awakeEndReasonFromRaw(const QString &raw);
// Every case, in declaration order.
const QList<AwakeEndReason> &allAwakeEndReasons();
// The sentence shown to the user.
QString explanation(AwakeEndReason reason);

inline size_t qHash(AwakeEndReason reason, size_t seed = 0) noexcept
{
    return ::qHash(int(reason), seed);
}

} // namespace marl
