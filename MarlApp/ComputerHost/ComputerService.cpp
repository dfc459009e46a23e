/*
 * Hosts the computer-control broker on its own thread and joins it to the socket, the input guard,
 * the cursor and the user interface. Requests go from the socket through the relay to the broker's
 * thread; events and audit entries come back through the application's event queue, and apply()
 * and setRecent() turn them into state and signals on the main thread. Setters emit only on a real
 * change. start() builds the chain once, stop() ends the lease and the server, and the destructor
 * cuts the relay before it deletes the broker.
 */
#include "ComputerHost/ComputerService.h"

#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/UserInputGuard.h"
#include "Analytics/MacAnalytics.h"
#include "Analytics/MacAnalyticsValue.h"
#include "Broker/BrokerConfiguration.h"
#include "Broker/ComputerBroker.h"
#include "ComputerHost/LiveTaskDisplaySystem.h"
#include "ComputerHost/MacUnlock.h"
#include "ComputerHost/MarlCursor.h"
#include "Connector/ConnectorStatusFile.h"
#include "Defaults/UserDefaults.h"
#include "Logging/Logging.h"
#include "Operations/ComputerOperations.h"
#include "Runtime/Waker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sys/statvfs.h>
#include <unistd.h>

namespace marl {

namespace {

// Fits UserInputGuard to the interface the service drives, so that tests can pass another guard
// through makeGuard.
class LiveGuard final : public ComputerInputGuard {
public:
    LiveGuard(std::shared_ptr<PostedInputClock> posted, std::function<void(StopReason)> onStop)
        : m_guard(std::move(posted), [](quint32) { return false; }, std::move(onStop))
    {
    }
    void start() override { m_guard.start(); }
    void stop() override { m_guard.stop(); }

private:
    UserInputGuard m_guard;
};

// Resolves symbolic links and relative parts. A path that does not exist or cannot be resolved
// gives nullopt, not the unresolved text.
std::optional<QString> realPath(const QString &path)
{
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), resolved))
        return QFile::decodeName(resolved);
    return std::nullopt;
}

// Fills each option left empty and keeps the ones that were set, so the rest of the service calls
// these hooks without testing them. makeUnlock, cursor, bundledRuntime and helloTimeout are not
// filled: there an empty value has its own meaning.
ComputerService::Options withDefaults(ComputerService::Options options)
{
    if (!options.adapters)
        options.adapters = [](std::shared_ptr<PostedInputClock> posted) { return ComputerAdapters::live(std::move(posted)); };
    if (!options.makeGuard)
        options.makeGuard = [](std::shared_ptr<PostedInputClock> posted, std::function<void(StopReason)> onStop) {
            return std::make_unique<LiveGuard>(std::move(posted), std::move(onStop));
        };
    if (!options.readPermissions)
        options.readPermissions = ComputerPermissions::readLive;
    if (!options.requestPermission)
        options.requestPermission = ComputerPermissions::requestLive;
    if (!options.readFileManager)
        options.readFileManager = ComputerPermissions::fileManagerLive;
    if (!options.capture)
        options.capture = [](MacAnalyticsEvent event, const MacAnalyticsProperties &properties) {
            MacAnalytics::shared().capture(event, properties);
        };
    if (!options.observePermissions)
        options.observePermissions = [](const ComputerPermissions::Status &status) {
            MacAnalytics::shared().observeSystemPermissions([status](PermissionKind kind) {
                switch (kind) {
                case PermissionKind::accessibility:
                    return status.accessibility;
                case PermissionKind::screenRecording:
                    return status.screenRecording;
                case PermissionKind::postEvents:
                    return status.postEvents;
                }
                return false;
            });
        };
    if (!options.defaults)
        options.defaults = &UserDefaults::standard();
    if (!options.posted)
        options.posted = std::make_shared<PostedInputClock>();
    if (!options.clock)
        options.clock = &Clock::system();
    if (!options.taskDisplaySystem)
        options.taskDisplaySystem = [] { return std::make_unique<LiveTaskDisplaySystem>(); };
    if (options.appVersion.isEmpty())
        options.appVersion = QCoreApplication::applicationVersion();
    return options;
}

} // namespace

