/*
 * Turns account, connector, snapshot and updater state into what the views read and handles the
 * actions they send back. State enters through setters that store a value with assign() and emit a
 * signal if it changed; the derived views are worked out anew on each call from the account, the
 * local connector state, the last snapshot and the live conversation. The account mirrors and the
 * pending decision count are copies of such results, so syncAccountView() or syncDecisionCount()
 * has to run after their inputs change. In preview mode the setters that also store a setting keep
 * it in memory only.
 */
#include "AppModel/AppModel.h"

#include "Browser/UrlOpener.h"
#include "Components/InlineMarkdown.h"
#include "Defaults/UserDefaults.h"
#include "Models/AssistantProvider.h"
#include "Models/ProjectCatalog.h"
#include "Runtime/Assign.h"

#include <QDesktopServices>

namespace marl {

// The enum value is the index into the table, so the names must stay in the order in which the
// kinds are declared. A kind added without a name at the same position would shift the names or
// read past the end.
QString rawValue(LinkState::Kind kind)
{
    static const char *const names[] = {"waitingForApproval", "unknown",    "notInstalled", "notLinked",  "linkedElsewhere",
                                        "stopped",            "connecting", "connected",    "signInAgain"};
    return QString::fromLatin1(names[int(kind)]);
}

// Cuts a key into device, provider and session id at the first two slashes that end a non-empty
// part, so the session id may itself contain slashes: "mac1/p/a/b" gives "mac1", "p" and "a/b".
// Gives nothing when fewer than three parts remain or the provider is unknown.
std::optional<std::tuple<QString, AssistantProvider, QString>> splitSessionKey(const QString &key)
{
    QStringList parts;
    qsizetype from = 0;
    while (parts.size() < 2) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'), from);
        if (slash < 0)
            break;
        // An empty part is skipped and does not count towards the two, so "/mac1//p/a" splits like
        // "mac1/p/a".
        if (slash > from)
            parts.append(key.mid(from, slash - from));
        from = slash + 1;
    }
    // Whatever follows the last slash consumed is one part, uncut. A key that ends there, such as
    // "mac1/p/", stays at two parts and is refused below.
    if (from < key.size())
        parts.append(key.mid(from));
    if (parts.size() != 3)
        return std::nullopt;
    const auto provider = fromRaw<AssistantProvider>(parts[1]);
    if (!provider)
        return std::nullopt;
    return std::make_tuple(parts[0], *provider, parts[2]);
}

// The mirrors the views read follow the real account state. Every mirror takes its new value
// before any change is announced: a view that reacts to one (the root view choosing between the
// first-run flow and the shell) reads the others already settled, and whatever it does in
// return sees no half-changed account.
void AppModel::syncAccountView()
{
    const auto u = user();
    // Signed in is tested before loading, and any state that is neither reads as signed out.
    const QString accountName = m_accountState.isSignedIn() ? QStringLiteral("signedIn")
                            : m_accountState.isLoading() ? QStringLiteral("loading")
                                                         : QStringLiteral("signedOut");
    // onboardingNeeded() reads the account state and the stored completion flag, not the mirrors,
    // so its place among these assignments does not matter.
    const bool needsChanged = assign(m_needsOnboarding, onboardingNeeded());
    const bool presenceChanged = assign(m_hasUser, u.has_value());
    const bool idChanged = assign(m_userId, u ? u->id : QString());
    const bool emailChanged = assign(m_userEmail, u ? u->email.value_or(QString()) : QString());
    const bool nameChanged = assign(m_userDisplayName, u ? u->displayName() : QString());
    const bool initialsChanged = assign(m_userInitials, u ? u->initials() : QString());
    const bool stateChanged = assign(m_account, accountName);
    if (needsChanged)
        emit needsOnboardingChanged();
    if (idChanged)
        emit userIdChanged();
    if (emailChanged)
        emit userEmailChanged();
    if (nameChanged)
        emit userDisplayNameChanged();
    if (initialsChanged)
        emit userInitialsChanged();
    if (presenceChanged)
        emit hasUserChanged();
    if (stateChanged)
        emit accountChanged();
}

