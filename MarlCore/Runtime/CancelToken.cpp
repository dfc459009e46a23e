#include "Runtime/CancelToken.h"

#include <map>
#include <mutex>
#include <vector>

namespace marl {
namespace detail {

struct CancelState {
    std::mutex mutex;
    bool cancelled = false;
    int nextId = 1;
    std::map<int, std::function<void()>> callbacks;
};

} // namespace detail

bool CancelToken::isCancelled() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

int CancelToken::onCancel(std::function<void()> fn) const
{
    if (!m_state || !fn)
        return 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const int id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(fn));
            return id;
        }
    }
    fn();
    return 0;
}

void CancelToken::removeOnCancel(int id) const
{
    if (!m_state || id == 0)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

CancelSource::CancelSource() : m_state(std::make_shared<detail::CancelState>()) {}

void CancelSource::cancel()
{
    std::map<int, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        callbacks.swap(m_state->callbacks);
    }
    // Outside the lock, so a callback may touch the token again.
    for (auto &[id, fn] : callbacks)
        fn();
}

bool CancelSource::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

CancelLink::CancelLink(std::initializer_list<CancelToken> tokens)
{
    for (const CancelToken &token : tokens) {
        const int id = token.onCancel([source = m_source]() mutable { source.cancel(); });
        if (id != 0)
            m_registrations.emplace_back(token, id);
    }
}

CancelLink::~CancelLink()
{
    for (const auto &[token, id] : m_registrations)
        token.removeOnCancel(id);
}

} // namespace marl
