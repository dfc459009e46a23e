#pragma once

#include "Broker/ComputerJSON.h"
#include "Broker/RawEnum.h"

#include <array>
#include <chrono>

namespace marl {

// The sixteen operations of the computer-control socket, in wire order.
enum class ComputerOp {
    status,
    leaseStart,
    leasePause,
    leaseResume,
    leaseEnd,
    observe,
    act,
    approve,
    type,
    key,
    scroll,
    openApp,
    openURL,
    wait,
    clickPoint,
    capture,
};

inline constexpr std::array allComputerOps{
    ComputerOp::status, ComputerOp::leaseStart, ComputerOp::leasePause, ComputerOp::leaseResume,
    ComputerOp::leaseEnd, ComputerOp::observe, ComputerOp::act, ComputerOp::approve,
    ComputerOp::type, ComputerOp::key, ComputerOp::scroll, ComputerOp::openApp,
    ComputerOp::openURL, ComputerOp::wait, ComputerOp::clickPoint, ComputerOp::capture};

QString rawValue(ComputerOp op);
template<>
std::optional<ComputerOp> fromRaw<ComputerOp>(const QString &raw);

// Whether the operation acts for a task and must name it.
bool needsTaskId(ComputerOp op);
// Whether it skips the one-at-a-time gate.
bool runsOutOfOrder(ComputerOp op);
// Whether it may post input events.
bool postsInput(ComputerOp op);
// The longest the broker waits for it.
std::chrono::milliseconds timeout(ComputerOp op, const ComputerJSON &params);

} // namespace marl
