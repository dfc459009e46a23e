#pragma once

#include "AppModel/AppModelDependencies.h"
#include "ModelKit/AppModelNotice.h"
#include "AppModel/AppModelOnboarding.h"
#include "AppModel/AppModelServices.h"
#include "AppModel/AppModelTypes.h"
#include "AppModel/AppPage.h"
#include "AppModel/SessionNavigation.h"
#include "AwakeControl/AwakePagePhase.h"
#include "Chat/MarlChatStore.h"
#include "Components/KeyListModel.h"
#include "Connector/ClaudeSessionLaunch.h"
#include "Meetings/MeetingRecorder.h"
#include "Models/AssistantConnectionStatus.h"
#include "Models/AssistantToolsStatus.h"
#include "Models/ProjectSummary.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Waker.h"
#include "Updates/MandatoryUpdater.h"

#include <QPointer>
#include <QSet>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace marl {

class MarlChatStore;
class TimelineStore;
class UrlOpener;
namespace test {
class FakeAppModel;
}

// The application model as the shell and its views see it: the selected page, the account, the
// notice, the counts and states the rail shows, and the account-wide actions. One instance per
// process, shared by every view (the QML singleton AppModel); tests install a fake.
class AppModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString page READ pageName WRITE setPageName NOTIFY pageChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeId READ noticeId NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeTone READ noticeTone NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(marl::MandatoryUpdater *updates READ updates CONSTANT)
    Q_PROPERTY(marl::MarlChatStore *chat READ chat CONSTANT)
    Q_PROPERTY(marl::MeetingRecorder *meetings READ meetings CONSTANT)
    Q_PROPERTY(QString account READ account NOTIFY accountChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY hasUserChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userEmailChanged)
    Q_PROPERTY(QString userDisplayName READ userDisplayName NOTIFY userDisplayNameChanged)
    Q_PROPERTY(QString userInitials READ userInitials NOTIFY userInitialsChanged)
    Q_PROPERTY(bool needsOnboarding READ needsOnboarding NOTIFY needsOnboardingChanged)
    Q_PROPERTY(bool launchSplashFinished READ launchSplashFinished WRITE setLaunchSplashFinished NOTIFY launchSplashFinishedChanged)
    Q_PROPERTY(bool showingChatSearch READ showingChatSearch WRITE setShowingChatSearch NOTIFY showingChatSearchChanged)
    Q_PROPERTY(bool previewMode READ previewMode NOTIFY previewModeChanged)
    Q_PROPERTY(int pendingDecisionCount READ pendingDecisionCount NOTIFY pendingDecisionCountChanged)
    // Identifiers of the pending decisions in display order (the snapshot's, then the live conversation's).
    Q_PROPERTY(QStringList pendingDecisionIds READ pendingDecisionIds NOTIFY pendingDecisionIdsChanged)
    // The same ids as rows kept per id, for lists of cards that hold their own drafts.
    Q_PROPERTY(QAbstractItemModel *pendingDecisionRows READ pendingDecisionRows CONSTANT)
    Q_PROPERTY(bool meetingsRecording READ meetingsRecording NOTIFY meetingsRecordingChanged)
    Q_PROPERTY(bool awakeActive READ awakeActive NOTIFY awakeActiveChanged)
    Q_PROPERTY(bool awakeHolding READ awakeHolding NOTIFY awakeHoldingChanged)
    Q_PROPERTY(QString profileImage READ profileImage NOTIFY profileImageChanged)
    Q_PROPERTY(QString environmentKind READ environmentKind NOTIFY environmentKindChanged)
    Q_PROPERTY(QUrl websiteURL READ websiteURL NOTIFY websiteURLChanged)
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY supportEmailChanged)
    Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(QString updateBlocker READ updateBlocker NOTIFY updateBlockerChanged)
    Q_PROPERTY(bool updateBlocksWork READ updateBlocksWork NOTIFY updateBlocksWorkChanged)
    Q_PROPERTY(bool updateHasRequiredBuild READ updateHasRequiredBuild NOTIFY updateBlocksWorkChanged)
    Q_PROPERTY(bool menuBarBadge READ menuBarBadge NOTIFY menuBarBadgeChanged)
    Q_PROPERTY(QString meetingsPhase READ meetingsPhase NOTIFY meetingsPhaseChanged)
    Q_PROPERTY(bool settingsScrollPending READ settingsScrollPending WRITE setSettingsScrollPending NOTIFY settingsScrollPendingChanged)