// Carries work to the broker's thread while the broker exists; any thread may post.
class ComputerService::BrokerRelay {
public:
    explicit BrokerRelay(ComputerBroker *broker) : m_broker(broker) {}
    // The lock is held across both the test and the queueing. clear() therefore cannot finish
    // between them, and since the broker is deleted only after clear(), the pointer is still valid
    // when the step is queued. The step itself runs later, outside the lock. After clear() a step
    // is dropped silently.
    void post(std::function<void(ComputerBroker &)> step)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_broker)
            return;
        ComputerBroker *broker = m_broker;
        QMetaObject::invokeMethod(broker, [broker, step = std::move(step)] { step(*broker); }, Qt::QueuedConnection);
    }
    // Steps queued before this still run: the deletion is queued to the same broker and comes
    // after them.
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_broker = nullptr;
    }

private:
    QMutex m_mutex;
    ComputerBroker *m_broker;
};

namespace {

// Runs one request on the broker's thread and answers it, however the broker ends. A reply that
// says the desktop is locked or off for a task hands the condition to `blocked`; the reply goes
// back unchanged.
QCoro::Task<void> runRequest(QPointer<ComputerBroker> broker, BrokerRequest request, BrokerSocketServer::Reply reply,
                             std::function<void(DesktopCondition)> blocked)
{
    // Only the task id matters to the policy; the rest of the request goes to the broker.
    BrokerRequest task{request.id, request.op, ComputerJSON::Object{}};
    // Copied before the request is moved into handle() below. A request without a taskId leaves
    // the params an empty object.
    if (const ComputerJSON *id = request.params.member(QStringLiteral("taskId")))
        task.params = ComputerJSON::object({{QStringLiteral("taskId"), *id}});
    // The coroutine may be suspended here long after its caller has returned, which is why the
    // parameters are taken by value. Past this point only the local copies are used, never the
    // broker.
    BrokerResponse response = co_await broker->handle(std::move(request));
    // The condition is handed on before the reply is sent. `blocked` is empty when the service has
    // no unlocking, hence the second test.
    if (const auto condition = MacUnlockPolicy::blocked(task, response); condition && blocked)
        blocked(*condition);
    reply(std::move(response));
}

} // namespace

namespace {
// A QPointer turns null by itself when the service is destroyed, so current() gives null
// afterwards, not a dangling pointer.
QPointer<ComputerService> currentService;
} // namespace

ComputerService *ComputerService::current() { return currentService.data(); }
void ComputerService::setCurrent(ComputerService *service) { currentService = service; }

ComputerService::ComputerService(QObject *parent) : ComputerService(Options{}, parent) {}

// m_options is declared before m_posted, so it is initialised first and m_posted receives the
// defaulted clock. Reordering those two fields in the class would break this.
ComputerService::ComputerService(Options options, QObject *parent)
    : QObject(parent), m_options(withDefaults(std::move(options))), m_posted(m_options.posted),
      m_audit(std::make_shared<ComputerAuditLog>())
{
    m_showCursor = cursorEnabled(*m_options.defaults);
    // Either way m_cursor ends up set, and the rest of the class uses it without a null test.
    // m_ownCursor only holds ownership and stays empty when the caller lends a cursor.
    if (m_options.cursor) {
        m_cursor = m_options.cursor;
    } else {
        m_ownCursor = std::make_unique<MarlCursor>();
        m_cursor = m_ownCursor.get();
    }
    m_taskDisplay = std::make_unique<TaskDisplay>(m_options.taskDisplaySystem(), *m_options.clock);
    m_brokerThread.setObjectName(QStringLiteral("computer-broker"));
    // Needs the task display made above, because unlocking works over a reference to it.
    if (m_options.makeUnlock)
        m_unlock = m_options.makeUnlock(*m_taskDisplay);
}

// The retry callback captures a bare `this`, so it has to be cancelled before the object goes. The
// server stops before the broker it feeds.
ComputerService::~ComputerService()
{
    if (m_serverRetry)
        m_options.clock->cancel(m_serverRetry);
    if (m_server)
        m_server->stop();
    stopBrokerThread();
}

// Cuts off new work, deletes the broker on the thread it lives on, then ends the thread. The guard
// and the socket handler hold the relay rather than the broker, so a late call from either finds
// the relay cleared and does nothing. Must not run on the broker's thread, where the blocking call
// would deadlock. If start() was never called, the first two steps are skipped and quit() and
// wait() have nothing to do.
void ComputerService::stopBrokerThread()
{
    if (m_relay)
        m_relay->clear();
    if (m_broker) {
        ComputerBroker *broker = std::exchange(m_broker, nullptr);
        QMetaObject::invokeMethod(
            broker,
            [broker] {
                delete broker;
                // The broker's cancelled waits resume through wake-ups queued to this thread:
                // delivered before the thread stops, its coroutines end instead of staying suspended.
                finishCancelledWaits();
            },
            Qt::BlockingQueuedConnection);
    }
    m_brokerThread.quit();
    m_brokerThread.wait();
}

