#pragma once

#include "Adapters/ComputerAdapters.h"
#include "Broker/ApprovalBook.h"
#include "Broker/BrokerConfiguration.h"
#include "Broker/BrokerEvent.h"
#include "Broker/BrokerProtocol.h"
#include "Broker/ComputerAuditLog.h"
#include "Broker/LeaseBook.h"
#include "Broker/OperationResult.h"
#include "Broker/Params.h"
#include "Broker/SnapshotStore.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace marl {

class Waker;

// Answers the agent's computer-control requests. One object on one thread (its own, in the
// app): every call is made on that thread. Requests run concurrently; gated operations pass a
// first-come-first-served gate one at a time, each under its time limit, and every request gets
// exactly one response and one audit entry.
class ComputerBroker : public QObject {
    Q_OBJECT
public:
    using Result = ComputerJSON::Object;
    using EventHandler = std::function<void(const BrokerEvent::Value &)>;
    // The body of an input or observation operation. The token is cancelled when its time runs
    // out, and when the broker is released; the body should then end soon, answering a
    // cancellation, and touch the broker no more after a cancelled wait.
    using Operation = std::function<QCoro::Task<OperationResult<Result>>(ComputerBroker &, Params, CancelToken)>;

    struct KeyboardTarget {
        qint32 pid = 0;
        AXWindowInfo window;
    };
    struct FinderCopy {
        QString leaseId;
        FinderMoveReceipt receipt;
    };
    struct ObservedFinderFolder {
        AXHandle window;
        QUrl folder;
        FinderItemIdentity identity;
    };
    struct AppWindow {
        qint32 pid = 0;
        AXWindowInfo window;
    };
    struct WindowRef {
        QString app;
        qint32 pid = 0;
        AXWindowInfo window;
    };

    ComputerBroker(ComputerAdapters adapters, BrokerConfiguration configuration,
                   std::shared_ptr<ComputerAuditLog> audit = nullptr, QObject *parent = nullptr);
    // Answers every request still in flight first, each with its audit entry: the waiting ones
    // never start and the running one is cancelled.
    ~ComputerBroker() override;

    void setEventHandler(EventHandler handler);
    std::optional<LeaseSummary> lease() const;

    // The one entry for requests; never fails.
    QCoro::Task<BrokerResponse> handle(BrokerRequest request);

    void userInterrupted(StopReason reason);
    void shutdown();
    void tick();
    // The expiry ticker; it stops with shutdown(), a later start, or the broker's end.
    void startTicker(double seconds);
    bool tickerRunning() const;

    // Installs the body of one of the input and observation operations.
    void setOperation(ComputerOp op, Operation body);

    // State the operations read and write.
    const ComputerAdapters &adapters() const { return m_adapters; }
    BrokerConfiguration &configuration() { return m_configuration; }
    LeaseBook &leases() { return m_leases; }
    ApprovalBook &approvals() { return m_approvals; }
    SnapshotStore &snapshots() { return m_snapshots; }
    std::optional<KeyboardTarget> &keyboardTarget() { return m_keyboardTarget; }
    std::optional<FinderCopy> &finderCopy() { return m_finderCopy; }
    std::optional<ObservedFinderFolder> &observedFinderFolder() { return m_observedFinderFolder; }
    std::map<QString, AppWindow> &appWindows() { return m_appWindows; }
    // When each application was last started into a process that showed none of its windows, so
    // an open asked again while its window is still coming starts no second one.
    std::map<QString, QDateTime> &launchedBeside() { return m_launchedBeside; }
    // The agent chose this application's window: the focus as it is now, or as it moves before
    // this look ends, does not override it.
    void keepWindowChoice(const RunningAppInfo &app);
    std::map<QString, WindowRef> &windowRefs() { return m_windowRefs; }
    std::optional<CursorAction::Value> &cueAction() { return m_cueAction; }
    bool &cueMoved() { return m_cueMoved; }
    bool gateBusy() const { return m_busy; }
    std::size_t gateWaiters() const { return m_waiters.size(); }

    void send(const BrokerEvent::Value &event);
    void expireLease();
    void endLease(StopReason reason);

