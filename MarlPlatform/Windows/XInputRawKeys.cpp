#include "Windows/XInputRawKeys.h"

#include "Windows/X11Desktop.h"

#include <QByteArray>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace marl {

std::optional<XInputRawKeys> XInputRawKeys::open(bool releases)
{
    if (!isX11Session())
        return std::nullopt;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return std::nullopt;
    }
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(c, &xcb_input_id);
    auto *version = xinput && xinput->present
                      ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
                      : nullptr;
    if (!version || version->major_version < 2) {
        std::free(version);
        xcb_disconnect(c);
        return std::nullopt;
    }
    std::free(version);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;

    XInputRawKeys keys;
    keys.connection = c;
    keys.opcode = xinput->major_opcode;
    if (auto *devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr)) {
        for (auto info = xcb_input_xi_query_device_infos_iterator(devices); info.rem; xcb_input_xi_device_info_next(&info)) {
            const QByteArray name(xcb_input_xi_device_info_name(info.data), xcb_input_xi_device_info_name_length(info.data));
            if (info.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && name.contains("XTEST"))
                keys.xtestKeyboard = info.data->deviceid;
        }
        std::free(devices);
    }
    struct {
        xcb_input_event_mask_t header;
        quint32 mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                quint32(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS) | (releases ? quint32(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u)};
    xcb_input_xi_select_events(c, root, 1, &selection.header);
    xcb_flush(c);
    return keys;
}

std::optional<XInputRawKeys::Key> XInputRawKeys::key(const xcb_generic_event_t *event) const
{
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return std::nullopt;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != opcode
        || (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE))
        return std::nullopt;
    const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
    Key key;
    key.keycode = quint8(raw->detail);
    key.pressed = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
    key.synthetic = xtestKeyboard != 0 && raw->sourceid == xtestKeyboard;
    return key;
}

} // namespace marl
