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

namespace {

// Re-arms the idle timer on every sign of life of the reply.
struct IdleWatch {
    Clock &clock;
    std::chrono::milliseconds limit;
    std::shared_ptr<Waker> waker;
    quint64 timer = 0;

    void arm()
    {
        if (limit.count() <= 0)
            return;
        if (timer)
            clock.cancel(timer);
        timer = clock.schedule(limit, [w = waker] { w->fire(int(ReplyOutcome::TimedOut)); });
    }
    void stop()
    {
        if (timer)
            clock.cancel(timer);
        timer = 0;
    }
};

} // namespace

QCoro::Task<ReplyOutcome> awaitReply(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds totalLimit,
                                     std::chrono::milliseconds idleLimit, CancelToken token)
{
    if (idleLimit.count() <= 0)
        co_return co_await awaitReply(reply, clock, totalLimit, token);
    if (reply->isFinished())
        co_return ReplyOutcome::Finished;
    if (token.isCancelled()) {
        reply->abort();
        co_return ReplyOutcome::Cancelled;
    }
    auto waker = Waker::make();
    auto idle = std::make_shared<IdleWatch>(IdleWatch{clock, idleLimit, waker});
    idle->arm();
    const auto finished = QObject::connect(reply, &QNetworkReply::finished, waker.get(),
                                           [w = waker.get()] { w->fire(int(ReplyOutcome::Finished)); });
    const auto progress = QObject::connect(reply, &QNetworkReply::downloadProgress, waker.get(), [idle] { idle->arm(); });
    const auto head = QObject::connect(reply, &QNetworkReply::metaDataChanged, waker.get(), [idle] { idle->arm(); });
    const quint64 timer = clock.schedule(totalLimit, [waker] { waker->fire(int(ReplyOutcome::TimedOut)); });
    const int registration = token.onCancel([waker] { Waker::fireQueued(waker, int(ReplyOutcome::Cancelled)); });

    const auto outcome = ReplyOutcome(co_await wait(waker));
    QObject::disconnect(finished);
    QObject::disconnect(progress);
    QObject::disconnect(head);
    idle->stop();
    clock.cancel(timer);
    token.removeOnCancel(registration);
    if (outcome != ReplyOutcome::Finished)
        reply->abort();
    co_return outcome;
}

} // namespace marl
