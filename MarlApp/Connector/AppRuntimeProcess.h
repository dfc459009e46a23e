#pragma once

#include "Connector/ProcessResult.h"
#include "Connector/RunningProcess.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace marl {

// The connector's long-running runtime: one child that speaks JSON lines on its standard input and
// output. Lines only record facts under the lock; the waits poll those facts until their deadline.
// One object serves one child; a new start makes a new object.
class AppRuntimeProcess : public std::enable_shared_from_this<AppRuntimeProcess> {
public:
    static std::shared_ptr<AppRuntimeProcess> create(Clock &clock = Clock::system());

    // Starts the child in the background and returns at once; a failure to start shows later as
    // finished with a failure.
    void launch(const QString &node, const QString &entry, const QString &directory,
                const QMap<QString, QString> &environment);

    QCoro::Task<Result<>> waitUntilReady(std::chrono::milliseconds timeout, CancelToken token = {});
    // Asks the runtime to stop when idle and waits for the child to end. A runtime that gives no
    // answer within `answerWithin` (at most `timeout`), or agrees and is still there at `timeout`,
    // hangs: it is ended (terminated, killed endGrace later) and the stop succeeds. Only a runtime
    // that answers that it is busy refuses the stop.
    QCoro::Task<Result<>> stopWhenIdle(std::chrono::milliseconds timeout, CancelToken token = {},
                                       std::optional<std::chrono::milliseconds> answerWithin = std::nullopt);
    static constexpr std::chrono::milliseconds endGrace{5000};
    // Returns the id of the session the runtime created.
    QCoro::Task<Result<QString>> copyClaudeSession(QString sessionId, std::chrono::milliseconds timeout,
                                                   CancelToken token = {});

    bool isFinished() const;
    bool isReady() const;
    std::optional<QString> failure() const;
    std::shared_ptr<RunningProcess> running() const;
    // Writes one protocol line to the child while it exists, under the lock.
    void sendLine(const QByteArray &json);
    void requireUpdate() { sendLine(R"({"type":"require_update"})"); }

    // Handles one line of the child's standard output (any thread), and the end of the run.
    void receive(const QString &line);
    void ended(const Result<ProcessResult> &result);

    // Replies kept for requests nobody waits for, newest last.
    static constexpr qsizetype unclaimedCopyLimit = 64;
    qsizetype storedCopyReplies() const;

private:
    explicit AppRuntimeProcess(Clock &clock) : m_clock(clock) {}

    struct CopyReply {
        std::optional<QString> sessionId;
        std::optional<QString> message;
    };

    Clock &m_clock;
    mutable std::mutex m_lock;
    std::shared_ptr<RunningProcess> m_running;
    bool m_ready = false;
    bool m_finished = false;
    std::optional<bool> m_stopReply;
    std::optional<QString> m_failure;
    QSet<QString> m_waitingCopies;
    QHash<QString, CopyReply> m_copies;
    std::deque<QString> m_unclaimed;
};

} // namespace marl
