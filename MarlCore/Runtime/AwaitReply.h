#pragma once

#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"

#include <QNetworkReply>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace marl {

enum class ReplyOutcome { Finished, TimedOut, Cancelled };

// Awaits a reply under a limit on its whole duration (Qt's transfer time-out only limits
// inactivity). On a time-out or a cancellation the reply is aborted. A reply destroyed while it is
// awaited (its network access went away) ends the wait as cancelled, touching neither the reply
// nor the clock again; callers that may outlive the reply hold it in an OwnedReply.
QCoro::Task<ReplyOutcome> awaitReply(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds totalLimit,
                                     CancelToken token = {});
// The same with a limit on inactivity too: the reply times out when no bytes arrived for
// idleLimit (counted from the start until the first bytes). A zero idle limit is none.
QCoro::Task<ReplyOutcome> awaitReply(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds totalLimit,
                                     std::chrono::milliseconds idleLimit, CancelToken token);

// Aborts `reply` as soon as its body is known to pass `limit` bytes: at once when its head announces
// a longer one, else when more has arrived, checked at every arrival (Qt's progress reports come
// at most every 100 ms, so a burst then a stall would be held until the time-out). The flag says
// whether it did; the reply then finishes as aborted.
std::shared_ptr<const bool> limitReply(QNetworkReply *reply, qint64 limit);

// A reply its awaiting code owns: deleted later when the holder goes, unless it is gone already.
class OwnedReply {
public:
    explicit OwnedReply(QNetworkReply *reply) : m_reply(reply) {}
    ~OwnedReply() { reset(); }
    OwnedReply(const OwnedReply &) = delete;
    OwnedReply &operator=(const OwnedReply &) = delete;

    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }
    explicit operator bool() const { return !m_reply.isNull(); }
    void reset()
    {
        if (m_reply)
            m_reply->deleteLater();
        m_reply.clear();
    }

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace marl
