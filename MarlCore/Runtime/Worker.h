#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <type_traits>

namespace marl {

// Runs blocking work (process waits, file scans, encoding) on the Qt thread pool and awaits it.
// f must not throw: no exception may cross a co_await.
template<typename F>
auto onWorker(F f) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    QFuture<R> future = QtConcurrent::run(std::move(f));
    if constexpr (std::is_void_v<R>)
        co_await future;
    else
        co_return co_await future;
}

} // namespace marl
