#pragma once

#include "Runtime/Clock.h"

#include <QObject>

#include <chrono>

namespace marl {

// The text caret blinks while the user types or points and holds still, shown, once they have
// done nothing for a while, as the desktop toolkits' carets do: a caret that blinks forever
// redraws the whole window twice a second on OpenGL. Any key, pointer, wheel, touch or focus
// change starts it blinking again.
class IdleCaret : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10'000};

    // Watches the application's input from now on; the desktop's flash time is put back when it goes.
    explicit IdleCaret(Clock &clock, std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~IdleCaret() override;

    bool blinking() const { return !m_stopped; }
    // While held (a reply streams into the window, drawing anyway) the caret stays shown
    // whatever the input; let go, it blinks again until the user has been idle for the timeout.
    void holdStill(bool held);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void woken();
    void check();

    Clock &m_clock;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_lastInput{0};
    int m_flashTime = 0;
    bool m_stopped = false;
    bool m_held = false;
    quint64 m_check = 0;
};

} // namespace marl
