// How a model is made: on the application's services, or on inert stand-ins for previews and view
// tests, and the one instance QML reads.
#include "AppModel/AppModel.h"

#include "Bundle/BundleInfo.h"
#include "Chat/MarlChatStore.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Defaults/UserDefaults.h"
#include "TimelineStore/TimelineStore.h"

#include <QDir>
#include <QJSEngine>

namespace marl {

namespace {
// Does not own the model. The pointer becomes null when the model is destroyed, and instance()
// then turns to its fallback.
QPointer<AppModel> s_instance;

// Stand-ins for a model made without its services: nothing is reached, nothing is stored.
struct InertAuth final : AppModelAuth {
    // The listener is dropped, so this service reports no account and accountChanged is not
    // reached through it.
    void setListener(std::function<void(std::optional<AuthUser>, quint64)>) override {}
    QCoro::Task<std::optional<AuthUser>> restore() override { co_return std::nullopt; }
    QCoro::Task<Result<>> sendEmailCode(QString) override { co_return failUser(QStringLiteral("Sign-in is unavailable.")); }
    QCoro::Task<Result<AuthUser>> verifyEmailCode(QString, QString) override
    {
        co_return failUser(QStringLiteral("Sign-in is unavailable."));
    }
    QCoro::Task<Result<AuthUser>> signInOnWeb(OAuthProvider) override
    {
        co_return failUser(QStringLiteral("Sign-in is unavailable."));
    }
    QCoro::Task<Result<AuthUser>> refreshUser(CancelToken) override { co_return failCancelled(); }
    QCoro::Task<void> signOut() override { co_return; }
    // Without a stored user, providePairingCode finds no matching owner and ends as cancelled
    // before it asks the backend.
    std::optional<QString> storedUserId() const override { return std::nullopt; }
};
const QString unavailable = QStringLiteral("This is not available in the preview.");
// Requests that stand for a user's action fail with a readable text. The profile ends as cancelled
// instead, which loadProfile passes on as its error.
struct InertBackend final : AppModelBackend {
    QCoro::Task<Result<MacSnapshot>> snapshot() override { co_return failUser(QStringLiteral("Could not reach Marl.")); }
    QCoro::Task<Result<std::optional<QJsonObject>>> profile(CancelToken) override { co_return failCancelled(); }
    QCoro::Task<Result<MacSnapshot>> approve(QString, bool) override { co_return failUser(unavailable); }
    QCoro::Task<Result<MacSnapshot>> setConnection(QString, bool) override { co_return failUser(unavailable); }
    QCoro::Task<Result<MacSnapshot>> archiveDevice(QString) override { co_return failUser(unavailable); }
    QCoro::Task<Result<MacSnapshot>> removeDevice(QString) override { co_return failUser(unavailable); }
    QCoro::Task<Result<MacSnapshot>> select(MacSession) override { co_return failUser(unavailable); }
    QCoro::Task<Result<MacSnapshot>> answer(PendingDecision, DecisionAnswer) override { co_return failUser(unavailable); }
    QCoro::Task<Result<MacSnapshot>> startSession(QJsonObject, std::chrono::milliseconds) override
    {
        co_return failUser(unavailable);
    }
    QCoro::Task<Result<QString>> createPairingCode() override { co_return failUser(unavailable); }
    QCoro::Task<Result<AssistantConversationState>> readSession(MacSession) override { co_return failUser(unavailable); }
    QCoro::Task<Result<QByteArray>> send(QString, QString, QMap<QString, QString>, std::optional<QJsonObject>,
                                         std::chrono::milliseconds) override
    {
        co_return failUser(unavailable);
    }
};
// refresh() finishes without calling the loader, so no profile or user request is started from it.
struct InertProfiles final : AppModelProfiles {
    void reset(const std::optional<QString> &) override {}
    QCoro::Task<void> refresh(QString, bool, Loader) override { co_return; }
    std::optional<QString> owner() const override { return std::nullopt; }
    std::optional<QString> name() const override { return std::nullopt; }
};
// Reading gives empty results and stopping succeeds, while whatever would change the computer
// fails with a message. loadHistory thus receives an empty catalog and shows no warning.
struct InertConnector final : AppModelConnector {
    ConnectorLocalState readState() override { return {}; }
    QCoro::Task<std::optional<RecoveryError>> recoverIfNeeded() override { co_return std::nullopt; }
    QCoro::Task<Result<HistoryCatalog>> history(HistoryRequest) override { co_return HistoryCatalog{}; }
    QCoro::Task<Result<HistoryScan>> scanHistory(HistoryRequest, CancelToken) override { co_return failUser(unavailable); }
    QCoro::Task<Result<HistoryPreview>> readHistory(HistoryRequest, CancelToken) override { co_return failUser(unavailable); }
    QCoro::Task<Result<Location>> locateHistory(HistoryRequest, CancelToken) override { co_return failUser(unavailable); }
    QCoro::Task<Result<std::optional<QString>>> connect(AssistantInstalls, PairingCode, CancelToken) override { co_return failUser(unavailable); }
    QCoro::Task<Result<std::optional<QString>>> pairAgain(PairingCode, CancelToken) override { co_return failUser(unavailable); }
    QCoro::Task<Result<>> start(std::optional<AssistantInstalls>) override { co_return failUser(unavailable); }
    QCoro::Task<Result<>> stop() override { co_return Result<>(); }
    void requireUpdate() override {}
    QCoro::Task<Result<QString>> copyClaudeSession(QString) override { co_return failUser(unavailable); }
    AssistantInstalls detectAssistants() override { return {}; }
    Result<> openClaudeSession(QString, QString, QUuid) override { return failUser(unavailable); }
    Result<> openHistoryResume(ImportedSession, QString) override { return failUser(unavailable); }
};
// waitForSession answers false at once without using up its timeout, and send returns nullopt, so
// no caller is left waiting for an event.
struct InertSocket final : AppModelSocket {
    void setEventHandler(std::function<void(const AssistantServerEvent &)>) override {}
    bool enabled() const override { return false; }
    void connectEnabled() override {}
    void stop() override {}
    AssistantConversationState state() const override { return {}; }
    void setProvider(AssistantProvider) override {}
    QCoro::Task<bool> waitForSession(QString, std::chrono::milliseconds, CancelToken) override { co_return false; }
    std::optional<QString> send(const QString &) override { return std::nullopt; }
    bool answer(const TerminalDecision &, const DecisionAnswer &) override { return false; }
    bool cancel() override { return false; }
    void setStateHandler(std::function<void()>) override {}
};
// One id serves both contexts for the whole life of the object. Comparisons of a saved context
// with the current one therefore succeed, and the events end in the empty capture().
struct InertAnalytics final : AppModelAnalytics {
    QUuid id = QUuid::createUuid();
    void configure(bool) override {}
    void setAccount(const std::optional<QString> &, bool) override {}
    void capture(const QString &, const QVariantMap &) override {}
    QUuid context() const override { return id; }
    QUuid preferenceContext() const override { return id; }
    bool excluded(const AuthUser &) const override { return false; }
};
struct InertNotifier final : AppModelNotifier {
    bool available() const override { return false; }
    void post(const QString &, const QString &, const QString &, const std::optional<QString> &) override {}
};
struct InertStats final : AppModelStats {
    void markActive(const QDateTime &) override {}
    void addAwakeSeconds(double) override {}
    void addApprovalAnswered() override {}
    void addTaskSent() override {}
    void save() override {}
};
struct InertLifecycle final : AppModelLifecycle {
    bool chatSending() const override { return false; }
    bool chatPreparingAttachments() const override { return false; }
    bool dictating() const override { return false; }
    bool meetingRecording() const override { return false; }
    bool computerTaskActive() const override { return false; }
    QCoro::Task<bool> unlockPrepareToQuit() override { co_return true; }
    std::optional<QString> unlockNote() const override { return std::nullopt; }
    QCoro::Task<bool> awakePrepareToQuit() override { co_return true; }
    std::optional<QString> awakeLastError() const override { return std::nullopt; }
    void resetChat() override {}
    QCoro::Task<void> stopComputerControl() override { co_return; }
    void shutdownDictation() override {}
    QCoro::Task<void> meetingsPrepareToQuit() override { co_return; }
    QStringList meetingChatFiles(const QString &) override { return {}; }
    void newChatAttaching(const QStringList &) override {}
};
struct InertChatService final : MarlChatServing {
    QCoro::Task<Result<MarlChatPage>> threads(std::optional<QString>, CancelToken) override { co_return failCancelled(); }
    QCoro::Task<Result<MarlChatPage>> searchThreads(QString, std::optional<QString>, CancelToken) override
    {
        co_return failCancelled();
    }
    QCoro::Task<Result<QList<MarlChatMessage>>> messages(QString, std::optional<qint64>, CancelToken) override
    {
        co_return failCancelled();
    }
    QCoro::Task<Result<MarlComputerTaskSnapshot>> taskActivity(MarlComputerTaskReference, CancelToken) override
    {
        co_return failCancelled();
    }
    QCoro::Task<Result<>> controlTask(MarlComputerTaskReference, MarlComputerTaskAction, CancelToken) override
    {
        co_return failCancelled();
    }
    QCoro::Task<Result<std::optional<MarlSavedNote>>> readNote(QString, CancelToken) override { co_return failCancelled(); }
    QCoro::Task<Result<>> stream(QString, MarlChatSend, Receiver, CancelToken) override { co_return failCancelled(); }
};
struct InertTimelineService final : TimelineBackend {
    QCoro::Task<Result<QByteArray>> send(QString, QString, QMap<QString, QString>, std::optional<QJsonObject>,
                                         QMap<QString, QString>, double, CancelToken) override
    {
        co_return failCancelled();
    }
};

} // namespace

struct AppModel::Inert {
    MemoryUserDefaults defaults;
    InertAuth auth;
    InertBackend backend;
    InertProfiles profile;
    InertConnector connector;
    InertSocket socket;
    InertAnalytics analytics;
    InertNotifier notifier;
    InertStats stats;
    AppModelAwake awake;
    InertLifecycle lifecycle;
    InertTimelineService timelineService;
    TimelineStore timeline{timelineService, Clock::system()};
    InertChatService chatService;
    MarlChatStore chat{chatService, Clock::system(), {}};
    // Never signed in, so it neither records nor loads anything.
    MeetingRecorder meetings{QString(), defaults, {}, {}};