// Brings the id list, the row model and the count in line with pendingDecisions(). The count is
// set last, so a listener to its change already finds the new ids and rows.
void AppModel::syncDecisionCount()
{
    const QList<PendingDecision> decisions = pendingDecisions();
    QStringList ids;
    for (const auto &d : decisions)
        ids.append(d.id());
    // The lists are compared in order, so the same decisions in a new order also update the rows,
    // although the count then stays the same and is not announced.
    if (ids != m_pendingDecisionIds) {
        m_pendingDecisionIds = ids;
        m_pendingDecisionRows->setKeys(ids);
        emit pendingDecisionIdsChanged();
    }
    setPendingDecisionCount(int(decisions.size()));
}

// ---- setters with the observation rule ----

void AppModel::setPage(AppPage page)
{
    // The old page is kept because assign() overwrites m_page, and the check below needs to know
    // which page was left.
    const AppPage old = m_page;
    if (assign(m_page, page))
        emit pageChanged();
    // Leaving the projects page closes the conversation opened there, and its session key with it.
    // Without an open project conversation the displayed session is left alone.
    if (old == AppPage::projects && page != AppPage::projects && m_projectConversationPath) {
        setProjectConversationPath(std::nullopt);
        setOpenSessionKey(std::nullopt);
    }
    // This does not depend on the page having changed: choosing the profile page while it already
    // shows fetches the profile again. The refresh is started and not awaited.
    if (page == AppPage::profile && !m_previewMode)
        refreshProfile(true);
}

// A name that matches no page is ignored, and the current page stays.
void AppModel::setPageName(const QString &name)
{
    if (const auto page = appPageFromRaw(name))
        setPage(*page);
}

// Stores the account, resets what belongs to the previous user if the id differs, then updates the
// mirrors. The mirrors come last so that they are built from the state after the reset.
void AppModel::setAccountState(AccountState account)
{
    const auto oldId = m_accountState.userId();
    // Both ids are read before the move below, which may leave account without its user.
    const auto newId = account.userId();
    if (assign(m_accountState, std::move(account)))
        emit accountStateChanged();
    // An update that keeps the user id, such as a changed email address, skips the reset and keeps
    // the state loaded for that account.
    if (oldId != newId)
        resetAccountState(newId);
    syncAccountView();
}

void AppModel::setLink(LinkState link)
{
    if (assign(m_link, std::move(link)))
        emit linkChanged();
}

void AppModel::setLocal(ConnectorLocalState local)
{
    if (assign(m_local, std::move(local)))
        emit localChanged();
}

void AppModel::setSnapshot(MacSnapshot snapshot)
{
    if (assign(m_snapshot, std::move(snapshot)))
        emit snapshotChanged();
}

void AppModel::setSnapshotLoaded(bool loaded)
{
    if (assign(m_snapshotLoaded, loaded))
        emit snapshotLoadedChanged();
}

void AppModel::setSnapshotError(std::optional<QString> error)
{
    if (assign(m_snapshotError, std::move(error)))
        emit snapshotErrorChanged();
}

void AppModel::setSetup(SetupProgress setup)
{
    if (assign(m_setup, std::move(setup)))
        emit setupChanged();
}

void AppModel::setAutomaticConnection(AutomaticMacConnection value)
{
    if (assign(m_automaticConnection, std::move(value)))
        emit automaticConnectionChanged();
}

void AppModel::setNotice(std::optional<AppModelNotice> notice)
{
    if (assign(m_notice, std::move(notice)))
        emit noticeChanged();
}

void AppModel::setActivity(std::optional<QString> activity)
{
    if (assign(m_activity, std::move(activity)))
        emit activityChanged();
}

