// The result of an input: its status and sentence once the application had a moment to react,
// with a fresh observation so that the agent sees what the input did.
#include "Operations/OperationSteps.h"

namespace marl::operations {

namespace {

// The wait for an input's change events beyond the settle, and how often it looks.
constexpr int changeWaitMilliseconds = 500;
constexpr int changePollMilliseconds = 25;

} // namespace

Body finishInput(Op &op, QString taskId, QString bundleId, ComputerStatus status, std::optional<QString> message,
                 bool observe)
{
    MARL_CO_SLEEP(op, op.configuration().settleMilliseconds);
    // Past the settle, a toolkit may still be showing the input: wait, bounded, until its change
    // events have come and gone quiet, so the observation below reads the result.
    if (op.changesBefore && observe) {
        if (const auto running = op.adapters.apps->running(bundleId)) {
            std::optional<quint64> seen = op.ax().lastChange(running->pid);
            for (int waited = 0; seen && waited < changeWaitMilliseconds; waited += changePollMilliseconds) {
                MARL_CO_SLEEP(op, changePollMilliseconds);
                const std::optional<quint64> now = op.ax().lastChange(running->pid);
                if (now && *now > *op.changesBefore && now == seen)
                    break;
                seen = now;
            }
        }
    }
    MARL_CO_CHECK(op.broker.leases().owned(taskId, op.now(), true));
    op.broker.leases().touch(op.now());
    Result result{{QStringLiteral("status"), rawValue(status)}};
    if (message)
        result.insert_or_assign(QStringLiteral("message"), *message);
    const std::optional<ComputerLease> current = op.broker.leases().current();
    if (!observe || !current)
        co_return result;
    // The input has happened: an observation that fails only leaves itself out.
    auto observation = co_await observeApp(op, bundleId, *current, false, false);
    if (observation) {
        observation->erase(QStringLiteral("status"));
        result.insert_or_assign(QStringLiteral("observation"), std::move(*observation));
    }
    co_return result;
}

} // namespace marl::operations