    // The pointers lead into this object, so they hold only while it lives and stays in place; the
    // model keeps it on the heap in m_inert for that reason.
    AppModelDependencies dependencies()
    {
        AppModelDependencies d;
        d.clock = &Clock::system();
        d.defaults = &defaults;
        d.auth = &auth;
        d.backend = &backend;
        d.profile = &profile;
        d.connector = &connector;
        d.socket = &socket;
        d.analytics = &analytics;
        d.notifier = &notifier;
        d.stats = &stats;
        d.awake = &awake;
        d.lifecycle = &lifecycle;
        d.timeline = &timeline;
        d.chat = &chat;
        // Set before the recorder is handed out, so the model does not meet it outside preview
        // mode.
        meetings.previewMode = true;
        d.meetings = &meetings;
        // Paths still show with "~" in previews.
        d.home = QDir::homePath();
        return d;
    }
};

AppModel::AppModel(QObject *parent) : AppModel(static_cast<MandatoryUpdater *>(nullptr), parent) {}

AppModel::AppModel(MandatoryUpdater *updates, QObject *parent) : AppModel(updates, {}, parent) {}

namespace {
// Lets a caller swap single services inside the initialiser list, so a replaced clock is already
// in place when m_clock is bound to it. The model does not take ownership of replacements given as
// pointers.
AppModelDependencies adjusted(AppModelDependencies d, const std::function<void(AppModelDependencies &)> &replace)
{
    if (replace)
        replace(d);
    return d;
}
} // namespace

AppModel::AppModel(MandatoryUpdater *updates, const std::function<void(AppModelDependencies &)> &replace, QObject *parent)
    : QObject(parent), m_inert(std::make_unique<Inert>()), m_deps(adjusted(m_inert->dependencies(), replace)), m_clock(*m_deps.clock)
{
    m_updates = updates ? updates : new MandatoryUpdater(BundleInfo::main(), m_inert->defaults, Clock::system(), {}, this);
    // An updater passed in is adopted as well: it becomes a child of the model and the destructor
    // deletes it.
    m_updates->setParent(this);
    m_setup = SetupProgress::fresh(m_clock.now());
    connectShellSignals();
    followConversation();
    followAwake();
    installChatDevice();
    followMeetings();
    // The callback is held by the timeline, which may outlive the model when it was supplied from
    // outside; the QPointer then turns a late notice into nothing.
    QPointer<AppModel> self(this);
    m_deps.timeline->onNotice = [self](const AppModelNotice &notice) {
        if (self)
            self->setNotice(notice);
    };
}

// Builds a model on given services, which stay owned by the caller and have to outlive it.
// Lifecycle, chat and meetings may be null; the other pointers used here, such as clock, defaults
// and timeline, are dereferenced without a check.
AppModel::AppModel(AppModelDependencies dependencies, MandatoryUpdater *updates, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_clock(*m_deps.clock), m_updates(updates)
{
    if (!m_deps.lifecycle || !m_deps.chat || !m_deps.meetings) {
        m_inert = std::make_unique<Inert>();
        if (!m_deps.lifecycle)
            m_deps.lifecycle = &m_inert->lifecycle;
        if (!m_deps.chat)
            m_deps.chat = &m_inert->chat;
        if (!m_deps.meetings) {
            m_inert->meetings.previewMode = true;
            m_deps.meetings = &m_inert->meetings;
        }
    }
    if (!m_updates)
        m_updates = new MandatoryUpdater(BundleInfo::main(), *m_deps.defaults, m_clock, {}, this);
    m_updates->setParent(this);
    connectShellSignals();
    followConversation();
    installChatDevice();
    followMeetings();
    m_previewMode = m_deps.previewMode;
    m_setup = SetupProgress::fresh(m_clock.now());
    UserDefaults &defaults = *m_deps.defaults;
    // The settings stay in memory and their store keeps trying; the user hears of it once.
    connect(&defaults, &UserDefaults::saveFailed, this, [this] { warn(settingsNotSavedMessage); });
    // A missing key leaves the list empty, and entries that are not strings are skipped, so a
    // damaged setting costs only those entries.
    if (const auto folders = defaults.array(savedFoldersKey)) {
        for (const QVariant &v : *folders) {
            if (v.typeId() == QMetaType::QString)
                m_savedFolders.append(v.toString());
        }
    }
    m_onboardingComplete = defaults.boolean(onboardingCompleteKey).value_or(false);
    // An assistant approving its own steps is an access right: off unless the user turned it on.
    m_grokRunsWithoutAsking = defaults.boolean(grokRunWithoutAskingKey).value_or(false);
    // Written out at each start, so the copy kept elsewhere follows the setting even if the two
    // had drifted apart. A preview writes nothing, and the writer is optional.
    if (!m_previewMode && m_deps.writeGrokPreference)
        m_deps.writeGrokPreference(m_grokRunsWithoutAsking);

    QPointer<AppModel> self(this);
    m_deps.timeline->onNotice = [self](const AppModelNotice &notice) {
        if (self)
            self->setNotice(notice);
    };
    // Comes after the settings and the preview flag have been read, so the first view of the
    // account is built on them.
    syncAccountView();
    followAwake();
}

// Cancels what is still waiting: m_lifetime ends the pauses in startConnector and
// verifySetupConnection, and the poll and the automatic run have tokens of their own. Coroutines
// that resume later find their QPointer empty and return.
AppModel::~AppModel()
{
    m_lifetime.cancel();
    if (m_poll)
        m_poll->cancel();
    if (m_automaticSetupTask)
        m_automaticSetupTask->cancel.cancel();
    // The updater may hold on to the defaults: it goes first.
    delete m_updates;
    // A deleted child has already left its parent's list, so QObject does not delete it again; the
    // null keeps the old address from being used during the rest of the destruction.
    m_updates = nullptr;
}

AppModel *AppModel::instance()
{
    if (!s_instance) {
        static AppModel fallback(nullptr);
        s_instance = &fallback;
    }
    return s_instance;
}

// Registers without taking ownership. Null is allowed and sends the next instance() call to the
// fallback.
void AppModel::setInstance(AppModel *model)
{
    s_instance = model;
}

AppModel *AppModel::create(QQmlEngine *, QJSEngine *)
{
    AppModel *model = instance();
    // The model belongs to C++, as a static or as the application's object. Without this the
    // engine could claim it and delete it when the engine itself goes.
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

} // namespace marl