void AppModel::setOpenSessionKey(std::optional<QString> key)
{
    // Always a new navigation: observers hear of it even for the same key.
    m_navigation = SessionNavigation::display(std::move(key));
    emit sessionNavigationChanged();
}

void AppModel::setProjectConversationPath(std::optional<QString> path)
{
    if (assign(m_projectConversationPath, std::move(path)))
        emit projectConversationPathChanged();
}

void AppModel::setImportedSessions(QList<ImportedSession> sessions)
{
    if (assign(m_importedSessions, std::move(sessions)))
        emit importedSessionsChanged();
}

// Unlike setOpenSessionKey(), this stays silent when the navigation is equal to the present one.
void AppModel::setNavigation(SessionNavigation navigation)
{
    if (assign(m_navigation, std::move(navigation)))
        emit sessionNavigationChanged();
}

void AppModel::setClaudeSessionLaunch(ClaudeSessionLaunch launch)
{
    if (assign(m_claudeSessionLaunch, std::move(launch)))
        emit claudeSessionLaunchChanged();
}

void AppModel::setCopyingSessionKey(std::optional<QString> key)
{
    if (assign(m_copyingSessionKey, std::move(key)))
        emit copyingSessionKeyChanged();
}

void AppModel::setInstalls(AssistantInstalls installs)
{
    if (assign(m_installs, std::move(installs)))
        emit installsChanged();
}

void AppModel::setAnswering(const QString &id, bool on)
{
    // Only a real switch counts: turning on an id already in the set, or turning off one that is
    // absent, emits nothing.
    const bool changed = on ? !m_answeringInbox.contains(id) : m_answeringInbox.contains(id);
    if (!changed)
        return;
    if (on)
        m_answeringInbox.insert(id);
    else
        m_answeringInbox.remove(id);
    emit answeringInboxChanged();
}

void AppModel::setInboxError(const QString &id, std::optional<QString> error)
{
    if (error) {
        // value() gives an empty string for an absent id, so contains() is needed to tell "no
        // error yet" from a stored empty text. Without it a first, empty error would be dropped.
        if (m_inboxErrors.value(id) == *error && m_inboxErrors.contains(id))
            return;
        m_inboxErrors.insert(id, *error);
    } else if (!m_inboxErrors.remove(id)) {
        // There was no error to clear, so nobody is told.
        return;
    }
    emit inboxErrorsChanged();
}

void AppModel::setHistoryBusy(bool busy)
{
    if (assign(m_historyBusy, busy))
        emit historyBusyChanged();
}

void AppModel::setHistoryResumeID(std::optional<QString> id)
{
    if (assign(m_historyResumeID, std::move(id)))
        emit historyResumeIDChanged();
}

void AppModel::setSavedFolders(QStringList folders)
{
    if (assign(m_savedFolders, folders))
        emit savedFoldersChanged();
    // Written even when the list is unchanged, and taken from the member, which equals the
    // argument by now.
    if (!m_previewMode)
        m_deps.defaults->setValue(savedFoldersKey, QVariant(m_savedFolders));
}

void AppModel::setOnboardingComplete(bool complete)
{
    if (assign(m_onboardingComplete, complete))
        emit onboardingCompleteChanged();
    // Completion alone does not end onboarding: while nobody is signed in, onboardingNeeded()
    // stays true whatever was set here.
    setNeedsOnboarding(onboardingNeeded());
    if (!m_previewMode)
        m_deps.defaults->setValue(onboardingCompleteKey, complete);
}

void AppModel::setGrokRunsWithoutAsking(bool on)
{
    if (assign(m_grokRunsWithoutAsking, on))
        emit grokRunsWithoutAskingChanged();
    if (!m_previewMode) {
        m_deps.defaults->setValue(grokRunWithoutAskingKey, on);
        // The callback is optional, so it is tested before the call. It runs on each call outside
        // preview mode, even if the value did not change.
        if (m_deps.writeGrokPreference)
            m_deps.writeGrokPreference(on);
    }
}

