#pragma once

#include "AppModel/AppModel.h"
#include "Environment/AppEnvironment.h"
#include "Paths/AppPaths.h"
#include "Updates/UpdateDriver.h"

#include <QObject>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace marl {

class AnalyticsAdapter;
class AssistantSocket;
class AuthAdapter;
class ActivityInhibitor;
class AudioInputs;
class DictationController;
class DictationKeys;
class DictationRecorder;
class DictationInserter;
class ScreenLock;
class DisplayControl;
class HelperConnection;
class LidSensor;
class LifecycleAdapter;
class PowerSensor;
class AuthService;
class BackendAdapter;
class BackendClient;
class BundleInfo;
class ChatAdapter;
class ComputerAdapter;
class ComputerService;
class PostedInputClock;
class MarlChatStore;
class ConnectorAdapter;
class ConnectorService;
class KeychainStore;
class LoginShellPath;
class LoginItem;
class MacAnalytics;
class MeetingRecorder;
class MeetingsAdapter;
class NotificationCenter;
class Notifier;
class NotifierAdapter;
class ProfileStore;
class ProfilesAdapter;
class SecretStore;
class SleepMonitor;
class SocketAdapter;
class StatsAdapter;
class TerminalOpener;
class TimelineServiceAdapter;
class TimelineStore;
class UrlOpener;
class UserDefaults;
class WebSignIn;

// What the application's services are built on. Everything left empty is the running system's
// own (the main bundle, the standard defaults, the keyring, the desktop's notifications, ...).
struct AppServicesOptions {
    const BundleInfo *bundle = nullptr;
    // Unset: MARL_PREVIEW equal to "1".
    std::optional<bool> previewMode;
    UserDefaults *defaults = nullptr;
    SecretStore *secrets = nullptr;
    std::optional<AppEnvironment> environment;
    std::optional<AppPaths> paths;
    Clock *clock = nullptr;
    // The connector runtime's waits (its start, its stop); the system clock when empty.
    Clock *processClock = nullptr;
    UrlOpener *browser = nullptr;
    TerminalOpener *terminal = nullptr;
    NotificationCenter *notifications = nullptr;
    LoginItem *loginItem = nullptr;
    MacAnalytics *analytics = nullptr;
    UpdateDriverFactory updateDriver;
    // This process holds the single-instance lock (SingleInstance's primary), so no other Marl
    // of this flavour runs on the same meetings folder: only then does the start remove what
    // imports of an earlier run left there.
    bool soleInstance = false;
};

// The application's composition root: builds every service once, in the order they depend on
// each other, owns them for the life of the application, and hands the application model its
// view of them. In preview mode nothing reaches the disk or the keyring: the settings and the
// sign-in session live in memory.
class AppServices final : public QObject {
    Q_OBJECT
public:
    explicit AppServices(AppServicesOptions options = {}, QObject *parent = nullptr);
    ~AppServices() override;

    static bool previewFromEnvironment();

    bool previewMode() const { return m_previewMode; }
    const AppEnvironment &environment() const { return m_environment; }
    const AppPaths &paths() const { return m_paths; }

    // The model's view of the services; valid while this object lives.
    AppModelDependencies dependencies() const;
    // What the first-run flow drives: notification permission, the login item, the web sign-in
    // and the keep-awake helper.
    AppModelOnboarding onboarding() const;
    // The updater, made once; the caller (the model) takes ownership.
    MandatoryUpdater *takeUpdater();

    AuthService &auth() const { return *m_auth; }
    const BackendClient &backend() const { return *m_backend; }
    ConnectorService &connector() const { return *m_connector; }
    // The login shell's PATH read; none in preview mode.
    LoginShellPath *loginShell() const { return m_loginShell.get(); }
    AssistantSocket &socket() const { return *m_socket; }
    ProfileStore &profile() const { return *m_profile; }
    WebSignIn &webSignIn() const { return *m_webSignIn; }
    TimelineStore &timeline() const { return *m_timeline; }
    MarlChatStore &chat() const;
    MacAnalytics &analytics() const { return *m_analytics; }
    // Sends the queued analytics before the application ends, waiting at most flushLimit.
    QCoro::Task<void> flushAnalytics();
    static constexpr std::chrono::milliseconds flushLimit{2000};
    NotificationCenter &notifications() const { return *m_notifications; }
    NotifierAdapter &notifier() const { return *m_notifierAdapter; }
    UserDefaults &defaults() const { return *m_defaults; }
    // The keep-awake controller (in preview mode one that reaches nothing).
    AppModelAwake &awake() const { return *m_awake; }
    DictationController &dictation() const { return *m_dictation; }
    // Computer control's service; none in preview mode.
    ComputerService *computerService() const;
    // When Marl last posted synthetic input: one record for dictation and computer control.
    const std::shared_ptr<PostedInputClock> &postedInput() const { return m_postedInput; }
    // The meeting recorder (QML: AppModel.meetings).
    MeetingRecorder &meetings() const;

private:
    const BundleInfo &m_bundle;
    bool m_previewMode;
    Clock &m_clock;
    AppEnvironment m_environment;
    AppPaths m_paths;

