#pragma once

#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"

#include <QNetworkReply>

#include <QCoroTask>

#include <chrono>

namespace marl {

enum class ReplyOutcome { Finished, TimedOut, Cancelled };

// Awaits a reply under a limit on its whole duration (Qt's transfer time-out only limits
// inactivity). On a time-out or a cancellation the reply is aborted.
QCoro::Task<ReplyOutcome> awaitReply(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds totalLimit,
                                     CancelToken token = {});
// The same with a limit on inactivity too: the reply times out when no bytes arrived for
// idleLimit (counted from the start until the first bytes). A zero idle limit is none.
QCoro::Task<ReplyOutcome> awaitReply(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds totalLimit,
                                     std::chrono::milliseconds idleLimit, CancelToken token);

} // namespace marl
