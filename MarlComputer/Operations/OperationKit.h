#pragma once

#include "Broker/ComputerBroker.h"

#include <QCoroTask>

// Ends a coroutine with the failure of a ComputerResult or OperationResult.
#define MARL_CO_TRY(name, expr)                                                                                         \
    auto name = (expr);                                                                                                 \
    if (!name)                                                                                                          \
    co_return std::unexpected(::marl::OperationError(name.error()))
#define MARL_CO_CHECK(expr)                                                                                             \
    do {                                                                                                                \
        if (auto checked_ = (expr); !checked_)                                                                          \
            co_return std::unexpected(::marl::OperationError(checked_.error()));                                        \
    } while (0)
// The same in a plain function.
#define MARL_TRY(name, expr)                                                                                            \
    auto name = (expr);                                                                                                 \
    if (!name)                                                                                                          \
    return std::unexpected(name.error())
#define MARL_CHECK(expr)                                                                                                \
    do {                                                                                                                \
        if (auto checked_ = (expr); !checked_)                                                                          \
            return std::unexpected(checked_.error());                                                                   \
    } while (0)
// Sleeps on the operation's clock; a cancelled sleep ends the coroutine as cancelled, before the
// broker (which may be gone by then) is touched again.
#define MARL_CO_SLEEP(op, milliseconds)                                                                                 \
    do {                                                                                                                \
        const bool slept_ = co_await (op).sleep(milliseconds);                                                          \
        if (!slept_)                                                                                                    \
            co_return ::marl::failCancelledOperation();                                                                 \
    } while (0)
// After any other wait: a cancellation ends the coroutine the same way.
#define MARL_CO_ALIVE(op)                                                                                               \
    do {                                                                                                                \
        if ((op).cancelled())                                                                                           \
            co_return ::marl::failCancelledOperation();                                                                 \
    } while (0)

namespace marl::operations {

using Result = ComputerBroker::Result;

// What one action did, before the operation builds its result.
struct Outcome {
    ComputerStatus status = ComputerStatus::done;
    std::optional<QString> message;
    bool operator==(const Outcome &) const = default;
};

// One running operation: its broker, the broker's adapters (held here, so that they outlive a
// wait during which the broker is released) and the token its time limit cancels.
class Op {
public:
    Op(ComputerBroker &broker, CancelToken token)
        : broker(broker), adapters(broker.adapters()), token(std::move(token)),
          changesBefore(adapters.ax ? adapters.ax->changeSerial() : std::nullopt)
    {
    }

    ComputerBroker &broker;
    const ComputerAdapters adapters;
    const CancelToken token;
    // The change-event serial when the operation began: the events of its input come after.
    const std::optional<quint64> changesBefore;

    AXAccess &ax() const { return *adapters.ax; }
    BrokerConfiguration &configuration() const { return broker.configuration(); }
    QDateTime now() const { return adapters.clock->now(); }
    bool cancelled() const { return token.isCancelled(); }
    // False when the token was cancelled first.
    QCoro::Task<bool> sleep(qint64 milliseconds) const;
    // The user's allowed applications, asked afresh.
    std::set<QString> allowedApps() const;
    // Whether an action that needs approval asks for it here: when the broker asks for approvals,
    // and always in an application whose every input needs the user's approval.
    bool asksApproval(const QString &bundleId) const;
    // The cursor lead after a moving cue: at most 1000 ms, none when the host gives 0 or less.
    QCoro::Task<bool> cursorLead() const;
};

// {"status": ..., "message": ...} of an outcome.
Result resultOf(const Outcome &outcome);
// The first n characters (grapheme clusters).
QString firstCharacters(const QString &text, qsizetype n);
// A task id as the operations read it: required, and a valid request id.
ComputerResult<QString> readTaskId(const Params &params);
// A required string read with optionalString: missing or empty is "<key> is required.".
ComputerResult<QString> requiredString(const Params &params, const QString &key, qsizetype max);
// Whether the error's "reason" field is this block reason.
bool hasReason(const ComputerError &error, BlockReason reason);
// The status of an error that carries one (else stale).
ComputerStatus statusOf(const ComputerError &error);

// Whether the point is in the rectangle: its left and top edges in, its right and bottom edges out.
inline bool containsPoint(const QRectF &rect, const QPointF &point)
{
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

// Pointer input needs the window's place on the screen; a window that cannot be placed refuses
// it with a sentence that sends the agent to the elements instead of another observation.
ComputerResult<void> checkPointer(const RunningAppInfo &app, const AXWindowInfo &window);

// The roles that count as controls when a point's element climbs to its control.
const std::set<QString> &controlRoles();

} // namespace marl::operations