void AppModel::setSigningIn(bool on)
{
    if (assign(m_signingIn, on))
        emit signingInChanged();
}

void AppModel::setSignInError(std::optional<QString> error)
{
    if (assign(m_signInError, std::move(error)))
        emit signInErrorChanged();
}

void AppModel::setEmailCodeSent(bool sent)
{
    if (assign(m_emailCodeSent, sent))
        emit emailCodeSentChanged();
}

void AppModel::warn(const QString &text)
{
    setNotice(AppModelNotice::make(AppModelNotice::Tone::warning, text));
}

// ---- derived views ----

std::optional<AuthUser> AppModel::user() const
{
    // Returns a copy, so the profile's name can replace the account's without touching the stored
    // account state.
    const AuthUser *signedIn = m_accountState.user();
    if (!signedIn)
        return std::nullopt;
    AuthUser u = *signedIn;
    // The loaded profile may still be another account's. Its name is used only if its owner is
    // this user, otherwise the name from the account stands.
    if (m_deps.profile->owner() == u.id) {
        if (const auto name = m_deps.profile->name())
            u.name = name;
    }
    return u;
}

std::optional<QString> AppModel::thisDeviceId() const
{
    if (!m_local.config)
        return std::nullopt;
    return m_local.config->deviceId();
}

std::optional<MacDevice> AppModel::thisDevice() const
{
    const auto id = thisDeviceId();
    return id ? m_snapshot.device(id) : std::nullopt;
}

QList<MacSession> AppModel::thisMacSessions() const
{
    return m_snapshot.sessionsOn(thisDeviceId());
}

bool AppModel::thisMacBusy() const
{
    const auto sessions = thisMacSessions();
    return std::any_of(sessions.cbegin(), sessions.cend(), [](const MacSession &s) { return s.state() == MacSessionState::busy; });
}

// This computer, but only while it can be used for projects: a user is signed in, the snapshot
// knows the device, its connection is enabled, it awaits no approval and its token has not
// expired.
std::optional<MacDevice> AppModel::projectDevice() const
{
    auto device = thisDevice();
    if (!user() || !device || !device->connectionEnabled || device->pendingApproval || device->tokenExpired)
        return std::nullopt;
    return device;
}

QList<ProjectSummary> AppModel::projects() const
{
    // Saved folders come first, then the projects of imported sessions that are not listed yet, so
    // a folder in both appears once.
    QStringList folders = m_savedFolders;
    for (const auto &s : m_importedSessions) {
        if (!folders.contains(s.project))
            folders.append(s.project);
    }
    // Without a usable device the catalog gets an empty snapshot but still receives the folders,
    // so saved projects do not depend on the connection.
    return ProjectCatalog::build(projectDevice() ? m_snapshot : MacSnapshot::empty(), thisDeviceId(), folders);
}

// The snapshot's decisions, followed by those of the live conversation that the snapshot does not
// hold yet. With no conversation open, or a key that cannot be split, the snapshot's stand alone.
QList<PendingDecision> AppModel::pendingDecisions() const
{
    QList<PendingDecision> out = m_snapshot.decisions;
    const AssistantConversationState state = m_deps.socket->state();
    if (!state.sessionKey)
        return out;
    const auto parts = splitSessionKey(*state.sessionKey);
    if (!parts)
        return out;
    const auto &[deviceId, provider, sessionId] = *parts;
    for (const auto &decision : state.decisions) {
        // The same decision can arrive by both ways. It counts as listed only if decision id and
        // session id both match, so an equal id from another session is still added.
        const bool listed = std::any_of(out.cbegin(), out.cend(), [&](const PendingDecision &d) {
            return d.decision.id == decision.id && d.sessionId == sessionId;
        });
        if (!listed)
            out.append(PendingDecision{deviceId, provider, sessionId, decision});
    }
    return out;
}

