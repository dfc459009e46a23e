#pragma once

#include "Adapters/PostedInputClock.h"
#include "Windows/XInputRawKeys.h"
#include "Adapters/UserInputFilter.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <functional>
#include <memory>

struct xcb_connection_t;

namespace marl {

class XKeyboard;

// Watches the session's key presses while a task holds the lease and stops the task on the
// user's Escape. X11 events carry no sender's marker: XInput2 raw key presses are read on the
// root window (listen-only, without a grab, on a connection of its own), and an Escape from the
// XTEST device close to Marl's last post (PostedInputClock) is taken as Marl's own. Lives and is
// used on the main thread.
class UserInputGuard : public QObject {
    Q_OBJECT
public:
    UserInputGuard(std::shared_ptr<PostedInputClock> posted, std::function<bool(quint32 window)> ignoresWindow,
                   std::function<void(StopReason)> onStop, QObject *parent = nullptr);
    ~UserInputGuard() override;

    // Starts watching; false when no X display with XInput2 can be reached. Twice is once.
    bool start();
    // Stops watching; safe when stopped.
    void stop();
    bool isRunning() const { return m_connection != nullptr; }

    // One event, as the X reader hands it over (tests may call it).
    void handle(const GuardEvent &event, quint32 focusWindow = 0);

private:
    void readEvents();

    std::shared_ptr<PostedInputClock> m_posted;
    std::function<bool(quint32)> m_ignoresWindow;
    std::function<void(StopReason)> m_onStop;
    xcb_connection_t *m_connection = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    std::unique_ptr<XKeyboard> m_keyboard;
    XInputRawKeys m_keys;
};

} // namespace marl
