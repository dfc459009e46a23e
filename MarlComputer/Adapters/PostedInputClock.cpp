/*
 * Keeps the latest stamp behind a mutex and takes all times from one callable set at construction,
 * so now() and lastPost() can be compared.
 */
#include "Adapters/PostedInputClock.h"

#include <QMutexLocker>

namespace marl {

PostedInputClock::PostedInputClock(std::function<Time()> monotonic) : m_monotonic(std::move(monotonic))
{
    if (!m_monotonic) {
        m_monotonic = [] {
            return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now().time_since_epoch());
        };
    }
}

PostedInputClock::Time PostedInputClock::now() const
{
    return m_monotonic();
}

void PostedInputClock::stamp()
{
    // Read before locking, so a supplied clock function never runs under the mutex.
    const Time at = m_monotonic();
    QMutexLocker lock(&m_lock);
    m_last = at;
}

std::optional<PostedInputClock::Time> PostedInputClock::lastPost() const
{
    QMutexLocker lock(&m_lock);
    return m_last;
}

} // namespace marl
