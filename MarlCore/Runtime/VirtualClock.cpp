#include "Runtime/VirtualClock.h"

#include <QCoreApplication>

namespace marl {

VirtualClock::VirtualClock(QDateTime start) : m_now(std::move(start)) {}

quint64 VirtualClock::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    const quint64 id = ++m_nextId;
    m_timers.emplace(Key{m_monotonic + std::max(delay, std::chrono::milliseconds(0)), id}, std::move(fn));
    return id;
}

void VirtualClock::cancel(quint64 id)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.id == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void VirtualClock::advance(std::chrono::milliseconds by)
{
    const auto target = m_monotonic + by;
    QCoreApplication::processEvents();
    while (!m_timers.empty() && m_timers.begin()->first.deadline <= target) {
        auto node = m_timers.extract(m_timers.begin());
        const auto step = node.key().deadline - m_monotonic;
        m_now = m_now.addMSecs(step.count());
        m_monotonic = node.key().deadline;
        node.mapped()();
        QCoreApplication::processEvents();
    }
    m_now = m_now.addMSecs((target - m_monotonic).count());
    m_monotonic = target;
    QCoreApplication::processEvents();
}

} // namespace marl
