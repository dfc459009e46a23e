#include "Windows/WindowHints.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace marl::WindowHints {

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void send(xcb_connection_t *c, xcb_window_t root, xcb_window_t window, xcb_atom_t type, const quint32 (&data)[5])
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

void keepAboveOnAllDesktops(quint32 window)
{
    if (!window || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem) {
        const xcb_window_t root = it.data->root;
        constexpr quint32 add = 1;
        send(c, root, window, atom(c, "_NET_WM_STATE"),
             {add, atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_STICKY"), 1, 0});
        send(c, root, window, atom(c, "_NET_WM_DESKTOP"), {0xFFFFFFFFu, 1, 0, 0, 0});
        // A round trip: the server drops what it has not yet run when the client hangs up.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
}

} // namespace marl::WindowHints