bool AppModel::onboardingNeeded() const
{
    return !user() || !m_onboardingComplete;
}

// ---- view-facing actions ----

void AppModel::showNotice(const QString &tone, const QString &text)
{
    // A tone that is neither "success" nor "warning" is shown as info.
    Notice::Tone value = Notice::Tone::info;
    if (tone == QLatin1String("success"))
        value = Notice::Tone::success;
    else if (tone == QLatin1String("warning"))
        value = Notice::Tone::warning;
    setNotice(Notice::make(value, text));
}

QString AppModel::noticeTone() const
{
    if (!m_notice)
        return {};
    switch (m_notice->tone) {
    case Notice::Tone::info: return QStringLiteral("info");
    case Notice::Tone::success: return QStringLiteral("success");
    case Notice::Tone::warning: return QStringLiteral("warning");
    }
    return {};
}

void AppModel::showSettings()
{
    setShowingChatSearch(false);
    setPage(AppPage::profile);
    // Set after the page change. If the profile page is already showing, setPage() emits nothing
    // and this signal is what tells it to scroll.
    setSettingsScrollPending(true);
}

void AppModel::setSettingsScrollPending(bool pending)
{
    if (assign(m_settingsScrollPending, pending))
        emit settingsScrollPendingChanged();
}

void AppModel::checkForUpdates()
{
    MandatoryUpdater &u = *m_updates;
    // Before the updater starts the sheet only shows its message; while the build is unconfirmed
    // or a required one is recorded, the required-update screen speaks instead.
    const bool sheet = !u.started() || (u.policy().verifiedThisLaunch() && !u.policy().requiredBuild());
    u.setShowsManualCheck(sheet);
    // The context is taken before the check starts and compared when it ends, so an outcome is not
    // recorded under a context that changed in between.
    const QUuid context = analyticsContext();
    // The callback may run after the model is gone, so it holds a guarded pointer and tests it
    // before any use.
    QPointer<AppModel> self(this);
    u.check([self, context](const QString &outcome) {
        if (!self || self->analyticsContext() != context)
            return;
        self->capture(QStringLiteral("mac_update_action"),
                      {{QStringLiteral("action"), QStringLiteral("check")}, {QStringLiteral("outcome"), outcome}});
    });
}

void AppModel::connectShellSignals()
{
    // assistantConnection() and assistantTools() are computed from these values, so one signal
    // stands for them all. A new input to either method needs its signal added here.
    for (auto signal : {&AppModel::localChanged, &AppModel::snapshotChanged, &AppModel::linkChanged,
                        &AppModel::snapshotErrorChanged, &AppModel::accountStateChanged, &AppModel::installsChanged})
        connect(this, signal, this, &AppModel::assistantsChanged);
    // updateBlocksWork() reads both whether the updater has started and its policy, so a change in
    // either has to be announced.
    connect(m_updates, &MandatoryUpdater::startedChanged, this, &AppModel::updateBlocksWorkChanged);
    connect(m_updates, &MandatoryUpdater::policyChanged, this, &AppModel::updateBlocksWorkChanged);
    connect(this, &AppModel::pendingDecisionCountChanged, this, &AppModel::menuBarBadgeChanged);
    connect(this, &AppModel::awakeHoldingChanged, this, &AppModel::menuBarBadgeChanged);
    connect(this, &AppModel::meetingsRecordingChanged, this, &AppModel::menuBarBadgeChanged);
    connect(m_deps.awake, &AppModelAwake::stateChanged, this, &AppModel::followAwake);
}

bool AppModel::openAddress(const QUrl &url)
{
    return (urlOpener ? *urlOpener : UrlOpener::system()).open(url);
}

