/*
 * Takes computer-control requests from arrival to their response and audit entry. handle() refuses
 * an unknown op or params that are no object, then runs the op at once or sends it with a ticket
 * through a gate that admits one at a time. For a gated op, runGated() drives the body while
 * race() answers with whichever comes first, its response or the time limit. A time-out answers
 * the caller but does not free the gate, which stays taken until the body ends. Shared state has
 * no locks and relies on one thread; the gated path checks m_alive or a QPointer after a wait
 * before it touches members again.
 */
#include "Broker/ComputerBroker.h"

#include "Runtime/Waker.h"

#include <QUuid>

namespace marl {

namespace {

// Shared by the two sides of one race; the first claim answers.
struct RaceAnswer {
    std::shared_ptr<Waker> ready = Waker::make();
    bool claimed = false;
    std::optional<BrokerResponse> response;

    // Test and set happen with no wait between them, so on one thread two sides can never both get
    // true. A side that gets false must leave the response alone.
    bool claim()
    {
        if (claimed)
            return false;
        claimed = true;
        return true;
    }
};

} // namespace

// One gated request on its way through the gate and its run.
struct ComputerBroker::GateTicket {
    std::shared_ptr<Waker> granted = Waker::make(); // 1: the gate passed to it; 0: it gave up waiting
    std::shared_ptr<Waker> finished = Waker::make();
    CancelSource cancel; // its time ran out, or the broker was released
    // Stays empty if the request never got the gate; raceWaiter() then has nothing to claim with.
    std::optional<BrokerResponse> response;
    std::shared_ptr<RaceAnswer> answer; // set when its race starts
    // What its audit entry needs, should the broker be released before the request has its answer.
    BrokerRequest request;
    QDateTime started;
};

namespace {

// Claims before it cancels: cancelling can make the operation answer, and that answer must find
// the race already decided. The work pointer keeps the whole ticket alive, not just its cancel
// source.
QCoro::Task<void> raceTimer(std::shared_ptr<RaceAnswer> answer, std::shared_ptr<CancelSource> work,
                            std::chrono::milliseconds limit, ComputerOp op, std::shared_ptr<ComputerClock> clock,
                            CancelToken token)
{
    const bool elapsed = co_await clock->sleep(limit.count(), token);
    if (!elapsed || token.isCancelled() || !answer->claim())
        co_return;
    answer->response = ComputerBroker::timedOut(op, limit);
    work->cancel();
    answer->ready->fire(1);
}

// Decides whether run() resets the cue and reports its end. A new op falls into the default, so
// one that shows the cursor must be added here or its Finished cue is never sent.
bool isCursorOperation(ComputerOp op)
{
    switch (op) {
    case ComputerOp::act:
    case ComputerOp::approve:
    case ComputerOp::type:
    case ComputerOp::key:
    case ComputerOp::scroll:
    case ComputerOp::clickPoint:
        return true;
    default:
        return false;
    }
}

QCoro::Task<OperationResult<ComputerBroker::Result>> notBuilt(ComputerBroker &, Params, CancelToken, ComputerOp op)
{
    co_return fail(ComputerError::internal(QStringLiteral("Marl cannot run ") + rawValue(op)
                                           + QStringLiteral(" on this computer yet.")));
}

} // namespace

ComputerBroker::ComputerBroker(ComputerAdapters adapters, BrokerConfiguration configuration,
                               std::shared_ptr<ComputerAuditLog> audit, QObject *parent)
    : QObject(parent)
    , m_adapters(std::move(adapters))
    , m_configuration(std::move(configuration))
    , m_audit(std::move(audit))
{
}

ComputerBroker::~ComputerBroker()
{
    // Nothing that resumes from now on may touch this broker: the coroutines and callbacks still
    // in flight check this flag after every wait.
    *m_alive = false;
    // The ticker belongs to the broker and ends with it.
    if (m_ticker)
        m_ticker->cancel();
    // Every request still in flight is answered and recorded now: the waiting ones never start,
    // the running one is cancelled. A request whose answer is already on its way keeps it.
    const BrokerResponse stopped = BrokerResponse::from(
        ComputerError::uncertain(QStringLiteral("The op was stopped before it finished. Observe before the next action.")));
    // Moved into a local list, so the loop does not depend on the member while it wakes
    // coroutines.
    const auto requests = std::move(m_requests);
    m_waiters.clear();
    for (const std::weak_ptr<GateTicket> &weak : requests) {
        const auto ticket = weak.lock();
        if (!ticket)
            continue;
        // Fails when the operation or its timer has already answered; that response then stands
        // and is the one recorded below.
        if (ticket->answer && ticket->answer->claim()) {
            ticket->answer->response = stopped;
            ticket->answer->ready->fire(1);
        }
        // handle() skips its own record() once m_alive is false, so the entry has to be written
        // here, while the members still exist.
        if (ticket->answer && ticket->answer->response)
            record(ticket->request, *ticket->answer->response, ticket->started);
        // A waiter wakes with 0 and gives up without running; the cancel is what reaches an
        // operation that already holds the gate.
        ticket->granted->fire(0);
        ticket->cancel.cancel();
    }
}

void ComputerBroker::setEventHandler(EventHandler handler)
{
    m_onEvent = std::move(handler);
}

std::optional<LeaseSummary> ComputerBroker::lease() const
{
    return m_leases.summary();
}

void ComputerBroker::setOperation(ComputerOp op, Operation body)
{
    m_operations.insert_or_assign(op, std::move(body));
}

void ComputerBroker::send(const BrokerEvent::Value &event)
{
    if (m_onEvent)
        m_onEvent(event);
}

QString ComputerBroker::newLowerUUID()
{
    // QUuid writes its hex digits in lower case, so dropping the braces gives the plain
    // 36-character form.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Leases ending

void ComputerBroker::cleanUpAfter(const ComputerLease &ended)
{
    // Drops what was learned under the lease, so the next one starts without old approvals,
    // snapshots or window references. The launch times and the last seen focus are not touched and
    // outlast the lease.
    m_approvals.removeAll(ended.taskId);
    m_snapshots.invalidateAll();
    m_keyboardTarget.reset();
    m_finderCopy.reset();
    m_observedFinderFolder.reset();
    m_appWindows.clear();
    m_windowRefs.clear();
}

void ComputerBroker::expireLease()
{
    // State is cleared before the events go out, so a handler that looks at the broker already
    // finds the lease gone. With no lease run out, nothing is sent.
    const auto ended = m_leases.expire(m_adapters.clock->now());
    if (!ended)
        return;
    cleanUpAfter(*ended);
    send(BrokerEvent::LeaseEnded{ended->taskId, StopReason::idle});
    send(BrokerEvent::LeaseChanged{std::nullopt});
}

void ComputerBroker::endLease(StopReason reason)
{
    const auto ended = m_leases.end(reason, m_adapters.clock->now());
    if (!ended)
        return;
    cleanUpAfter(*ended);
    send(BrokerEvent::LeaseEnded{ended->taskId, reason});
    send(BrokerEvent::LeaseChanged{std::nullopt});
}

void ComputerBroker::userInterrupted(StopReason reason)
{
    // A lease that has already run out is reported as idle here; endLease() then finds none and
    // the interruption's reason is not sent for it.
    expireLease();
    endLease(reason);
}

void ComputerBroker::shutdown()
{
    if (m_ticker) {
        m_ticker->cancel();
        m_ticker.reset();
    }
    endLease(StopReason::appQuit);
}

void ComputerBroker::tick()
{
    expireLease();
}

void ComputerBroker::startTicker(double seconds)
{
    if (m_ticker)
        m_ticker->cancel();
    m_ticker.emplace();
    // Not awaited: the loop lives on its own and ends through the token. The cast drops fractions
    // of a millisecond, so 0.25 s gives 250 and 0.0004 s gives 0, which the loop raises to 1 to
    // avoid sleeping for no time at all.
    tickerLoop(QPointer<ComputerBroker>(this), m_adapters.clock, qint64(seconds * 1000.0), m_ticker->token());
}

bool ComputerBroker::tickerRunning() const
{
    return m_ticker && !m_ticker->isCancelled();
}

QCoro::Task<void> ComputerBroker::tickerLoop(QPointer<ComputerBroker> broker, std::shared_ptr<ComputerClock> clock,
                                             qint64 milliseconds, CancelToken token)
{
    while (!token.isCancelled()) {
        co_await clock->sleep(std::max<qint64>(milliseconds, 1), token);
        // The token is tested first because the sleep also returns when cancelled, and a replaced
        // ticker must not tick once more beside its successor.
        if (token.isCancelled() || !broker)
            co_return;
        broker->tick();
    }
}

// The request path

QCoro::Task<BrokerResponse> ComputerBroker::handle(BrokerRequest request)
{
    const QDateTime started = m_adapters.clock->now();
    const std::optional<ComputerOp> op = fromRaw<ComputerOp>(request.op);
    std::optional<BrokerResponse> response;
    if (!op) {
        response = BrokerResponse::from(ComputerError::unknownOp(request.op));
    } else if (!request.params.isObject()) {
        response = BrokerResponse::from(ComputerError::badRequest(QStringLiteral("params must be an object.")));
    } else {
        // Comes before the touch below, so a lease that has run out is ended rather than prolonged
        // by the request that arrives too late.
        expireLease();
        Params params(*request.params.objectValue());
        // Touched on arrival, not on start, so time spent waiting at the gate counts from this
        // request.
        if (const ComputerJSON *taskId = params.member(QStringLiteral("taskId")); taskId && taskId->string())
            m_leases.touch(*taskId->string(), m_adapters.clock->now());
        // These skip the gate, the ticket and the time limit, and can therefore overlap a gated
        // operation. Their token has no source here, so nothing in this class cancels them.
        if (runsOutOfOrder(*op)) {
            response = fit(co_await run(*op, std::move(params), CancelToken()));
        } else {
            auto ticket = std::make_shared<GateTicket>();
            ticket->request = request;
            ticket->started = started;
            m_requests.push_back(ticket);
            // A copy of the pointer, held in the coroutine's own frame: after the wait the member
            // may no longer exist to be read.
            const std::shared_ptr<const bool> alive = m_alive;
            BrokerResponse answered = co_await schedule(*op, std::move(params), ticket);
            // Released meanwhile: the release answered and recorded this request.
            if (!*alive)
                co_return answered;
            std::erase_if(m_requests, [&ticket](const std::weak_ptr<GateTicket> &w) { return w.lock() == ticket; });
            response = fit(std::move(answered));
        }
    }
    record(request, *response, started);
    co_return std::move(*response);
}

QCoro::Task<BrokerResponse> ComputerBroker::schedule(ComputerOp op, Params params, std::shared_ptr<GateTicket> ticket)
{
    // The time limit counts from arrival at the gate, so a request behind an operation that
    // ignores its cancellation is still answered in time.
    // Only the wait's limit depends on its parameters.
    const auto limit = op == ComputerOp::wait ? timeout(op, ComputerJSON(params.members())) : timeout(op, ComputerJSON());
    // Started without being awaited: it runs up to its first wait and then goes on by itself,
    // which lets the race below begin. The params are moved away here, so the limit has to be
    // worked out before.
    runGated(QPointer<ComputerBroker>(this), op, std::move(params), ticket);
    co_return co_await race(ticket, limit, op, m_adapters.clock);
}

QCoro::Task<void> ComputerBroker::runGated(QPointer<ComputerBroker> broker, ComputerOp op, Params params,
                                           std::shared_ptr<GateTicket> ticket)
{
    // False means the ticket was cancelled or released while waiting. The operation then never
    // runs, yet finished must still fire so that raceWaiter() ends and stops the timer.
    const bool admitted = co_await broker->acquire(ticket);
    if (admitted && broker) {
        ticket->response = co_await broker->run(op, std::move(params), ticket->cancel.token());
    }
    ticket->finished->fire(1);
    if (admitted && broker)
        broker->release();
}

QCoro::Task<BrokerResponse> ComputerBroker::race(std::shared_ptr<GateTicket> work, std::chrono::milliseconds limit,
                                                 ComputerOp op, std::shared_ptr<ComputerClock> clock)
{
    // The operation can finish before the race starts if it never had to wait; no timer is needed
    // then.
    if (work->finished->isDone())
        co_return work->response.value_or(timedOut(op, limit));
    auto answer = std::make_shared<RaceAnswer>();
    work->answer = answer;
    auto timer = std::make_shared<CancelSource>();
    // Both sides run detached and share the answer. The aliasing pointer hands over only the
    // cancel source but owns the ticket with it.
    raceTimer(answer, std::shared_ptr<CancelSource>(work, &work->cancel), limit, op, clock, timer->token());
    raceWaiter(answer, work, timer);
    co_await wait(answer->ready);
    co_return std::move(*answer->response);
}

QCoro::Task<void> ComputerBroker::raceWaiter(std::shared_ptr<void> answerState, std::shared_ptr<GateTicket> work,
                                             std::shared_ptr<CancelSource> timer)
{
    co_await wait(work->finished);
    timer->cancel();
    auto answer = std::static_pointer_cast<RaceAnswer>(answerState);
    // A late response after the time-out is dropped.
    if (work->response && answer->claim()) {
        answer->response = std::move(*work->response);
        answer->ready->fire(1);
    }
}

QCoro::Task<bool> ComputerBroker::acquire(std::shared_ptr<GateTicket> ticket)
{
    // Test and set are one step without a wait, so two arrivals cannot both take a free gate.
    if (!m_busy) {
        m_busy = true;
        co_return true;
    }
    if (ticket->cancel.isCancelled())
        co_return false;
    m_waiters.push_back(ticket);
    const std::weak_ptr<GateTicket> weak = ticket;
    const std::shared_ptr<const bool> alive = m_alive;
    // Holds the ticket weakly, since the callback belongs to the ticket's own cancel source and a
    // strong pointer would keep the ticket alive through itself. Leaving the queue matters too:
    // release() would otherwise hand the gate to a request that has given up.
    const int registration = ticket->cancel.token().onCancel([this, weak, alive] {
        const auto gone = weak.lock();
        if (!gone)
            return;
        if (*alive)
            std::erase(m_waiters, gone);
        gone->granted->fire(0);
    });
    const int code = co_await wait(ticket->granted);
    // Only the ticket is used after the wait, as the broker may be gone by now.
    ticket->cancel.token().removeOnCancel(registration);
    co_return code == 1;
}

void ComputerBroker::release()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // The gate passes straight to the first waiter.
    const auto next = m_waiters.front();
    // m_busy stays true during the handover, so no newcomer can slip in. With A running and B and
    // C waiting, A's release wakes B, and a D arriving before B resumes queues behind C.
    m_waiters.pop_front();
    next->granted->fire(1);
}

QCoro::Task<BrokerResponse> ComputerBroker::run(ComputerOp op, Params params, CancelToken token)
{
    // Other operations leave the cue alone, so one that runs beside the gate does not wipe the cue
    // of a cursor operation in progress.
    if (!isCursorOperation(op))
        co_return co_await execute(op, std::move(params), token);
    m_cueAction.reset();
    m_cueMoved = false;
    const std::shared_ptr<const bool> alive = m_alive;
    BrokerResponse response = co_await execute(op, std::move(params), token);
    if (!*alive)
        co_return response;
    // The body sets m_cueAction when it has something to show; without it there is no cue to
    // finish. A time-out does not prevent this event: it follows when the body really ends, with
    // the body's own status.
    if (m_cueAction && m_onEvent && response.status() != ComputerStatus::needsApproval)
        send(BrokerEvent::Cursor{CursorCue::Finished{*m_cueAction, response.status().value_or(ComputerStatus::stale)}});
    m_cueAction.reset();
    m_cueMoved = false;
    co_return response;
}

QCoro::Task<BrokerResponse> ComputerBroker::execute(ComputerOp op, Params params, CancelToken token)
{
    // Asked again because a gated request may have waited long enough for the lease to run out
    // since it arrived.
    expireLease();
    OperationResult<Result> result = fail(ComputerError::internal(QString()));
    // The status and lease operations are built in; a body installed for one of them with
    // setOperation() is never looked up.
    switch (op) {
    case ComputerOp::status:
        result = status(params);
        break;
    case ComputerOp::leaseStart:
        result = leaseStart(params);
        break;
    case ComputerOp::leasePause:
        result = leasePause(params);
        break;
    case ComputerOp::leaseResume:
        result = leaseResume(params);
        break;
    case ComputerOp::leaseEnd:
        result = leaseEnd(params);
        break;
    default: {
        // An operation that throws is answered, never left without a response.
        bool threw = false;
        try {
            // An empty function counts as not installed, since calling one would throw.
            if (const auto it = m_operations.find(op); it != m_operations.end() && it->second)
                result = co_await it->second(*this, std::move(params), token);
            else
                result = co_await notBuilt(*this, std::move(params), token, op);
        } catch (...) {
            threw = true;
        }
        if (threw)
            result = fail(ComputerError::internal(QStringLiteral("Marl hit an unexpected error on this computer.")));
        break;
    }
    }
    if (result)
        co_return BrokerResponse::ok(std::move(*result));
    // After a time-out this response finds the race already claimed and is dropped; the caller has
    // had the time-out's text.
    if (result.error().isCancelled())
        co_return BrokerResponse::from(
            ComputerError::uncertain(QStringLiteral("The op was stopped before it finished. Observe before the next action.")));
    co_return BrokerResponse::from(*result.error().error());
}

BrokerResponse ComputerBroker::timedOut(ComputerOp op, std::chrono::milliseconds limit)
{
    // Rounds down to whole seconds: a limit of 1500 ms reads as 1 s.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return BrokerResponse::from(ComputerError::uncertain(rawValue(op) + QStringLiteral(" took longer than ")
                                                         + QString::number(seconds)
                                                         + QStringLiteral(" s. Observe before the next action.")));
}

} // namespace marl
