#pragma once

#include "Meetings/MeetingRecorder.h"

#include <QMetaObject>

#include <mutex>

namespace marl {

// Hands work from the capture thread to the recorder on the main thread, and drops it once the
// recorder is gone. The lock makes the check and the posting one step against the destructor.
class MeetingRecorder::Relay {
public:
    explicit Relay(MeetingRecorder *target) : m_target(target) {}

    void clear()
    {
        std::lock_guard guard(m_lock);
        m_target = nullptr;
    }

    // `work` runs on the main thread with the recorder, unless it has gone by then.
    void post(std::function<void(MeetingRecorder &)> work)
    {
        std::lock_guard guard(m_lock);
        if (!m_target)
            return;
        MeetingRecorder *target = m_target;
        QMetaObject::invokeMethod(target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
    }

private:
    std::mutex m_lock;
    MeetingRecorder *m_target;
};

namespace meeting_recorder {

// Marks a flight done when the coroutine that runs it ends, however it ends. The waiters resume
// from the event loop, never inside the ending coroutine.
struct Done {
    std::shared_ptr<Waker> waker;
    template<typename F>
    explicit Done(const F &flight) : waker(flight->done)
    {
    }
    ~Done() { Waker::fireQueued(waker, 1); }
    Done(const Done &) = delete;
    Done &operator=(const Done &) = delete;
};

// Resumes from the event loop: work started now runs after the current turn has finished, as a
// task started on the main thread would.
inline QCoro::Task<void> nextTurn()
{
    auto waker = Waker::make();
    Waker::fireQueued(waker, 1);
    co_await wait(waker);
}

inline QString saveMessage()
{
    return QStringLiteral("Marl could not save part of this meeting. Check the available space on this computer.");
}

} // namespace meeting_recorder

} // namespace marl
