#pragma once

#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"

#include <QCoroTask>

namespace marl {

// What unlocking asks of the task display.
class TaskDisplayPreparing {
public:
    virtual ~TaskDisplayPreparing() = default;
    // Ends once a screen is usable; fails with Cancelled, the creation's sentence or unavailable.
    virtual QCoro::Task<Result<>> prepare(CancelToken token = {}) = 0;
    virtual void releaseVirtualDisplay() = 0;
};

} // namespace marl
