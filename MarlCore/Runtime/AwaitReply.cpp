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
    const int registration = token.onCancel([waker] { Waker::fireQueued(waker, int(ReplyOutcome::Cancelled)); });

    const auto outcome = ReplyOutcome(co_await wait(waker));
    QObject::disconnect(connection);
    clock.cancel(timer);
    token.removeOnCancel(registration);
    if (outcome != ReplyOutcome::Finished)
        reply->abort();
    co_return outcome;
}

} // namespace marl
