#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroSignal>
#include <QCoroTask>

#include <memory>

namespace marl {

// A one-shot wake-up that a coroutine awaits: the first fire() wins and later ones are ignored,
// and a fire() that comes before the wait is not lost.
class Waker : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    int code() const { return m_code; }

    void fire(int code)
    {
        if (m_done)
            return;
        m_done = true;
        m_code = code;
        emit fired();
    }

    // Fires from any thread: the wake-up is queued to the waker's own thread.
    static void fireQueued(const std::shared_ptr<Waker> &waker, int code);

    static std::shared_ptr<Waker> make();

signals:
    void fired();

private:
    bool m_done = false;
    int m_code = 0;
};

// Awaits the waker and returns its code.
QCoro::Task<int> wait(std::shared_ptr<Waker> waker);

// A wait cancelled because its owner went away resumes through a queued wake-up. Before the
// process ends (after the event loop, once every owner is gone), this delivers what is still
// posted, so those coroutines run to their end instead of staying suspended.
void finishCancelledWaits();

} // namespace marl
