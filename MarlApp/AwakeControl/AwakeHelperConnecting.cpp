/*
 * Asks for the status after a repair and turns notResponding into localBuildUnreachable when the
 * helper is enabled and usesLocalDevelopmentSignature() is true.
 */
#include "AwakeControl/AwakeHelperConnecting.h"

namespace marl {

QCoro::Task<HelperResult<AwakeHelperStatus>> AwakeHelperConnecting::statusAfterRepair()
{
    HelperResult<AwakeHelperStatus> result = co_await status();
    if (!result && result.error().isConnection(HelperConnectionError::notResponding)
        && state().kind == HelperState::Kind::enabled && usesLocalDevelopmentSignature())
        co_return helperFailure(HelperConnectionError::localBuildUnreachable);
    co_return result;
}

} // namespace marl