    // The checks before reading or acting in an application window.
    ComputerResult<ComputerLease> activeLease(const QString &taskId, bool input);
    ComputerResult<void> checkSecureInput();
    ComputerResult<RunningAppInfo> resolveApp(const QString &bundleId, const ComputerLease &lease);
    ComputerResult<AXWindowInfo> targetWindow(const RunningAppInfo &app);
    // The application's windows: every window of its process, except where the process shows
    // several applications' (LibreOffice's Writer beside its Calc); then only its own.
    std::vector<AXWindowInfo> windowsOf(const RunningAppInfo &app);
    // The name of the other application whose window this is; absent for the application's own.
    std::optional<QString> otherAppOf(const RunningAppInfo &app, const AXWindowInfo &window);
    // Refuses input while the keyboard focus is in another application's window of the process.
    ComputerResult<void> checkFocusInApp(const RunningAppInfo &app, const QString &nothingSent);
    ComputerResult<AXWindowInfo> sameWindow(const AXWindowInfo &window);
    OperationResult<void> prepareInput(const RunningAppInfo &app, const AXWindowInfo &window, const QString &taskId,
                                       const CancelToken &token);

    // Shared routines of the operations.
    Result issueApproval(ApprovalTarget target, ApprovalPayload::Value payload, QString summary,
                         const RunningAppInfo &app);
    static ComputerResult<void> check(AXCallResult result, const RunningAppInfo &app);
    static std::optional<QPointF> cursorPoint(ElementAction action, const std::optional<QRectF> &frame);
    // Keeps a result under the size limit: the screenshot goes first, then elements from the end.
    static BrokerResponse fit(BrokerResponse response);
    static BrokerResponse timedOut(ComputerOp op, std::chrono::milliseconds limit);

    // The status and lease operations.
    ComputerResult<Result> status(const Params &params);
    ComputerResult<Result> leaseStart(const Params &params);
    ComputerResult<Result> leasePause(const Params &params);
    ComputerResult<Result> leaseResume(const Params &params);
    ComputerResult<Result> leaseEnd(const Params &params);
    ComputerResult<void> resumeChecks();

    static QString newLowerUUID();

private:
    struct GateTicket;

    QCoro::Task<BrokerResponse> schedule(ComputerOp op, Params params, std::shared_ptr<GateTicket> ticket);
    QCoro::Task<bool> acquire(std::shared_ptr<GateTicket> ticket);
    void release();
    QCoro::Task<BrokerResponse> run(ComputerOp op, Params params, CancelToken token);
    QCoro::Task<BrokerResponse> execute(ComputerOp op, Params params, CancelToken token);
    void record(const BrokerRequest &request, const BrokerResponse &response, const QDateTime &started);
    void cleanUpAfter(const ComputerLease &ended);
    ComputerResult<QString> leaseTaskId(const Params &params) const;

    static QCoro::Task<void> runGated(QPointer<ComputerBroker> broker, ComputerOp op, Params params,
                                      std::shared_ptr<GateTicket> ticket);
    static QCoro::Task<BrokerResponse> race(std::shared_ptr<GateTicket> work, std::chrono::milliseconds limit,
                                            ComputerOp op, std::shared_ptr<ComputerClock> clock);
    static QCoro::Task<void> raceWaiter(std::shared_ptr<void> answer, std::shared_ptr<GateTicket> work,
                                        std::shared_ptr<CancelSource> timer);
    static QCoro::Task<void> tickerLoop(QPointer<ComputerBroker> broker, std::shared_ptr<ComputerClock> clock,
                                        qint64 milliseconds, CancelToken token);

    ComputerAdapters m_adapters;
    BrokerConfiguration m_configuration;
    std::shared_ptr<ComputerAuditLog> m_audit;
    LeaseBook m_leases;
    ApprovalBook m_approvals;
    SnapshotStore m_snapshots;
    std::optional<KeyboardTarget> m_keyboardTarget;
    std::optional<FinderCopy> m_finderCopy;
    std::optional<ObservedFinderFolder> m_observedFinderFolder;
    std::map<QString, AppWindow> m_appWindows;
    std::map<QString, QDateTime> m_launchedBeside;
    // The window of each application that held the focus at the last look, to tell when
    // another one (a dialog it opened) takes it.
    struct FocusSeen {
        qint32 pid = 0;
        std::optional<AXHandle> window;
    };
    std::map<QString, FocusSeen> m_focusSeen;
    // Applications whose window the agent named for the look in progress.
    std::set<QString> m_chosenWindows;
    std::map<QString, WindowRef> m_windowRefs;
    EventHandler m_onEvent;
    bool m_busy = false;
    std::deque<std::shared_ptr<GateTicket>> m_waiters;
    // Gated requests not yet answered and recorded, so a release can answer them.
    std::vector<std::weak_ptr<GateTicket>> m_requests;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<CancelSource> m_ticker;
    std::optional<CursorAction::Value> m_cueAction;
    bool m_cueMoved = false;
    std::map<ComputerOp, Operation> m_operations;
};

} // namespace marl
