/*
 * Holds the application's shared state and passes it between the services in its dependency set
 * (sign-in, backend, connector, socket, awake, timeline, chat, meetings) and the views that watch
 * its signals. start() installs the callbacks, restores the account and begins a poll loop; each
 * refresh reads the connector's state, fetches a snapshot, derives the link from both, and then
 * drives the socket, automatic setup and notifications. A change of account renews a generation id
 * and clears per-account state, and work that was waiting compares that id before it stores a
 * result. Coroutines and callbacks hold the model through a QPointer, since it can be destroyed
 * while they wait. In preview mode nothing is fetched or saved, and inert services stand in where
 * no real ones were given.
 */
#include "AppModel/AppModel.h"

#include "Browser/UrlOpener.h"
#include "Bundle/BundleInfo.h"
#include "Chat/MarlChatStore.h"
#include "Components/InlineMarkdown.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Defaults/UserDefaults.h"
#include "Models/AssistantProvider.h"
#include "Models/ProjectCatalog.h"

#include <QDir>
#include "Runtime/Assign.h"
#include "Runtime/Text.h"
#include "Timeline/TimelineStore.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QJSEngine>

#include <algorithm>

namespace marl {

using namespace std::chrono_literals;

namespace {

// Shown as the sign-in error by all three sign-in methods in preview mode, before they reach the
// auth service.
const QString previewSignIn = QStringLiteral("Sign-in is disabled in this interface preview.");

// A "device/provider/session" key split into its three parts; the session part keeps any "/".
std::optional<std::tuple<QString, AssistantProvider, QString>> splitSessionKey(const QString &key)
{
    // Collects up to two non-empty parts in front of slashes and takes the rest as the session.
    // For example "d1/p/a/b" gives "d1", "p" and "a/b", while "d1/p" gives two parts and is
    // rejected below.
    QStringList parts;
    qsizetype from = 0;
    while (parts.size() < 2) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'), from);
        if (slash < 0)
            break;
        // Empty segments before the session part are skipped, so "/d1//p/s" splits like "d1/p/s".
        if (slash > from)
            parts.append(key.mid(from, slash - from));
        from = slash + 1;
    }
    // The remainder is taken unsplit. A key that ends right after its second part, such as
    // "d1/p/", adds nothing here and so fails the count.
    if (from < key.size())
        parts.append(key.mid(from));
    if (parts.size() != 3)
        return std::nullopt;
    // A key naming a provider this build doesn't know is refused whole, so callers treat it like a
    // malformed one and ignore it.
    const auto provider = fromRaw<AssistantProvider>(parts[1]);
    if (!provider)
        return std::nullopt;
    return std::make_tuple(parts[0], *provider, parts[2]);
}

// Gives the folder name for notification texts: "/work/app/" becomes "app". The root path "/" and
// an empty path both give an empty string, which noteDecisions() checks for before adding the
// name.
QString lastPathComponent(const QString &path)
{
    QString p = path;
    // Trailing slashes go first, or the text after the last slash would be empty. A lone "/" is
    // kept by the size test.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

} // namespace

QString rawValue(LinkState::Kind kind)
{
    // The enum's integer value is the index, so the names must stay in the order of
    // LinkState::Kind. A kind that is added or moved there needs the same change here.
    static const char *const names[] = {"waitingForApproval", "unknown",    "notInstalled", "notLinked",  "linkedElsewhere",
                                        "stopped",            "connecting", "connected",    "signInAgain"};
    return QString::fromLatin1(names[int(kind)]);
}

namespace {
// A guarded pointer that owns nothing: when the registered model is destroyed it turns null by
// itself, and instance() then turns to its fallback.
QPointer<AppModel> s_instance;

// Stand-ins for a model made without its services: nothing is reached, nothing is stored.
struct InertAuth final : AppModelAuth {
    void setListener(std::function<void(std::optional<AuthUser>, quint64)>) override {}
    // No restored user means start() sets the signed-out state and skips the work that follows a
    // sign-in.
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
    std::optional<QString> storedUserId() const override { return std::nullopt; }
};
// Shared by the inert backend and the inert connector for the actions a user could press, so a
// refusal has a readable sentence.
const QString unavailable = QStringLiteral("This is not available in the preview.");
struct InertBackend final : AppModelBackend {
    QCoro::Task<Result<MacSnapshot>> snapshot() override { co_return failUser(QStringLiteral("Could not reach Marl.")); }
    // Ends as cancelled and not with a sentence, since profile loading runs in the background and
    // nobody asked for it.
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
struct InertProfiles final : AppModelProfiles {
    void reset(const std::optional<QString> &) override {}
    // The loader is dropped uncalled, so neither the auth nor the backend request inside it
    // starts.
    QCoro::Task<void> refresh(QString, bool, Loader) override { co_return; }
    // Without an owner, user() has nothing to match and keeps the name that came with the account.
    std::optional<QString> owner() const override { return std::nullopt; }
    std::optional<QString> name() const override { return std::nullopt; }
};
struct InertConnector final : AppModelConnector {
    ConnectorLocalState readState() override { return {}; }
    QCoro::Task<std::optional<RecoveryError>> recoverIfNeeded() override { co_return std::nullopt; }
    // Succeeds with an empty catalogue. A failure here would make loadHistory() show a warning in
    // a model that has no history to read.
    QCoro::Task<Result<HistoryCatalog>> history(HistoryRequest) override { co_return HistoryCatalog{}; }
    QCoro::Task<Result<HistoryScan>> scanHistory(HistoryRequest, CancelToken) override { co_return failUser(unavailable); }
    QCoro::Task<Result<HistoryPreview>> readHistory(HistoryRequest, CancelToken) override { co_return failUser(unavailable); }
    QCoro::Task<Result<Location>> locateHistory(HistoryRequest, CancelToken) override { co_return failUser(unavailable); }
    QCoro::Task<Result<std::optional<QString>>> connect(AssistantInstalls, PairingCode) override { co_return failUser(unavailable); }
    QCoro::Task<Result<std::optional<QString>>> pairAgain(PairingCode) override { co_return failUser(unavailable); }
    QCoro::Task<Result<>> start(std::optional<AssistantInstalls>) override { co_return failUser(unavailable); }
    QCoro::Task<Result<>> stop() override { co_return Result<>(); }
    void requireUpdate() override {}
    QCoro::Task<Result<QString>> copyClaudeSession(QString) override { co_return failUser(unavailable); }
    AssistantInstalls detectAssistants() override { return {}; }
    Result<> openClaudeSession(QString, QString, QUuid) override { return failUser(unavailable); }
    Result<> openHistoryResume(ImportedSession, QString) override { return failUser(unavailable); }
};
struct InertSocket final : AppModelSocket {
    // Both handlers are dropped, so with this socket neither socketEvent() nor conversationChanged
    // is triggered from its side.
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
struct InertAnalytics final : AppModelAnalytics {
    // Made once and returned for both contexts, so the comparisons made before and after a sign-in
    // attempt match for the life of the object.
    QUuid id = QUuid::createUuid();
    void configure(bool) override {}
    void setAccount(const std::optional<QString> &, bool) override {}
    void capture(const QString &, const QVariantMap &) override {}
    QUuid context() const override { return id; }
    QUuid preferenceContext() const override { return id; }
    bool excluded(const AuthUser &) const override { return false; }
};
struct InertNotifier final : AppModelNotifier {
    // The posting code asks this first and skips building a message when it is false.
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
// Reports no work in progress, and both quit preparations answer true at once, so a quit has
// nothing here to wait for.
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
    // Each call of this service ends as cancelled, the outcome that stands for "nothing happened"
    // and not for an error to show.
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
    // Bound to timelineService, which has to stay declared above it.
    TimelineStore timeline{timelineService, Clock::system()};
    InertChatService chatService;
    MarlChatStore chat{chatService, Clock::system(), {}};
    // Never signed in, so it neither records nor loads anything.
    MeetingRecorder meetings{QString(), defaults, {}, {}};

