// The account: sign-in by web and by e-mail code, what follows a change of account, its history
// and profile, and sign-out.
#include "AppModel/AppModel.h"

#include "TimelineStore/TimelineStore.h"

namespace marl {

namespace {
const QString previewSignIn = QStringLiteral("Sign-in is disabled in this interface preview.");
} // namespace

// Clears what belonged to the last account and hands the new owner to the profile, the companions
// and the timeline; nullopt stands for nobody signed in. It can run while coroutines of the old
// account are suspended, so it does not wait for them: it makes their saved generation stale and
// leaves them to notice.
void AppModel::resetAccountState(const std::optional<QString> &owner)
{
    // A fresh generation comes before any other change. loadHistory, startConnector and
    // approveThisMacIfWaiting compare the value they saved with this one when they resume, and
    // drop their result if it differs.
    m_accountGeneration = QUuid::createUuid();
    setImportedSessions({});
    setHistoryBusy(false);
    setHistoryResumeID(std::nullopt);
    if (owner && !m_previewMode) {
        // Runs once this reset has finished.
        QPointer<AppModel> self(this);
        // Copied because `owner` is a reference and the queued call runs after this method has
        // returned. The saved generation lets loadHistory discard its list if a second reset comes
        // first.
        const QString who = *owner;
        const QUuid generation = m_accountGeneration;
        QMetaObject::invokeMethod(
            this, [self, who, generation] {
                if (self)
                    self->loadHistory(who, generation);
            },
            Qt::QueuedConnection);
    }
    m_deps.socket->stop();
    setSnapshot(MacSnapshot::empty());
    setSnapshotLoaded(false);
    setSnapshotError(std::nullopt);
    setLink(LinkState::Kind::unknown);
    setProjectConversationPath(std::nullopt);
    setOpenSessionKey(std::nullopt);
    m_knownDecisions.clear();
    m_busyKeys.clear();
    // The change signals go out only when there was something to clear, so bindings are not
    // re-evaluated for an empty set.
    if (!m_answeringInbox.isEmpty()) {
        m_answeringInbox.clear();
        emit answeringInboxChanged();
    }
    if (!m_inboxErrors.isEmpty()) {
        m_inboxErrors.clear();
        emit inboxErrorsChanged();
    }
    // An approval still in flight returns on the generation mismatch without lowering this flag.
    // If it stayed up here, approveThisMacIfWaiting would refuse every approval for the next
    // account.
    m_approving = false;
    m_warnedDisconnected = false;
    m_disconnectedSince.reset();
    setNotice(std::nullopt);
    setActivity(std::nullopt);
    setEmailCodeSent(false);
    // The profile, the chat (the first companion), the timeline, then the others (computer
    // control, dictation, meetings).
    m_deps.profile->reset(owner);
    const QList<AppModelCompanion *> &companions = m_deps.companions;
    // Index 0 is told before the timeline and the loop below starts at 1, so no companion is told
    // twice. Null entries are skipped.
    if (!companions.isEmpty() && companions.first())
        companions.first()->accountChanged(owner);
    m_deps.timeline->reset(owner);
    for (qsizetype i = 1; i < companions.size(); ++i) {
        if (companions[i])
            companions[i]->accountChanged(owner);
    }
    // The automatic run of the old account will see another generation and leave
    // m_automaticSetupTask as it is. Taking the task out of that member here lets
    // scheduleAutomaticSetup start a run for the new account.
    stopAutomaticSetup();
    setAutomaticConnection({});
    setClaudeSessionLaunch({});
    setCopyingSessionKey(std::nullopt);
    setSetup(SetupProgress::fresh(m_clock.now()));
}

// Owner and generation are taken by value, since the coroutine outlives the call that started it.
// The list is applied if the account, the history revision and the idle state all still hold once
// the answer arrives.
QCoro::Task<void> AppModel::loadHistory(QString owner, QUuid generation)
{
    QPointer<AppModel> self(this);
    const QUuid revision = m_historyRevision;
    HistoryRequest request;
    request.action = HistoryRequest::Action::list;
    request.owner = owner;
    const auto catalog = co_await m_deps.connector->history(request);
    if (!self || self->m_accountGeneration != generation)
        co_return;
    // Checked after the generation, so a failure that belongs to the previous account raises no
    // warning for the next one.
    if (!catalog) {
        self->warn(catalog.error().message());
        co_return;
    }
    // If the history changed or an operation on it began during the request, this answer is the
    // older one and is dropped without a message.
    if (self->m_historyRevision == revision && !self->m_historyBusy)
        self->setImportedSessions(catalog->entries);
}

QCoro::Task<void> AppModel::refreshProfile(bool force)
{
    const auto u = user();
    if (m_previewMode || !u)
        co_return;
    QPointer<AppModel> self(this);
    co_await m_deps.profile->refresh(u->id, force, profileLoader(*u));
    if (self)
        self->syncAccountView();
}

// Takes a QPointer because the profile store may call the loader after the model is gone; that
// ends as cancelled. The profile decides the outcome: when it arrives but the user refresh fails,
// the load still succeeds with the `user` passed in.
QCoro::Task<Result<ProfileLoad>> AppModel::loadProfile(QPointer<AppModel> model, AuthUser user)
{
    if (!model)
        co_return failCancelled();
    // Both requests run at once; the user request is dropped when the profile fails.
    CancelSource userRequest;
    auto refreshed = model->m_deps.auth->refreshUser(userRequest.token());
    auto profile = co_await model->m_deps.backend->profile({});
    if (!profile) {
        userRequest.cancel();
        // Cancelling does not end the request at once, so it is awaited before the error is
        // returned and does not outlive this load.
        co_await std::move(refreshed);
        co_return std::unexpected(profile.error());
    }
    const auto fresh = co_await std::move(refreshed);
    co_return ProfileLoad{*profile, fresh ? *fresh : user};
}

AppModelProfiles::Loader AppModel::profileLoader(const AuthUser &startedFor)
{
    QPointer<AppModel> self(this);
    return [self, startedFor]() { return loadProfile(self, startedFor); };
}

void AppModel::captureAuthResult(const QString &action, const QString &outcome)
{
    m_deps.analytics->capture(QStringLiteral("mac_auth_result"),
                             {{QStringLiteral("action"), action}, {QStringLiteral("outcome"), outcome}});
}

// Returning true raises the busy flag, and the caller then has to lower it on each path where the
// model still exists. Returning false leaves that flag alone; a preview also gets an error text, a
// second attempt gets nothing.
bool AppModel::beginSignInAttempt()
{
    if (m_previewMode) {
        setSignInError(previewSignIn);
        return false;
    }
    if (m_signingIn)
        return false; // one attempt at a time: the running one owns the busy flag
    setSigningIn(true);
    setSignInError(std::nullopt);
    return true;
}

// Counts a sign-in as completed if the current user is the one the service returned and the
// preference context is unchanged. With user A returned but B current by now, nothing is recorded.
void AppModel::captureSignInCompleted(const QString &action, const QString &userId, const QUuid &preference)
{
    const auto current = user();
    if (current && current->id == userId && m_deps.analytics->preferenceContext() == preference)
        captureAuthResult(action, QStringLiteral("completed"));
}

QCoro::Task<void> AppModel::signIn(OAuthProvider provider)
{
    // Both contexts are read before the first suspension, as the request may take long enough for
    // either to change.
    const QUuid preference = m_deps.analytics->preferenceContext();
    const QUuid context = m_deps.analytics->context();
    if (!beginSignInAttempt())
        co_return;
    QPointer<AppModel> self(this);
    const QString action = provider == OAuthProvider::google ? QStringLiteral("google") : QStringLiteral("apple");
    const auto result = co_await m_deps.auth->signInOnWeb(provider);
    // The model can be destroyed during any co_await, and `this` then dangles. Members may be
    // touched again only after this check, a rule that holds for the other coroutines here too.
    if (!self)
        co_return;
    if (result) {
        captureSignInCompleted(action, result->id, preference);
        // The busy flag stays up through the first refresh, so another attempt cannot start
        // between the sign-in and the loaded account.
        co_await afterSignIn();
        if (self)
            self->setSigningIn(false);
        co_return;
    }
    // A cancelled sign-in is recorded but shows no error text; beginSignInAttempt has already
    // cleared the previous one.
    if (result.error().isCancelled()) {
        if (m_deps.analytics->context() == context)
            captureAuthResult(action, QStringLiteral("cancelled"));
    } else {
        if (m_deps.analytics->context() == context)
            captureAuthResult(action, QStringLiteral("failed"));
        setSignInError(result.error().message());
    }
    setSigningIn(false);
}

QCoro::Task<void> AppModel::sendEmailCode(QString email)
{
    const QUuid context = m_deps.analytics->context();
    if (!beginSignInAttempt())
        co_return;
    QPointer<AppModel> self(this);
    const auto result = co_await m_deps.auth->sendEmailCode(email);
    if (!self)
        co_return;
    const bool sameContext = m_deps.analytics->context() == context;
    if (result) {
        setEmailCodeSent(true);
        if (sameContext)
            captureAuthResult(QStringLiteral("email_code"), QStringLiteral("completed"));
    } else {
        if (sameContext)
            captureAuthResult(QStringLiteral("email_code"), QStringLiteral("failed"));
        // emailCodeSent keeps its value on failure: if a first code went out and a second request
        // fails, it is still true.
        setSignInError(result.error().message());
    }
    setSigningIn(false);
}

QCoro::Task<void> AppModel::verifyEmailCode(QString email, QString code)
{
    const QUuid preference = m_deps.analytics->preferenceContext();
    const QUuid context = m_deps.analytics->context();
    if (!beginSignInAttempt())
        co_return;
    QPointer<AppModel> self(this);
    const auto result = co_await m_deps.auth->verifyEmailCode(email, code);
    if (!self)
        co_return;
    if (result) {
        setEmailCodeSent(false);
        captureSignInCompleted(QStringLiteral("verify_code"), result->id, preference);
        co_await afterSignIn();
        if (!self)
            co_return;
    } else {
        if (m_deps.analytics->context() == context)
            captureAuthResult(QStringLiteral("verify_code"), QStringLiteral("failed"));
        // The sent flag stays true after a refused code, so the same step can be tried again.
        setSignInError(result.error().message());
    }
    setSigningIn(false);
}

QCoro::Task<void> AppModel::afterSignIn()
{
    if (!user())
        co_return;
    m_deps.stats->markActive(m_clock.now());
    emit statsChanged();
    // Not awaited: the profile loads alongside the snapshot refresh and does not hold up the end
    // of the sign-in.
    refreshProfile(false);
    co_await refresh();
}

// Applies a report from the sign-in service. Revisions must rise: after revision 5, a report
// numbered 4 or 5 is ignored and 6 is applied, so a late or repeated report cannot bring back an
// earlier account.
void AppModel::accountChanged(const std::optional<AuthUser> &reported, quint64 revision)
{
    if (m_authRevision && *m_authRevision >= revision)
        return;
    m_authRevision = revision;
    m_deps.analytics->setAccount(reported ? std::optional<QString>(reported->id) : std::nullopt,
                                reported ? m_deps.analytics->excluded(*reported) : false);
    if (reported) {
        m_signInExpired = false;
        const auto current = user();
        if (current && current->id == reported->id) {
            // Still the account whose pending decisions were notified: none is notified again.
            const QSet<QString> notified = m_knownDecisions;
            // The reset empties m_knownDecisions, hence the copy taken before it and put back
            // after it.
            resetAccountState(reported->id);
            m_knownDecisions = notified;
        }
        setAccountState(AccountState::signedIn(*reported));
        return;
    }
    // Read before the state changes, because afterwards user() is empty. A launch without a
    // session thus reports nobody without the warning about being signed out.
    const bool wasSignedIn = user().has_value();
    // Ended by the service (a refused refresh): the sign-in page says so, and the first-run
    // welcome does not come back.
    const std::optional<QString> because = wasSignedIn ? m_deps.auth->endedBecause() : std::nullopt;
    m_signInExpired = because.has_value();
    if (because)
        setSignInError(*because);
    setAccountState(AccountState::signedOut());
    if (wasSignedIn)
        warn(QStringLiteral("You were signed out of Marl."));
}

// Fills in the details before hasUser and the account text, so whatever reacts to those two finds
// the name and address in place. setSignedOut goes the other way and lowers hasUser before
// emptying the details.
void AppModel::setSignedIn(const QString &id, const QString &email, const QString &displayName,
                           const QString &initials)
{
    setUserId(id);
    setUserEmail(email);
    setUserDisplayName(displayName);
    setUserInitials(initials);
    setHasUser(true);
    setAccount(QStringLiteral("signedIn"));
}

void AppModel::setSignedOut()
{
    setNeedsOnboarding(true);
    setHasUser(false);
    setUserId({});
    setUserEmail({});
    setUserDisplayName({});
    setUserInitials({});
    setAccount(QStringLiteral("signedOut"));
}

void AppModel::signOut()
{
    // The preview has no session to end: only the account changes, the page stays.
    if (m_previewMode) {
        setAccountState(AccountState::signedOut());
        return;
    }
    setPage(AppPage::home);
    // Not awaited. endSession works on the pointer it is given and uses no member of the model
    // after it suspends, so the model may go away meanwhile.
    endSession(m_deps.auth);
}

QCoro::Task<void> AppModel::endSession(AppModelAuth *auth)
{
    // The service tells the model through its listener; a failure of the request changes nothing
    // more, the user is signed out here already.
    co_await auth->signOut();
}

} // namespace marl
