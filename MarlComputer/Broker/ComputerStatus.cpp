#include "Broker/ComputerStatus.h"

namespace marl {

QString rawValue(ComputerStatus status)
{
    switch (status) {
    case ComputerStatus::done: return QStringLiteral("done");
    case ComputerStatus::uncertain: return QStringLiteral("uncertain");
    case ComputerStatus::stale: return QStringLiteral("stale");
    case ComputerStatus::blocked: return QStringLiteral("blocked");
    case ComputerStatus::stopped: return QStringLiteral("stopped");
    case ComputerStatus::unavailable: return QStringLiteral("unavailable");
    case ComputerStatus::needsApproval: return QStringLiteral("needs_approval");
    case ComputerStatus::needsLocalPermission: return QStringLiteral("needs_local_permission");
    }
    return {};
}

template<>
std::optional<ComputerStatus> fromRaw<ComputerStatus>(const QString &raw)
{
    return findRaw<ComputerStatus>(allComputerStatuses, raw, [](ComputerStatus s) { return rawValue(s); });
}

} // namespace marl
