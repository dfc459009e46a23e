#include "Runtime/Waker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

namespace marl {

std::shared_ptr<Waker> Waker::make()
{
    // Deleted through deleteLater so a queued fire() never meets a half-destroyed object.
    return std::shared_ptr<Waker>(new Waker, [](Waker *w) { w->deleteLater(); });
}

void Waker::fireQueued(const std::shared_ptr<Waker> &waker, int code)
{
    QMetaObject::invokeMethod(waker.get(), [waker, code] { waker->fire(code); }, Qt::QueuedConnection);
}

QCoro::Task<int> wait(std::shared_ptr<Waker> waker)
{
    if (!waker->isDone())
        co_await qCoro(waker.get(), &Waker::fired);
    co_return waker->code();
}

void finishCancelledWaits()
{
    // A resumed coroutine may post again (a deleteLater, a last wake-up): a few rounds.
    for (int round = 0; round < 16; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace marl
