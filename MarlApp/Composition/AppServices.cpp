/*
 * Builds the application's services in dependency order and wires them together. Each option that
 * is given replaces a default; preview mode puts in-memory or fake parts in place of those that
 * reach the system. Low-level stores come first, then the sign-in and backend clients, then the
 * features, and last the adapters through which the application model sees them. dependencies()
 * and onboarding() hand out borrowed pointers and hooks, so this object must outlive whatever uses
 * them; only the updater can be taken away, with takeUpdater().
 */
#include "Composition/AppServices.h"

#include "Analytics/LaunchAtLogin.h"
#include "Analytics/MacAnalytics.h"
#include "Analytics/Notifier.h"
#include "Apps/DesktopEntries.h"
#include "Autostart/LoginItem.h"
#include "Browser/UrlOpener.h"
#include "Bundle/BundleInfo.h"
#include "Composition/AnalyticsAdapter.h"
#include "Composition/AuthAdapter.h"
#include "Composition/BackendAdapter.h"
#include "AwakeControl/AwakeController.h"
#include "AwakeControl/HelperConnection.h"
#include "Composition/ChatAdapter.h"
#include "Composition/ComputerAdapter.h"
#include "ComputerHost/ComputerService.h"
#include "ComputerHost/LiveMacUnlockSystem.h"
#include "ComputerHost/MacUnlock.h"
#include "Chat/MarlChatStore.h"
#include "Composition/ConnectorAdapter.h"
#include "Connector/LoginShellPath.h"
#include "Composition/LifecycleAdapter.h"
#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/DictationDesktopInserter.h"
#include "Adapters/PostedInputClock.h"
#include "Audio/FfmpegCodecs.h"
#include "Audio/Microphone.h"
#include "Dictation/DictationController.h"
#include "Dictation/DictationKeys.h"
#include "Dictation/DictationRecorder.h"
#include "Dictation/DictationSession.h"
#include "Windows/X11Desktop.h"
#include "Composition/MeetingsAdapter.h"
#include "Meetings/MeetingImportStaging.h"
#include "Meetings/MeetingRecorder.h"
#include "Session/LogindSleepMonitor.h"
#include "Display/LinuxDisplayControl.h"
#include "Power/LogindActivityInhibitor.h"
#include "Power/LogindLidSensor.h"
#include "Power/SysfsPowerSensor.h"
#include "Composition/NotifierAdapter.h"
#include "Composition/ProfilesAdapter.h"
#include "Composition/SocketAdapter.h"
#include "Composition/StatsAdapter.h"
#include "Composition/TimelineServiceAdapter.h"
#include "Connector/AssistantSocket.h"
#include "Connector/ConnectorService.h"
#include "Connector/GrokRunPreference.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Defaults/UserDefaults.h"
#include "Environment/AuthService.h"
#include "Environment/BackendClient.h"
#include "Environment/KeychainStore.h"
#include "Environment/ProfileStore.h"
#include "Environment/WebSignIn.h"
#include "Notifications/FreedesktopNotificationCenter.h"
#include "Secrets/FakeSecretStore.h"
#include "Secrets/SecretStore.h"
#include "Terminal/TerminalOpener.h"
#include "TimelineStore/TimelineStore.h"
#include "Updates/MandatoryUpdater.h"
#include "Runtime/PrivateFiles.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QThreadPool>

