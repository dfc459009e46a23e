#pragma once

#include "Runtime/Result.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace marl {

// The application's side of the short handshake with the relaunch helper: start it, wait until
// it is ready to take over, then either commit (the application is about to quit) or cancel.
// The value is used once.
struct UpdateRelaunch
{
    static constexpr std::chrono::milliseconds confirmationWait{5000};

    // Sends the commit byte and ends the helper's input; fails when the byte cannot be written.
    std::function<Result<>()> commit;
    // Ends the helper's input without a byte and stops a helper that still runs.
    std::function<void()> cancel;

    // Starts the helper from the application's helpers folder.
    static QCoro::Task<Result<UpdateRelaunch>> start(QString build);
    static QCoro::Task<Result<UpdateRelaunch>> start(QString build, QString helperPath,
                                                     std::chrono::milliseconds wait);

    static QString defaultHelperPath();
};

} // namespace marl