bool ComputerService::cursorEnabled(const UserDefaults &defaults)
{
    return defaults.boolean(showCursorKey).value_or(true);
}

// Turns a stop reason into the sentence kept as the last task's end. The 120 s in the idle case is
// fixed text, so a change to the idle limit has to be repeated here.
QString ComputerService::endSentence(StopReason reason)
{
    switch (reason) {
    case StopReason::userInput:
        return QStringLiteral("Someone used the keyboard, mouse or touchpad on this computer, so Marl stopped.");
    case StopReason::userStop:
        return QStringLiteral("Marl was stopped on this computer.");
    case StopReason::secureInput:
        return QStringLiteral("A password field on this computer turned on secure input, so Marl stopped.");
    case StopReason::permissionLost:
        return QStringLiteral("Marl lost a permission it needs on this computer, so it stopped.");
    case StopReason::appQuit:
        return QStringLiteral("Marl quit on this computer.");
    case StopReason::leaseEnd:
        return QStringLiteral("The task finished.");
    case StopReason::idle:
        return QStringLiteral("The task sent no step for 120 s, so Marl ended its lease.");
    }
    return {};
}

void ComputerService::start(const ConnectorPaths &paths)
{
    // m_broker stays set after stop() and is cleared only on destruction, so a stopped service
    // cannot be started again.
    if (m_broker)
        return;
    m_audit = std::make_shared<ComputerAuditLog>(paths.computerAuditLog());
    refreshPermissions();

    const QPointer<ComputerService> self(this);
    // The cursor's lead is read on the broker's thread at every call; the main thread keeps the
    // answer current through an atomic copy of the preference.
    auto cursorOn = std::make_shared<std::atomic_bool>(m_showCursor);
    // Runs on the main thread, because the setting changes there. The shared pointer keeps the
    // flag alive for the broker's configuration, whichever side goes first.
    connect(this, &ComputerService::showCursorChanged, this, [this, cursorOn] { *cursorOn = m_showCursor; });

    BrokerConfiguration configuration(m_options.appVersion, [] { return ComputerAppSettings().allowed(); });
    configuration.settleMilliseconds = 150;
    // With the cursor shown each call gives 260, with it hidden 0, so a change of the setting
    // counts from the next call on.
    configuration.cursorLeadMilliseconds = [cursorOn] { return cursorOn->load() ? 260 : 0; };

    // The thread must be running before the blocking call below, which would otherwise wait for
    // ever.
    m_brokerThread.start();
    auto makeAdapters = m_options.adapters;
    const bool install = m_options.installOperations;
    auto audit = m_audit;
    auto posted = m_posted;
    ComputerBroker *broker = nullptr;
    // The broker and its adapters are made on the broker's thread, where they are used.
    QObject context;
    // The context object exists only to aim the call at the broker's thread. Capturing locals by
    // reference is fine there, since this frame waits until the lambda has ended.
    context.moveToThread(&m_brokerThread);
    QMetaObject::invokeMethod(
        &context,
        [&] {
            broker = new ComputerBroker(makeAdapters(posted), std::move(configuration), audit);
            if (install)
                installComputerOperations(*broker);
            // The handler runs off the main thread, so it touches nothing of the service. It
            // queues to the application object and tests `self` only on the main thread, where the
            // service lives and is destroyed.
            broker->setEventHandler([self](const BrokerEvent::Value &event) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, event] {
                        if (self)
                            self->apply(event);
                    },
                    Qt::QueuedConnection);
            });
            broker->startTicker(5);
            // An object can be moved only from the thread it belongs to. Detaching it here lets
            // the stack object be destroyed on the main thread when start() returns.
            context.moveToThread(nullptr);
        },
        Qt::BlockingQueuedConnection);
    m_broker = broker;
    m_relay = std::make_shared<BrokerRelay>(broker);

    audit->setListener([self](const std::vector<ComputerAuditLog::Entry> &entries) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, entries] {
                if (self)
                    self->setRecent(entries);
            },
            Qt::QueuedConnection);
    });
    // Shows the entries the log already holds, without waiting for the listener's first call.
    setRecent(audit->entries());

    auto relay = m_relay;
    // Captures the relay instead of the service, so the guard may report from any thread, even
    // while the service is being destroyed.
    m_guard = m_options.makeGuard(m_posted, [relay](StopReason reason) {
        relay->post([reason](ComputerBroker &b) { b.userInterrupted(reason); });
    });

    // Needs both a development build option and the stored setting. It is read once, so changing
    // the setting later has no effect on this service.
    m_allowProbe = m_options.development && m_options.defaults->boolean(allowProbeClientKey).value_or(false);

    BrokerSocketServer::Options socket;
    socket.directory = paths.configDirectory();
    socket.appVersion = m_options.appVersion;
    const quint32 uid = ::getuid();
    const QString statusPath = paths.status();
    const QString releases = QDir(paths.configDirectory()).filePath(QStringLiteral("releases"));
    // The runtime named by the paths wins, then the bundled one from the options, then the paths'
    // node.
    const QString runtime = paths.runtimeExecutable.value_or(m_options.bundledRuntime.value_or(paths.node()));
    const bool allowProbe = m_allowProbe;
    // Reads the status file again at each call, so a connector that restarted with new process ids
    // is recognised. A missing or unreadable file leaves both ids empty. Captures are copies, so
    // the callback does not depend on the service.
    socket.expectation = [uid, statusPath, releases, runtime, allowProbe] {
        std::optional<ConnectorStatusFile> status;
        QFile file(statusPath);
        if (file.open(QIODevice::ReadOnly))
            status = ConnectorStatusFile::decode(file.readAll());
        BrokerPeerExpectation expected;
        expected.uid = uid;
        expected.connectorPids = BrokerPeerCheck::connectorPids(status ? status->pid : std::nullopt,
                                                                status ? status->parentPid : std::nullopt);
        expected.releasesDirectory = realPath(releases);
        expected.bundledRuntime = realPath(runtime);
        expected.allowProbeClient = allowProbe;
        return expected;
    };
    // The unlock attempt starts on the main thread after the events the broker sent before the
    // reply, and is not waited for.
    std::function<void(DesktopCondition)> blocked;
    // Left empty when there is no unlocking, which runRequest() tests for. The inner check of
    // `self` is again made on the main thread.
    if (m_unlock)
        blocked = [self](DesktopCondition condition) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, condition] {
                    if (self && self->m_unlock)
                        self->m_unlock->taskBlocked(condition);
                },
                Qt::QueuedConnection);
        };
    // The lambda is mutable so that request and reply can be moved on into the coroutine, whose
    // returned task is not awaited: the answer travels through `reply`.
    socket.handler = [relay, blocked](BrokerRequest request, BrokerSocketServer::Reply reply) {
        relay->post([request = std::move(request), reply = std::move(reply), blocked](ComputerBroker &b) mutable {
            runRequest(QPointer<ComputerBroker>(&b), std::move(request), std::move(reply), blocked);
        });
    };
    socket.maxConnections = 4;
    if (m_options.helloTimeout)
        socket.helloTimeout = *m_options.helloTimeout;
    if (m_allowProbe)
        qCInfo(logApp).noquote() << "Computer control accepts probe clients (development build).";
    // Ownership is kept apart from m_server, which is set only once a start succeeds. The owned
    // object thus survives a failed start and can be tried again.
    m_ownedServer = std::make_unique<BrokerSocketServer>(std::move(socket));
    startServer(m_ownedServer.get());
}