AssistantConnectionStatus AppModel::assistantConnection(AssistantProvider provider) const
{
    const std::optional<QString> deviceId =
        m_local.config ? std::optional<QString>(m_local.config->deviceId()) : std::nullopt;
    // All four must hold. A snapshot error alone makes the sessions count as not live, even though
    // the last snapshot is still there.
    const bool connected =
        user().has_value() && m_link.kind == LinkState::Kind::connected && m_local.connected() && !m_snapshotError;
    return AssistantConnectionStatus(provider, deviceId, m_snapshot.sessions, connected);
}

QList<AssistantToolsStatus> AppModel::assistantTools() const
{
    QSet<AssistantProvider> installed;
    for (const auto &[provider, install] : m_installs)
        if (install.executable)
            installed.insert(provider);
    // Left unset while the link kind rules out a running connector or no set-up was reported,
    // which differs from a list that is present but empty.
    std::optional<QList<ConnectorIntegrationSetup>> entries;
    switch (m_link.kind) {
    case LinkState::Kind::notInstalled:
    case LinkState::Kind::notLinked:
    case LinkState::Kind::linkedElsewhere:
    case LinkState::Kind::signInAgain:
    case LinkState::Kind::stopped: break;
    // The remaining kinds, such as connecting and connected, use the reported entries. A kind
    // added later lands here unless it joins the list above.
    default:
        if (m_local.status && m_local.status->integrationSetup)
            entries = QList<ConnectorIntegrationSetup>(m_local.status->integrationSetup->begin(),
                                                       m_local.status->integrationSetup->end());
    }
    return AssistantToolsStatus::rows(entries, installed);
}

void AppModel::openLink(const QUrl &url)
{
    QDesktopServices::openUrl(InlineMarkdown::openable(url));
}

void AppModel::activateLink(const QString &link)
{
    // Strict mode makes a malformed address invalid, where the default mode would try to correct
    // it.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || !InlineMarkdown::isActivatable(url))
        return;
    // Tested before openLink(), so a connect link for an assistant stays inside the application.
    if (assistantProviderFromConnectLink(url)) {
        setPage(AppPage::home);
        return;
    }
    openLink(url);
}

void AppModel::screenViewed(const QString &screen)
{
    if (screen.isEmpty())
        return; // no screen in view: nothing to record
    capture(QStringLiteral("mac_screen_viewed"), {{QStringLiteral("screen"), screen}});
}

QUrl AppModel::helpURL() const
{
    // Appends the help page to the website's own path: an empty path becomes "/macapp", and "/en"
    // becomes "/en/macapp". In development the last part is "macappdev".
    QUrl url = m_websiteURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += m_environmentKind == QLatin1String("development") ? QStringLiteral("macappdev") : QStringLiteral("macapp");
    url.setPath(path);
    return url;
}

} // namespace marl

// ---- first-run flow ----

namespace marl {

QCoro::Task<Result<QByteArray>> AppModelConnector::agentUsage(AssistantProvider, QString, CancelToken)
{
    co_return failUser(QStringLiteral("Usage limits are not available."));
}

QCoro::Task<Result<>> AppModelConnector::startByUser()
{
    // Hands back the task of start() itself, with no device or other value given, so this method
    // needs no coroutine of its own.
    return start(std::nullopt);
}

QCoro::Task<Result<>> AppModelConnector::configureTerminal()
{
    co_return failUser(QStringLiteral("Marl could not connect new terminal sessions. Check your terminal setup and try again."));
}

void AppModel::checkAssistantsAgain()
{
    // The views hear of it only if the result differs: setInstalls() then emits installsChanged,
    // which connectShellSignals() passes on as assistantsChanged.
    setInstalls(m_deps.connector->detectAssistants());
}

// Changes only the value held by the model and announces it; nothing is stored here.
void AppModel::setOpenAtLogin(bool on)
{
    if (assign(m_openAtLogin, on))
        emit openAtLoginChanged();
}

void AppModel::capture(const QString &event, const QVariantMap &properties)
{
    m_deps.analytics->capture(event, properties);
}

QUuid AppModel::analyticsContext() const
{
    return m_deps.analytics->context();
}

} // namespace marl
