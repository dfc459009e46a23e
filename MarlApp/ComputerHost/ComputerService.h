#pragma once

#include "Adapters/ComputerAdapters.h"
#include "Analytics/MacAnalyticsEvent.h"
#include "Broker/BrokerEvent.h"
#include "Broker/ComputerAuditLog.h"
#include "Broker/LeaseBook.h"
#include "ComputerHost/BrokerSocketServer.h"
#include "ComputerHost/ComputerPermissions.h"
#include "ComputerHost/TaskDisplay.h"
#include "Connector/ConnectorPaths.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

class Clock;
class ComputerBroker;
class MacUnlock;
class MarlCursor;
class UserDefaults;

// Watches the user's keys while a lease is active; the live one is the X11 guard.
class ComputerInputGuard {
public:
    virtual ~ComputerInputGuard() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The application's host of computer control: it builds the broker on its own thread, serves it
// on the computer-control socket, turns the broker's events into the lease, the last task's end
// and the recent actions, and drives the agent cursor and the input guard. Main thread.
class ComputerService : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The adapters the broker uses; made on the broker's thread. Default: the live set.
        std::function<ComputerAdapters(std::shared_ptr<PostedInputClock>)> adapters;
        // When Marl last posted input; shared with whatever else posts (dictation), so each guard
        // tells all of Marl's synthetic input from the user's. Default: a clock of its own.
        std::shared_ptr<PostedInputClock> posted;
        // Installs the real operations on the broker (tests with fakes may leave it off).
        bool installOperations = true;
        std::function<std::unique_ptr<ComputerInputGuard>(std::shared_ptr<PostedInputClock>,
                                                          std::function<void(StopReason)>)>
            makeGuard;
        std::function<ComputerPermissions::Status()> readPermissions;
        std::function<bool(PermissionKind)> requestPermission;
        std::function<ComputerPermissions::FileManager()> readFileManager;
        std::function<void(MacAnalyticsEvent, const MacAnalyticsProperties &)> capture;
        // Reports permissions granted since they were asked for.
        std::function<void(const ComputerPermissions::Status &)> observePermissions;
        // Not owned; must outlive the service. Default: the standard store.
        UserDefaults *defaults = nullptr;
        // Not owned; default: an overlay of the service's own.
        MarlCursor *cursor = nullptr;
        bool development = false;
        QString appVersion;
        // Where a bundled runtime lives when the connector paths name none.
        std::optional<QString> bundledRuntime;
        // Not owned; the task display waits on it. Default: the system clock.
        Clock *clock = nullptr;
        // The displays a task display wakes; default: the desktop's.
        std::function<std::unique_ptr<TaskDisplaySystem>()> taskDisplaySystem;
        // Makes unlocking for computer tasks over the service's task display; without it the
        // service has none.
        std::function<std::unique_ptr<MacUnlock>(TaskDisplayPreparing &)> makeUnlock;
        // Overrides for tests of the socket's limits.
        std::optional<std::chrono::milliseconds> helloTimeout;
    };

    static inline const QString showCursorKey = QStringLiteral("computer.showCursor");
    static inline const QString allowProbeClientKey = QStringLiteral("computer.allowProbeClient");

    explicit ComputerService(QObject *parent = nullptr);
    explicit ComputerService(Options options, QObject *parent = nullptr);
    // Stops the broker's thread; call stop() first for an orderly end.
    ~ComputerService() override;

    // Builds and starts everything once; later calls do nothing.
    void start(const ConnectorPaths &paths);
    // Starts the server and records the outcome; a server that finds another copy serving waits.
    void startServer(BrokerSocketServer *server);
    // Stops the guard, the cursor, the broker (ending a lease as appQuit) and the server.
    QCoro::Task<void> stop();
    // Ends the current task as stopped by the user.
    void stopLease();
    void refreshPermissions();
    // Asks for one permission, then re-reads them all; true when granted at once.
    bool requestPermission(PermissionKind kind);

    bool running() const { return m_running; }
    const std::optional<QString> &serverError() const { return m_serverError; }
    const std::optional<LeaseSummary> &lease() const { return m_lease; }
    const std::optional<QString> &lastEnd() const { return m_lastEnd; }
    const std::vector<ComputerAuditLog::Entry> &recent() const { return m_recent; }
    const ComputerPermissions::Status &permissions() const { return m_permissions; }
    const ComputerPermissions::FileManager &fileManager() const { return m_fileManager; }
    bool showCursor() const { return m_showCursor; }
    void setShowCursor(bool show);
    // A lease is present and active.
    bool active() const { return m_lease && m_lease->state == LeaseState::active; }
    bool started() const { return m_broker != nullptr; }
    // A server waiting for another copy to let the socket go; the model's refresh retries it.
    BrokerSocketServer *waitingServer() const { return m_waitingServer; }
    // A start that failed on a full disk (its folder or token file could not be written) is tried
    // again on the clock, the waits doubling from the first to the last.
    static constexpr std::chrono::milliseconds firstServerRetry{2000};
    static constexpr std::chrono::milliseconds lastServerRetry{60000};
    bool serverRetryPending() const { return m_serverRetry != 0; }
    BrokerSocketServer *server() const { return m_server; }
    // Whether the probe-client setting was honoured at start.
    bool allowsProbeClients() const { return m_allowProbe; }
    MarlCursor *cursor() const { return m_cursor; }
    const std::shared_ptr<PostedInputClock> &posted() const { return m_posted; }
    // Makes a screen available when a task finds the display asleep or the lid closed.
    TaskDisplay &taskDisplay() const { return *m_taskDisplay; }
    // Unlocking for computer tasks; none unless the options make it.
    MacUnlock *unlock() const { return m_unlock.get(); }

    // The application's one service, for the views (none until the application makes it).
    static ComputerService *current();
    static void setCurrent(ComputerService *service);

    // The value of computer.showCursor: true unless a Boolean false is stored.
    static bool cursorEnabled(const UserDefaults &defaults);
    // How the last task ended, by its reason.
    static QString endSentence(StopReason reason);

    void capture(MacAnalyticsEvent event, const MacAnalyticsProperties &properties);
    // The audit log's recent entries (its listener sets them).
    void setRecent(std::vector<ComputerAuditLog::Entry> entries);
    // One broker event, on the main thread.
    void apply(const BrokerEvent::Value &event);