public:
    using Notice = AppModelNotice;

    // No default constructor: QML must take the shared instance through create(). Without an
    // updater, one on the bundle's settings with in-memory defaults is made (previews, tests).
    explicit AppModel(QObject *parent);
    // Takes ownership of the updater.
    AppModel(MandatoryUpdater *updates, QObject *parent);
    // The application's model on its services; takes ownership of the updater.
    AppModel(AppModelDependencies dependencies, MandatoryUpdater *updates, QObject *parent = nullptr);
    // Inert services, with some of them replaced (view tests).
    AppModel(MandatoryUpdater *updates, const std::function<void(AppModelDependencies &)> &replace, QObject *parent);
    ~AppModel() override;

    // The instance QML sees. Set before the first engine reads it; without one, a default model is
    // made on first use.
    static AppModel *instance();
    static void setInstance(AppModel *model);
    static AppModel *create(QQmlEngine *, QJSEngine *);

    AppPage page() const { return m_page; }
    void setPage(AppPage page);
    QString pageName() const { return rawValue(m_page); }
    void setPageName(const QString &name);

    const std::optional<Notice> &notice() const { return m_notice; }
    void setNotice(std::optional<Notice> notice);
    Q_INVOKABLE void showNotice(const QString &tone, const QString &text);
    Q_INVOKABLE void dismissNotice() { setNotice(std::nullopt); }
    bool hasNotice() const { return m_notice.has_value(); }
    QString noticeId() const { return m_notice ? m_notice->id.toString(QUuid::WithoutBraces) : QString(); }
    QString noticeTone() const;
    QString noticeText() const { return m_notice ? m_notice->text : QString(); }

    MandatoryUpdater *updates() const { return m_updates; }
    // The home page's chat: threads, the open chat, sending, note previews and task activity.
    MarlChatStore *chat() const { return m_deps.chat; }
    // The meetings page's recorder: its meetings, the recording and its settings.
    MeetingRecorder *meetings() const { return m_deps.meetings; }
    bool updateBlocksWork() const { return m_updates->started() && m_updates->blocksWork(); }

    static inline const QString savedFoldersKey = QStringLiteral("projects.saved");
    static inline const QString onboardingCompleteKey = QStringLiteral("onboarding.complete");
    static inline const QString grokRunWithoutAskingKey = QStringLiteral("grok.runWithoutAsking");
    static inline const QString settingsNotSavedMessage =
        QStringLiteral("Marl could not save your settings. Free some disk space; Marl saves them as soon as there is room.");

    // ---- state ----
    const AccountState &accountState() const { return m_accountState; }
    void setAccountState(AccountState account);
    const LinkState &link() const { return m_link; }
    const ConnectorLocalState &local() const { return m_local; }
    const MacSnapshot &snapshot() const { return m_snapshot; }
    bool snapshotLoaded() const { return m_snapshotLoaded; }
    const std::optional<QString> &snapshotError() const { return m_snapshotError; }
    const SetupProgress &setup() const { return m_setup; }
    void setSetup(SetupProgress setup);
    const AutomaticMacConnection &automaticConnection() const { return m_automaticConnection; }
    void setAutomaticConnection(AutomaticMacConnection value);
    const std::optional<QString> &activity() const { return m_activity; }
    const std::optional<QString> &openSessionKey() const { return m_navigation.displayed; }
    const SessionNavigation &sessionNavigation() const { return m_navigation; }
    void setOpenSessionKey(std::optional<QString> key);
    const std::optional<QString> &projectConversationPath() const { return m_projectConversationPath; }
    void setProjectConversationPath(std::optional<QString> path);
    const QList<ImportedSession> &importedSessions() const { return m_importedSessions; }
    bool historyBusy() const { return m_historyBusy; }
    void setHistoryBusy(bool busy);
    const QUuid &historyRevision() const { return m_historyRevision; }
    void changeHistoryRevision() { m_historyRevision = QUuid::createUuid(); }
    const QStringList &savedFolders() const { return m_savedFolders; }
    void setSavedFolders(QStringList folders);
    bool onboardingComplete() const { return m_onboardingComplete; }
    // The service ended the last session (it refused its refresh): the sign-in page comes first.
    bool signInExpired() const { return m_signInExpired; }
    void setOnboardingComplete(bool complete);
    bool grokRunsWithoutAsking() const { return m_grokRunsWithoutAsking; }
    void setGrokRunsWithoutAsking(bool on);
    bool signingIn() const { return m_signingIn; }
    const std::optional<QString> &signInError() const { return m_signInError; }
    bool emailCodeSent() const { return m_emailCodeSent; }
    const QUuid &accountGeneration() const { return m_accountGeneration; }
    bool started() const { return m_started; }
    bool preparingToQuit() const { return m_preparingToQuit; }
    const QSet<QString> &knownDecisions() const { return m_knownDecisions; }
    bool warnedDisconnected() const { return m_warnedDisconnected; }

    // ---- derived views ----
    std::optional<AuthUser> user() const;
    std::optional<QString> thisDeviceId() const;
    std::optional<MacDevice> thisDevice() const;
    QList<MacSession> thisMacSessions() const;
    bool thisMacBusy() const;
    std::optional<MacDevice> projectDevice() const;
    QList<ProjectSummary> projects() const;
    QList<PendingDecision> pendingDecisions() const;
    // Signed out, or onboarding not completed (the views read the mirror below).
    bool onboardingNeeded() const;

    // The link rules, first match wins.
    static LinkState linkState(const ConnectorLocalState &local, bool snapshotLoaded, const MacSnapshot &snapshot);

    // ---- operations ----
    virtual QCoro::Task<void> start();
    void startPolling();
    QCoro::Task<void> refresh();
    void applySnapshot(const MacSnapshot &snapshot);
    void computeLink();
    void manageSocket();
    void resetAccountState(const std::optional<QString> &owner);
    QCoro::Task<void> loadHistory(QString owner, QUuid generation);
    QCoro::Task<void> refreshProfile(bool force);
    void noteDecisions(const QList<PendingDecision> &decisions);
    void socketEvent(const AssistantServerEvent &event);
    void watchConnection();
    void awakeEnded(const AwakeEnd &end);
    QCoro::Task<void> signIn(OAuthProvider provider);
    QCoro::Task<void> sendEmailCode(QString email);
    QCoro::Task<void> verifyEmailCode(QString email, QString code);
    QCoro::Task<void> afterSignIn();
    void accountChanged(const std::optional<AuthUser> &user, quint64 revision);

    // ---- linking this computer ----
    // Virtual so view tests can record what the buttons start.
    virtual QCoro::Task<void> connectThisMac(CancelToken token = {});
    virtual QCoro::Task<void> startConnector(bool automatically, CancelToken token = {});
    void scheduleAutomaticSetup();
    QCoro::Task<void> approveThisMacIfWaiting(std::optional<QString> expected = std::nullopt);
    bool automaticallyReconnecting() const;
    QCoro::Task<void> waitForStoppedSetup();
    void endInterruptedSetup(const QUuid &id);
    QCoro::Task<void> relinkThisMac(CancelToken token = {});
    QCoro::Task<void> verifySetupConnection(QString owner, CancelToken token = {});
    QCoro::Task<void> restartConnection();
    QCoro::Task<void> stopConnector();
    QString setupConnectionFailureCode() const;
    // Automatic work may start: the updater has not started yet, or confirmed this build.
    bool updateGateOpen() const;
    bool linkedToAnotherAccount() const;
    const AssistantInstalls &installs() const { return m_installs; }
    bool approving() const { return m_approving; }
    bool automaticSetupRunning() const { return bool(m_automaticSetupTask); }

    // ---- devices ----
    QCoro::Task<void> setThisMacEnabled(bool enabled);
    QCoro::Task<void> archiveDevice(MacDevice device);
    QCoro::Task<void> removeDevice(MacDevice device);

    // ---- decisions ----
    QCoro::Task<void> answer(PendingDecision decision, DecisionAnswer answer);
    void answer(const TerminalDecision &decision, const DecisionAnswer &answer);
    virtual void review(const PendingDecision &decision);
    const QSet<QString> &answeringInbox() const { return m_answeringInbox; }
    const QHash<QString, QString> &inboxErrors() const { return m_inboxErrors; }

    // ---- sessions ----
    // The live conversation the assistant socket carries.
    AssistantConversationState conversation() const;
    // The service and the socket as the session views reach them.
    AppModelBackend &backend() const { return *m_deps.backend; }
    AppModelSocket &socket() const { return *m_deps.socket; }
    // The user's home folder, for showing paths with "~".
    const QString &home() const { return m_deps.home; }
    // The clock the model and its views wait on.
    Clock &clock() const { return m_clock; }
    // The timeline's store, which the timeline page shows.
    TimelineStore &timeline() const { return *m_deps.timeline; }
    virtual QCoro::Task<bool> open(MacSession session, bool requireControl, std::optional<QString> inProject);
    bool hasOtherActiveSession(const MacSession &session) const;
    QString sessionChangeMessage(const Error &error, const std::optional<QString> &excluding) const;
    std::optional<MacSession> projectSession(const std::optional<QString> &key, const QString &path) const;
    void showProjectConversation(const MacSession &session, const QString &path);

    // ---- terminal sessions, project sessions and saved folders ----
    bool canConnectClaudeSession() const;
    QCoro::Task<void> connectClaudeSession(QString folder);
    const ClaudeSessionLaunch &claudeSessionLaunch() const { return m_claudeSessionLaunch; }
    // Cancelling skips what has not run yet: nothing is asked once cancelled, and a reply that
    // arrives after the cancellation is applied without opening or reporting anything.
    QCoro::Task<void> createProjectSession(AssistantProvider provider, ProjectSummary project, bool isolated,
                                           CancelToken token = {});
    void addFolders(const QStringList &folders);
    void removeSavedFolder(const QString &path);

    // ---- follow-ups and copies ----
    bool send(const QString &text, const QString &key);
    bool canContinueAsCopy(const MacSession &session) const;
    QCoro::Task<void> continueAsCopy(MacSession session);
    const std::optional<QString> &copyingSessionKey() const { return m_copyingSessionKey; }

    // ---- quit and required updates (above: the delegate's side) ----
    // Hands a meeting's notes to a new chat.
    void askMarl(const QString &meetingId);
    // The prepared update did not install: the application keeps running and works again.
    QCoro::Task<void> updateInstallFailed();

    // ---- history ----
    QCoro::Task<Result<HistoryCatalog>> importHistory(QStringList projects, QString owner);
    // Opens the conversation live, or resumes it in a terminal and waits for it to connect.
    // Cancelling stops it at its next wait, with a cancellation.
    // Virtual so view tests can hold a resume open.
    virtual QCoro::Task<Result<>> resumeHistory(ImportedSession session, CancelToken token = {});
    const std::optional<QString> &historyResumeID() const { return m_historyResumeID; }
    void setHistoryResumeID(std::optional<QString> id);
    // The folders with recent conversations, and one conversation's messages, through the
    // connector's history script; neither touches historyBusy.
    QCoro::Task<Result<HistoryScan>> scanHistory(QString owner, CancelToken token = {});
    QCoro::Task<Result<HistoryPreview>> readHistory(ImportedSession session, QString owner, CancelToken token = {});

    // ---- lid-closed mode ----
    // The keep-awake controller (inert without one); the lid-closed page reaches it only here.
    AppModelAwake &awake() const { return *m_deps.awake; }
    // What the lid-closed page shows: in preview mode the preview value, else derived from the
    // controller's mode, helper state, hold, operation, last error and plan.
    AwakePagePhase awakeDisplayPhase() const;
    // The settings the page works with: the preview settings in preview mode, else the controller's.
    AwakeSettings awakeDisplaySettings() const;
    const AwakePagePhase &awakePreviewPhase() const { return m_awakePreviewPhase; }
    void setAwakePreviewPhase(AwakePagePhase phase);
    const AwakeSettings &awakePreviewSettings() const { return m_awakePreviewSettings; }
    void setAwakePreviewSettings(AwakeSettings settings);
    // The page's choice while lid-closed mode is off; not stored.
    AwakeMode awakeSelectedMode() const { return m_awakeSelectedMode; }
    void setAwakeSelectedMode(AwakeMode mode);
    double awakeSelectedDuration() const { return m_awakeSelectedDuration; }
    void setAwakeSelectedDuration(double seconds);

    // ---- first-run flow ----
    AppModelOnboarding onboarding;
    // The assistants page's "Check Again": looks for the assistants anew.
    void checkAssistantsAgain();
    bool openAtLogin() const { return m_openAtLogin; }
    void setOpenAtLogin(bool on);
    // The views' "use another email": back to entering the address.
    void clearEmailCodeSent() { setEmailCodeSent(false); }
    virtual void capture(const QString &event, const QVariantMap &properties = {});
    // The analytics context: an outcome is recorded only when it is the same before and after.
    virtual QUuid analyticsContext() const;

    // Signs the user in or out as far as the views are concerned.
    void setSignedIn(const QString &id, const QString &email, const QString &displayName, const QString &initials);
    void setSignedOut();

    // The profile page's pending scroll to its settings block: set by showSettings, cleared by the page.
    bool settingsScrollPending() const { return m_settingsScrollPending; }
    void setSettingsScrollPending(bool pending);

    // One assistant's sessions on this computer as the service reports them, live only while
    // signed in, connected, the connector up and the last snapshot fetched.
    AssistantConnectionStatus assistantConnection(AssistantProvider provider) const;
    // The assistants card's rows: Claude Code, then Codex. Integration entries count only while
    // the connector is meant to run.
    QList<AssistantToolsStatus> assistantTools() const;
    // The local statistics as counted so far.
    LocalStats stats() const { return m_deps.stats->current(); }
    // The connector as the settings and the card reach it.
    AppModelConnector &connector() const { return *m_deps.connector; }
    // Opens an address with the desktop; false when no opener started.
    virtual bool openAddress(const QUrl &url);
    UrlOpener *urlOpener = nullptr;

    // Account-wide actions.
    Q_INVOKABLE virtual void showSettings();
    Q_INVOKABLE virtual void checkForUpdates();
    Q_INVOKABLE virtual void turnOffAwake();
    Q_INVOKABLE virtual void signOut();
    Q_INVOKABLE virtual void openLink(const QUrl &url);
    // A link clicked in an assistant's text. Only web, mail and connect links act: a connect link
    // that names an assistant shows this computer's overview (the home page), any other opens
    // through openLink.
    Q_INVOKABLE void activateLink(const QString &link);
    // Records which screen the user is looking at (the "mac_screen_viewed" event).
    Q_INVOKABLE virtual void screenViewed(const QString &screen);
    Q_INVOKABLE QUrl helpURL() const;

    // Quitting and the required update (the delegate's side of the model).
    virtual QCoro::Task<void> requireUpdate();
    virtual QCoro::Task<bool> prepareRequiredUpdate();
    virtual QCoro::Task<bool> prepareToQuit(bool showFailure);
    // The desktop session ends (logout, the session manager, SIGTERM or SIGHUP): the computer is
    // restored first (unlock, then sleep), then everything else stops, whatever fails on the way.
    // The end cannot be refused, so neither can this.
    virtual QCoro::Task<void> prepareForSessionEnd();
    bool preparedForUpdate() const { return m_preparedForUpdate; }
    void setPreparedForUpdate(bool prepared) { m_preparedForUpdate = prepared; }

    // Brings the main window forward, or opens it again through openMainWindow when it is gone.
    Q_INVOKABLE virtual void showMainWindow();
    std::function<void()> openMainWindow;
    // Brings an existing main window forward; false when there is none.
    std::function<bool()> raiseMainWindow;

    // Go menu actions that reach services the model owns.
    Q_INVOKABLE virtual void recordOrStopMeeting();
    Q_INVOKABLE virtual void refreshFromMenu();
    Q_INVOKABLE virtual void openUpdateDownload();
    // Asks the application to quit through its one quit path.
    Q_INVOKABLE void requestQuit() { emit quitRequested(); }

    // Whether the tray icon carries its badge dot.
    bool menuBarBadge() const;
    bool updateHasRequiredBuild() const { return m_updates->policy().requiredBuild().has_value(); }
    QString meetingsPhase() const { return m_meetingsPhase; }
    void setMeetingsPhase(const QString &phase);
    bool meetingOfferPresent() const { return m_meetingOfferPresent; }
    void setMeetingOfferPresent(bool present);
    bool computerActive() const { return m_computerActive; }
    void setComputerActive(bool active);

    QString account() const { return m_account; }
    void setAccount(const QString &value)
    {
        if (value == m_account)
            return;
        m_account = value;
        emit accountChanged();
    }
    bool hasUser() const { return m_hasUser; }
    void setHasUser(bool value)
    {
        if (value == m_hasUser)
            return;
        m_hasUser = value;
        emit hasUserChanged();
    }
    QString userId() const { return m_userId; }
    void setUserId(const QString &value)
    {
        if (value == m_userId)
            return;
        m_userId = value;
        emit userIdChanged();
    }
    QString userEmail() const { return m_userEmail; }
    void setUserEmail(const QString &value)
    {
        if (value == m_userEmail)
            return;
        m_userEmail = value;
        emit userEmailChanged();
    }
    QString userDisplayName() const { return m_userDisplayName; }
    void setUserDisplayName(const QString &value)
    {
        if (value == m_userDisplayName)
            return;
        m_userDisplayName = value;
        emit userDisplayNameChanged();
    }
    QString userInitials() const { return m_userInitials; }
    void setUserInitials(const QString &value)
    {
        if (value == m_userInitials)
            return;
        m_userInitials = value;
        emit userInitialsChanged();
    }
    bool needsOnboarding() const { return m_needsOnboarding; }
    void setNeedsOnboarding(bool value)
    {
        if (value == m_needsOnboarding)
            return;
        m_needsOnboarding = value;
        emit needsOnboardingChanged();
    }
    bool launchSplashFinished() const { return m_launchSplashFinished; }
    void setLaunchSplashFinished(bool value)
    {
        if (value == m_launchSplashFinished)
            return;
        m_launchSplashFinished = value;
        emit launchSplashFinishedChanged();
    }
    bool showingChatSearch() const { return m_showingChatSearch; }
    void setShowingChatSearch(bool value)
    {
        if (value == m_showingChatSearch)
            return;
        m_showingChatSearch = value;
        emit showingChatSearchChanged();
    }
    bool previewMode() const { return m_previewMode; }
    void setPreviewMode(bool value)
    {
        if (value == m_previewMode)
            return;
        m_previewMode = value;
        emit previewModeChanged();
        followAwake();
    }
    const QStringList &pendingDecisionIds() const { return m_pendingDecisionIds; }
    QAbstractItemModel *pendingDecisionRows() const { return m_pendingDecisionRows; }
    int pendingDecisionCount() const { return m_pendingDecisionCount; }
    void setPendingDecisionCount(int value)
    {
        if (value == m_pendingDecisionCount)
            return;
        m_pendingDecisionCount = value;
        emit pendingDecisionCountChanged();
    }
    bool meetingsRecording() const { return m_meetingsRecording; }
    void setMeetingsRecording(bool value)
    {
        if (value == m_meetingsRecording)
            return;
        m_meetingsRecording = value;
        emit meetingsRecordingChanged();
    }
    bool awakeActive() const { return m_awakeActive; }
    void setAwakeActive(bool value)
    {
        if (value == m_awakeActive)
            return;
        m_awakeActive = value;
        emit awakeActiveChanged();
    }
    bool awakeHolding() const { return m_awakeHolding; }
    void setAwakeHolding(bool value)
    {
        if (value == m_awakeHolding)
            return;
        m_awakeHolding = value;
        emit awakeHoldingChanged();
    }
    QString profileImage() const { return m_profileImage; }
    void setProfileImage(const QString &value)
    {
        if (value == m_profileImage)
            return;
        m_profileImage = value;
        emit profileImageChanged();
    }
    QString environmentKind() const { return m_environmentKind; }
    SecretStore *secrets() const { return m_deps.secrets; }
    void setEnvironmentKind(const QString &value)
    {
        if (value == m_environmentKind)
            return;
        m_environmentKind = value;
        emit environmentKindChanged();
    }
    QUrl websiteURL() const { return m_websiteURL; }
    void setWebsiteURL(const QUrl &value)
    {
        if (value == m_websiteURL)
            return;
        m_websiteURL = value;
        emit websiteURLChanged();
    }
    QString supportEmail() const { return m_supportEmail; }
    void setSupportEmail(const QString &value)
    {
        if (value == m_supportEmail)
            return;
        m_supportEmail = value;
        emit supportEmailChanged();
    }
    bool windowVisible() const { return m_windowVisible; }
    void setWindowVisible(bool value)
    {
        if (value == m_windowVisible)
            return;
        m_windowVisible = value;
        emit windowVisibleChanged();
    }
    QString updateBlocker() const { return m_updateBlocker; }
    void setUpdateBlocker(const QString &value)
    {
        if (value == m_updateBlocker)
            return;
        m_updateBlocker = value;
        emit updateBlockerChanged();
    }

