/*
 * Runs the connector's child process and turns its JSON lines into answers for waiting coroutines.
 * launch() starts a detached run whose callbacks hold weak pointers; receive() and ended() store
 * what they learn in members guarded by m_lock. The waiting methods copy those members under the
 * lock, release it, sleep briefly and look again until something decides the outcome or time runs
 * out. Requests go the other way through the RunningProcess handle, which is available once the
 * child has started.
 */
#include "Connector/AppRuntimeProcess.h"

#include "Connector/ProcessRunner.h"
#include "Logging/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace marl {

using namespace std::chrono_literals;

namespace {

const QString stillStarting = QStringLiteral("Marl is still starting. Try connecting again shortly.");
const QString lostProcess = QStringLiteral("Marl lost its connection process. Try connecting again.");

// Takes its arguments by value because the coroutine outlives the caller's variables. The weak
// pointer keeps a running child from holding the object alive; lines and the result are dropped
// once the object is gone.
QCoro::Task<> runChild(std::weak_ptr<AppRuntimeProcess> weak, ProcessRunner::Request request)
{
    request.onLine = [weak](const QString &line) {
        if (auto self = weak.lock())
            self->receive(line);
    };
    const auto result = co_await ProcessRunner::run(std::move(request));
    if (auto self = weak.lock())
        self->ended(result);
}

} // namespace

std::shared_ptr<AppRuntimeProcess> AppRuntimeProcess::create(Clock &clock)
{
    // The constructor is private, which rules out std::make_shared. Shared ownership is required,
    // since the methods call weak_from_this() and shared_from_this().
    return std::shared_ptr<AppRuntimeProcess>(new AppRuntimeProcess(clock));
}

void AppRuntimeProcess::launch(const QString &node, const QString &entry, const QString &directory,
                               const QMap<QString, QString> &environment)
{
    ProcessRunner::Request request;
    request.executable = node;
    request.arguments = {entry, directory};
    request.environment = environment;
    // Stop, copy and update requests are written to the child's input long after the start.
    request.keepInputOpen = true;
    request.killAfter = 5s;
    request.pipeGrace = 2s;
    const std::weak_ptr<AppRuntimeProcess> weak = weak_from_this();
    // Until this callback has run, m_running is null: sendLine() drops its line, stopWhenIdle()
    // fails with a "still starting" sentence and copyClaudeSession() refuses.
    request.started = [weak](const std::shared_ptr<RunningProcess> &process) {
        if (auto self = weak.lock()) {
            std::lock_guard guard(self->m_lock);
            self->m_running = process;
        }
    };
    // Runs on by itself: the task finishes when the child has ended.
    runChild(weak, std::move(request));
}

void AppRuntimeProcess::ended(const Result<ProcessResult> &result)
{
    std::lock_guard guard(m_lock);
    // An error from the runner replaces any earlier failure. A non-zero exit status keeps a
    // message the child already sent through app_error, as that says more than the general
    // sentence. A status of 0 sets no failure, and waitUntilReady() then falls back to its own
    // wording.
    if (!result)
        m_failure = result.error().message();
    else if (result->status != 0 && !m_failure)
        m_failure = lostProcess;
    m_finished = true;
}