signals:
    void runningChanged();
    void serverErrorChanged();
    void leaseChanged();
    void lastEndChanged();
    void recentChanged();
    void permissionsChanged();
    void fileManagerChanged();
    void showCursorChanged();

private:
    class BrokerRelay;

    void setRunning(bool running);
    void setServerError(std::optional<QString> error);
    void setLease(std::optional<LeaseSummary> lease);
    void setLastEnd(std::optional<QString> text);
    void stopBrokerThread();

    Options m_options;
    bool m_running = false;
    std::optional<QString> m_serverError;
    std::optional<LeaseSummary> m_lease;
    std::optional<QString> m_lastEnd;
    std::vector<ComputerAuditLog::Entry> m_recent;
    ComputerPermissions::Status m_permissions;
    ComputerPermissions::FileManager m_fileManager;
    bool m_showCursor = true;
    bool m_allowProbe = false;
    std::shared_ptr<PostedInputClock> m_posted;
    std::shared_ptr<ComputerAuditLog> m_audit;
    QThread m_brokerThread;
    ComputerBroker *m_broker = nullptr; // lives on m_brokerThread
    std::shared_ptr<BrokerRelay> m_relay;
    std::unique_ptr<ComputerInputGuard> m_guard;
    std::unique_ptr<MarlCursor> m_ownCursor;
    MarlCursor *m_cursor = nullptr;
    std::unique_ptr<TaskDisplay> m_taskDisplay;
    // After the task display, which it uses: it goes first.
    std::unique_ptr<MacUnlock> m_unlock;
    std::unique_ptr<BrokerSocketServer> m_ownedServer;
    BrokerSocketServer *m_server = nullptr;
    BrokerSocketServer *m_waitingServer = nullptr;
    quint64 m_serverRetry = 0;
    std::chrono::milliseconds m_serverRetryDelay = firstServerRetry;
};

} // namespace marl