    std::unique_ptr<UserDefaults> m_ownDefaults;
    UserDefaults *m_defaults = nullptr;
    std::unique_ptr<SecretStore> m_ownSecrets;
    SecretStore *m_secrets = nullptr;
    std::unique_ptr<NotificationCenter> m_ownNotifications;
    NotificationCenter *m_notifications = nullptr;
    std::unique_ptr<MacAnalytics> m_ownAnalytics;
    MacAnalytics *m_analytics = nullptr;

    std::unique_ptr<ProfileStore> m_profile;
    std::unique_ptr<WebSignIn> m_webSignIn;
    std::unique_ptr<StatsAdapter> m_stats;
    MandatoryUpdater *m_updates = nullptr;
    bool m_updaterTaken = false;
    std::unique_ptr<KeychainStore> m_keychain;
    QNetworkAccessManager *m_authNetwork = nullptr;
    std::unique_ptr<AuthService> m_auth;
    QNetworkAccessManager *m_backendNetwork = nullptr;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<TimelineServiceAdapter> m_timelineService;
    std::unique_ptr<TimelineStore> m_timeline;
    std::unique_ptr<ChatAdapter> m_chat;
    // Before the connector, which reads it, so it outlives it.
    std::unique_ptr<LoginShellPath> m_loginShell;
    std::unique_ptr<ConnectorService> m_connector;
    std::unique_ptr<AssistantSocket> m_socket;
    std::unique_ptr<Notifier> m_notifierService;

    std::unique_ptr<AuthAdapter> m_authAdapter;
    std::unique_ptr<BackendAdapter> m_backendAdapter;
    std::unique_ptr<ProfilesAdapter> m_profilesAdapter;
    std::unique_ptr<ConnectorAdapter> m_connectorAdapter;
    std::unique_ptr<SocketAdapter> m_socketAdapter;
    std::unique_ptr<AnalyticsAdapter> m_analyticsAdapter;
    std::unique_ptr<NotifierAdapter> m_notifierAdapter;
    LoginItem *m_loginItem = nullptr;
    // Keep-awake: the helper connection and the system layers it reads, then the controller on
    // them (destroyed first).
    std::unique_ptr<HelperConnection> m_awakeHelper;
    std::unique_ptr<LidSensor> m_lidSensor;
    std::unique_ptr<PowerSensor> m_powerSensor;
    std::unique_ptr<DisplayControl> m_displays;
    std::unique_ptr<ActivityInhibitor> m_activity;
    std::unique_ptr<AppModelAwake> m_awake;
    std::shared_ptr<PostedInputClock> m_postedInput;
    std::unique_ptr<AudioInputs> m_audioInputs;
    std::unique_ptr<DictationKeys> m_dictationKeys;
    std::unique_ptr<DictationRecorder> m_dictationRecorder;
    std::unique_ptr<DictationInserter> m_dictationInserter;
    std::unique_ptr<ScreenLock> m_screenLock;
    std::unique_ptr<DictationController> m_dictation;
    // The recorder reads the backend client, the notifications and the sleep monitor.
    std::unique_ptr<SleepMonitor> m_sleep;
    std::unique_ptr<MeetingsAdapter> m_meetings;
    // Computer control; none in preview mode.
    std::unique_ptr<ComputerAdapter> m_computer;
    // Reads the controller, the chat, dictation, the recorder and computer control, so it goes first.
    std::unique_ptr<LifecycleAdapter> m_lifecycle;
};

} // namespace marl
