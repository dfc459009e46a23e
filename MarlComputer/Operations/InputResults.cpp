// The result of an input: its status and sentence once the application had a moment to react,
// with a fresh observation so that the agent sees what the input did.
#include "Operations/OperationSteps.h"

namespace marl::operations {

Body finishInput(Op &op, QString taskId, QString bundleId, ComputerStatus status, std::optional<QString> message,
                 bool observe)
{
    MARL_CO_SLEEP(op, op.configuration().settleMilliseconds);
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
