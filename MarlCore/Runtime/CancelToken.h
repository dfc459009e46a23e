#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace marl {

namespace detail {
struct CancelState;
}

// The listening side of a cancellation. A default-constructed token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;

    bool isCancelled() const;
    // Runs `fn` once when the source is cancelled, on the cancelling thread; at once when it
    // already is. Returns an id for removeOnCancel (0 when nothing was registered).
    int onCancel(std::function<void()> fn) const;
    void removeOnCancel(int id) const;

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<detail::CancelState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::CancelState> m_state;
};

// The owning side: cancels every token it handed out.
class CancelSource {
public:
    CancelSource();

    CancelToken token() const { return CancelToken(m_state); }
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancelState> m_state;
};

// A token cancelled as soon as any of the given tokens is, for work that ends with its caller's
// cancellation or with its owner, whichever comes first. It stops listening when it goes away.
class CancelLink {
public:
    explicit CancelLink(std::initializer_list<CancelToken> tokens);
    ~CancelLink();
    CancelLink(const CancelLink &) = delete;
    CancelLink &operator=(const CancelLink &) = delete;

    CancelToken token() const { return m_source.token(); }

private:
    CancelSource m_source;
    std::vector<std::pair<CancelToken, int>> m_registrations;
};

} // namespace marl
