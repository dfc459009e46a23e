#include "Dictation/DictationKeys.h"

#include "Windows/XInputRawKeys.h"

#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>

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
        auto keys = XInputRawKeys::open(true);
        if (!keys)
            return false;
        xcb_connection_t *c = keys->connection;
        m_keys = *keys;
        m_connection = c;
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
            if (const auto raw = m_keys.key(event)) {
                DictationRawKey key;
                key.keycode = raw->keycode;
                key.pressed = raw->pressed;
                key.synthetic = raw->synthetic;
                key.at = m_monotonic();
                if (onKey)
                    onKey(key);
            }
            std::free(event);
        }
    }

    std::function<std::chrono::milliseconds()> m_monotonic;
    xcb_connection_t *m_connection = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    XInputRawKeys m_keys;
};

} // namespace

std::unique_ptr<DictationKeys> DictationKeys::x11(std::function<std::chrono::milliseconds()> monotonic)
{
    return std::make_unique<X11DictationKeys>(std::move(monotonic));
}

} // namespace marl