signals:
    void pageChanged();
    void noticeChanged();
    void accountChanged();
    void hasUserChanged();
    void userIdChanged();
    void userEmailChanged();
    void userDisplayNameChanged();
    void userInitialsChanged();
    void needsOnboardingChanged();
    void launchSplashFinishedChanged();
    void showingChatSearchChanged();
    void previewModeChanged();
    void pendingDecisionCountChanged();
    void pendingDecisionIdsChanged();
    void meetingsRecordingChanged();
    void awakeActiveChanged();
    void awakeHoldingChanged();
    void profileImageChanged();
    void environmentKindChanged();
    void websiteURLChanged();
    void supportEmailChanged();
    void windowVisibleChanged();
    void updateBlockerChanged();
    void accountStateChanged();
    void linkChanged();
    void localChanged();
    void snapshotChanged();
    void snapshotLoadedChanged();
    void snapshotErrorChanged();
    void setupChanged();
    void automaticConnectionChanged();
    void activityChanged();
    void sessionNavigationChanged();
    void projectConversationPathChanged();
    void importedSessionsChanged();
    void historyBusyChanged();
    void historyResumeIDChanged();
    void savedFoldersChanged();
    void onboardingCompleteChanged();
    void grokRunsWithoutAskingChanged();
    void signingInChanged();
    void signInErrorChanged();
    void emailCodeSentChanged();
    void statsChanged();
    void answeringInboxChanged();
    void inboxErrorsChanged();
    void claudeSessionLaunchChanged();
    void copyingSessionKeyChanged();
    // The socket's conversation state changed.
    void conversationChanged();
    void installsChanged();
    void settingsScrollPendingChanged();
    // Any input of assistantConnection or assistantTools changed.
    void assistantsChanged();
    void updateBlocksWorkChanged();
    void menuBarBadgeChanged();
    void meetingsPhaseChanged();
    void meetingOfferPresentChanged();
    void computerActiveChanged();
    void quitRequested();
    void meetingRecordingToggleRequested();
    void timelinePullRequested();
    // A meeting notification's action with the token it was posted with, for the recorder.
    void meetingNotificationAnswered(const QString &action, const QString &token);
    void openAtLoginChanged();
    // Anything of lid-closed mode the views show changed (the phase's inputs, the settings, the
    // readings); the two below only when their value did.
    void awakeStateChanged();
    void awakeDisplayPhaseChanged();
    void awakeDisplaySettingsChanged();
    void awakeSelectionChanged();

