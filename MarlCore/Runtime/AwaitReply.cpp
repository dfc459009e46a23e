#include "Runtime/AwaitReply.h"

#include "Runtime/Waker.h"

namespace marl {

std::shared_ptr<const bool> limitReply(QNetworkReply *reply, qint64 limit)
{
    auto tooLarge = std::make_shared<bool>(false);
    const auto check = [reply, limit, tooLarge] {
        if (*tooLarge)
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() <= limit && (!announced.isValid() || announced.toLongLong() <= limit))
            return;
        *tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QIODevice::readyRead, reply, check);
    check();
    return tooLarge;
}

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
    // As above: a reply destroyed unfinished drops both timers at once and is not touched again.
    auto gone = std::make_shared<bool>(false);
    Clock *const clockPtr = &clock;
    const auto destroyed = QObject::connect(reply, &QObject::destroyed, waker.get(), [waker, idle, clockPtr, timer, gone] {
        idle->stop();
        clockPtr->cancel(timer);
        *gone = true;
        Waker::fireQueued(waker, int(ReplyOutcome::Cancelled));
    });
    const int registration = token.onCancel([waker] { Waker::fireQueued(waker, int(ReplyOutcome::Cancelled)); });

    const auto outcome = ReplyOutcome(co_await wait(waker));
    token.removeOnCancel(registration);
    if (*gone)
        co_return ReplyOutcome::Cancelled;
    QObject::disconnect(finished);
    QObject::disconnect(progress);
    QObject::disconnect(head);
    QObject::disconnect(destroyed);
    idle->stop();
    clock.cancel(timer);
    if (outcome != ReplyOutcome::Finished)
        reply->abort();
    co_return outcome;
}

} // namespace marl