void AppRuntimeProcess::receive(const QString &line)
{
    // Output that is not a JSON object with a string "type" is ignored, so stray prints from the
    // child do no harm. Parsing is done before the lock is taken.
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject o = doc.object();
    const QJsonValue type = o.value(QStringLiteral("type"));
    if (!type.isString())
        return;
    const QString kind = type.toString();
    std::lock_guard guard(m_lock);
    if (kind == QLatin1String("app_ready")) {
        m_ready = true;
    } else if (kind == QLatin1String("app_stop")) {
        const QJsonValue ready = o.value(QStringLiteral("ready"));
        // A "ready" that is not a boolean leaves the reply empty, which stopWhenIdle() treats as
        // no answer yet.
        m_stopReply = ready.isBool() ? std::optional<bool>(ready.toBool()) : std::nullopt;
    } else if (kind == QLatin1String("app_error")) {
        const QJsonValue message = o.value(QStringLiteral("message"));
        m_failure = message.isString() ? std::optional<QString>(message.toString()) : std::nullopt;
    } else if (kind == QLatin1String("claude_copy")) {
        const QJsonValue request = o.value(QStringLiteral("request"));
        if (!request.isString())
            return;
        const QString id = request.toString();
        CopyReply reply;
        if (const QJsonValue s = o.value(QStringLiteral("sessionId")); s.isString())
            reply.sessionId = s.toString();
        if (const QJsonValue m = o.value(QStringLiteral("message")); m.isString())
            reply.message = m.toString();
        // An id that is already stored only has its reply replaced; queuing it twice would make
        // m_unclaimed and m_copies disagree. An unknown id is typically a reply that came after
        // copyClaudeSession() gave up. With a limit of 64, the 65th such reply pushes out the
        // oldest.
        const bool known = m_copies.contains(id) || m_waitingCopies.contains(id);
        m_copies.insert(id, reply);
        if (!known && !m_waitingCopies.contains(id)) {
            // Replies nobody waits for are kept, but only the latest few.
            m_unclaimed.push_back(id);
            while (qsizetype(m_unclaimed.size()) > unclaimedCopyLimit) {
                m_copies.remove(m_unclaimed.front());
                m_unclaimed.pop_front();
            }
        }
    }
}

bool AppRuntimeProcess::isFinished() const
{
    std::lock_guard guard(m_lock);
    return m_finished;
}

bool AppRuntimeProcess::isReady() const
{
    std::lock_guard guard(m_lock);
    return m_ready;
}

std::optional<QString> AppRuntimeProcess::failure() const
{
    std::lock_guard guard(m_lock);
    return m_failure;
}

std::shared_ptr<RunningProcess> AppRuntimeProcess::running() const
{
    std::lock_guard guard(m_lock);
    return m_running;
}

qsizetype AppRuntimeProcess::storedCopyReplies() const
{
    std::lock_guard guard(m_lock);
    return m_copies.size();
}

void AppRuntimeProcess::sendLine(const QByteArray &json)
{
    std::lock_guard guard(m_lock);
    // Before the child has started the line is dropped, not queued.
    if (m_running)
        m_running->write(QString::fromUtf8(json) + QLatin1Char('\n'));
}

QCoro::Task<Result<>> AppRuntimeProcess::waitUntilReady(std::chrono::milliseconds timeout, CancelToken token)
{
    // Holds the object in the coroutine's frame, so it survives the pauses even if the caller lets
    // go of it.
    const auto self = shared_from_this();
    const auto deadline = m_clock.monotonic() + timeout;
    while (m_clock.monotonic() < deadline) {
        if (token.isCancelled())
            co_return failCancelled();
        bool ready, finished;
        std::optional<QString> failure;
        {
            // The lock covers just the copying and is released before the pause. Held across
            // co_await, it would block receive() and could be unlocked on another thread.
            std::lock_guard guard(m_lock);
            ready = m_ready;
            finished = m_finished;
            failure = m_failure;
        }
        // The order matters: a child that reported ready and then exited counts as failed, and so
        // does one that is ready but has reported an error.
        if (finished)
            co_return failUser(failure.value_or(QStringLiteral("Marl could not connect this computer.")));
        if (failure)
            co_return failUser(*failure);
        if (ready)
            co_return Result<>{};
        if (!co_await sleepFor(m_clock, 50ms, token))
            co_return failCancelled();
    }
    co_return failUser(stillStarting);
}

