// Start-up, the polling loop and its refresh, and what a snapshot changes: the link and the socket.
#include "AppModel/AppModel.h"

namespace marl {

using namespace std::chrono_literals;

// Callbacks are made outside coroutines: g++ 12 miscounts the weak references that lambdas
// capture from a coroutine frame.
void AppModel::installStartCallbacks()
{
    // The services keep these callbacks and may call them after the model is destroyed, so each
    // one tests the guarded pointer first; tasksRunning then answers false.
    QPointer<AppModel> self(this);
    m_deps.awake->tasksRunning = [self] { return self && self->thisMacBusy(); };
    m_deps.awake->onHoldEnded = [self](const AwakeEnd &end) {
        if (self)
            self->awakeEnded(end);
    };
    m_deps.awake->onAwakeSeconds = [self](double seconds) {
        if (self) {
            // Added before the signal, so whoever reads the statistics in response sees the new
            // total.
            self->m_deps.stats->addAwakeSeconds(seconds);
            emit self->statsChanged();
        }
    };
    m_deps.socket->setEventHandler([self](const AssistantServerEvent &event) {
        if (self)
            self->socketEvent(event);
    });
    m_deps.auth->setListener([self](std::optional<AuthUser> user, quint64 revision) {
        if (self)
            self->accountChanged(user, revision);
    });
}

QCoro::Task<void> AppModel::start()
{
    if (m_started)
        co_return;
    // Set before the first suspension, so a second call returns at once even while the first is
    // still waiting for the account to be restored.
    m_started = true;
    QPointer<AppModel> self(this);
    m_deps.analytics->configure(m_previewMode);
    // Installed before the awake controller starts and before the account is restored, so nothing
    // either reports early is missed.
    installStartCallbacks();
    m_deps.awake->start();
    for (AppModelCompanion *companion : std::as_const(m_deps.companions)) {
        if (companion)
            companion->start();
    }
    setInstalls(m_deps.connector->detectAssistants());
    setLocal(m_deps.connector->readState());
    const auto restored = co_await m_deps.auth->restore();
    // The model may be destroyed during the wait, so no member is touched until this check has
    // passed.
    if (!self)
        co_return;
    if (!restored) {
        m_deps.analytics->setAccount(std::nullopt, false);
        setAccountState(AccountState::signedOut());
    }
    m_deps.analytics->capture(QStringLiteral("mac_app_opened"), {});
    if (restored)
        co_await afterSignIn();
    // Polling starts whether or not an account was restored; when signed out, a refresh only reads
    // the local state and sets the link to unknown.
    if (self)
        self->startPolling();
}

void AppModel::startPolling()
{
    // The earlier loop holds its own token and ends when it next looks at it, at the latest after
    // the refresh it is in. Calling this again therefore replaces the loop and does not leave two
    // running.
    if (m_poll)
        m_poll->cancel();
    m_poll = std::make_unique<CancelSource>();
    pollLoop(QPointer<AppModel>(this), m_poll->token());
}

// Both parameters are taken by value, so they live in the coroutine's frame across every
// suspension.
QCoro::Task<void> AppModel::pollLoop(QPointer<AppModel> model, CancelToken token)
{
    while (model && !token.isCancelled()) {
        co_await model->refresh();
        if (!model || token.isCancelled())
            co_return;
        // The pause is chosen anew each round: five seconds with the window visible, twenty
        // without. Cancelling the token also reaches the sleep.
        co_await sleepFor(model->m_clock, model->m_windowVisible ? 5s : 20s, token);
    }
}

AssistantConversationState AppModel::conversation() const
{
    return m_deps.socket->state();
}

QCoro::Task<void> AppModel::refresh()
{
    if (m_previewMode)
        co_return;
    QPointer<AppModel> self(this);
    setLocal(m_deps.connector->readState());
    if (!m_accountState.isSignedIn()) {
        setLink(LinkState::Kind::unknown);
        co_return;
    }
    // Remembered so that an answer fetched for one account is dropped if another takes over during
    // the wait.
    const QUuid generation = m_accountGeneration;
    refreshProfile(false);
    const auto fetched = co_await m_deps.backend->snapshot();
    if (!self || self->m_accountGeneration != generation)
        co_return;
    if (fetched) {
        setSnapshotError(std::nullopt);
        applySnapshot(*fetched);
    } else {
        // A failed fetch leaves the previous snapshot in place; the link below is then worked out
        // from it and the freshly read local state.
        const QString message = fetched.error().message();
        setSnapshotError(message.isEmpty() ? QStringLiteral("Could not reach Marl.") : message);
    }
    computeLink();

    {
        // Unless the link is connected and this fetch succeeded, the launch is shown an empty
        // list, so sessions from an old snapshot cannot pass for the new one.
        const bool healthy = m_link.kind == LinkState::Kind::connected && !m_snapshotError;
        ClaudeSessionLaunch launch = m_claudeSessionLaunch;
        const bool connected = launch.observe(healthy ? m_snapshot.sessions : QList<MacSession>(), thisDeviceId(), m_clock.now());
        setClaudeSessionLaunch(std::move(launch));
        if (connected)
            setNotice(AppModelNotice::make(AppModelNotice::Tone::success, QStringLiteral("Your new Claude session is connected.")));
    }
    co_await approveThisMacIfWaiting();
    if (!self)
        co_return;
    // Approval suspends too, so the account is compared again before the setup, the socket or the
    // connection is touched.
    if (m_accountGeneration != generation)
        co_return;

    static const QStringList overtaken{QStringLiteral("CONNECTION_TIMEOUT"), QStringLiteral("ACCOUNT_CHECK_FAILED"),
                                       QStringLiteral("APPROVAL_REQUIRED"), QStringLiteral("CONNECTION_DISABLED")};
    // A connected link shows that these setup issues no longer apply, so setup is marked finished
    // with its whole checklist reached. An issue whose cleanup needs review stays, as does any
    // other code.
    if (!m_setup.running && !m_snapshotError && m_link.kind == LinkState::Kind::connected && m_setup.issue
        && !m_setup.issue->cleanupNeedsReview && overtaken.contains(m_setup.issue->code)) {
        SetupProgress finished = m_setup;
        finished.reached = QList<ConnectorSetupStage>(ConnectorSetupStages::checklist.begin(), ConnectorSetupStages::checklist.end());
        finished.current.reset();
        finished.issue.reset();
        finished.finished = true;
        setSetup(std::move(finished));
    }
    manageSocket();
    // The computer-control socket another copy held: taken over once that copy has let it go.
    if (!m_preparingToQuit && !updatePending() && m_local.running && m_deps.lifecycle->computerServerWaiting())
        m_deps.lifecycle->startWaitingComputerServer();
    scheduleAutomaticSetup();
    watchConnection();
    if (m_preparingToQuit || updatePending())
        co_return;

    const auto device = thisDevice();
    // Recovery is tried only for an enabled device whose automatic connection has finished but
    // whose link is stopped or still connecting, and only on a snapshot that was just fetched.
    if (!m_setup.running && !m_snapshotError && device && device->connectionEnabled
        && m_automaticConnection.kind == AutomaticMacConnection::Kind::finished
        && (m_link.kind == LinkState::Kind::stopped || m_link.kind == LinkState::Kind::connecting)) {
        const auto failure = co_await m_deps.connector->recoverIfNeeded();
        if (!self)
            co_return;
        // The account may have changed or the connection been paused during recovery, so both are
        // checked again. The device is also looked up afresh, and the next attempt is set five
        // seconds ahead.
        if (failure && failure->previousAppRunning && m_accountGeneration == generation
            && m_automaticConnection.kind != AutomaticMacConnection::Kind::paused) {
            const auto current = thisDevice();
            setAutomaticConnection(AutomaticMacConnection::waitingForPreviousApp(
                m_clock.now().addSecs(5), current ? std::optional<QString>(current->id) : std::nullopt));
        }
    }
}

void AppModel::applySnapshot(const MacSnapshot &snapshot)
{
    // Kept for the comparison below. With A and B busy before and B and C busy now, only A goes to
    // postFinished. An empty earlier set announces nothing.
    const QSet<QString> previousBusy = m_busyKeys;
    setSnapshot(snapshot);
    // A conversation open inside a project is closed when the new snapshot no longer has its
    // session under that path.
    if (m_projectConversationPath) {
        if (!projectSession(m_navigation.displayed, *m_projectConversationPath)) {
            setProjectConversationPath(std::nullopt);
            setOpenSessionKey(std::nullopt);
        }
    }
    setSnapshotLoaded(true);
    m_busyKeys.clear();
    for (const auto &s : thisMacSessions()) {
        if (s.state() == MacSessionState::busy)
            m_busyKeys.insert(s.conversationKey());
    }
    // Comes after setSnapshot because postFinished looks the session up in the stored snapshot and
    // needs its new state.
    for (const QString &key : previousBusy) {
        if (!m_busyKeys.contains(key))
            postFinished(key);
    }
    noteDecisions(m_snapshot.decisions);
    syncDecisionCount();
}

// Depends on its arguments alone. The order of the checks decides which state wins: local setup
// first, then approval, then sign-in, then the connection itself.
LinkState AppModel::linkState(const ConnectorLocalState &local, bool snapshotLoaded, const MacSnapshot &snapshot)
{
    using K = LinkState::Kind;
    if (!local.config)
        return local.installed ? K::notLinked : K::notInstalled;
    // Before the first snapshot only the local process is known, so a running connector counts as
    // connecting and not yet as connected.
    if (!snapshotLoaded)
        return local.running ? K::connecting : K::stopped;
    const bool signInAgain = local.status && local.status->state == QLatin1String("authentication_required");
    const auto device = snapshot.device(local.config->deviceId());
    if (!device)
        return signInAgain ? K::signInAgain : K::linkedElsewhere;
    // Pending approval is tested before the token, so a device with both waits for approval.
    if (device->pendingApproval)
        return LinkState::waitingForApproval(device->approvalCode);
    if (device->tokenExpired || signInAgain)
        return K::signInAgain;
    // Both sides must agree. If the snapshot says connected but the local status does not, a
    // running connector is still shown as connecting.
    const bool locallyConnected = local.running && local.status && local.status->state == QLatin1String("connected")
                                  && local.status->connected == true;
    if (device->connected && locallyConnected)
        return K::connected;
    return local.running ? K::connecting : K::stopped;
}

void AppModel::computeLink()
{
    setLink(linkState(m_local, m_snapshotLoaded, m_snapshot));
}

// Only ever turns the socket on. It relies on computeLink having run earlier in the refresh, and
// does nothing when the socket is already enabled.
void AppModel::manageSocket()
{
    if (!m_accountState.isSignedIn())
        return;
    if (m_link.kind != LinkState::Kind::connected && m_link.kind != LinkState::Kind::connecting)
        return;
    if (m_deps.socket->enabled())
        return;
    m_deps.socket->connectEnabled();
}

} // namespace marl
