#include "Runtime/AwaitReply.h"

#include "Runtime/Waker.h"

namespace marl {

QCoro::Task<ReplyOutcome> awaitReply(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds totalLimit,
                                     CancelToken token)
{
    if (reply->isFinished())
        co_return ReplyOutcome::Finished;
    if (token.isCancelled()) {
        reply->abort();
        co_return ReplyOutcome::Cancelled;
    }
    auto waker = Waker::make();
    const auto connection = QObject::connect(reply, &QNetworkReply::finished, waker.get(),
                                             [w = waker.get()] { w->fire(int(ReplyOutcome::Finished)); });
    const quint64 timer = clock.schedule(totalLimit, [waker] { waker->fire(int(ReplyOutcome::TimedOut)); });
    // Destroyed unfinished, with the network access that made it: the timer is dropped while the
    // clock is surely there, and the resumed wait touches neither again.
    auto gone = std::make_shared<bool>(false);
    Clock *const clockPtr = &clock;
    const auto destroyed = QObject::connect(reply, &QObject::destroyed, waker.get(), [waker, clockPtr, timer, gone] {
        clockPtr->cancel(timer);
        *gone = true;
        Waker::fireQueued(waker, int(ReplyOutcome::Cancelled));
    });
    const int registration = token.onCancel([waker] { Waker::fireQueued(waker, int(ReplyOutcome::Cancelled)); });

    const auto outcome = ReplyOutcome(co_await wait(waker));
    token.removeOnCancel(registration);
    if (*gone)
        co_return ReplyOutcome::Cancelled;
    QObject::disconnect(connection);
    QObject::disconnect(destroyed);
    clock.cancel(timer);
    if (outcome != ReplyOutcome::Finished)
        reply->abort();
    co_return outcome;
}

} // namespace marl