QCoro::Task<Result<>> AppRuntimeProcess::stopWhenIdle(std::chrono::milliseconds timeout, CancelToken token,
                                                      std::optional<std::chrono::milliseconds> answerWithin)
{
    const auto self = shared_from_this();
    std::shared_ptr<RunningProcess> running;
    {
        std::lock_guard guard(m_lock);
        if (m_finished)
            co_return Result<>{};
        // Clears the answer to an earlier stop request, so an old refusal is not taken for a reply
        // to this one.
        m_stopReply.reset();
        running = m_running;
    }
    if (!running)
        co_return failUser(QStringLiteral("Marl is still starting. Try again shortly."));
    running->write(QStringLiteral("{\"type\":\"stop\"}\n"));
    const auto start = m_clock.monotonic();
    const auto deadline = start + timeout;
    // Capped by the timeout. With a timeout of 60 s and answerWithin of 5 s, silence ends the wait
    // after 5 s, while a child that agreed has the full 60 s to exit. Without answerWithin both
    // deadlines are the same.
    const auto answerDeadline = start + std::min(timeout, answerWithin.value_or(timeout));
    while (m_clock.monotonic() < deadline) {
        std::optional<bool> reply;
        {
            std::lock_guard guard(m_lock);
            if (m_finished)
                co_return Result<>{};
            reply = m_stopReply;
        }
        // True only for a reply that holds false; an empty optional does not equal false, so
        // silence is not read as a refusal.
        if (reply == false)
            co_return failUser(QStringLiteral(
                "Marl is still running a task or checking an assistant. Wait for it to finish, then try again."));
        if (!reply && m_clock.monotonic() >= answerDeadline)
            break;
        if (!co_await sleepFor(m_clock, 50ms, token))
            co_return failCancelled();
    }
    // It does not answer, or does not go: it is ended, so a quit or a new connection goes on.
    // The handle signals only its own child while that is unreaped, never a reused id.
    if (running->pid() > 1 && !running->hasEnded()) {
        qCWarning(logConnector, "the connection process %lld did not stop when asked; ending it", qlonglong(running->pid()));
        running->stop(endGrace);
    }
    // Leaves 5 s for the child to end after stop() and 2 s more for its end to reach ended(), 7 s
    // in all.
    const auto ended = m_clock.monotonic() + endGrace + 2s;
    while (m_clock.monotonic() < ended) {
        {
            std::lock_guard guard(m_lock);
            if (m_finished)
                co_return Result<>{};
        }
        if (!co_await sleepFor(m_clock, 50ms, token))
            co_return failCancelled();
    }
    // Killed and still not reaped (a process stuck in the kernel): nothing more can be done
    // here, and the quit must not wait on it.
    qCWarning(logConnector, "the connection process did not end after it was killed");
    co_return Result<>{};
}

QCoro::Task<Result<QString>> AppRuntimeProcess::copyClaudeSession(QString sessionId, std::chrono::milliseconds timeout,
                                                                  CancelToken token)
{
    const auto self = shared_from_this();
    const QString request = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Compact JSON contains no raw line breaks, so the request stays a single line of the
    // protocol.
    const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("claude_copy")},
                                                      {QStringLiteral("request"), request},
                                                      {QStringLiteral("sessionId"), sessionId}})
                                .toJson(QJsonDocument::Compact);
    std::shared_ptr<RunningProcess> running;
    {
        std::lock_guard guard(m_lock);
        if (m_finished || !m_running)
            co_return failUser(QStringLiteral("Connect this computer first."));
        running = m_running;
        // Registered before the request is written. Otherwise a quick reply would count as
        // unclaimed and could be dropped to make room for others.
        m_waitingCopies.insert(request);
    }
    // Must be called without m_lock held, since the mutex is not recursive. Each way out of the
    // loop below calls it, so neither container keeps entries for finished requests.
    const auto forget = [this, &request] {
        std::lock_guard guard(m_lock);
        m_waitingCopies.remove(request);
        m_copies.remove(request);
    };
    running->write(QString::fromUtf8(line) + QLatin1Char('\n'));
    const auto deadline = m_clock.monotonic() + timeout;
    while (m_clock.monotonic() < deadline) {
        if (token.isCancelled()) {
            forget();
            co_return failCancelled();
        }
        std::optional<CopyReply> reply;
        bool finished;
        {
            std::lock_guard guard(m_lock);
            if (m_copies.contains(request))
                reply = m_copies.value(request);
            finished = m_finished;
        }
        // Checked before the end of the process, so a reply that arrived just before the child
        // exited still counts. A session id wins over a message when both are present.
        if (reply) {
            forget();
            if (reply->sessionId)
                co_return *reply->sessionId;
            co_return failUser(reply->message.value_or(QStringLiteral("Claude could not start the copy.")));
        }
        if (finished) {
            forget();
            co_return failUser(lostProcess);
        }
        if (!co_await sleepFor(m_clock, 100ms, token)) {
            forget();
            co_return failCancelled();
        }
    }
    // From here the id is unknown again, and a late reply goes to the bounded unclaimed queue.
    forget();
    co_return failUser(QStringLiteral("Claude is still starting the copy. It appears in Sessions when it is ready."));
}

} // namespace marl
