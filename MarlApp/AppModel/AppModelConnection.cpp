// Linking this computer: the automatic set-up, the full set-up run, relinking, verification,
// restart and stop of the connector.
#include "AppModel/AppModel.h"

#include "Connector/ConnectorStartError.h"
#include "Logging/Logging.h"

namespace marl {

using namespace std::chrono_literals;

namespace {

// Link states that a set-up or a new pairing can resolve. `stopped` is left out because it needs a
// start and no pairing. linkedElsewhere and signInAgain are included although they may concern
// another account's device, so the automatic path also has to ask linkedToAnotherAccount().
bool callsForSetup(LinkState::Kind kind)
{
    using K = LinkState::Kind;
    return kind == K::notInstalled || kind == K::notLinked || kind == K::linkedElsewhere || kind == K::signInAgain;
}

} // namespace

// Gate for starting the connector. It is open when the updater was not started; otherwise the
// policy must have been verified in this launch and name no required build. An updater that has
// started but not yet verified therefore keeps it closed.
bool AppModel::updateGateOpen() const
{
    if (!m_updates->started())
        return true;
    const RequiredUpdatePolicy &policy = m_updates->policy();
    return policy.verifiedThisLaunch() && !policy.requiredBuild();
}

// `context` is the analytics context saved when the operation began. If it has changed by the time
// the outcome is known, the event is dropped, so it is not counted under the next context.
void AppModel::capture(const QString &event, const QVariantMap &properties, const QUuid &context)
{
    if (m_deps.analytics->context() == context)
        m_deps.analytics->capture(event, properties);
}

void AppModel::captureConnection(const QString &action, const QString &outcome, const QUuid &context)
{
    capture(QStringLiteral("mac_connection_result"), {{QStringLiteral("action"), action}, {QStringLiteral("outcome"), outcome}},
            context);
}

SetupEnvironment AppModel::setupEnvironment() const
{
    return SetupEnvironment::current(m_websiteURL.host());
}

void AppModel::failSetup(const QString &code, const std::optional<QString> &message, const ConnectorLocalState &local)
{
    // Progress is edited on a copy and published once through setSetup, so observers do not see a
    // half-made change. The other set-up steps follow the same pattern.
    SetupProgress setup = m_setup;
    setup.fail(code, message, local, false, m_clock.now(), setupEnvironment());
    setSetup(std::move(setup));
}

// Compares account ids and not generations: it stays true when the same account is reported again,
// and turns false on sign-out or a switch. Set-up runs call it after suspending to see whether
// they still work for the owner they started with.
bool AppModel::ownerSignedIn(const QString &owner) const
{
    const AuthUser *signedIn = m_accountState.user();
    return signedIn && signedIn->id == owner;
}

// The connector's device is not one of this account's: it is linked to another account, whether
// or not its status also asks to sign in again. Moving it stays the user's decision, made on the
// set-up card; the automatic set-up only relinks a device of this account.
bool AppModel::linkedToAnotherAccount() const
{
    // Before the snapshot has loaded, a missing device proves nothing, so signInAgain counts as
    // another account's link only once it has.
    return m_link.kind == LinkState::Kind::linkedElsewhere
           || (m_link.kind == LinkState::Kind::signInAgain && m_snapshotLoaded && !thisDevice());
}

// A waiting previous app counts whatever the link state, while `starting` counts only over a
// stopped link. An automatic run that is starting on a computer in state notLinked is a first
// set-up, so the answer there is false.
bool AppModel::automaticallyReconnecting() const
{
    const auto device = thisDevice();
    if ((device && !device->connectionEnabled) || m_snapshotError)
        return false;
    return m_automaticConnection.kind == AutomaticMacConnection::Kind::waitingForPreviousApp
           || (m_automaticConnection.kind == AutomaticMacConnection::Kind::starting && m_link.kind == LinkState::Kind::stopped);
}

// ---- the automatic set-up ----

void AppModel::scheduleAutomaticSetup()
{
    // Each of these must hold before the link state can be trusted as a reason to act. The return
    // leaves m_automaticConnection untouched, so a later call can still begin.
    if (m_previewMode || m_preparingToQuit || !updateGateOpen() || !user() || !m_snapshotLoaded || m_snapshotError)
        return;
    const auto device = thisDevice();
    // A device whose connection is disabled is not started from here. The other two conditions
    // keep a single set-up going at a time, whoever started it.
    if ((device && !device->connectionEnabled) || m_automaticSetupTask || m_setup.running)
        return;
    // A working link closes the automatic attempt, but `paused` is kept: it records that the
    // connector was stopped on request.
    if (m_link.kind == LinkState::Kind::connected) {
        if (m_automaticConnection.kind != AutomaticMacConnection::Kind::paused)
            setAutomaticConnection(AutomaticMacConnection::of(AutomaticMacConnection::Kind::finished));
        return;
    }
    // Has to precede the next check, since callsForSetup accepts linkedElsewhere and signInAgain
    // and would let another account's device be relinked.
    if (linkedToAnotherAccount())
        return;
    if (!callsForSetup(m_link.kind) && m_link.kind != LinkState::Kind::stopped)
        return;
    // begin() decides from the device and the time whether an attempt is due. Its changed state is
    // stored even when the answer is no.
    AutomaticMacConnection automatic = m_automaticConnection;
    const bool go = automatic.begin(device ? std::optional<QString>(device->id) : std::nullopt, m_clock.now());
    setAutomaticConnection(std::move(automatic));
    if (!go)
        return;
    startAutomaticSetup(m_accountGeneration, user()->id);
}

void AppModel::startAutomaticSetup(const QUuid &generation, const QString &owner)
{
    auto task = std::make_shared<SetupTask>();
    // Stored before the run is queued, so a second scheduleAutomaticSetup in the same turn finds
    // it and returns.
    m_automaticSetupTask = task;
    // Started on the next turn of the event loop, as a task of its own.
    QPointer<AppModel> self(this);
    QMetaObject::invokeMethod(
        this, [self, task, generation, owner] { runAutomaticSetup(self, task, generation, owner); }, Qt::QueuedConnection);
}

// Runs one automatic attempt. It holds the model by QPointer and the task by shared pointer, so
// the end can be signalled even if the model was destroyed on the way.
QCoro::Task<void> AppModel::runAutomaticSetup(QPointer<AppModel> model, std::shared_ptr<SetupTask> task, QUuid generation,
                                              QString owner)
{
    if (model && model->m_accountGeneration == generation && !task->cancel.token().isCancelled()) {
        const auto device = model->thisDevice();
        // The conditions are tested again because at least one turn of the event loop has passed
        // since scheduling, enough for a sign-out, a quit or a disabled device.
        const bool may = model->ownerSignedIn(owner) && !model->m_preparingToQuit && model->updateGateOpen()
                         && (!device || device->connectionEnabled);
        if (may) {
            const LinkState::Kind kind = model->m_link.kind;
            // A stopped connector is just started, a state such as notLinked gets the full set-up,
            // and a device of another account gets neither.
            if (kind == LinkState::Kind::stopped)
                co_await model->startConnector(true, task->cancel.token());
            else if (callsForSetup(kind) && !model->linkedToAnotherAccount())
                co_await model->setUpThisMac(task->cancel.token(), false);
        }
    }
    if (model && model->m_accountGeneration == generation) {
        // Only `starting` is closed. If the run ended waiting for the previous app, or a stop
        // paused it, that state must survive.
        if (model->m_automaticConnection.kind == AutomaticMacConnection::Kind::starting)
            model->setAutomaticConnection(AutomaticMacConnection::of(AutomaticMacConnection::Kind::finished));
        // A stopped run has already been taken out of this member, and a newer task may be there
        // now, so only its own entry is removed.
        if (model->m_automaticSetupTask == task)
            model->m_automaticSetupTask.reset();
    }
    // Fired on the path through every branch above, including a cancelled run or a vanished model;
    // waitForStoppedSetup would otherwise keep waiting.
    task->done->fire(0);
}

// Requests the end of the automatic run without waiting for it. The task moves to m_stoppingSetup,
// where waitForStoppedSetup finds it, and the freed member allows a new run to be scheduled.
void AppModel::stopAutomaticSetup()
{
    if (!m_automaticSetupTask)
        return;
    m_automaticSetupTask->cancel.cancel();
    m_stoppingSetup = std::move(m_automaticSetupTask);
    m_automaticSetupTask.reset();
}

QCoro::Task<void> AppModel::waitForStoppedSetup()
{
    // The local copy keeps the task alive during the wait. Afterwards the member is cleared only
    // if it still holds this task, as another run may have been stopped meanwhile.
    const std::shared_ptr<SetupTask> stopping = m_stoppingSetup;
    if (!stopping)
        co_return;
    QPointer<AppModel> self(this);
    co_await wait(stopping->done);
    if (self && self->m_stoppingSetup == stopping)
        self->m_stoppingSetup.reset();
}

// Closes the progress of the run `id` if it is still marked as running. For a finished run, or
// when a later one has taken its place, it does nothing, so callers can use it on any exit.
void AppModel::endInterruptedSetup(const QUuid &id)
{
    if (m_setup.id != id || !m_setup.running)
        return;
    SetupProgress setup = m_setup;
    setup.running = false;
    // An issue found earlier says more than the interruption does, so it is kept.
    if (!setup.issue)
        setup.fail(QStringLiteral("SETUP_INTERRUPTED"), QStringLiteral("Setup stopped before it finished."),
                   m_deps.connector->readState(), false, m_clock.now(), setupEnvironment());
    setSetup(std::move(setup));
}

// ---- starting and setting up ----

QCoro::Task<void> AppModel::startConnector(bool automatically, CancelToken token)
{
    if (!user() || m_previewMode || !updateGateOpen() || m_preparingToQuit || token.isCancelled())
        co_return;
    QPointer<AppModel> self(this);
    const QUuid context = m_deps.analytics->context();
    const QUuid generation = m_accountGeneration;
    const auto device = thisDevice();
    const std::optional<QString> deviceId = device ? std::optional<QString>(device->id) : std::nullopt;
    // A start by the user closes whatever the automatic connection was doing, including a pause.
    if (!automatically)
        setAutomaticConnection(AutomaticMacConnection::of(AutomaticMacConnection::Kind::finished));
    // The user's start replaces a runtime that no longer reports; the automatic one keeps it.
    Result<> started;
    if (automatically)
        started = co_await m_deps.connector->start(std::nullopt);
    else
        started = co_await m_deps.connector->startByUser();
    if (!self)
        co_return;
    // Success means that the start was accepted, not that the computer is connected; the refresh
    // after the pause shows that. The notice is held back if the account changed meanwhile.
    if (started) {
        captureConnection(QStringLiteral("run"), QStringLiteral("accepted"), context);
        if (!automatically && m_accountGeneration == generation)
            setNotice(AppModelNotice::make(AppModelNotice::Tone::info, QStringLiteral("Connecting this computer\u2026")));
    } else if (ConnectorStartError::isPreviousAppRunning(started.error())) {
        // A previous app still running is no failure: no outcome is captured and no warning shown,
        // and waitForPreviousApp sets a later time instead.
        if (m_accountGeneration != generation || token.isCancelled())
            co_return;
        waitForPreviousApp(deviceId);
    } else {
        captureConnection(QStringLiteral("run"), QStringLiteral("failed"), context);
        if (m_accountGeneration == generation && !token.isCancelled())
            warn(started.error().message());
    }
    {
        // The two-second pause applies after a failed start as well. It ends early when the caller
        // cancels or the destructor cancels m_lifetime, which is why `self` is tested again before
        // the refresh.
        const CancelLink pause{token, m_lifetime.token()};
        co_await sleepFor(m_clock, 2s, pause.token());
    }
    if (self && self->m_accountGeneration == generation && !token.isCancelled())
        co_await self->refresh();
}

// Hands the connector a function instead of a code, so a pairing code is created at the moment it
// is asked for and for the owner fixed here.
AppModelConnector::PairingCode AppModel::pairingCode(const QString &owner)
{
    QPointer<AppModel> self(this);
    return [self, owner]() { return providePairingCode(self, owner); };
}

QCoro::Task<Result<QString>> AppModel::providePairingCode(QPointer<AppModel> model, QString owner)
{
    // The sign-in service's own session decides, not the model's copy of it.
    if (!model || model->m_deps.auth->storedUserId() != owner)
        co_return failCancelled();
    auto code = co_await model->m_deps.backend->createPairingCode();
    // The account may have changed while the code was being made, and using it would link the
    // computer for the wrong owner. The cancelled result makes the set-up end as interrupted.
    if (!model || model->m_deps.auth->storedUserId() != owner)
        co_return failCancelled();
    co_return code;
}

// Decides whether a set-up may begin, ending an automatic one first if the user asked. When it
// answers true, no set-up is marked as running and the caller is expected to begin its own before
// it suspends again.
QCoro::Task<bool> AppModel::mayBeginSetup(CancelToken token, bool byUser)
{
    if (m_previewMode || !user() || token.isCancelled())
        co_return false;
    // The user's press takes over from the automatic set-up, which may be waiting out a
    // connection that does not answer: it is cancelled and this run starts once it has ended.
    const bool takesOver = byUser && m_automaticSetupTask;
    // Only an automatic task can be taken over. A second press during a run the user started finds
    // no such task and is refused.
    if (m_setup.running && !takesOver)
        co_return false;
    if (takesOver) {
        stopAutomaticSetup();
        setNotice(AppModelNotice::make(AppModelNotice::Tone::info, QStringLiteral("Connecting this computer\u2026")));
    }
    QPointer<AppModel> self(this);
    co_await waitForStoppedSetup();
    // The wait may have let the account change, the token be cancelled or another run begin, so
    // the conditions are tested afresh.
    if (!self || !user() || m_setup.running || token.isCancelled())
        co_return false;
    // Starting a set-up lifts the pause left by stopConnector; scheduleAutomaticSetup would
    // otherwise keep it even once connected.
    if (m_automaticConnection.kind == AutomaticMacConnection::Kind::paused)
        setAutomaticConnection(AutomaticMacConnection::of(AutomaticMacConnection::Kind::finished));
    co_return true;
}

// Sets the waiting state with a time five seconds ahead: at 10:00:00 it holds 10:00:05. A pause is
// left standing, so a failure that arrives after the user's stop does not revive the connection.
void AppModel::waitForPreviousApp(const std::optional<QString> &deviceId)
{
    if (m_automaticConnection.kind != AutomaticMacConnection::Kind::paused)
        setAutomaticConnection(AutomaticMacConnection::waitingForPreviousApp(m_clock.now().addSecs(5), deviceId));
}

QCoro::Task<void> AppModel::connectThisMac(CancelToken token)
{
    co_await setUpThisMac(std::move(token), true);
}

// Full set-up: finds the assistants, pairs, waits for the link, refreshes and then approves this
// computer if needed. After each suspension that matters it checks that the model exists, the same
// owner is signed in and the token is live; once the progress has been published, the run's id is
// compared too.
QCoro::Task<void> AppModel::setUpThisMac(CancelToken token, bool byUser)
{
    const QUuid context = m_deps.analytics->context();
    QPointer<AppModel> self(this);
    if (!co_await mayBeginSetup(token, byUser))
        co_return;
    const QString owner = user()->id;
    // A connector that is installed and configured needs a new pairing, not a new installation.
    // The nested call goes through mayBeginSetup again, which is possible because this run has not
    // published any progress yet.
    if ((m_link.kind == LinkState::Kind::linkedElsewhere || m_link.kind == LinkState::Kind::signInAgain) && m_local.installed
        && m_local.config) {
        co_await pairThisMacAgain(token, byUser);
        co_return;
    }
    captureConnection(QStringLiteral("connect"), QStringLiteral("started"), context);
    setSetup(SetupProgress::begin(m_clock.now(), ConnectorSetupStage::findAssistants));
    // Identifies this run's progress, so that later steps can tell whether m_setup was replaced
    // while they waited.
    const QUuid id = m_setup.id;
    setInstalls(m_deps.connector->detectAssistants());
    {
        SetupProgress setup = m_setup;
        setup.advance(ConnectorSetupStage::pair);
        setSetup(std::move(setup));
    }
    const auto connected = co_await m_deps.connector->connect(m_installs, pairingCode(owner), token);
    if (!self)
        co_return;
    if (!ownerSignedIn(owner) || token.isCancelled()) {
        endInterruptedSetup(id);
        co_return;
    }
    if (connected) {
        SetupProgress setup = m_setup;
        // The value inside a successful result is itself optional: pairing can succeed without an
        // approval number, and the approval step at the end is then skipped.
        setup.approvalNumber = *connected;
        // This run looked for the assistants before pairing: that step stays done whatever the
        // confirmation brings.
        setup.awaitConnection({ConnectorSetupStage::findAssistants, ConnectorSetupStage::pair, ConnectorSetupStage::start});
        setSetup(std::move(setup));
        co_await verifySetupConnection(owner, token);
        if (!self)
            co_return;
    } else if (connected.error().isCancelled()) {
        // The pairing code was refused because the account changed: an interruption, not a failure.
        endInterruptedSetup(id);
        co_return;
    } else if (ConnectorStartError::isPreviousAppRunning(connected.error())) {
        const auto device = thisDevice();
        waitForPreviousApp(device ? std::optional<QString>(device->id) : std::nullopt);
    } else {
        SetupProgress setup = m_setup;
        setup.acceptingEvents = false;
        setSetup(std::move(setup));
        failSetup(QStringLiteral("SETUP_FAILED"), connected.error().message(), m_deps.connector->readState());
    }
    // The verification suspends several times, so ownership and the run's id are checked once more
    // before the progress is changed.
    if (!(ownerSignedIn(owner) && m_setup.id == id && !token.isCancelled())) {
        endInterruptedSetup(id);
        co_return;
    }
    {
        SetupProgress setup = m_setup;
        // From here on endInterruptedSetup(id) finds nothing running and changes nothing; the
        // later calls cannot turn a finished run into an interrupted one.
        setup.running = false;
        setSetup(std::move(setup));
    }
    co_await refresh();
    if (!self)
        co_return;
    if (!(ownerSignedIn(owner) && m_setup.id == id && !token.isCancelled())) {
        endInterruptedSetup(id);
        co_return;
    }
    // The timeout is the least specific verdict. After the extra refresh the cause may be known:
    // if the link now waits for approval, CONNECTION_TIMEOUT is replaced by APPROVAL_REQUIRED. An
    // issue with cleanupNeedsReview set is left as it is.
    if (m_setup.issue && m_setup.issue->code == QLatin1String("CONNECTION_TIMEOUT") && !m_setup.issue->cleanupNeedsReview) {
        const QString code = setupConnectionFailureCode();
        if (code != m_setup.issue->code)
            failSetup(code, std::nullopt, m_local);
    }
    // The outcome is judged by the link after the refresh and not by the connector's reply, so a
    // pairing that succeeded without a connection counts as failed.
    const bool linked = m_link.kind == LinkState::Kind::connected && !m_snapshotError;
    captureConnection(QStringLiteral("connect"), linked ? QStringLiteral("connected") : QStringLiteral("failed"), context);
    if (m_setup.approvalNumber) {
        co_await approveThisMacIfWaiting(m_setup.approvalNumber);
        if (!self)
            co_return;
    }
    endInterruptedSetup(id);
}

// Approves this computer when its own pairing is the one waiting. `expected` is the number from a
// pairing just made; without it the code in the local configuration is used.
QCoro::Task<void> AppModel::approveThisMacIfWaiting(std::optional<QString> expected)
{
    if (m_approving || m_link.kind != LinkState::Kind::waitingForApproval || !m_link.approvalCode || !m_local.config)
        co_return;
    const QString deviceId = m_local.config->deviceId();
    const std::optional<QString> code = expected ? expected
                                        : m_local.config->approval ? m_local.config->approval->code
                                                                   : std::nullopt;
    // The two codes must match: with 4821 held here and 7730 on the waiting link, the request came
    // from some other pairing and is not approved.
    if (!code || *code != *m_link.approvalCode)
        co_return;
    QPointer<AppModel> self(this);
    const QUuid generation = m_accountGeneration;
    m_approving = true;
    const auto approved = co_await m_deps.backend->approve(deviceId, true);
    // The flag is left alone on this path: resetAccountState has lowered it already, and an
    // approval for the new account may have raised it again.
    if (!self || self->m_accountGeneration != generation)
        co_return;
    if (approved) {
        applySnapshot(*approved);
        computeLink();
        setNotice(AppModelNotice::make(AppModelNotice::Tone::success, QStringLiteral("This computer is linked to your Marl account.")));
    } else {
        // A failure is logged without a notice, and the flag drops below so that a later call can
        // try again.
        qCWarning(logApp, "approval failed: %s", qUtf8Printable(approved.error().message()));
    }
    m_approving = false;
}

// ---- relinking, verifying, restarting, stopping ----

QCoro::Task<void> AppModel::relinkThisMac(CancelToken token)
{
    co_await pairThisMacAgain(std::move(token), true);
}

// Pairs an installed connector again. It follows setUpThisMac without the search for assistants
// and without the approval step at the end.
QCoro::Task<void> AppModel::pairThisMacAgain(CancelToken token, bool byUser)
{
    const QUuid context = m_deps.analytics->context();
    QPointer<AppModel> self(this);
    if (!co_await mayBeginSetup(token, byUser))
        co_return;
    const QString owner = user()->id;
    captureConnection(QStringLiteral("relink"), QStringLiteral("started"), context);
    setSetup(SetupProgress::begin(m_clock.now(), ConnectorSetupStage::pair));
    const QUuid id = m_setup.id;
    const auto paired = co_await m_deps.connector->pairAgain(pairingCode(owner), token);
    if (!self)
        co_return;
    if (!ownerSignedIn(owner) || token.isCancelled()) {
        endInterruptedSetup(id);
        co_return;
    }
    bool pairingFailed = false;
    if (paired) {
        SetupProgress setup = m_setup;
        setup.approvalNumber = *paired;
        // The search for assistants is not among the completed stages, because this run did not
        // make one.
        setup.awaitConnection({ConnectorSetupStage::pair, ConnectorSetupStage::start});
        setSetup(std::move(setup));
        co_await verifySetupConnection(owner, token);
        if (!self)
            co_return;
    } else if (paired.error().isCancelled()) {
        endInterruptedSetup(id);
        co_return;
    } else if (ConnectorStartError::isPreviousAppRunning(paired.error())) {
        const auto device = thisDevice();
        waitForPreviousApp(device ? std::optional<QString>(device->id) : std::nullopt);
    } else {
        pairingFailed = true;
        failSetup(QStringLiteral("SETUP_FAILED"), paired.error().message(), m_deps.connector->readState());
    }
    if (!(ownerSignedIn(owner) && m_setup.id == id && !token.isCancelled())) {
        endInterruptedSetup(id);
        co_return;
    }
    {
        SetupProgress setup = m_setup;
        setup.running = false;
        setSetup(std::move(setup));
    }
    // Replaces the local state held from before the pairing, so the refresh does not work from the
    // old one.
    setLocal(m_deps.connector->readState());
    co_await refresh();
    if (!self || !(ownerSignedIn(owner) && m_setup.id == id && !token.isCancelled()))
        co_return;
    // A pairing that failed is a failed relink, even while the old link still works.
    const bool linked = !pairingFailed && m_link.kind == LinkState::Kind::connected && !m_snapshotError;
    captureConnection(QStringLiteral("relink"), linked ? QStringLiteral("connected") : QStringLiteral("failed"), context);
}

// The first match wins. A failed snapshot comes first, since the link and device would then be
// judged on old data; the plain timeout remains when nothing else explains it.
QString AppModel::setupConnectionFailureCode() const
{
    if (m_snapshotError)
        return QStringLiteral("ACCOUNT_CHECK_FAILED");
    if (m_link.kind == LinkState::Kind::waitingForApproval)
        return QStringLiteral("APPROVAL_REQUIRED");
    if (m_link.kind == LinkState::Kind::signInAgain)
        return QStringLiteral("AUTHENTICATION_REQUIRED");
    const auto device = thisDevice();
    if (device && !device->connectionEnabled)
        return QStringLiteral("CONNECTION_DISABLED");
    return QStringLiteral("CONNECTION_TIMEOUT");
}

// Refreshes up to eight times until the link is connected. With seven pauses of 1.5 seconds that
// allows 10.5 seconds, plus the time of the refreshes. Success and the final failure are written
// to the progress; a change of owner or a cancellation returns silently and leaves the closing to
// the caller.
QCoro::Task<void> AppModel::verifySetupConnection(QString owner, CancelToken token)
{
    QPointer<AppModel> self(this);
    for (int attempt = 1; attempt <= 8; ++attempt) {
        if (!self || !self->ownerSignedIn(owner) || token.isCancelled())
            co_return;
        co_await self->refresh();
        if (!self || !self->ownerSignedIn(owner) || token.isCancelled())
            co_return;
        if (!self->m_snapshotError && self->m_link.kind == LinkState::Kind::connected) {
            SetupProgress setup = self->m_setup;
            setup.confirm();
            self->setSetup(std::move(setup));
            co_return;
        }
        // The last attempt records the reason at once, without a pause that no further refresh
        // would follow.
        if (attempt == 8) {
            self->failSetup(self->setupConnectionFailureCode(), std::nullopt, self->m_local);
            co_return;
        }
        // Ends with the caller's cancellation or with the model.
        const CancelLink pause{token, self->m_lifetime.token()};
        co_await sleepFor(self->m_clock, 1500ms, pause.token());
    }
}

QCoro::Task<void> AppModel::restartConnection()
{
    const QUuid context = m_deps.analytics->context();
    if (m_previewMode || !user() || m_setup.running || m_restarting)
        co_return;
    QPointer<AppModel> self(this);
    // Blocks a second restart until the closing refresh is done, not merely until the connector
    // has started.
    m_restarting = true;
    std::optional<QString> failure;
    const auto stopped = co_await m_deps.connector->stop();
    if (!self)
        co_return;
    // If the stop fails, no start is attempted and its message becomes the one shown.
    if (!stopped) {
        failure = stopped.error().message();
    } else {
        setInstalls(m_deps.connector->detectAssistants());
        // Started with the assistants just detected, so one installed since the last start is
        // picked up.
        const auto started = co_await m_deps.connector->start(m_installs);
        if (!self)
            co_return;
        if (!started)
            failure = started.error().message();
    }
    if (failure) {
        captureConnection(QStringLiteral("restart"), QStringLiteral("failed"), context);
        warn(*failure);
    } else {
        captureConnection(QStringLiteral("restart"), QStringLiteral("accepted"), context);
    }
    co_await refresh();
    if (self)
        self->m_restarting = false;
}

QCoro::Task<void> AppModel::stopConnector()
{
    // The preview leaves the connector alone.
    if (m_previewMode)
        co_return;
    QPointer<AppModel> self(this);
    // Kept so that a failed stop can put the earlier state back.
    const AutomaticMacConnection previous = m_automaticConnection;
    const QUuid context = m_deps.analytics->context();
    const QUuid generation = m_accountGeneration;
    // Paused before the first suspension: waitForPreviousApp respects the pause, so an automatic
    // run that is just ending cannot replace it with a new waiting time.
    setAutomaticConnection(AutomaticMacConnection::of(AutomaticMacConnection::Kind::paused));
    stopAutomaticSetup();
    // The automatic run has to be over before the stop is sent; its own start could otherwise
    // arrive afterwards and bring the connector back.
    co_await waitForStoppedSetup();
    if (!self)
        co_return;
    const auto stopped = co_await m_deps.connector->stop();
    if (!self)
        co_return;
    if (stopped) {
        captureConnection(QStringLiteral("stop"), QStringLiteral("completed"), context);
    } else {
        captureConnection(QStringLiteral("stop"), QStringLiteral("failed"), context);
        if (m_accountGeneration == generation) {
            // The run behind a `starting` state was cancelled above, so restoring that state would
            // announce work nobody is doing; it becomes `ready`. Other states, such as waiting for
            // the previous app, return unchanged.
            setAutomaticConnection(previous.kind == AutomaticMacConnection::Kind::starting ? AutomaticMacConnection::of(AutomaticMacConnection::Kind::ready) : previous);
            warn(stopped.error().message());
        }
    }
    co_await refresh();
}

} // namespace marl