namespace {

// Whether the filesystem that holds `folder` (or would, for a folder not made yet) is full.
bool noRoomFor(const QString &folder)
{
    QString existing = folder;
    while (!existing.isEmpty() && !QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    struct statvfs info {};
    // If the filesystem cannot be queried, the answer is "not full", and startServer() then sets
    // no retry.
    if (existing.isEmpty() || ::statvfs(QFile::encodeName(existing).constData(), &info) != 0)
        return false;
    // Full means no blocks or no inodes left for ordinary users. Some filesystems report zero
    // inodes in total, so the inode test counts only when f_files is above zero.
    return info.f_bavail == 0 || (info.f_files > 0 && info.f_favail == 0);
}

} // namespace

// One attempt with three outcomes: serving, waiting for another copy to let go of the socket, or
// failed, with a timed retry only on a full disk. It may be called again for the same server, by
// the timer or from outside.
void ComputerService::startServer(BrokerSocketServer *server)
{
    m_waitingServer = nullptr;
    // A start from outside replaces the scheduled one, so two attempts never run for one failure.
    if (const quint64 retry = std::exchange(m_serverRetry, 0))
        m_options.clock->cancel(retry);
    const auto started = server->start();
    if (started) {
        m_server = server;
        // Back to the first delay, so a later run of failures starts with short waits again.
        m_serverRetryDelay = firstServerRetry;
        setRunning(true);
        setServerError(std::nullopt);
        return;
    }
    const QString description = started.error().description();
    using Kind = BrokerSocketServer::ServerError::Kind;
    // No timer is set here: the server is offered through waitingServer() for someone else to
    // retry.
    if (started.error().kind == Kind::previousAppRunning) {
        m_waitingServer = server;
        setServerError(description);
        return;
    }
    // Compared before the new text is stored, so repeated retries with the same failure log it
    // only once.
    if (m_serverError != description)
        qCWarning(logApp).noquote() << "Computer control socket did not start:" << description;
    setServerError(description);
    // Only a full disk is waited out: room may return while Marl runs. Other failures stay until
    // the user acts.
    if (!noRoomFor(server->options().directory))
        return;
    QPointer<BrokerSocketServer> retried(server);
    // The id is zeroed first because this timer is spent; startServer() would otherwise try to
    // cancel it. The server is held weakly, and nothing happens if another attempt has succeeded
    // meanwhile.
    m_serverRetry = m_options.clock->schedule(m_serverRetryDelay, [this, retried] {
        m_serverRetry = 0;
        if (retried && !m_server)
            startServer(retried);
    });
    // Doubled after scheduling, so the waits run 2, 4, 8, 16, 32 and then 60 s: 64 is cut to the
    // limit, and it stays there.
    m_serverRetryDelay = std::min(m_serverRetryDelay * 2, lastServerRetry);
}

QCoro::Task<void> ComputerService::stop()
{
    const QPointer<ComputerService> self(this);
    if (m_guard)
        m_guard->stop();
    m_cursor->hide();
    m_taskDisplay->releaseVirtualDisplay();
    if (m_unlock) {
        // Waiting here can return to the event loop, where the service may be destroyed. Members
        // are read again only after `self` has been tested.
        co_await m_unlock->shutdown();
        if (!self)
            co_return;
    }
    if (m_broker) {
        // The broker ends the lease as appQuit; its events reach apply() through the main queue.
        ComputerBroker *broker = m_broker;
        QMetaObject::invokeMethod(broker, [broker] { broker->shutdown(); }, Qt::BlockingQueuedConnection);
        // Delivers the queued events now instead of at the next turn of the loop, so the lease's
        // end is recorded before the server stops. Slots run from here may destroy the service,
        // hence the second test of `self`.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }
    if (!self)
        co_return;
    if (const quint64 retry = std::exchange(m_serverRetry, 0))
        m_options.clock->cancel(retry);
    if (m_server)
        m_server->stop();
    m_server = nullptr;
    m_waitingServer = nullptr;
    setRunning(false);
}

// Returns before the lease has ended: the broker is told on its own thread, and lease() changes
// only when its event comes back. The unlock shutdown is started but not waited for.
void ComputerService::stopLease()
{
    m_taskDisplay->releaseVirtualDisplay();
    if (m_unlock)
        m_unlock->shutdown();
    if (m_relay)
        m_relay->post([](ComputerBroker &b) { b.userInterrupted(StopReason::userStop); });
}

// Reads both answers anew and signals only differences, but passes the permissions to
// observePermissions each time, changed or not.
void ComputerService::refreshPermissions()
{
    const ComputerPermissions::Status status = m_options.readPermissions();
    if (!(status == m_permissions)) {
        m_permissions = status;
        emit permissionsChanged();
    }
    m_options.observePermissions(status);
    const ComputerPermissions::FileManager manager = m_options.readFileManager();
    if (!(manager == m_fileManager)) {
        m_fileManager = manager;
        emit fileManagerChanged();
    }
}

bool ComputerService::requestPermission(PermissionKind kind)
{
    if (!ComputerPermissions::canRequest(kind))
        return false;
    // The analytics context is noted before asking, since it may change while the request runs.
    MacAnalytics &analytics = MacAnalytics::shared();
    const QUuid context = analytics.context();
    analytics.systemPermissionRequested(kind);
    const bool granted = m_options.requestPermission(kind);
    // A grant is reported only while the analytics context is the one the request was made in.
    if (granted && analytics.context() == context)
        analytics.observeSystemPermissions([kind](PermissionKind asked) { return asked == kind; });
    // Run after a refusal too, so the displayed flags match the desktop whatever the request
    // answered.
    refreshPermissions();
    return granted;
}

void ComputerService::setShowCursor(bool show)
{
    if (show == m_showCursor)
        return;
    // Set before the signal, because the slot connected in start() copies this field into the
    // broker's flag. Turning the cursor on does not show it at once; a later event does.
    m_showCursor = show;
    m_options.defaults->setValue(showCursorKey, show);
    if (!show)
        m_cursor->hide();
    emit showCursorChanged();
}

void ComputerService::apply(const BrokerEvent::Value &event)
{
    if (const auto *changed = std::get_if<BrokerEvent::LeaseChanged>(&event)) {
        const auto &summary = changed->summary;
        // Must precede setLease(), which overwrites the old value. Only a change from no lease to
        // a lease counts as started; resuming a paused lease does not.
        if (!m_lease && summary)
            capture(MacAnalyticsEvent::computerAction,
                    {{MacAnalyticsProperty::action, MacAnalyticsValue::lease}, {MacAnalyticsProperty::outcome, MacAnalyticsValue::started}});
        setLease(summary);
        if (m_unlock)
            m_unlock->leaseChanged(summary.has_value());
        if (!summary) {
            if (m_guard)
                m_guard->stop();
        } else if (summary->state == LeaseState::paused) {
            // While the lease is paused the guard is off, so the user's own input is not reported
            // as a reason to stop.
            if (m_guard)
                m_guard->stop();
            if (m_showCursor)
                m_cursor->pause();
        } else {
            if (m_guard)
                m_guard->start();
            if (m_showCursor)
                m_cursor->resume();
        }
        return;
    }
    // Only leaseEnd counts as completed; an idle end, for example, is recorded as stopped, with
    // its reason when analytics has a value for it. The lease itself is cleared by LeaseChanged,
    // not here.
    if (const auto *ended = std::get_if<BrokerEvent::LeaseEnded>(&event)) {
        MacAnalyticsProperties properties{
            {MacAnalyticsProperty::action, MacAnalyticsValue::lease},
            {MacAnalyticsProperty::outcome,
             ended->reason == StopReason::leaseEnd ? MacAnalyticsValue::completed : MacAnalyticsValue::stopped}};
        if (const auto reason = MacAnalyticsValue::fromStopReason(ended->reason))
            properties.emplace(MacAnalyticsProperty::reason, *reason);
        capture(MacAnalyticsEvent::computerAction, properties);
        setLastEnd(endSentence(ended->reason));
        if (m_showCursor)
            m_cursor->end(ended->reason);
        return;
    }
    if (const auto *target = std::get_if<BrokerEvent::Target>(&event)) {
        // A target only brings out a cursor that is still hidden; once it is visible, the cues
        // below drive it.
        if (active() && m_showCursor && m_cursor->isHidden())
            m_cursor->targetSeen(target->frame);
        return;
    }
    if (const auto *cue = std::get_if<BrokerEvent::Cursor>(&event)) {
        if (m_showCursor && active())
            m_cursor->apply(cue->cue);
    }
}

void ComputerService::capture(MacAnalyticsEvent event, const MacAnalyticsProperties &properties)
{
    m_options.capture(event, properties);
}

void ComputerService::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
}

void ComputerService::setServerError(std::optional<QString> error)
{
    if (error == m_serverError)
        return;
    m_serverError = std::move(error);
    emit serverErrorChanged();
}

void ComputerService::setLease(std::optional<LeaseSummary> lease)
{
    if (lease == m_lease)
        return;
    m_lease = std::move(lease);
    emit leaseChanged();
}

void ComputerService::setLastEnd(std::optional<QString> text)
{
    if (text == m_lastEnd)
        return;
    m_lastEnd = std::move(text);
    emit lastEndChanged();
}

void ComputerService::setRecent(std::vector<ComputerAuditLog::Entry> entries)
{
    if (entries == m_recent)
        return;
    m_recent = std::move(entries);
    emit recentChanged();
}

} // namespace marl