namespace marl {

namespace {

// The manager belongs to the parent. The timeout applies to its requests by default: a transfer
// that moves no bytes for that long is aborted.
QNetworkAccessManager *session(QObject *parent, std::chrono::milliseconds requestTimeout)
{
    auto *network = new QNetworkAccessManager(parent);
    network->setTransferTimeout(int(requestTimeout.count()));
    return network;
}

ConnectorEnvironment connectorEnvironment(const AppEnvironment &environment)
{
    return ConnectorEnvironment{environment.kind == AppEnvironment::Kind::development,
                                environment.apiBaseURL.toString(), environment.connectorBackendOverride};
}

// The pointer is taken by value, so it lives in the coroutine's own frame. If the service went
// before the call, the result is a cancelled failure and the service is not touched.
QCoro::Task<Result<QString>> accessToken(QPointer<AuthService> auth)
{
    if (!auth)
        co_return failCancelled();
    co_return co_await auth->accessToken(false);
}

} // namespace

// Only the exact text "1" counts: "true", an empty value or an unset variable all leave the
// preview off.
bool AppServices::previewFromEnvironment()
{
    return qEnvironmentVariable("MARL_PREVIEW") == QLatin1String("1");
}

// The environment and the paths are worked out from m_bundle, which must therefore stay declared
// before them in the class, since members are initialized in declaration order. In the body the
// order matters as well: many constructors take references or raw pointers to objects made a few
// lines earlier, so moving a block up can hand out a null pointer.
AppServices::AppServices(AppServicesOptions options, QObject *parent)
    : QObject(parent)
    , m_bundle(options.bundle ? *options.bundle : BundleInfo::main())
    , m_previewMode(options.previewMode.value_or(previewFromEnvironment()))
    , m_clock(options.clock ? *options.clock : Clock::system())
    , m_environment(options.environment ? *options.environment : AppEnvironment::current(m_bundle))
    , m_paths(options.paths ? *options.paths : AppPaths::current(m_bundle))
{
    // The preview keeps its settings and its (empty) sign-in session in memory.
    if (options.defaults) {
        // A store passed in wins even in preview mode. It is borrowed, whereas the preview's own
        // store is kept in m_ownDefaults.
        m_defaults = options.defaults;
    } else if (m_previewMode) {
        m_ownDefaults = std::make_unique<MemoryUserDefaults>();
        m_defaults = m_ownDefaults.get();
    } else {
        m_defaults = &UserDefaults::standard();
    }
    // The same order as for the defaults: the caller's store, then a fake one in preview mode,
    // then the system's.
    SecretStore *secrets = options.secrets;
    if (!secrets && m_previewMode) {
        m_ownSecrets = std::make_unique<FakeSecretStore>();
        secrets = m_ownSecrets.get();
    }
    if (!secrets)
        secrets = &SecretStore::system();
    m_secrets = secrets;
    if (options.notifications) {
        m_notifications = options.notifications;
    } else {
        m_ownNotifications = std::make_unique<FreedesktopNotificationCenter>(m_bundle.name());
        m_notifications = m_ownNotifications.get();
    }
    if (options.analytics) {
        // A caller that brings its own defaults also gets a separate recorder over them, even
        // outside preview mode, so that its events do not go through the shared one.
        m_analytics = options.analytics;
    } else if (m_previewMode || options.defaults) {
        m_ownAnalytics = std::make_unique<MacAnalytics>(*m_defaults);
        m_analytics = m_ownAnalytics.get();
    } else {
        m_analytics = &MacAnalytics::shared();
    }
    UrlOpener &browser = options.browser ? *options.browser : UrlOpener::system();
    TerminalOpener &terminal = options.terminal ? *options.terminal : TerminalOpener::system();
    // Borrowed here and captured as a raw pointer by hooks further down, so an item passed in has
    // to live as long as they do.
    LoginItem *loginItem = options.loginItem ? options.loginItem : &LaunchAtLogin::applicationItem();
    m_loginItem = loginItem;
    const bool development = m_environment.kind == AppEnvironment::Kind::development;
    // Writes an earlier run left half done when it ended, in the folders that hold only Marl's own
    // files; off the main thread, and only what is older than this start. Before them, the staging
    // folders of imports an earlier run never finished, when no other Marl can be importing.
    if (!m_previewMode) {
        // Taking path() of the meetings folder gives the folder that contains it: for
        // /data/x/meetings that is /data/x.
        const QStringList own{m_paths.configDirectory(), QFileInfo(m_paths.meetingsDirectory(true)).path()};
        // An empty text means that the import folders are left alone, because another running
        // instance could still be filling them.
        const QString staging = options.soleInstance ? m_paths.meetingsDirectory(development) : QString();
        // The task owns copies of all it needs and does not refer to this object, which may be
        // gone before the task ends. The start time is read here, when the task is made, and not
        // when a pool thread gets to it, so a write begun in between is not taken for an abandoned
        // one.
        QThreadPool::globalInstance()->start([own, staging, started = QDateTime::currentDateTimeUtc()] {
            if (!staging.isEmpty())
                import_staging::removeLeftovers(staging);
            for (const QString &folder : own)
                files::removeAbandonedWrites(folder, started, 6);
        });
    }

    // Lid-closed mode. In preview mode it reaches neither the helper nor the system.
    if (m_previewMode) {
        m_awake = std::make_unique<AppModelAwake>();
    } else {
        // One connection to the system bus serves the lid sensor, the power sensor and the
        // activity inhibitor.
        QDBusConnection system = QDBusConnection::systemBus();
        m_awakeHelper = std::make_unique<HelperConnection>(HelperSystem::current());
        m_lidSensor = std::make_unique<LogindLidSensor>(system, m_clock);
        m_powerSensor = std::make_unique<SysfsPowerSensor>(QStringLiteral("/sys"), system, m_clock);
        m_displays = LinuxDisplayControl::forSession();
        m_activity = std::make_unique<LogindActivityInhibitor>(system);
        AwakeControllerDependencies awake;
        awake.defaults = m_defaults;
        awake.clock = &m_clock;
        // The controller receives plain pointers while the members keep ownership, so the helper,
        // the sensors and the displays must outlive it.
        awake.helper = m_awakeHelper.get();
        awake.lid = m_lidSensor.get();
        awake.power = m_powerSensor.get();
        awake.displays = m_displays.get();
        awake.activity = m_activity.get();
        awake.analytics = AwakeAnalytics::of(*m_analytics);
        m_awake = std::make_unique<AwakeController>(std::move(awake));
    }
    // Computer control and dictation are not part of this application build; they come in as
    // companions when they are.
    m_profile = std::make_unique<ProfileStore>(m_clock);
    m_webSignIn = std::make_unique<WebSignIn>(browser);
    m_stats = std::make_unique<StatsAdapter>(*m_defaults, m_clock.now(), m_previewMode);
    // A plain pointer with this object as parent; the destructor and takeUpdater() decide between
    // them who deletes it.
    m_updates = new MandatoryUpdater(m_bundle, *m_defaults, m_clock, std::move(options.updateDriver), this);

    // The environment's kind goes into the store's arguments beside the session service, and the
    // secret store chosen above is the one it works on, so a preview without a store of its own
    // keeps sign-ins in the fake.
    m_keychain = std::make_unique<KeychainStore>(AuthService::sessionService, rawValue(m_environment.kind), *secrets);
    m_authNetwork = new QNetworkAccessManager(this);
    // Must exist before the backend client, which takes it by reference for its requests.
    m_auth = std::make_unique<AuthService>(m_environment, m_keychain.get(), m_authNetwork, m_clock);

    // 40 seconds become 40000 milliseconds. The sign-in manager above is given no such limit here.
    m_backendNetwork = session(this, std::chrono::seconds(40));
    m_backend = std::make_unique<BackendClient>(m_environment, *m_auth, *m_backendNetwork, m_bundle.shortVersion(), m_clock);
    m_timelineService = std::make_unique<TimelineServiceAdapter>(*m_backend);
    MacAnalytics *analytics = m_analytics;
    TimelineAnalytics timelineAnalytics{
        [analytics] { return analytics->context(); },
        [this](const QString &event, const QVariantMap &properties) {
            if (m_analyticsAdapter)
                m_analyticsAdapter->capture(event, properties);
        },
    };
    m_timeline = std::make_unique<TimelineStore>(*m_timelineService, m_clock, std::move(timelineAnalytics));
    // The chat goes through the same backend client: one credential, client header and retry.
    m_chat = std::make_unique<ChatAdapter>(*m_backend, m_clock, *m_analytics);

    // One record of when Marl last posted input, for every poster and every guard: dictation's key
    // monitor and computer control's input guard each tell all of Marl's synthetic input (the
    // agent's and dictation's typing) from the user's.
    Clock *postedClock = &m_clock;
    // Shared ownership, because dictation's inserter, computer control and the lastPost hook all
    // hold the same record. Separate records would leave each guard blind to input the others
    // post.
    m_postedInput = std::make_shared<PostedInputClock>([postedClock] { return postedClock->monotonic(); });
    const auto posted = m_postedInput;

    // Dictation: keys from the X session, the sound server's microphone, the desktop's focused
    // field and clipboard. In preview mode it reaches none of them.
    if (m_previewMode) {
        m_dictationKeys = std::make_unique<FakeDictationKeys>();
        m_dictationRecorder = std::make_unique<FakeDictationRecorder>();
        m_dictationInserter = std::make_unique<FakeDictationInserter>();
        m_screenLock = std::make_unique<FakeScreenLock>();
    } else {
        Clock *clock = &m_clock;
        // The key source asks m_clock for its monotonic time, so a clock passed in the options
        // governs it too.
        m_dictationKeys = DictationKeys::x11([clock] { return clock->monotonic(); });
        m_audioInputs = AudioInputs::system();
        // The recorder works on m_audioInputs by reference, so the inputs are made first and must
        // be kept for as long as it is.
        m_dictationRecorder = std::make_unique<AudioInputsRecorder>(*m_audioInputs, ffmpeg::resampler(), currentMicrophones);
        m_dictationInserter = std::make_unique<DictationDesktopInserter>(posted, m_clock);
        m_screenLock = ScreenLock::logind();
    }
    {
        // The block keeps the short-lived names, among them a second clock pointer, out of the
        // rest of the constructor.
        DictationController::Dependencies deps;
        deps.clock = &m_clock;
        deps.defaults = m_defaults;
        deps.keys = m_dictationKeys.get();
        deps.recorder = m_dictationRecorder.get();
        deps.inserter = m_dictationInserter.get();
        deps.screenLock = m_screenLock.get();
        deps.lastPost = [posted] { return posted->lastPost(); };
        BackendClient *backend = m_backend.get();
        Clock *clock = &m_clock;
        // The samples and the settings are moved along and not copied, which matters for a long
        // recording. The backend and the clock are plain pointers and must outlive a transcription
        // in progress.
        deps.transcribe = [backend, clock](QString id, QList<qint16> samples, DictationSettings settings, CancelToken token) {
            return DictationTranscription::transcribe(*backend, std::move(id), std::move(samples), std::move(settings), *clock,
                                                      token);
        };
        const bool preview = m_previewMode;
        // All three must hold: no preview, an X11 session and the accessibility bus switched on.
        // The checks stop at the first that fails, so the preview does not ask the bus, and a bus
        // state that cannot be read counts as off.
        deps.accessibilityTrusted = [preview] { return !preview && isX11Session() && AtspiBus::isEnabled().value_or(false); };
        deps.enableAccessibility = [preview] { return !preview && AtspiBus::enable(); };
        deps.analyticsContext = [analytics] { return analytics->context(); };
        deps.capture = [analytics](MacAnalyticsEvent event, MacAnalyticsProperties properties) {
            analytics->capture(event, properties);
        };
        m_dictation = std::make_unique<DictationController>(std::move(deps));
        AuthService *auth = m_auth.get();
        // Asked at each call, so a sign-in or sign-out takes effect without telling dictation.
        m_dictation->isSignedIn = [auth] { return auth && auth->currentUser().has_value(); };
        MandatoryUpdater *updates = m_updates;
        // Without an updater new work is allowed; with one, it is refused while blocksWork() is
        // true. takeUpdater() does not change this pointer, so whoever takes the updater has to
        // keep it for as long as dictation may ask.
        m_dictation->allowsNewWork = [updates] { return !updates || !updates->blocksWork(); };
    }

    // The login shell's PATH is read once, in the background, from the start: the first search
    // for the assistants' tools rarely waits for it.
    if (!m_previewMode) {
        m_loginShell = std::make_unique<LoginShellPath>();
        m_loginShell->start();
    }
    ConnectorService::Options connectorOptions;
    connectorOptions.clock = &m_clock;
    // Assigned only when given, so that otherwise the default set in the options stays.
    if (options.processClock)
        connectorOptions.processClock = options.processClock;
    // Null in preview mode, where no login shell is started.
    connectorOptions.loginShell = m_loginShell.get();
    // The connector gets a question and not an answer: the user can change the login item while
    // the application runs.
    connectorOptions.loginItemEnabled = [loginItem] { return loginItem->isRegistered(); };
    connectorOptions.findApp = [](const QString &identifier) { return DesktopEntries::applicationFor(identifier); };
    m_connector = std::make_unique<ConnectorService>(connectorEnvironment(m_environment),
                                                     ConnectorService::bundlePaths(m_paths, m_bundle, development),
                                                     std::move(connectorOptions));

    // Computer control serves the connector's agent on a socket in the connector's folder.
    if (!m_previewMode) {
        ComputerService::Options computer;
        computer.defaults = m_defaults;
        computer.development = development;
        computer.appVersion = m_bundle.shortVersion();
        computer.posted = posted;
        computer.clock = &m_clock;
        Clock *clock = &m_clock;
        // A factory, since the display object it needs is supplied by the service at the time of
        // the call. The clock is captured as a pointer and must outlive the service.
        computer.makeUnlock = [clock](TaskDisplayPreparing &taskDisplay) {
            MacUnlock::Options options;
            options.capture = [](MacAnalyticsEvent event, const MacAnalyticsProperties &properties) {
                MacAnalytics::shared().capture(event, properties);
            };
            return std::make_unique<MacUnlock>(MacUnlock::keychain(), LiveMacUnlockSystem::forSession(), &taskDisplay, *clock,
                                               std::move(options));
        };
        // The adapter needs the connector's paths, so this has to come after the connector is
        // made. In preview mode m_computer stays null, which the code below checks before use.
        m_computer = std::make_unique<ComputerAdapter>(m_connector->paths(), std::make_unique<ComputerService>(std::move(computer)));
    }

    // A guarded pointer goes into the socket's token callback: a reconnect that asks after the
    // sign-in service is gone gets a cancelled failure from accessToken() instead of a dangling
    // call.
    QPointer<AuthService> auth(m_auth.get());
    m_socket = std::make_unique<AssistantSocket>(m_environment.socketURL(), [auth] { return accessToken(auth); }, m_clock);

    m_notifierService = std::make_unique<Notifier>(*m_notifications, *m_analytics);

    m_authAdapter = std::make_unique<AuthAdapter>(*m_auth, *m_webSignIn);
    m_backendAdapter = std::make_unique<BackendAdapter>(*m_backend);
    m_profilesAdapter = std::make_unique<ProfilesAdapter>(*m_profile);
    m_connectorAdapter = std::make_unique<ConnectorAdapter>(
        *m_connector, m_paths.homeDirectory(), terminal,
        [](const QString &identifier) { return DesktopEntries::applicationFor(identifier); });
    m_socketAdapter = std::make_unique<SocketAdapter>(*m_socket);
    // From here on, the timeline's event callback set up above finds an adapter to pass its events
    // to.
    m_analyticsAdapter = std::make_unique<AnalyticsAdapter>(*m_analytics, m_bundle);
    m_notifierAdapter = std::make_unique<NotifierAdapter>(*m_notifierService, *m_notifications);
    m_notifierService->registerMeetingActions();

    // Meetings: a recording holds the computer's sleep back until its files are closed.
    if (!m_previewMode)
        m_sleep = std::make_unique<LogindSleepMonitor>(QDBusConnection::systemBus(), QStringLiteral("Finish the meeting recording"));
    MeetingsAdapter::Services meetings;
    meetings.backend = m_backend.get();
    meetings.defaults = m_defaults;
    meetings.clock = &m_clock;
    meetings.analytics = m_analytics;
    meetings.notifications = m_notifierAdapter.get();
    // Null in preview mode, where no sleep monitor is made.
    meetings.sleep = m_sleep.get();
    meetings.root = m_paths.meetingsDirectory(development);
    meetings.previewMode = m_previewMode;
    m_meetings = std::make_unique<MeetingsAdapter>(std::move(meetings));
    // Meetings transcribe with dictation's language and words and record from its microphone.
    DictationController *dictation = m_dictation.get();
    // Read from dictation whenever the recorder asks, so a language changed in the settings
    // reaches the next request without another assignment.
    m_meetings->recorder().transcriptionSettings = [dictation] { return dictation->settings(); };
    // Made last because it refers to the awake, chat, dictation, meetings and computer parts,
    // which must all exist by now. Computer control is the one that may be null.
    m_lifecycle = std::make_unique<LifecycleAdapter>(*m_awake, m_chat->store(), *m_dictation, m_meetings->recorder(),
                                                     m_computer ? &m_computer->service() : nullptr);
}

AppServices::~AppServices()
{
    // Left to QObject, the child would be deleted only after this class's members are destroyed,
    // and the updater was given the bundle, the defaults and the clock. Deleting it here, while
    // the members still live, avoids that; once taken, it is the new owner's to delete.
    if (!m_updaterTaken)
        delete m_updates;
}

// Fills the model's view of the services with borrowed pointers. Nothing is created here, so a
// second call describes the same objects.
AppModelDependencies AppServices::dependencies() const
{
    AppModelDependencies d;
    d.clock = &m_clock;
    d.defaults = m_defaults;
    d.auth = m_authAdapter.get();
    d.backend = m_backendAdapter.get();
    d.profile = m_profilesAdapter.get();
    d.connector = m_connectorAdapter.get();
    d.socket = m_socketAdapter.get();
    d.analytics = m_analyticsAdapter.get();
    d.notifier = m_notifierAdapter.get();
    d.stats = m_stats.get();
    d.awake = m_awake.get();
    d.timeline = m_timeline.get();
    d.chat = &m_chat->store();
    d.lifecycle = m_lifecycle.get();
    d.meetings = &m_meetings->recorder();
    // The companions go in a fixed order, chat, computer, dictation and meetings, with computer
    // control left out in preview mode.
    d.companions.append(m_chat.get());
    if (m_computer)
        d.companions.append(m_computer.get());
    d.companions.append(m_dictation.get());
    d.companions.append(m_meetings.get());
    d.home = m_paths.homeDirectory();
    d.previewMode = m_previewMode;
    d.secrets = m_secrets;
    const QString home = m_paths.homeDirectory();
    const QString configDirectory = m_connector->paths().configDirectory();
    // The hook owns copies of both paths and does not refer to this object. A failed write is only
    // logged, so the caller is not told.
    d.writeGrokPreference = [home, configDirectory](bool value) {
        if (const auto written = GrokRunPreference::write(value, home, configDirectory); !written)
            qWarning("grok preference not written: %s", qPrintable(written.error().message()));
    };
    d.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    return d;
}

// The hooks capture the service pointers and not this object, but the services still belong to it,
// so they must not be called after it is destroyed.
AppModelOnboarding AppServices::onboarding() const
{
    AppModelOnboarding hooks;
    Notifier *notifier = m_notifierService.get();
    hooks.requestNotificationPermission = [notifier] { notifier->requestPermission(); };
    LoginItem *loginItem = m_loginItem;
    hooks.registerLoginItem = [loginItem] { return LaunchAtLogin::set(true, *loginItem); };
    WebSignIn *web = m_webSignIn.get();
    hooks.cancelWebSignIn = [web] { web->cancel(); };
    // Left unset in preview mode, so onboarding has no helper to install there.
    if (!m_previewMode)
        hooks.awakeHelper = m_awake.get();
    return hooks;
}

QCoro::Task<void> AppServices::flushAnalytics()
{
    return m_analytics->flush(m_clock, flushLimit);
}

// Null in preview mode, so callers have to check it.
ComputerService *AppServices::computerService() const
{
    return m_computer ? &m_computer->service() : nullptr;
}

MarlChatStore &AppServices::chat() const
{
    return m_chat->store();
}

MeetingRecorder &AppServices::meetings() const
{
    return m_meetings->recorder();
}

// Hands ownership to the caller, which takes both steps: the flag keeps the destructor from
// deleting the updater, and clearing the parent keeps QObject from doing so. A second call returns
// the same object, so only one caller may act as its owner.
MandatoryUpdater *AppServices::takeUpdater()
{
    m_updaterTaken = true;
    m_updates->setParent(nullptr);
    return m_updates;
}

} // namespace marl
