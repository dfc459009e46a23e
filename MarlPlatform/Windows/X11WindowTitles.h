#pragma once

#include "Windows/WindowTitles.h"

#include <QByteArray>

#include <chrono>

struct xcb_connection_t;

namespace marl {

// EWMH over xcb: the processes' windows by _NET_WM_PID; the active one (_NET_ACTIVE_WINDOW) when
// it is theirs, else their top-most in _NET_CLIENT_LIST_STACKING; its _NET_WM_NAME. Every lookup
// is bounded: an X server that does not answer within the time-out gives no title.
class X11WindowTitles final : public WindowTitles {
public:
    explicit X11WindowTitles(const QByteArray &display = {}, std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    ~X11WindowTitles() override;
    X11WindowTitles(const X11WindowTitles &) = delete;
    X11WindowTitles &operator=(const X11WindowTitles &) = delete;

    bool available() override { return m_connection != nullptr; }
    std::optional<QString> frontTitle(const QSet<qint64> &pids) override;

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    std::chrono::milliseconds m_timeout;
};

} // namespace marl
