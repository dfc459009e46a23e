#pragma once

#include "AwakeControl/HelperErrors.h"
#include "AwakeControl/HelperState.h"
#include "AwakeShared/AwakeHelperStatus.h"
#include "AwakeShared/AwakeHoldRequest.h"

#include <QUuid>

#include <QCoroTask>

#include <functional>

namespace marl {

// The keep-awake controller's one way to the privileged helper: its registration with the system
// and the hold, release and status calls. HelperConnection is the application's; tests script one.
// Failures are values (no exception crosses a wait).
class AwakeHelperConnecting {
public:
    virtual ~AwakeHelperConnecting() = default;

    // Where the registration stands as last read; it never waits on the system.
    virtual HelperState state() = 0;
    // Reads where the registration stands afresh, without blocking the thread.
    virtual QCoro::Task<HelperState> readState() { co_return state(); }
    virtual bool usesLocalDevelopmentSignature() = 0;
    // Registers the helper with the system (asking the user for the right to); the state after it.
    virtual QCoro::Task<HelperResult<HelperState>> registerHelper() = 0;
    // Replaces a stale, stuck or outdated registration; the state after it.
    virtual QCoro::Task<HelperResult<HelperState>> repair() = 0;
    virtual QCoro::Task<HelperResult<AwakeHelperStatus>> hold(AwakeHoldRequest request) = 0;
    virtual QCoro::Task<HelperResult<AwakeHelperStatus>> release(QUuid holdId) = 0;
    virtual QCoro::Task<HelperResult<AwakeHelperStatus>> status() = 0;

    // The status right after a repair: a development build whose own helper does not answer gets
    // the sentence that tells how to reach it.
    QCoro::Task<HelperResult<AwakeHelperStatus>> statusAfterRepair();

    // Told when the helper may have come or gone, so the state is worth reading again.
    std::function<void()> onStateMayHaveChanged;
    // Told when the helper's process left the bus: whatever it held went with it.
    std::function<void()> onHelperLeft;
};

} // namespace marl
