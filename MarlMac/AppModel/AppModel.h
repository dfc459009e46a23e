#pragma once

#include "AppModel/AppPage.h"
#include "AppModel/AppModelNotice.h"
#include "Updates/MandatoryUpdater.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace marl {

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
    Q_PROPERTY(bool updateBlocksWork READ updateBlocksWork NOTIFY updateBlocksWorkChanged)
    Q_PROPERTY(bool menuBarBadge READ menuBarBadge NOTIFY menuBarBadgeChanged)
    Q_PROPERTY(bool updateHasRequiredBuild READ updateHasRequiredBuild NOTIFY updateBlocksWorkChanged)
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
    Q_PROPERTY(bool meetingsRecording READ meetingsRecording NOTIFY meetingsRecordingChanged)
    Q_PROPERTY(bool awakeActive READ awakeActive NOTIFY awakeActiveChanged)
    Q_PROPERTY(bool awakeHolding READ awakeHolding NOTIFY awakeHoldingChanged)
    Q_PROPERTY(QString profileImage READ profileImage NOTIFY profileImageChanged)
    Q_PROPERTY(QString environmentKind READ environmentKind NOTIFY environmentKindChanged)
    Q_PROPERTY(QUrl websiteURL READ websiteURL NOTIFY websiteURLChanged)
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY supportEmailChanged)
    Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(QString meetingsPhase READ meetingsPhase NOTIFY meetingsPhaseChanged)
    Q_PROPERTY(bool meetingOfferPresent READ meetingOfferPresent NOTIFY meetingOfferPresentChanged)
    Q_PROPERTY(bool computerActive READ computerActive NOTIFY computerActiveChanged)
    Q_PROPERTY(QString updateBlocker READ updateBlocker NOTIFY updateBlockerChanged)

public:
    using Notice = AppModelNotice;

    // No default constructor: QML must take the shared instance through create(). Without an
    // updater, one on the bundle's settings with in-memory defaults is made (previews, tests).
    explicit AppModel(QObject *parent);
    // Takes ownership of the updater.
    AppModel(MandatoryUpdater *updates, QObject *parent);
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
    bool updateHasRequiredBuild() const { return m_updates->policy().requiredBuild().has_value(); }
    bool updateBlocksWork() const { return m_updates->started() && m_updates->blocksWork(); }

    // Signs the user in or out as far as the views are concerned.
    void setSignedIn(const QString &id, const QString &email, const QString &displayName, const QString &initials);
    void setSignedOut();

    // Start-up, quitting and the required update (the delegate's side of the model).
    virtual QCoro::Task<> start();
    virtual QCoro::Task<> requireUpdate();
    virtual QCoro::Task<bool> prepareRequiredUpdate();
    virtual QCoro::Task<bool> prepareToQuit(bool showFailure);
    virtual QCoro::Task<> refresh();
    bool preparedForUpdate() const { return m_preparedForUpdate; }
    void setPreparedForUpdate(bool prepared) { m_preparedForUpdate = prepared; }
    bool started() const { return m_started; }

    // Brings the main window forward, or opens it again through openMainWindow when it is gone.
    Q_INVOKABLE virtual void showMainWindow();
    std::function<void()> openMainWindow;
    // Brings an existing main window forward; false when there is none.
    std::function<bool()> raiseMainWindow;

    // Go menu actions that reach services the model owns.
    Q_INVOKABLE virtual void recordOrStopMeeting();
    Q_INVOKABLE virtual void refreshFromMenu();
    Q_INVOKABLE void beginUpdateInstallation() { m_updates->beginInstallation(); }
    Q_INVOKABLE void retryUpdateCheck() { m_updates->check(); }
    Q_INVOKABLE virtual void openUpdateDownload();
    // Asks the application to quit through its one quit path.
    Q_INVOKABLE void requestQuit() { emit quitRequested(); }

    // Whether the tray icon carries its badge dot.
    bool menuBarBadge() const;

    // Account-wide actions.
    Q_INVOKABLE virtual void showSettings();
    Q_INVOKABLE virtual void checkForUpdates();
    Q_INVOKABLE virtual void turnOffAwake();
    Q_INVOKABLE virtual void signOut();
    Q_INVOKABLE virtual void openLink(const QUrl &url);
    // Records which screen the user is looking at (the "mac_screen_viewed" event).
    Q_INVOKABLE virtual void screenViewed(const QString &screen);
    Q_INVOKABLE QUrl helpURL() const;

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
    }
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
    QString meetingsPhase() const { return m_meetingsPhase; }
    void setMeetingsPhase(const QString &value)
    {
        if (value == m_meetingsPhase)
            return;
        m_meetingsPhase = value;
        emit meetingsPhaseChanged();
        setMeetingsRecording(value == QLatin1String("starting") || value == QLatin1String("recording"));
        emit menuBarBadgeChanged();
    }
    bool meetingOfferPresent() const { return m_meetingOfferPresent; }
    void setMeetingOfferPresent(bool value)
    {
        if (value == m_meetingOfferPresent)
            return;
        m_meetingOfferPresent = value;
        emit meetingOfferPresentChanged();
        emit menuBarBadgeChanged();
    }
    bool computerActive() const { return m_computerActive; }
    void setComputerActive(bool value)
    {
        if (value == m_computerActive)
            return;
        m_computerActive = value;
        emit computerActiveChanged();
        emit menuBarBadgeChanged();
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
    void updateBlocksWorkChanged();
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
    void meetingsRecordingChanged();
    void awakeActiveChanged();
    void awakeHoldingChanged();
    void profileImageChanged();
    void environmentKindChanged();
    void websiteURLChanged();
    void supportEmailChanged();
    void windowVisibleChanged();
    void meetingsPhaseChanged();
    void meetingOfferPresentChanged();
    void computerActiveChanged();
    void updateBlockerChanged();
    void menuBarBadgeChanged();
    void settingsRequested();
    void quitRequested();
    void meetingRecordingToggleRequested();
    void timelinePullRequested();
    // A meeting notification's action with the token it was posted with, for the recorder.
    void meetingNotificationAnswered(const QString &action, const QString &token);
    void updateCheckRequested();
    void signOutRequested();

private:
    void connectSignals();

    AppPage m_page = AppPage::home;
    std::optional<Notice> m_notice;
    bool m_preparedForUpdate = false;
    bool m_started = false;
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
    bool m_previewMode = false;
    int m_pendingDecisionCount = 0; // pending decisions of the snapshot and the live conversation
    bool m_meetingsRecording = false; // the recorder is starting or recording
    bool m_awakeActive = false; // lid-closed mode's display phase is active
    bool m_awakeHolding = false; // keep-awake holds the Mac awake
    QString m_profileImage = {}; // the account photo, empty until loaded
    QString m_environmentKind = QStringLiteral("production"); // "production" or "development"
    QUrl m_websiteURL = QUrl(QStringLiteral("https://marl.example"));
    QString m_supportEmail = QStringLiteral("support@marl.example");
    bool m_windowVisible = true;
    QString m_meetingsPhase = QStringLiteral("idle"); // idle, starting, recording or stopping
    bool m_meetingOfferPresent = false; // a detected call is offered for recording
    bool m_computerActive = false; // a computer-control task holds an active lease
    QString m_updateBlocker = {}; // what still keeps a required update from restarting
};

} // namespace marl