private:
    friend class test::FakeAppModel;
    void connectShellSignals();
    void followAwake();

protected: // view tests drive these through a fake
    void setLink(LinkState link);
    void setLocal(ConnectorLocalState local);
    void setSnapshot(MacSnapshot snapshot);
    void setSnapshotLoaded(bool loaded);
    void setSnapshotError(std::optional<QString> error);
    void setSigningIn(bool on);
    void setSignInError(std::optional<QString> error);
    void setEmailCodeSent(bool sent);
    void setInstalls(AssistantInstalls installs);

private:
    void setActivity(std::optional<QString> activity);
    void setImportedSessions(QList<ImportedSession> sessions);
    void setNavigation(SessionNavigation navigation);
    void setClaudeSessionLaunch(ClaudeSessionLaunch launch);
    void setCopyingSessionKey(std::optional<QString> key);
    void setAnswering(const QString &id, bool on);
    void setInboxError(const QString &id, std::optional<QString> error);
    void capture(const QString &event, const QVariantMap &properties, const QUuid &context);
    void captureConnection(const QString &action, const QString &outcome, const QUuid &context);
    SetupEnvironment setupEnvironment() const;
    void failSetup(const QString &code, const std::optional<QString> &message, const ConnectorLocalState &local);
    // Waits for a stopped set-up run to end; true when a new run may begin (signed in, none running,
    // not cancelled, the model still there), the paused automatic connection then finished.
    // The user's run (`byUser`) takes over from a running automatic set-up instead.
    QCoro::Task<bool> mayBeginSetup(CancelToken token, bool byUser);
    QCoro::Task<void> setUpThisMac(CancelToken token, bool byUser);
    QCoro::Task<void> pairThisMacAgain(CancelToken token, bool byUser);
    // The connector would not start beside the previous app: the automatic connection waits for it
    // to quit, unless the user paused it.
    void waitForPreviousApp(const std::optional<QString> &deviceId);
    bool ownerSignedIn(const QString &owner) const;
    AppModelConnector::PairingCode pairingCode(const QString &owner);
    static QCoro::Task<Result<QString>> providePairingCode(QPointer<AppModel> model, QString owner);
    // The automatic set-up run: cancelled by account changes and the quit, awaited by the next run.
    struct SetupTask {
        CancelSource cancel;
        std::shared_ptr<Waker> done = Waker::make();
    };
    void startAutomaticSetup(const QUuid &generation, const QString &owner);
    static QCoro::Task<void> runAutomaticSetup(QPointer<AppModel> model, std::shared_ptr<SetupTask> task, QUuid generation,
                                               QString owner);
    void stopAutomaticSetup();
    QCoro::Task<void> updateDevice(QString action, std::optional<QString> success,
                                   std::function<QCoro::Task<Result<MacSnapshot>>()> request);
    static QCoro::Task<void> updateDoneTask();
    QCoro::Task<Result<>> resumeImportedSession(ImportedSession session, CancelToken token);
    QCoro::Task<std::optional<QString>> openForResume(MacSession session, QString failure);
    QCoro::Task<void> removeHistoryFor(QString path, QStringList projects, QString owner, QUuid generation);
    void warn(const QString &text);
    void postFinished(const QString &conversationKey);
    bool updatePending() const { return updateBlocksWork(); }
    void captureAuthResult(const QString &action, const QString &outcome);
    // One sign-in attempt at a time and none in the preview: false when this one may not start;
    // otherwise the model is busy and the last error cleared.
    bool beginSignInAttempt();
    // Counted only for the account that signed in, under the analytics preference it began with.
    void captureSignInCompleted(const QString &action, const QString &userId, const QUuid &preference);
    static QCoro::Task<void> endSession(AppModelAuth *auth);
    void followConversation();
    void installChatDevice();
    void followMeetings();
    void installStartCallbacks();
    AppModelProfiles::Loader profileLoader(const AuthUser &startedFor);
    static QCoro::Task<void> pollLoop(QPointer<AppModel> model, CancelToken token);
    static QCoro::Task<Result<ProfileLoad>> loadProfile(QPointer<AppModel> model, AuthUser user);

    struct Inert;
    void syncAccountView();
    void syncDecisionCount();
    std::unique_ptr<Inert> m_inert;
    AppModelDependencies m_deps;
    Clock &m_clock;

    QUuid m_accountGeneration = QUuid::createUuid();
    std::optional<quint64> m_authRevision;
    AccountState m_accountState = AccountState::loading();
    LinkState m_link;
    ConnectorLocalState m_local;
    MacSnapshot m_snapshot;
    bool m_snapshotLoaded = false;
    std::optional<QString> m_snapshotError;
    SetupProgress m_setup;
    SessionNavigation m_navigation;
    AssistantInstalls m_installs;
    ClaudeSessionLaunch m_claudeSessionLaunch;
    std::optional<QString> m_copyingSessionKey;
    std::shared_ptr<SetupTask> m_automaticSetupTask;
    std::shared_ptr<SetupTask> m_stoppingSetup;
    bool m_restarting = false;
    std::optional<QString> m_projectConversationPath;
    QList<ImportedSession> m_importedSessions;
    bool m_historyBusy = false;
    std::optional<QString> m_historyResumeID;
    QUuid m_historyRevision = QUuid::createUuid();
    QStringList m_savedFolders;
    std::optional<QString> m_activity;
    bool m_onboardingComplete = false;
    bool m_signInExpired = false;
    bool m_grokRunsWithoutAsking = false;
    bool m_signingIn = false;
    std::optional<QString> m_signInError;
    bool m_emailCodeSent = false;
    bool m_openAtLogin = true;
    std::unique_ptr<CancelSource> m_poll;
    CancelSource m_lifetime; // cancelled when the model goes: waits of its actions end with it
    QSet<QString> m_knownDecisions;
    QSet<QString> m_busyKeys;
    bool m_approving = false;
    bool m_started = false;
    AutomaticMacConnection m_automaticConnection;
    bool m_preparingToQuit = false;
    std::optional<QDateTime> m_disconnectedSince;
    bool m_warnedDisconnected = false;
    QSet<QString> m_answeringInbox;
    QHash<QString, QString> m_inboxErrors;
    AppPage m_page = AppPage::home;
    std::optional<Notice> m_notice;
    std::unique_ptr<UserDefaults> m_ownDefaults;
    MandatoryUpdater *m_updates;
    QString m_account = QStringLiteral("loading"); // "loading", "signedIn" or "signedOut"
    bool m_hasUser = false; // a user is signed in
    QString m_userId = {};
    QString m_userEmail = {};
    QString m_userDisplayName = {};
    QString m_userInitials = {};
    bool m_needsOnboarding = true;
    bool m_launchSplashFinished = false;
    bool m_showingChatSearch = false;
    bool m_settingsScrollPending = false;
    bool m_previewMode = false;
    QStringList m_pendingDecisionIds;
    KeyListModel *m_pendingDecisionRows = new KeyListModel(this);
    int m_pendingDecisionCount = 0; // pending decisions of the snapshot and the live conversation
    bool m_meetingsRecording = false; // the recorder is starting or recording
    bool m_awakeActive = false; // lid-closed mode's display phase is active
    bool m_awakeHolding = false; // keep-awake holds the Mac awake
    QString m_profileImage = {}; // the account photo, empty until loaded
    QString m_environmentKind = QStringLiteral("production"); // "production" or "development"
    QUrl m_websiteURL = QUrl(QStringLiteral("https://marl.example"));
    QString m_supportEmail = QStringLiteral("support@marl.example");
    bool m_windowVisible = true;
    bool m_preparedForUpdate = false;
    QString m_meetingsPhase = QStringLiteral("idle"); // idle, starting, recording or stopping
    bool m_meetingOfferPresent = false; // a detected call is offered for recording
    bool m_computerActive = false; // a computer-control task holds an active lease
    QString m_updateBlocker = {}; // what still keeps a required update from restarting
    AwakePagePhase m_awakePreviewPhase;
    AwakeSettings m_awakePreviewSettings;
    AwakeMode m_awakeSelectedMode = AwakeMode::whileTasksRun;
    double m_awakeSelectedDuration = 3600;
    // The phase and settings last announced.
    AwakePagePhase m_shownAwakePhase;
    AwakeSettings m_shownAwakeSettings;
};

} // namespace marl
