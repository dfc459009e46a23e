#include "Dictation/DictationKeys.h"

#include "Windows/X11Desktop.h"

#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace marl {

namespace {

// Raw key presses and releases on the root window: listen-only, no grab, a connection of its own.
class X11DictationKeys final : public QObject, public DictationKeys {
public:
    explicit X11DictationKeys(std::function<std::chrono::milliseconds()> monotonic) : m_monotonic(std::move(monotonic)) {}
    ~X11DictationKeys() override { stop(); }

    bool start() override
    {
        if (m_connection)
            return true;
        if (!isX11Session())
            return false;
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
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
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        m_xtestKeyboard = 0;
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
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb_input_xi_select_events(c, root, 1, &selection.header);
        xcb_flush(c);
        m_connection = c;
        m_opcode = xinput->major_opcode;
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11DictationKeys::readEvents);
        return true;
    }

    void stop() override
    {
        if (!m_connection)
            return;
        delete m_notifier;
        m_notifier = nullptr;
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

    bool isRunning() const override { return m_connection != nullptr; }

    bool isDown(quint16 keycode) override
    {
        if (!m_connection || keycode > 255)
            return false;
        auto *reply = xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
        if (!reply)
            return false;
        const bool down = (reply->keys[keycode / 8] >> (keycode % 8)) & 1;
        std::free(reply);
        return down;
    }

private:
    void readEvents()
    {
        QPointer<X11DictationKeys> self(this);
        while (self && m_connection) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                if (m_connection && xcb_connection_has_error(m_connection))
                    stop();
                return;
            }
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
                if (generic->extension == m_opcode
                    && (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
                    const auto *raw = reinterpret_cast<xcb_input_raw_key_press_event_t *>(event);
                    DictationRawKey key;
                    key.keycode = quint16(raw->detail);
                    key.pressed = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
                    key.synthetic = m_xtestKeyboard != 0 && raw->sourceid == m_xtestKeyboard;
                    key.at = m_monotonic();
                    if (onKey)
                        onKey(key);
                }
            }
            std::free(event);
        }
    }

    std::function<std::chrono::milliseconds()> m_monotonic;
    xcb_connection_t *m_connection = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    quint8 m_opcode = 0;
    quint16 m_xtestKeyboard = 0;
};

} // namespace

std::unique_ptr<DictationKeys> DictationKeys::x11(std::function<std::chrono::milliseconds()> monotonic)
{
    return std::make_unique<X11DictationKeys>(std::move(monotonic));
}

} // namespace marl
