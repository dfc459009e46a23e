#include "Broker/ComputerOp.h"

#include <algorithm>

namespace marl {

QString rawValue(ComputerOp op)
{
    switch (op) {
    case ComputerOp::status: return QStringLiteral("cu_status");
    case ComputerOp::leaseStart: return QStringLiteral("cu_lease_start");
    case ComputerOp::leasePause: return QStringLiteral("cu_lease_pause");
    case ComputerOp::leaseResume: return QStringLiteral("cu_lease_resume");
    case ComputerOp::leaseEnd: return QStringLiteral("cu_lease_end");
    case ComputerOp::observe: return QStringLiteral("cu_observe");
    case ComputerOp::act: return QStringLiteral("cu_act");
    case ComputerOp::approve: return QStringLiteral("cu_approve");
    case ComputerOp::type: return QStringLiteral("cu_type");
    case ComputerOp::key: return QStringLiteral("cu_key");
    case ComputerOp::scroll: return QStringLiteral("cu_scroll");
    case ComputerOp::openApp: return QStringLiteral("cu_open_app");
    case ComputerOp::openURL: return QStringLiteral("cu_open_url");
    case ComputerOp::wait: return QStringLiteral("cu_wait");
    case ComputerOp::clickPoint: return QStringLiteral("cu_click_point");
    case ComputerOp::capture: return QStringLiteral("cu_capture");
    }
    return {};
}

template<>
std::optional<ComputerOp> fromRaw<ComputerOp>(const QString &raw)
{
    return findRaw<ComputerOp>(allComputerOps, raw, [](ComputerOp op) { return rawValue(op); });
}

bool needsTaskId(ComputerOp op)
{
    return op != ComputerOp::status;
}

bool runsOutOfOrder(ComputerOp op)
{
    return op == ComputerOp::status || op == ComputerOp::leaseEnd;
}

bool postsInput(ComputerOp op)
{
    switch (op) {
    case ComputerOp::act:
    case ComputerOp::approve:
    case ComputerOp::type:
    case ComputerOp::key:
    case ComputerOp::scroll:
    case ComputerOp::openApp:
    case ComputerOp::openURL:
    case ComputerOp::clickPoint:
        return true;
    default:
        return false;
    }
}

std::chrono::milliseconds timeout(ComputerOp op, const ComputerJSON &params)
{
    using namespace std::chrono_literals;
    switch (op) {
    case ComputerOp::status:
    case ComputerOp::leaseStart:
    case ComputerOp::leasePause:
    case ComputerOp::leaseEnd:
        return 2s;
    case ComputerOp::leaseResume:
        return 3s;
    case ComputerOp::observe:
    case ComputerOp::clickPoint:
    case ComputerOp::capture:
        return 6s;
    case ComputerOp::act:
    case ComputerOp::approve:
    case ComputerOp::openApp:
    case ComputerOp::openURL:
        return 10s;
    case ComputerOp::type:
        return 20s;
    case ComputerOp::key:
    case ComputerOp::scroll:
        return 4s;
    case ComputerOp::wait: {
        const ComputerJSON *ms = params[QStringLiteral("ms")];
        const std::optional<qint64> wanted = ms ? ms->intValue() : std::nullopt;
        if (wanted && *wanted >= 1)
            return 1s + std::chrono::milliseconds(std::min<qint64>(*wanted, 3000));
        return 1s;
    }
    }
    return 2s;
}

} // namespace marl
