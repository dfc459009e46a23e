#include "Adapters/Linux/UserInputGuard.h"

#include "Adapters/Linux/XKeyboard.h"
#include "Windows/X11Desktop.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>

namespace marl {

UserInputGuard::UserInputGuard(std::shared_ptr<PostedInputClock> posted, std::function<bool(quint32)> ignoresWindow,
                               std::function<void(StopReason)> onStop, QObject *parent)
    : QObject(parent), m_posted(std::move(posted)), m_ignoresWindow(std::move(ignoresWindow)), m_onStop(std::move(onStop))
{
}

UserInputGuard::~UserInputGuard()
{
    stop();
}

bool UserInputGuard::start()
{
    if (m_connection)
        return true;
    if (!isX11Session())
        return false;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(c, &xcb_input_id);
    auto *version = xinput && xinput->present
                      ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
                      : nullptr;
    if (!version || version->major_version < 2) {
        std::free(version);
        xcb_disconnect(c);
        return false;
    }
    std::free(version);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;

    // The device XTest events come from: Marl's own posts, and any other client's.
    if (auto *devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr)) {
        for (auto info = xcb_input_xi_query_device_infos_iterator(devices); info.rem; xcb_input_xi_device_info_next(&info)) {
            const QByteArray name(xcb_input_xi_device_info_name(info.data), xcb_input_xi_device_info_name_length(info.data));
            if (info.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && name.contains("XTEST"))
                m_xtestKeyboard = info.data->deviceid;
        }
        std::free(devices);
    }
    struct {
        xcb_input_event_mask_t header;
        quint32 mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    xcb_input_xi_select_events(c, root, 1, &selection.header);
    xcb_flush(c);
    m_connection = c;
    m_xinputOpcode = xinput->major_opcode;
    m_keyboard = std::make_unique<XKeyboard>(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UserInputGuard::readEvents);
    return true;
}

void UserInputGuard::stop()
{
    if (!m_connection)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    m_keyboard.reset();
    xcb_disconnect(m_connection);
    m_connection = nullptr;
}

void UserInputGuard::readEvents()
{
    QPointer<UserInputGuard> self(this);
    while (self && m_connection) {
        xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
        if (!event) {
            if (m_connection && xcb_connection_has_error(m_connection))
                stop();
            return;
        }
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
            if (generic->extension == m_xinputOpcode && generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                const auto *raw = reinterpret_cast<xcb_input_raw_key_press_event_t *>(event);
                GuardEvent reduced;
                reduced.kind = GuardEvent::Kind::keyDown;
                reduced.synthetic = m_xtestKeyboard != 0 && raw->sourceid == m_xtestKeyboard;
                reduced.keyCode = m_keyboard ? XKeyboard::designedKeyCode(m_keyboard->keysym(quint8(raw->detail))) : std::nullopt;
                reduced.at = m_posted->now();
                quint32 focus = 0;
                if (auto *reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)) {
                    focus = reply->focus;
                    std::free(reply);
                }
                handle(reduced, focus);
            }
        }
        std::free(event);
    }
}

void UserInputGuard::handle(const GuardEvent &event, quint32 focusWindow)
{
    if (!isRunning())
        return;
    if (focusWindow && m_ignoresWindow && m_ignoresWindow(focusWindow))
        return;
    const auto decision = UserInputFilter::decide(event, m_posted->lastPost());
    if (!decision)
        return;
    // One Escape, one stop: the watch ends before the host hears of it.
    stop();
    if (m_onStop)
        m_onStop(decision->reason);
}

} // namespace marl