    // Hands out plain pointers to this object's own members, so the Inert must live as long as
    // whatever uses the set. Both constructors that create one keep it in m_inert.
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
        // Set before the recorder is handed out, so the model never sees this recorder outside
        // preview mode.
        meetings.previewMode = true;
        d.meetings = &meetings;
        // Paths still show with "~" in previews.
        d.home = QDir::homePath();
        return d;
    }
};

// The cast selects the constructor that takes an updater, since a bare nullptr doesn't say which
// pointer type is meant.
AppModel::AppModel(QObject *parent) : AppModel(static_cast<MandatoryUpdater *>(nullptr), parent) {}

// Passes an empty replacement function, which leaves the inert set as it is.
AppModel::AppModel(MandatoryUpdater *updates, QObject *parent) : AppModel(updates, {}, parent) {}

namespace {
// Lets a caller swap single services in the inert set. It runs inside the initialiser list, so a
// replaced clock is already in place when m_clock is bound to it.
AppModelDependencies adjusted(AppModelDependencies d, const std::function<void(AppModelDependencies &)> &replace)
{
    if (replace)
        replace(d);
    return d;
}
} // namespace

// Builds a model on inert services, with the caller's replacements applied. Unlike the constructor
// that takes dependencies, it reads no saved folders, onboarding flag or Grok preference from the
// defaults.
AppModel::AppModel(MandatoryUpdater *updates, const std::function<void(AppModelDependencies &)> &replace, QObject *parent)
    : QObject(parent), m_inert(std::make_unique<Inert>()), m_deps(adjusted(m_inert->dependencies(), replace)), m_clock(*m_deps.clock)
{
    // The default updater works on the inert defaults and the system clock, even if the caller
    // replaced those two services for the model.
    m_updates = updates ? updates : new MandatoryUpdater(BundleInfo::main(), m_inert->defaults, Clock::system(), {}, this);
    // Takes ownership of a passed updater as well; the destructor deletes it in either case.
    m_updates->setParent(this);
    m_setup = SetupProgress::fresh(m_clock.now());
    // Needs m_updates and the awake service in place, as it connects to signals of both.
    connectShellSignals();
    followConversation();
    followAwake();
    installChatDevice();
    followMeetings();
    // The timeline can outlast the model, so its callback holds a guarded pointer and does nothing
    // once the model is gone.
    QPointer<AppModel> self(this);
    m_deps.timeline->onNotice = [self](const AppModelNotice &notice) {
        if (self)
            self->setNotice(notice);
    };
}

// The chat sends this computer's device id as the connector's configuration records it.
void AppModel::installChatDevice()
{
    QPointer<AppModel> self(this);
    // The id is looked up each time the chat asks, so pairing again or losing the configuration
    // shows without installing the callback anew.
    m_deps.chat->currentDeviceID = [self]() -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return self->thisDeviceId();
    };
}

// The recorder asks who is signed in; the shell's menu, tray badge and quit read its phase and
// offer through the model; the menu's record command and the meeting notifications reach it here.
void AppModel::followMeetings()
{
    MeetingRecorder *recorder = m_deps.meetings;
    QPointer<AppModel> self(this);
    // Evaluated on each question, so the recorder follows sign-in and sign-out without being told.
    // A destroyed model counts as signed out.
    recorder->isSignedIn = [self] { return self && self->user().has_value(); };
    // Copies phase and offer together, whichever of the two signals arrived, so the model's pair
    // comes from one reading of the recorder.
    const auto mirror = [this, recorder] {
        setMeetingsPhase(recorder->phaseName());
        setMeetingOfferPresent(recorder->offer().has_value());
    };
    connect(recorder, &MeetingRecorder::phaseChanged, this, mirror);
    connect(recorder, &MeetingRecorder::offerChanged, this, mirror);
    // The signals report later changes only, so the values the recorder already holds are copied
    // once by hand.
    mirror();
    // The recorder is the context object, so Qt drops the connection when either the model or the
    // recorder is destroyed.
    connect(this, &AppModel::meetingRecordingToggleRequested, recorder, [recorder] {
        // The phase is read again when the command runs.
        const MeetingRecorder::Phase phase = recorder->phase();
        if (phase == MeetingRecorder::Phase::recording || phase == MeetingRecorder::Phase::starting)
            recorder->stop();
        else
            recorder->record();
    });
    connect(this, &AppModel::meetingNotificationAnswered, recorder, &MeetingRecorder::notificationAnswered);
}

void AppModel::followConversation()
{
    QPointer<AppModel> self(this);
    // The signal carries no data: listeners read the new state through conversation(), which asks
    // the socket.
    m_deps.socket->setStateHandler([self] {
        if (self)
            emit self->conversationChanged();
    });
}

// Builds a model on the caller's services. Lifecycle, chat and meetings may be null and are filled
// in from inert ones; clock, defaults, timeline, awake, socket and profile are used without a
// check and must be set.
AppModel::AppModel(AppModelDependencies dependencies, MandatoryUpdater *updates, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_clock(*m_deps.clock), m_updates(updates)
{
    // Runs before the connecting calls below, which use the chat and the recorder directly. One
    // Inert covers all three gaps and is made only if there is one.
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
    // Here the default updater shares the caller's defaults and clock, so what it stores lives
    // beside the model's own settings.
    if (!m_updates)
        m_updates = new MandatoryUpdater(BundleInfo::main(), *m_deps.defaults, m_clock, {}, this);
    m_updates->setParent(this);
    connectShellSignals();
    followConversation();
    installChatDevice();
    followMeetings();
    // Must be set before the preference is written and before followAwake() runs, as both branch
    // on it.
    m_previewMode = m_deps.previewMode;
    m_setup = SetupProgress::fresh(m_clock.now());
    UserDefaults &defaults = *m_deps.defaults;
    // Entries that aren't strings are skipped. The list is filled directly and not through
    // setSavedFolders(), which would write it straight back to the defaults.
    if (const auto folders = defaults.array(savedFoldersKey)) {
        for (const QVariant &v : *folders) {
            if (v.typeId() == QMetaType::QString)
                m_savedFolders.append(v.toString());
        }
    }
    // A missing value counts as not finished, so a first launch shows the onboarding.
    m_onboardingComplete = defaults.boolean(onboardingCompleteKey).value_or(false);
    // An assistant approving its own steps is an access right: off unless the user turned it on.
    m_grokRunsWithoutAsking = defaults.boolean(grokRunWithoutAskingKey).value_or(false);
    // Repeated at each launch, so the copy kept by the writer agrees with the stored setting even
    // if it was changed or lost in between. A preview leaves it alone.
    if (!m_previewMode && m_deps.writeGrokPreference)
        m_deps.writeGrokPreference(m_grokRunsWithoutAsking);

    QPointer<AppModel> self(this);
    m_deps.timeline->onNotice = [self](const AppModelNotice &notice) {
        if (self)
            self->setNotice(notice);
    };
    // Comes after the onboarding flag is loaded, because the account mirrors include whether
    // onboarding is needed.
    syncAccountView();
    followAwake();
}

// Cancels waiting work before the members go: the lifetime token first, then the poll loop and the
// automatic setup, each of which exists only once started.
AppModel::~AppModel()
{
    m_lifetime.cancel();
    if (m_poll)
        m_poll->cancel();
    if (m_automaticSetupTask)
        m_automaticSetupTask->cancel.cancel();
    // The updater may hold on to the defaults: it goes first.
    delete m_updates;
    m_updates = nullptr;
}

AppModel *AppModel::instance()
{
    // The fallback is created the first time somebody asks without a registered model. It is
    // static, so it lives until the program ends, and setInstance() can still replace it later.
    if (!s_instance) {
        static AppModel fallback(nullptr);
        s_instance = &fallback;
    }
    return s_instance;
}

void AppModel::setInstance(AppModel *model)
{
    // Ownership stays with the caller. Null is allowed and sends the next instance() call to the
    // fallback.
    s_instance = model;
}

AppModel *AppModel::create(QQmlEngine *, QJSEngine *)
{
    AppModel *model = instance();
    // The engine would otherwise be free to delete the object it gets from this factory, and this
    // one belongs to C++ and may be a static.
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

// The mirrors the views read follow the real account state.
void AppModel::syncAccountView()
{
    const auto u = user();
    // The details are filled before hasUser turns on, and in the other branch cleared after it
    // turns off. Code that reacts to hasUser thus doesn't find a user with blank fields.
    if (u) {
        setUserId(u->id);
        setUserEmail(u->email.value_or(QString()));
        setUserDisplayName(u->displayName());
        setUserInitials(u->initials());
        setHasUser(true);
    } else {
        setHasUser(false);
        setUserId({});
        setUserEmail({});
        setUserDisplayName({});
        setUserInitials({});
    }
    // Three words for the views: signed in wins, then loading, and whatever remains is signed out.
    setAccount(m_accountState.isSignedIn() ? QStringLiteral("signedIn")
                                           : m_accountState.isLoading() ? QStringLiteral("loading")
                                                                        : QStringLiteral("signedOut"));
    setNeedsOnboarding(onboardingNeeded());
}

void AppModel::syncDecisionCount()
{
    const QList<PendingDecision> decisions = pendingDecisions();
    QStringList ids;
    for (const auto &d : decisions)
        ids.append(d.id());
    // Compares ids and their order, so a poll that brings the same decisions leaves the list rows
    // untouched. Decisions replaced by an equal number of others still update the rows, though the
    // count stays the same.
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
    // The old page is kept because closing the project conversation depends on leaving the
    // projects page. Setting that page again while on it leaves the conversation open.
    const AppPage old = m_page;
    if (assign(m_page, page))
        emit pageChanged();
    // Path and open session are cleared together, since the session was shown as part of that
    // project.
    if (old == AppPage::projects && page != AppPage::projects && m_projectConversationPath) {
        setProjectConversationPath(std::nullopt);
        setOpenSessionKey(std::nullopt);
    }
    // Runs on each request for the profile page, even when it is already showing, and forces a
    // reload of the profile.
    if (page == AppPage::profile && !m_previewMode)
        refreshProfile(true);
}

void AppModel::setPageName(const QString &name)
{
    // A name that matches no page is ignored and the current page stays.
    if (const auto page = appPageFromRaw(name))
        setPage(*page);
}

void AppModel::setAccountState(AccountState account)
{
    // Both ids are read before the move below empties the argument.
    const auto oldId = m_accountState.userId();
    const auto newId = account.userId();
    if (assign(m_accountState, std::move(account)))
        emit accountStateChanged();
    // Only a different user id clears the per-account data. A signed-in user whose name changes
    // keeps history and snapshot; going from nobody to "u1", or from "u1" to "u2", resets. The new
    // state is already stored by then, so code called by the reset sees the new user.
    if (oldId != newId)
        resetAccountState(newId);
    syncAccountView();
}

void AppModel::setLink(LinkState link)
{
    // The signal goes out only when assign reports a change, so polling with equal values wakes no
    // view. The plain setters below have the same form.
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

void AppModel::setNavigation(SessionNavigation navigation)
{
    // Equal values are silent here, in contrast to setOpenSessionKey(), which announces a
    // navigation even to the same key.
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
    // Turning an id on twice, or off when it isn't there, changes nothing and sends no signal.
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
        // value() gives an empty string for an absent id, so contains() is needed to tell a stored
        // empty message from no message.
        if (m_inboxErrors.value(id) == *error && m_inboxErrors.contains(id))
            return;
        m_inboxErrors.insert(id, *error);
    } else if (!m_inboxErrors.remove(id)) {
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
    // Written from the member and not the argument, whether or not the list changed; only the
    // signal depends on a change.
    if (!m_previewMode)
        m_deps.defaults->setValue(savedFoldersKey, QVariant(m_savedFolders));
}

void AppModel::setOnboardingComplete(bool complete)
{
    if (assign(m_onboardingComplete, complete))
        emit onboardingCompleteChanged();
    // Depends on the flag just stored, so it has to follow the assignment.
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
        // The writer is optional. It gets the same value as the defaults, and the constructor
        // passes the stored one on again at the next launch.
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
    // There is a single notice slot, so a warning replaces whatever notice was showing.
    setNotice(AppModelNotice::make(AppModelNotice::Tone::warning, text));
}

// ---- derived views ----

std::optional<AuthUser> AppModel::user() const
{
    const AuthUser *signedIn = m_accountState.user();
    if (!signedIn)
        return std::nullopt;
    // Works on a copy, so the profile's name is laid over the account for readers while the stored
    // account stays as the sign-in service reported it.
    AuthUser u = *signedIn;
    // The profile may still belong to the previous account; its name counts only if its owner is
    // the user signed in now.
    if (m_deps.profile->owner() == u.id) {
        if (const auto name = m_deps.profile->name())
            u.name = name;
    }
    return u;
}

std::optional<QString> AppModel::thisDeviceId() const
{
    // Without a connector configuration this computer has no identity with the service, and
    // everything asking for "this device" comes out empty.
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
    // Sessions on other paired computers don't count. The awake service asks this through its
    // tasksRunning callback.
    const auto sessions = thisMacSessions();
    return std::any_of(sessions.cbegin(), sessions.cend(), [](const MacSession &s) { return s.state() == MacSessionState::busy; });
}

std::optional<MacDevice> AppModel::projectDevice() const
{
    // This computer counts for projects only when someone is signed in, the service lists it, its
    // connection is switched on, it isn't waiting for approval and its token hasn't expired.
    auto device = thisDevice();
    if (!user() || !device || !device->connectionEnabled || device->pendingApproval || device->tokenExpired)
        return std::nullopt;
    return device;
}

QList<ProjectSummary> AppModel::projects() const
{
    // Saved folders keep their order and come first; the project folders of imported sessions
    // follow, each once.
    QStringList folders = m_savedFolders;
    for (const auto &s : m_importedSessions) {
        if (!folders.contains(s.project))
            folders.append(s.project);
    }
    // When this computer can't be used for projects, an empty snapshot is handed over, so the
    // account's sessions add nothing and the folders are all the catalogue has to work with.
    return ProjectCatalog::build(projectDevice() ? m_snapshot : MacSnapshot::empty(), thisDeviceId(), folders);
}

QList<PendingDecision> AppModel::pendingDecisions() const
{
    // Starts from the snapshot's decisions and adds those the live socket already knows. If the
    // snapshot has decision 7 of session s1 and the socket has 7 and 8 of s1, the result is 7
    // followed by 8.
    QList<PendingDecision> out = m_snapshot.decisions;
    const AssistantConversationState state = m_deps.socket->state();
    if (!state.sessionKey)
        return out;
    const auto parts = splitSessionKey(*state.sessionKey);
    if (!parts)
        return out;
    const auto &[deviceId, provider, sessionId] = *parts;
    for (const auto &decision : state.decisions) {
        // Matches on decision id and session id together, as the decision id alone isn't taken to
        // be unique across sessions. The growing list is searched, so a repeat within the socket's
        // own list is dropped too.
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
    // A signed-out user sees onboarding even if it was finished before, since it includes signing
    // in.
    return !user() || !m_onboardingComplete;
}

// ---- per-account reset, history and profile ----

void AppModel::resetAccountState(const std::optional<QString> &owner)
{
    // Renewed before anything else: loads and refreshes begun for the previous account hold the
    // old id and drop their results when they resume.
    m_accountGeneration = QUuid::createUuid();
    setImportedSessions({});
    setHistoryBusy(false);
    setHistoryResumeID(std::nullopt);
    if (owner && !m_previewMode) {
        // Runs once this reset has finished.
        QPointer<AppModel> self(this);
        const QString who = *owner;
        const QUuid generation = m_accountGeneration;
        // The generation travels with the queued call, so if another reset comes first, the
        // history read for this one is thrown away on arrival.
        QMetaObject::invokeMethod(
            this, [self, who, generation] {
                if (self)
                    self->loadHistory(who, generation);
            },
            Qt::QueuedConnection);
    }
    // Stopped before the data is cleared, so the socket isn't left delivering the previous
    // account's conversation. A later refresh opens it again once the link allows.
    m_deps.socket->stop();
    setSnapshot(MacSnapshot::empty());
    setSnapshotLoaded(false);
    setSnapshotError(std::nullopt);
    setLink(LinkState::Kind::unknown);
    setProjectConversationPath(std::nullopt);
    setOpenSessionKey(std::nullopt);
    // Forgotten so that decisions of the new account are announced as new.
    m_knownDecisions.clear();
    // Without this, the next snapshot would find the old account's busy sessions gone and treat
    // them as finished.
    m_busyKeys.clear();
    // Cleared in one go with a single signal, where setAnswering() would send one for each id.
    if (!m_answeringInbox.isEmpty()) {
        m_answeringInbox.clear();
        emit answeringInboxChanged();
    }
    if (!m_inboxErrors.isEmpty()) {
        m_inboxErrors.clear();
        emit inboxErrorsChanged();
    }
    m_approving = false;
    // The outage timer and its warning start afresh, so time lost under one account doesn't count
    // towards a warning for the next.
    m_warnedDisconnected = false;
    m_disconnectedSince.reset();
    setNotice(std::nullopt);
    setActivity(std::nullopt);
    setEmailCodeSent(false);
    // The profile, the chat (the first companion), the timeline, then the others (computer
    // control, dictation, meetings).
    m_deps.profile->reset(owner);
    // Position carries meaning: the first companion hears of the change before the timeline and
    // the rest after it. Null entries are skipped but still keep their place.
    const QList<AppModelCompanion *> &companions = m_deps.companions;
    if (!companions.isEmpty() && companions.first())
        companions.first()->accountChanged(owner);
    m_deps.timeline->reset(owner);
    for (qsizetype i = 1; i < companions.size(); ++i) {
        if (companions[i])
            companions[i]->accountChanged(owner);
    }
    // The running setup is stopped before its state is replaced, so the fresh values below aren't
    // set under a task still at work.
    stopAutomaticSetup();
    setAutomaticConnection({});
    setClaudeSessionLaunch({});
    setCopyingSessionKey(std::nullopt);
    setSetup(SetupProgress::fresh(m_clock.now()));
}

QCoro::Task<void> AppModel::loadHistory(QString owner, QUuid generation)
{
    QPointer<AppModel> self(this);
    // Remembered so that a change to the imported sessions made during the wait can be noticed;
    // the list read before that change must not replace the newer one.
    const QUuid revision = m_historyRevision;
    HistoryRequest request;
    request.action = HistoryRequest::Action::list;
    request.owner = owner;
    const auto catalog = co_await m_deps.connector->history(request);
    // The pointer is tested first because the model may be gone. A different generation means the
    // account was reset and this list belongs to the one before.
    if (!self || self->m_accountGeneration != generation)
        co_return;
    if (!catalog) {
        self->warn(catalog.error().message());
        co_return;
    }
    // An import in progress also blocks the update, so that work keeps control of the list until
    // it is done.
    if (self->m_historyRevision == revision && !self->m_historyBusy)
        self->setImportedSessions(catalog->entries);
}

QCoro::Task<void> AppModel::refreshProfile(bool force)
{
    const auto u = user();
    // Nothing is loaded in preview or without a user, so callers such as setPage() needn't check
    // first.
    if (m_previewMode || !u)
        co_return;
    QPointer<AppModel> self(this);
    co_await m_deps.profile->refresh(u->id, force, profileLoader(*u));
    // The profile may have brought a new name, which user() lays over the account, so the mirrors
    // are copied again.
    if (self)
        self->syncAccountView();
}

QCoro::Task<Result<ProfileLoad>> AppModel::loadProfile(QPointer<AppModel> model, AuthUser user)
{
    // The profile store decides when to call the loader, and the model may have gone by then.
    if (!model)
        co_return failCancelled();
    // Both requests run at once; the user request is dropped when the profile fails.
    CancelSource userRequest;
    // The task is started here and awaited further down. QCoro tasks run at once up to their first
    // wait, so this request is under way while the profile is fetched.
    auto refreshed = model->m_deps.auth->refreshUser(userRequest.token());
    auto profile = co_await model->m_deps.backend->profile({});
    if (!profile) {
        userRequest.cancel();
        // The cancelled request is still awaited, so it has ended before this coroutine and the
        // cancel source it uses go away.
        co_await std::move(refreshed);
        co_return std::unexpected(profile.error());
    }
    const auto fresh = co_await std::move(refreshed);
    // A failed user refresh isn't an error: the user the load began with is returned beside the
    // new profile. Only a failed profile fails the whole load.
    co_return ProfileLoad{*profile, fresh ? *fresh : user};
}

// ---- start-up, polling and refresh ----

// Callbacks are made outside coroutines: g++ 12 miscounts the weak references that lambdas
// capture from a coroutine frame.
void AppModel::installStartCallbacks()
{
    QPointer<AppModel> self(this);
    // With the model gone the answer is false, so it can't keep the computer awake on behalf of
    // tasks nobody is tracking.
    m_deps.awake->tasksRunning = [self] { return self && self->thisMacBusy(); };
    m_deps.awake->onHoldEnded = [self](const AwakeEnd &end) {
        if (self)
            self->awakeEnded(end);
    };
    m_deps.awake->onAwakeSeconds = [self](double seconds) {
        if (self) {
            self->m_deps.stats->addAwakeSeconds(seconds);
            emit self->statsChanged();
        }
    };
    m_deps.socket->setEventHandler([self](const AssistantServerEvent &event) {
        if (self)
            self->socketEvent(event);
    });
    // Has to be installed before restore() is called. start() sets the account itself only when
    // there is none; a restored user reaches the model through this listener.
    m_deps.auth->setListener([self](std::optional<AuthUser> user, quint64 revision) {
        if (self)
            self->accountChanged(user, revision);
    });
}

AppModelProfiles::Loader AppModel::profileLoader(const AuthUser &startedFor)
{
    QPointer<AppModel> self(this);
    // The user is bound into the loader, so a late call still falls back to the account it was
    // made for and not to whoever is signed in by then.
    return [self, startedFor]() { return loadProfile(self, startedFor); };
}

QCoro::Task<void> AppModel::start()
{
    // The flag is set before the first wait, so a second call returns at once, even while the
    // first is still restoring the account.
    if (m_started)
        co_return;
    m_started = true;
    QPointer<AppModel> self(this);
    m_deps.analytics->configure(m_previewMode);
    installStartCallbacks();
    m_deps.awake->start();
    for (AppModelCompanion *companion : std::as_const(m_deps.companions)) {
        if (companion)
            companion->start();
    }
    // Assistants and connector state are read before the account is restored, so the views have
    // local facts to show while that request runs.
    setInstalls(m_deps.connector->detectAssistants());
    setLocal(m_deps.connector->readState());
    const auto restored = co_await m_deps.auth->restore();
    if (!self)
        co_return;
    // Moves the model to signed out. The other case is handled by the auth listener and
    // afterSignIn() below.
    if (!restored) {
        m_deps.analytics->setAccount(std::nullopt, false);
        setAccountState(AccountState::signedOut());
    }
    // Sent after the account question is settled, so the event isn't recorded before analytics
    // knows whether somebody is signed in.
    m_deps.analytics->capture(QStringLiteral("mac_app_opened"), {});
    if (restored)
        co_await afterSignIn();
    // Polling begins after the first sign-in work has finished, and also when nobody is signed in,
    // since refresh() keeps the local state current even then.
    if (self)
        self->startPolling();
}

void AppModel::startPolling()
{
    // Ends an earlier loop, so calling this again replaces the polling and doesn't double it. The
    // old loop holds its own token and leaves at its next check.
    if (m_poll)
        m_poll->cancel();
    m_poll = std::make_unique<CancelSource>();
    pollLoop(QPointer<AppModel>(this), m_poll->token());
}

QCoro::Task<void> AppModel::pollLoop(QPointer<AppModel> model, CancelToken token)
{
    // Takes a guarded pointer and a token as values, so the loop depends on neither the model nor
    // its cancel source staying alive between steps.
    while (model && !token.isCancelled()) {
        co_await model->refresh();
        if (!model || token.isCancelled())
            co_return;
        // The pause starts after the refresh has finished, so the loop's own refreshes don't
        // overlap. Its length, 5 seconds with the window visible and 20 without, is chosen when
        // the pause begins.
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
    // Read before the account check, so the views learn of a connector that starts or stops even
    // while nobody is signed in.
    setLocal(m_deps.connector->readState());
    if (!m_accountState.isSignedIn()) {
        setLink(LinkState::Kind::unknown);
        co_return;
    }
    // Compared after each wait that leads to storing something, to notice that the account was
    // reset in between.
    const QUuid generation = m_accountGeneration;
    // Not awaited: a slow profile must not hold back the snapshot.
    refreshProfile(false);
    const auto fetched = co_await m_deps.backend->snapshot();
    if (!self || self->m_accountGeneration != generation)
        co_return;
    // On failure the last good snapshot stays and only the error is set, so the views keep their
    // lists while the service is out of reach.
    if (fetched) {
        setSnapshotError(std::nullopt);
        applySnapshot(*fetched);
    } else {
        const QString message = fetched.error().message();
        setSnapshotError(message.isEmpty() ? QStringLiteral("Could not reach Marl.") : message);
    }
    // Follows the snapshot, since the link is worked out from the stored snapshot, its loaded flag
    // and the local state. It runs after a failure too, because the local state may have changed.
    computeLink();

    {
        // The link alone isn't enough: after a failed fetch it may still rest on the older
        // snapshot.
        const bool healthy = m_link.kind == LinkState::Kind::connected && !m_snapshotError;
        // Works on a copy and puts it back through the setter, so claudeSessionLaunchChanged is
        // sent only if observe() altered something.
        ClaudeSessionLaunch launch = m_claudeSessionLaunch;
        // When the connection isn't healthy an empty list is passed, so a session from a stale
        // snapshot can't be taken for the new one having connected.
        const bool connected = launch.observe(healthy ? m_snapshot.sessions : QList<MacSession>(), thisDeviceId(), m_clock.now());
        setClaudeSessionLaunch(std::move(launch));
        if (connected)
            setNotice(AppModelNotice::make(AppModelNotice::Tone::success, QStringLiteral("Your new Claude session is connected.")));
    }
    co_await approveThisMacIfWaiting();
    if (!self)
        co_return;
    // The approval call may have waited long enough for an account change, and the rest would then
    // act on the wrong account.
    if (m_accountGeneration != generation)
        co_return;

    // Setup problems that a working connection has proved out of date. Other codes stay on screen,
    // as does an issue whose cleanup needs a look.
    static const QStringList overtaken{QStringLiteral("CONNECTION_TIMEOUT"), QStringLiteral("ACCOUNT_CHECK_FAILED"),
                                       QStringLiteral("APPROVAL_REQUIRED"), QStringLiteral("CONNECTION_DISABLED")};
    if (!m_setup.running && !m_snapshotError && m_link.kind == LinkState::Kind::connected && m_setup.issue
        && !m_setup.issue->cleanupNeedsReview && overtaken.contains(m_setup.issue->code)) {
        // Built as a copy and set once, so observers see the finished checklist and the cleared
        // issue together.
        SetupProgress finished = m_setup;
        finished.reached = QList<ConnectorSetupStage>(ConnectorSetupStages::checklist.begin(), ConnectorSetupStages::checklist.end());
        finished.current.reset();
        finished.issue.reset();
        finished.finished = true;
        setSetup(std::move(finished));
    }
    // Uses the link computed above. The automatic setup and the connection watch come after it for
    // the same reason.
    manageSocket();
    // The computer-control socket another copy held: taken over once that copy has let it go.
    if (!m_preparingToQuit && !updatePending() && m_local.running && m_deps.lifecycle->computerServerWaiting())
        m_deps.lifecycle->startWaitingComputerServer();
    scheduleAutomaticSetup();
    watchConnection();
    if (m_preparingToQuit || updatePending())
        co_return;

    // Recovery is for a connection that setup had already finished and that has since dropped: the
    // device is enabled and the service reachable, yet the link is stopped or still connecting.
    const auto device = thisDevice();
    if (!m_setup.running && !m_snapshotError && device && device->connectionEnabled
        && m_automaticConnection.kind == AutomaticMacConnection::Kind::finished
        && (m_link.kind == LinkState::Kind::stopped || m_link.kind == LinkState::Kind::connecting)) {
        const auto failure = co_await m_deps.connector->recoverIfNeeded();
        if (!self)
            co_return;
        // Checked again after the wait: the account may have changed, or the user may have paused
        // the automatic connection, and neither may be overwritten.
        if (failure && failure->previousAppRunning && m_accountGeneration == generation
            && m_automaticConnection.kind != AutomaticMacConnection::Kind::paused) {
            // Looked up afresh, since the copy taken before the recovery may no longer match the
            // snapshot.
            const auto current = thisDevice();
            // Gives the running previous app 5 seconds from now before the next attempt.
            setAutomaticConnection(AutomaticMacConnection::waitingForPreviousApp(
                m_clock.now().addSecs(5), current ? std::optional<QString>(current->id) : std::nullopt));
        }
    }
}

// ---- snapshot, link and socket ----

void AppModel::applySnapshot(const MacSnapshot &snapshot)
{
    // Copied before the set is rebuilt, because the difference between old and new is what shows a
    // finished session. On the first snapshot it is empty and nothing is announced.
    const QSet<QString> previousBusy = m_busyKeys;
    // Stored first: postFinished() and noteDecisions() look sessions up in m_snapshot and need the
    // new one.
    setSnapshot(snapshot);
    if (m_projectConversationPath) {
        // The open project conversation closes when the new snapshot no longer has that session in
        // that project.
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
    // A key that was busy and isn't now has ended its work: with {a, b} before and {b} now, a is
    // passed on. Whether that deserves a notification is decided in postFinished().
    for (const QString &key : previousBusy) {
        if (!m_busyKeys.contains(key))
            postFinished(key);
    }
    noteDecisions(m_snapshot.decisions);
    // Needed on every snapshot, since answered decisions leave the list without passing through
    // noteDecisions().
    syncDecisionCount();
}

// A pure function of its arguments in which the first matching rule wins, so the order of the
// tests is the priority between states.
LinkState AppModel::linkState(const ConnectorLocalState &local, bool snapshotLoaded, const MacSnapshot &snapshot)
{
    using K = LinkState::Kind;
    if (!local.config)
        return local.installed ? K::notLinked : K::notInstalled;
    // Until a snapshot has arrived the service's view is unknown, so only the local process
    // decides, and "connected" can't be reported yet.
    if (!snapshotLoaded)
        return local.running ? K::connecting : K::stopped;
    // The connector can learn that its credentials are refused before the service shows it, so its
    // own status is considered beside the device record.
    const bool signInAgain = local.status && local.status->state == QLatin1String("authentication_required");
    const auto device = snapshot.device(local.config->deviceId());
    // A configuration for a device this account doesn't list usually means the computer belongs to
    // another account, unless the connector says it simply has to sign in again.
    if (!device)
        return signInAgain ? K::signInAgain : K::linkedElsewhere;
    // Tested before the token, so a computer waiting for approval shows its code even if it would
    // also have to sign in.
    if (device->pendingApproval)
        return LinkState::waitingForApproval(device->approvalCode);
    if (device->tokenExpired || signInAgain)
        return K::signInAgain;
    // The connector must be running and say so itself in both fields, which rules out a status
    // left behind by a process that has ended.
    const bool locallyConnected = local.running && local.status && local.status->state == QLatin1String("connected")
                                  && local.status->connected == true;
    // Both sides have to agree. If the service still says connected but the process has stopped,
    // the result is stopped; if the process runs and the service doesn't see it, it is connecting.
    if (device->connected && locallyConnected)
        return K::connected;
    return local.running ? K::connecting : K::stopped;
}

void AppModel::computeLink()
{
    setLink(linkState(m_local, m_snapshotLoaded, m_snapshot));
}

void AppModel::manageSocket()
{
    if (!m_accountState.isSignedIn())
        return;
    // Opening is allowed while the link is still connecting, so the socket can be ready by the
    // time it is up.
    if (m_link.kind != LinkState::Kind::connected && m_link.kind != LinkState::Kind::connecting)
        return;
    // Called on every refresh, so an enabled socket is left alone. Nothing here closes it;
    // resetAccountState() does that.
    if (m_deps.socket->enabled())
        return;
    m_deps.socket->connectEnabled();
}

// ---- notifications and the connection watch ----

namespace {

// The first 240 characters as a reader counts them, so no character is ever split.
QString cut(const QString &body)
{
    return text::graphemePrefix(body, 240);
}

} // namespace

void AppModel::postFinished(const QString &conversationKey)
{
    // A session that has left the snapshot, or that went from busy to some state other than ready,
    // isn't announced as finished.
    const auto it = std::find_if(m_snapshot.sessions.cbegin(), m_snapshot.sessions.cend(),
                                 [&](const MacSession &s) { return s.conversationKey() == conversationKey; });
    if (it == m_snapshot.sessions.cend() || it->state() != MacSessionState::ready)
        return;
    // Without the callback the app counts as being in the background, so the notification is
    // posted and not held back.
    const bool active = m_deps.applicationActive && m_deps.applicationActive();
    // The user is spared a message about the conversation in front of them. That takes all three:
    // the app active, this session open, and the page or project that shows it.
    if (active && m_navigation.displayed == conversationKey) {
        const bool onSessions = m_page == AppPage::sessions;
        bool inProject = false;
        if (m_projectConversationPath) {
            const auto shown = projectSession(conversationKey, *m_projectConversationPath);
            inProject = shown && *shown == *it;
        }
        if (onSessions || inProject)
            return;
    }
    if (!m_deps.notifier->available())
        return;
    // The time in seconds makes the id new on each occasion, so a session that finishes again
    // later isn't merged with its earlier notification.
    const QString id = QStringLiteral("done-") + conversationKey + u'-'
                       + QString::number(m_clock.now().toSecsSinceEpoch());
    const QString body = it->displayTitle() + QStringLiteral(" \u00B7 ") + ProjectCatalog::displayPath(it->cwd(), m_deps.home);
    m_deps.notifier->post(id, displayName(it->provider()) + QStringLiteral(" finished"), cut(body), QStringLiteral("sessions"));
}

void AppModel::noteDecisions(const QList<PendingDecision> &decisions)
{
    // Called with the snapshot's decisions and with the socket's; the set of known ids makes sure
    // a decision that arrives both ways is announced once.
    for (const auto &d : decisions) {
        const QString id = d.id();
        if (m_knownDecisions.contains(id))
            continue;
        // Marked as known before the notifier is asked, so decisions that arrive while
        // notifications are off aren't all posted when they are turned on.
        m_knownDecisions.insert(id);
        std::optional<QString> project;
        // Finds the session's folder to name the project. If the session isn't in the snapshot
        // yet, as can happen with a socket event, the message has the title alone.
        for (const auto &s : m_snapshot.sessions) {
            if (s.id() == d.sessionId && s.deviceId() == d.deviceId) {
                project = lastPathComponent(s.cwd());
                break;
            }
        }
        if (!m_deps.notifier->available())
            continue;
        QString body = d.decision.title;
        if (project && !project->isEmpty())
            body += QStringLiteral(" \u00B7 ") + *project;
        m_deps.notifier->post(QStringLiteral("decision-") + id, displayName(d.provider) + QStringLiteral(" needs your OK"),
                             cut(body), QStringLiteral("sessions"));
    }
    // Keeps the set from growing without end. Above 500 ids it is rebuilt from the list just
    // handled, so those decisions aren't announced a second time.
    if (m_knownDecisions.size() > 500) {
        m_knownDecisions.clear();
        for (const auto &d : decisions)
            m_knownDecisions.insert(d.id());
    }
}

void AppModel::socketEvent(const AssistantServerEvent &event)
{
    // Other kinds of event are ignored here; only a state payload carries decisions.
    const auto *state = std::get_if<AssistantServerEvent::StatePayload>(&event.payload);
    if (!state)
        return;
    const auto parts = splitSessionKey(state->sessionKey);
    if (!parts)
        return;
    const auto &[deviceId, provider, sessionId] = *parts;
    // Built for the notifications and not stored: the count below is taken from
    // pendingDecisions(), which reads the socket's own state.
    QList<PendingDecision> decisions;
    for (const auto &d : state->decisions)
        decisions.append(PendingDecision{deviceId, provider, sessionId, d});
    noteDecisions(decisions);
    syncDecisionCount();
}

void AppModel::watchConnection()
{
    // Losing the connection is worth a warning only once setup was finished and somebody is signed
    // in.
    if (!m_onboardingComplete || !m_accountState.isSignedIn())
        return;
    using K = LinkState::Kind;
    // A working link ends the outage and re-arms the warning for the next one.
    if (m_link.kind == K::connected) {
        m_disconnectedSince.reset();
        m_warnedDisconnected = false;
        return;
    }
    // No warning is given while the app is reconnecting by itself, while the user has paused it,
    // or in states that aren't an outage, such as waiting for approval. The start of an outage
    // already noted is kept.
    if (automaticallyReconnecting() || m_automaticConnection.kind == AutomaticMacConnection::Kind::paused
        || (m_link.kind != K::stopped && m_link.kind != K::connecting && m_link.kind != K::signInAgain))
        return;
    const QDateTime now = m_clock.now();
    // Set on the first poll that finds the link down, so the outage is measured from when it was
    // noticed.
    if (!m_disconnectedSince)
        m_disconnectedSince = now;
    // Needs strictly more than three minutes: first seen at 10:00:00, a poll at exactly 10:03:00
    // stays quiet and the next one warns. The flag limits it to one warning per outage.
    if (!m_warnedDisconnected && m_disconnectedSince->msecsTo(now) > 180 * 1000) {
        m_warnedDisconnected = true;
        if (m_deps.notifier->available()) {
            m_deps.notifier->post(QStringLiteral("disconnected"), QStringLiteral("Marl lost its connection"),
                                 QStringLiteral("Claude and Codex on this computer cannot be reached. Open Marl to reconnect."),
                                 std::nullopt);
        }
    }
}

void AppModel::awakeEnded(const AwakeEnd &end)
{
    const QString sentence = explanation(end.reason);
    if (m_deps.notifier->available()) {
        // Seventeen significant digits are enough to tell any two doubles apart, so different end
        // times give different notification ids.
        m_deps.notifier->post(QStringLiteral("awake-") + QString::number(double(end.at), 'g', 17),
                             QStringLiteral("Lid-closed mode ended"), cut(sentence), QStringLiteral("awake"));
    }
    // The notice in the app has the full sentence and is shown whether or not notifications are
    // available.
    warn(sentence);
}

// ---- sign-in ----

void AppModel::captureAuthResult(const QString &action, const QString &outcome)
{
    m_deps.analytics->capture(QStringLiteral("mac_auth_result"),
                             {{QStringLiteral("action"), action}, {QStringLiteral("outcome"), outcome}});
}

QCoro::Task<void> AppModel::signIn(OAuthProvider provider)
{
    // Both contexts are noted before the request, so a result isn't recorded if the analytics
    // account or preference changed while the sign-in page was open.
    const QUuid preference = m_deps.analytics->preferenceContext();
    const QUuid context = m_deps.analytics->context();
    if (m_previewMode) {
        setSignInError(previewSignIn);
        co_return;
    }
    if (m_signingIn)
        co_return; // one attempt at a time: the running one owns the busy flag
    QPointer<AppModel> self(this);
    setSigningIn(true);
    setSignInError(std::nullopt);
    const QString action = provider == OAuthProvider::google ? QStringLiteral("google") : QStringLiteral("apple");
    const auto result = co_await m_deps.auth->signInOnWeb(provider);
    if (!self)
        co_return;
    // The account itself is stored by the auth listener, so on success this only records the
    // result and runs the follow-up work.
    if (result) {
        // Counted as completed only if the model's current user is the one this attempt signed in.
        const auto current = user();
        if (current && current->id == result->id && m_deps.analytics->preferenceContext() == preference)
            captureAuthResult(action, QStringLiteral("completed"));
        // Awaited with the busy flag still on, so sign-in stays marked as running until the first
        // refresh has ended.
        co_await afterSignIn();
        if (self)
            self->setSigningIn(false);
        co_return;
    }
    // Closing the sign-in page is the user's choice: it is recorded but shows no error.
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
    if (m_previewMode) {
        setSignInError(previewSignIn);
        co_return;
    }
    if (m_signingIn)
        co_return; // one attempt at a time: the running one owns the busy flag
    QPointer<AppModel> self(this);
    setSigningIn(true);
    setSignInError(std::nullopt);
    const auto result = co_await m_deps.auth->sendEmailCode(email);
    if (!self)
        co_return;
    // Affects the analytics event only; the views are told the outcome in any case.
    const bool sameContext = m_deps.analytics->context() == context;
    if (result) {
        // Moves the form on to entering the code. It stays on until the code is accepted or the
        // account is reset.
        setEmailCodeSent(true);
        if (sameContext)
            captureAuthResult(QStringLiteral("email_code"), QStringLiteral("completed"));
    } else {
        if (sameContext)
            captureAuthResult(QStringLiteral("email_code"), QStringLiteral("failed"));
        setSignInError(result.error().message());
    }
    setSigningIn(false);
}

QCoro::Task<void> AppModel::verifyEmailCode(QString email, QString code)
{
    const QUuid preference = m_deps.analytics->preferenceContext();
    const QUuid context = m_deps.analytics->context();
    if (m_previewMode) {
        setSignInError(previewSignIn);
        co_return;
    }
    if (m_signingIn)
        co_return; // one attempt at a time: the running one owns the busy flag
    QPointer<AppModel> self(this);
    setSigningIn(true);
    setSignInError(std::nullopt);
    const auto result = co_await m_deps.auth->verifyEmailCode(email, code);
    if (!self)
        co_return;
    if (result) {
        // Cleared only on success, so after a wrong code the form stays ready for another try.
        setEmailCodeSent(false);
        const auto current = user();
        if (current && current->id == result->id && m_deps.analytics->preferenceContext() == preference)
            captureAuthResult(QStringLiteral("verify_code"), QStringLiteral("completed"));
        co_await afterSignIn();
        if (!self)
            co_return;
    } else {
        if (m_deps.analytics->context() == context)
            captureAuthResult(QStringLiteral("verify_code"), QStringLiteral("failed"));
        setSignInError(result.error().message());
    }
    setSigningIn(false);
}

QCoro::Task<void> AppModel::afterSignIn()
{
    // The sign-in may have been overtaken by a sign-out, in which case there is no activity to
    // mark and nothing to load.
    if (!user())
        co_return;
    m_deps.stats->markActive(m_clock.now());
    emit statsChanged();
    refreshProfile(false);
    co_await refresh();
}

void AppModel::accountChanged(const std::optional<AuthUser> &reported, quint64 revision)
{
    // Reports can arrive out of order, so only a higher revision counts: after 5, a late 4 or a
    // second 5 is dropped and can't bring back an older account.
    if (m_authRevision && *m_authRevision >= revision)
        return;
    m_authRevision = revision;
    // Analytics learns of the account before the model changes, so events set off by the change
    // are recorded under the new one.
    m_deps.analytics->setAccount(reported ? std::optional<QString>(reported->id) : std::nullopt,
                                reported ? m_deps.analytics->excluded(*reported) : false);
    if (reported) {
        const auto current = user();
        // A new report for the same user wouldn't reset anything in setAccountState(), which
        // compares ids, so the reset is made here by hand.
        if (current && current->id == reported->id)
            resetAccountState(reported->id);
        setAccountState(AccountState::signedIn(*reported));
        return;
    }
    // Read before the state changes. The warning comes last because the reset inside
    // setAccountState() clears the notice.
    const bool wasSignedIn = user().has_value();
    setAccountState(AccountState::signedOut());
    if (wasSignedIn)
        warn(QStringLiteral("You were signed out of Marl."));
}

// ---- view-facing actions ----

void AppModel::showNotice(const QString &tone, const QString &text)
{
    // Info is the starting value, so an unknown tone word still shows the text.
    Notice::Tone value = Notice::Tone::info;
    if (tone == QLatin1String("success"))
        value = Notice::Tone::success;
    else if (tone == QLatin1String("warning"))
        value = Notice::Tone::warning;
    setNotice(Notice::make(value, text));
}

QString AppModel::noticeTone() const
{
    // An empty string stands for no notice, which no real tone uses.
    if (!m_notice)
        return {};
    switch (m_notice->tone) {
    case Notice::Tone::info: return QStringLiteral("info");
    case Notice::Tone::success: return QStringLiteral("success");
    case Notice::Tone::warning: return QStringLiteral("warning");
    }
    return {};
}

void AppModel::setSignedIn(const QString &id, const QString &email, const QString &displayName,
                           const QString &initials)
{
    // Fills the view mirrors directly and leaves m_accountState alone, so the next
    // syncAccountView() replaces these values with the real account.
    setUserId(id);
    setUserEmail(email);
    setUserDisplayName(displayName);
    setUserInitials(initials);
    setHasUser(true);
    setAccount(QStringLiteral("signedIn"));
}

void AppModel::setSignedOut()
{
    // Also touches just the mirrors; signOut() uses it in preview, where there is no session to
    // end.
    setNeedsOnboarding(true);
    setHasUser(false);
    setUserId({});
    setUserEmail({});
    setUserDisplayName({});
    setUserInitials({});
    setAccount(QStringLiteral("signedOut"));
}

void AppModel::showSettings()
{
    setShowingChatSearch(false);
    setPage(AppPage::profile);
    // The flag is raised before the signal, so a settings page that is created later can still
    // find the request waiting.
    setSettingsScrollPending(true);
    emit settingsRequested();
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
    const QUuid context = analyticsContext();
    QPointer<AppModel> self(this);
    // The answer comes later; if the analytics context has changed by then, or the model is gone,
    // the outcome isn't recorded.
    u.check([self, context](const QString &outcome) {
        if (!self || self->analyticsContext() != context)
            return;
        self->capture(QStringLiteral("mac_update_action"),
                      {{QStringLiteral("action"), QStringLiteral("check")}, {QStringLiteral("outcome"), outcome}});
    });
    emit updateCheckRequested();
}

void AppModel::connectShellSignals()
{
    // These six feed assistantConnection() and assistantTools(), so the views have a single signal
    // to follow for both.
    for (auto signal : {&AppModel::localChanged, &AppModel::snapshotChanged, &AppModel::linkChanged,
                        &AppModel::snapshotErrorChanged, &AppModel::accountStateChanged, &AppModel::installsChanged})
        connect(this, signal, this, &AppModel::assistantsChanged);
    connect(m_updates, &MandatoryUpdater::startedChanged, this, &AppModel::updateBlocksWorkChanged);
    connect(m_updates, &MandatoryUpdater::policyChanged, this, &AppModel::updateBlocksWorkChanged);
    connect(this, &AppModel::pendingDecisionCountChanged, this, &AppModel::menuBarBadgeChanged);
    connect(this, &AppModel::awakeHoldingChanged, this, &AppModel::menuBarBadgeChanged);
    connect(this, &AppModel::meetingsRecordingChanged, this, &AppModel::menuBarBadgeChanged);
    // Leads every change in the awake service to followAwake(), which works out which displayed
    // values differ.
    connect(m_deps.awake, &AppModelAwake::stateChanged, this, &AppModel::followAwake);
}

// ---- lid-closed mode ----

AwakePagePhase AppModel::awakeDisplayPhase() const
{
    if (m_previewMode)
        return m_awakePreviewPhase;
    const AppModelAwake &awake = *m_deps.awake;
    // All six are read before deciding.
    const AwakeMode mode = awake.settings().mode;
    const HelperState helper = awake.helperState();
    const bool holding = awake.holding();
    const bool working = awake.working();
    const std::optional<QString> lastError = awake.lastError();
    const AwakePlanState plan = awake.plan();
    return AwakePagePhase::derive(mode, helper, holding, working, lastError, plan);
}

AwakeSettings AppModel::awakeDisplaySettings() const
{
    return m_previewMode ? m_awakePreviewSettings : m_deps.awake->settings();
}

void AppModel::followAwake()
{
    // Reads through the display getters, so previews and the real service share one path from here
    // on.
    const AwakePagePhase phase = awakeDisplayPhase();
    const AwakeSettings settings = awakeDisplaySettings();
    const bool phaseChanged = phase != m_shownAwakePhase;
    const bool settingsChanged = settings != m_shownAwakeSettings;
    // Both are stored before any signal goes out, so a listener that causes another call here
    // finds them up to date and doesn't set off the same signals again.
    m_shownAwakePhase = phase;
    m_shownAwakeSettings = settings;
    if (phaseChanged)
        emit awakeDisplayPhaseChanged();
    if (settingsChanged)
        emit awakeDisplaySettingsChanged();
    // Sent each time, as the service's state holds more than the phase and settings compared
    // above.
    emit awakeStateChanged();
    setAwakeActive(phase.kind == AwakePagePhase::Kind::active);
    // A preview holds nothing awake, so the active phase stands in for it.
    setAwakeHolding(m_previewMode ? phase.kind == AwakePagePhase::Kind::active : m_deps.awake->holding());
}

void AppModel::setAwakePreviewPhase(AwakePagePhase phase)
{
    if (phase == m_awakePreviewPhase)
        return;
    m_awakePreviewPhase = std::move(phase);
    followAwake();
}

void AppModel::setAwakePreviewSettings(AwakeSettings settings)
{
    if (settings == m_awakePreviewSettings)
        return;
    m_awakePreviewSettings = std::move(settings);
    followAwake();
}

void AppModel::setAwakeSelectedMode(AwakeMode mode)
{
    if (mode == m_awakeSelectedMode)
        return;
    m_awakeSelectedMode = mode;
    emit awakeSelectionChanged();
}

void AppModel::setAwakeSelectedDuration(double seconds)
{
    if (seconds == m_awakeSelectedDuration)
        return;
    m_awakeSelectedDuration = seconds;
    emit awakeSelectionChanged();
}

bool AppModel::menuBarBadge() const
{
    // Each term needs its own route to menuBarBadgeChanged: three are connected in
    // connectShellSignals(), while the computer and meeting-offer setters emit it themselves. A
    // new condition needs one too, or the badge goes stale.
    return awakeHolding() || pendingDecisionCount() > 0 || m_computerActive || meetingsRecording() || m_meetingOfferPresent;
}

void AppModel::setMeetingsPhase(const QString &phase)
{
    if (phase == m_meetingsPhase)
        return;
    m_meetingsPhase = phase;
    emit meetingsPhaseChanged();
    // Starting counts as recording, matching the toggle in followMeetings(), which stops the
    // recorder in either phase.
    setMeetingsRecording(phase == QLatin1String("starting") || phase == QLatin1String("recording"));
}

void AppModel::setMeetingOfferPresent(bool present)
{
    if (present == m_meetingOfferPresent)
        return;
    m_meetingOfferPresent = present;
    emit meetingOfferPresentChanged();
    emit menuBarBadgeChanged();
}

void AppModel::setComputerActive(bool active)
{
    if (active == m_computerActive)
        return;
    m_computerActive = active;
    emit computerActiveChanged();
    emit menuBarBadgeChanged();
}

void AppModel::showMainWindow()
{
    // The first hook tells whether it found a window to bring forward; only if it didn't, or isn't
    // set, is a new one opened.
    if (raiseMainWindow && raiseMainWindow())
        return;
    if (openMainWindow)
        openMainWindow();
}

void AppModel::recordOrStopMeeting()
{
    // The page is switched first, so the user sees the recorder that the request is about to start
    // or stop.
    setPage(AppPage::meetings);
    emit meetingRecordingToggleRequested();
}

void AppModel::refreshFromMenu()
{
    // The timeline has its own way to reload, so the menu command goes there and skips the general
    // refresh.
    if (page() == AppPage::timeline) {
        emit timelinePullRequested();
        return;
    }
    refresh();
}

void AppModel::openUpdateDownload()
{
    // The outcome tells whether the system took the address, not whether anything was downloaded.
    const bool opened = openAddress(helpURL());
    capture(QStringLiteral("mac_update_action"),
            {{QStringLiteral("action"), QStringLiteral("download")},
             {QStringLiteral("outcome"), opened ? QStringLiteral("accepted") : QStringLiteral("failed")}});
}

bool AppModel::openAddress(const QUrl &url)
{
    // A replacement opener, when set, takes the place of the system's.
    return (urlOpener ? *urlOpener : UrlOpener::system()).open(url);
}

AssistantConnectionStatus AppModel::assistantConnection(AssistantProvider provider) const
{
    const std::optional<QString> deviceId =
        m_local.config ? std::optional<QString>(m_local.config->deviceId()) : std::nullopt;
    // Asks for everything at once: a user, a connected link, a connector that reports itself
    // connected, and a last fetch without error. The session list is passed either way.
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
    std::optional<QList<ConnectorIntegrationSetup>> entries;
    // In these states nothing current can be expected from the connector, so its last integration
    // report is left out. In the others it is used if there is one, and entries otherwise stays
    // unset, which differs from an empty list.
    switch (m_link.kind) {
    case LinkState::Kind::notInstalled:
    case LinkState::Kind::notLinked:
    case LinkState::Kind::linkedElsewhere:
    case LinkState::Kind::signInAgain:
    case LinkState::Kind::stopped: break;
    default:
        if (m_local.status && m_local.status->integrationSetup)
            entries = QList<ConnectorIntegrationSetup>(m_local.status->integrationSetup->begin(),
                                                       m_local.status->integrationSetup->end());
    }
    return AssistantToolsStatus::rows(entries, installed);
}

void AppModel::turnOffAwake()
{
    if (m_previewMode) {
        AwakeSettings settings = m_awakePreviewSettings;
        settings.mode = AwakeMode::off;
        // Settings and phase are separate in a preview, so both are changed; with the real service
        // one call covers them.
        setAwakePreviewSettings(settings);
        setAwakePreviewPhase(AwakePagePhase::off());
        return;
    }
    m_deps.awake->turnOff();
}

void AppModel::signOut()
{
    if (m_previewMode) {
        setSignedOut();
        return;
    }
    // Leaves the account's pages before asking for the sign-out. The account itself changes when
    // the auth service reports it to accountChanged().
    setPage(AppPage::home);
    emit signOutRequested();
}

void AppModel::openLink(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void AppModel::activateLink(const QString &link)
{
    // Strict parsing rejects a malformed address instead of repairing it. Whatever isn't valid or
    // not of an activatable kind is ignored without a message.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || !InlineMarkdown::isActivatable(url))
        return;
    // A link for connecting an assistant is handled inside the app, on the home page, and doesn't
    // go to the browser.
    if (assistantProviderFromConnectLink(url)) {
        setPage(AppPage::home);
        return;
    }
    openLink(url);
}

void AppModel::screenViewed(const QString &)
{
}

QUrl AppModel::helpURL() const
{
    QUrl url = m_websiteURL;
    QString path = url.path();
    // Makes sure one slash separates the parts: a website path of "/en" gives "/en/macapp", and an
    // empty path gives "/macapp". In the development environment the last part is "macappdev".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += m_environmentKind == QLatin1String("development") ? QStringLiteral("macappdev") : QStringLiteral("macapp");
    url.setPath(path);
    return url;
}

} // namespace marl

// ---- first-run flow ----

namespace marl {

// The default for connectors that don't override it, the inert one among them: the caller gets a
// sentence to show.
QCoro::Task<Result<QByteArray>> AppModelConnector::agentUsage(AssistantProvider, QString, CancelToken)
{
    co_return failUser(QStringLiteral("Usage limits are not available."));
}

QCoro::Task<Result<>> AppModelConnector::configureTerminal()
{
    // Also a default, so a connector without terminal support fails with advice and doesn't report
    // a success.
    co_return failUser(QStringLiteral("Marl could not connect new terminal sessions. Check your terminal setup and try again."));
}

void AppModel::checkAssistantsAgain()
{
    // Looks for the assistants again on request, for example after one was installed. A difference
    // reaches the views through installsChanged and assistantsChanged.
    setInstalls(m_deps.connector->detectAssistants());
}

void AppModel::setOpenAtLogin(bool on)
{
    // Keeps the choice and tells observers; it neither writes the defaults nor changes a system
    // setting.
    if (assign(m_openAtLogin, on))
        emit openAtLoginChanged();
}

void AppModel::capture(const QString &event, const QVariantMap &properties)
{
    m_deps.analytics->capture(event, properties);
}

QUuid AppModel::analyticsContext() const
{
    // Callers note this before a wait and compare it afterwards, as checkForUpdates() does, so an
    // event isn't recorded under a different context.
    return m_deps.analytics->context();
}

} // namespace marl
