#pragma once

#include "Runtime/Waker.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

// One operation in flight at a time: a caller that arrives while one runs awaits the same result
// instead of starting another. T must be copyable (use Result<T> for failures).
template<typename T>
class SingleFlight {
public:
    bool inFlight() const { return bool(m_current); }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> work)
    {
        if (auto flight = m_current) {
            co_await wait(flight->waker);
            // A copy: QCoro moves out of a non-const lvalue given to co_return.
            co_return T(*flight->result);
        }
        auto flight = std::make_shared<Flight>();
        m_current = flight;
        T value = co_await work();
        flight->result = value;
        if (m_current == flight)
            m_current.reset();
        flight->waker->fire(1);
        co_return value;
    }

private:
    struct Flight {
        std::shared_ptr<Waker> waker = Waker::make();
        std::optional<T> result;
    };
    std::shared_ptr<Flight> m_current;
};

} // namespace marl
