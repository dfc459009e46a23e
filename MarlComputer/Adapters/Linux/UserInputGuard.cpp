/*
 * Turns raw key presses from a private X connection into a decision to stop. start opens the
 * connection and lets a socket notifier wake readEvents, which reduces each press to a GuardEvent
 * and hands it with the focused window to handle. handle asks UserInputFilter and, on a decision,
 * ends the watch and calls the host. m_connection doubles as the running flag.
 */
#include "Adapters/Linux/UserInputGuard.h"

#include "Adapters/Linux/XKeyboard.h"
#include "Windows/XInputRawKeys.h"

#include <xcb/xcb.h>

#include <cstdlib>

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
    auto keys = XInputRawKeys::open(false);
    if (!keys)
        return false;
    xcb_connection_t *c = keys->connection;
    m_keys = *keys;
    m_connection = c;
    m_keyboard = std::make_unique<XKeyboard>(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UserInputGuard::readEvents);
    return true;
}

void UserInputGuard::stop()
{
    if (!m_connection)
        return;
    // The notifier goes first because it watches the descriptor that xcb_disconnect closes, and
    // the keyboard goes before the connection it was built on.
    delete m_notifier;
    m_notifier = nullptr;
    m_keyboard.reset();
    xcb_disconnect(m_connection);
    m_connection = nullptr;
}

void UserInputGuard::readEvents()
{
    // handle may run the host's callback, which may delete this object, and it may stop the watch,
    // so the loop checks both before touching members again.
    QPointer<UserInputGuard> self(this);
    while (self && m_connection) {
        xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
        if (!event) {
            if (m_connection && xcb_connection_has_error(m_connection))
                stop();
            return;
        }
        if (const auto key = m_keys.key(event); key && key->pressed) {
            GuardEvent reduced;
            reduced.kind = GuardEvent::Kind::keyDown;
            reduced.synthetic = key->synthetic;
            reduced.keyCode = m_keyboard ? XKeyboard::designedKeyCode(m_keyboard->keysym(key->keycode)) : std::nullopt;
            reduced.at = m_posted->now();
            quint32 focus = 0;
            if (auto *reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)) {
                focus = reply->focus;
                std::free(reply);
            }
            handle(reduced, focus);
        }
        std::free(event);
    }
}

void UserInputGuard::handle(const GuardEvent &event, quint32 focusWindow)
{
    if (!isRunning())
        return;
    // Focus 0 (no reply, or nothing focused) cannot match an ignored window, so the press is still
    // judged.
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
