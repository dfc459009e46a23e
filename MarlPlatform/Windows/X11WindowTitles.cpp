#include "Windows/X11WindowTitles.h"

#include "Logging/Logging.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <poll.h>
#include <vector>

namespace marl {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// The reply to one request, waited for no longer than the deadline; nullptr for none.
void *awaitReply(xcb_connection_t *c, unsigned int sequence, Deadline deadline)
{
    xcb_flush(c);
    for (;;) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(c, sequence, &reply, &error)) {
            std::free(error);
            return reply;
        }
        if (xcb_connection_has_error(c))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            xcb_discard_reply(c, sequence);
            return nullptr;
        }
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, int(left.count()));
    }
}

template<typename T>
struct Owned {
    T *value = nullptr;
    explicit Owned(void *v) : value(static_cast<T *>(v)) {}
    ~Owned() { std::free(value); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    T *operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

class NoWindowTitles final : public WindowTitles {
public:
    bool available() override { return false; }
    std::optional<QString> frontTitle(const QSet<qint64> &) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<WindowTitles> WindowTitles::system()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        auto x11 = std::make_unique<X11WindowTitles>();
        if (x11->available())
            return x11;
    }
    return std::make_unique<NoWindowTitles>();
}

X11WindowTitles::X11WindowTitles(const QByteArray &display, std::chrono::milliseconds timeout) : m_timeout(timeout)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = it.data->root;
}

X11WindowTitles::~X11WindowTitles()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::optional<QString> X11WindowTitles::frontTitle(const QSet<qint64> &pids)
{
    if (!m_connection || pids.isEmpty())
        return std::nullopt;
    xcb_connection_t *c = m_connection;
    const Deadline deadline = std::chrono::steady_clock::now() + m_timeout;

    const char *names[] = {"_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_WM_PID",
                           "_NET_WM_NAME", "UTF8_STRING"};
    constexpr int atomCount = int(sizeof names / sizeof names[0]);
    xcb_intern_atom_cookie_t atomCookies[atomCount];
    for (int i = 0; i < atomCount; ++i)
        atomCookies[i] = xcb_intern_atom(c, 1, quint16(qstrlen(names[i])), names[i]);
    xcb_atom_t atoms[atomCount];
    for (int i = 0; i < atomCount; ++i) {
        Owned<xcb_intern_atom_reply_t> reply(awaitReply(c, atomCookies[i].sequence, deadline));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    const xcb_atom_t active = atoms[0], stacking = atoms[1], clientList = atoms[2], pidAtom = atoms[3], nameAtom = atoms[4],
                     utf8 = atoms[5];
    if (pidAtom == XCB_ATOM_NONE || nameAtom == XCB_ATOM_NONE)
        return std::nullopt;

    const auto windowList = [&](xcb_atom_t listAtom) {
        std::vector<xcb_window_t> windows;
        if (listAtom == XCB_ATOM_NONE)
            return windows;
        const auto cookie = xcb_get_property(c, 0, m_root, listAtom, XCB_ATOM_WINDOW, 0, 4096);
        Owned<xcb_get_property_reply_t> reply(awaitReply(c, cookie.sequence, deadline));
        if (!reply || reply->format != 32)
            return windows;
        const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.value));
        windows.assign(values, values + xcb_get_property_value_length(reply.value) / 4);
        return windows;
    };
    std::vector<xcb_window_t> windows = windowList(stacking);
    if (windows.empty())
        windows = windowList(clientList);
    const std::vector<xcb_window_t> activeList = windowList(active);
    const xcb_window_t activeWindow = activeList.empty() ? 0 : activeList.front();

    std::vector<xcb_get_property_cookie_t> pidCookies;
    pidCookies.reserve(windows.size());
    for (xcb_window_t w : windows)
        pidCookies.push_back(xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    xcb_window_t chosen = 0;
    bool chosenIsActive = false;
    for (size_t i = 0; i < windows.size(); ++i) {
        Owned<xcb_get_property_reply_t> reply(awaitReply(c, pidCookies[i].sequence, deadline));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.value) != 4)
            continue;
        const qint64 pid = *static_cast<const quint32 *>(xcb_get_property_value(reply.value));
        if (!pids.contains(pid) || chosenIsActive)
            continue;
        // The stacking list runs bottom to top: a later window is above an earlier one.
        chosen = windows[i];
        chosenIsActive = windows[i] == activeWindow;
    }
    if (!chosen)
        return std::nullopt;

    const auto cookie = xcb_get_property(c, 0, chosen, nameAtom, utf8 == XCB_ATOM_NONE ? xcb_atom_t(XCB_ATOM_ANY) : utf8, 0, 1024);
    Owned<xcb_get_property_reply_t> title(awaitReply(c, cookie.sequence, deadline));
    if (!title || title->format != 8)
        return std::nullopt;
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(title.value)),
                             xcb_get_property_value_length(title.value));
}

} // namespace marl
