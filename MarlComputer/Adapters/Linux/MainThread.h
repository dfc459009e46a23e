#pragma once

#include "Runtime/Waker.h"

#include <QCoreApplication>
#include <QThread>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marl {

namespace detail {
// Outside the coroutine: g++ 12 miscounts references captured by a lambda made in a coroutine body.
template<typename R, typename F>
void postToMainThread(QCoreApplication *app, F f, std::shared_ptr<std::optional<R>> result, std::shared_ptr<Waker> waker)
{
    QMetaObject::invokeMethod(
        app,
        [f = std::move(f), result, waker]() mutable {
            result->emplace(f());
            Waker::fireQueued(waker, 1);
        },
        Qt::QueuedConnection);
}
} // namespace detail

// Runs f on the main thread (the clipboard lives there) and awaits its answer. On the main thread
// it runs at once. f must not throw.
template<typename F>
auto onMainThread(F f) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        co_return f();
    auto result = std::make_shared<std::optional<R>>();
    auto waker = Waker::make();
    detail::postToMainThread<R>(app, std::move(f), result, waker);
    co_await wait(waker);
    R value = std::move(**result);
    co_return value;
}

} // namespace marl
