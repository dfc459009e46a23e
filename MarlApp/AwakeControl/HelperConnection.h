#pragma once

#include "AwakeControl/AwakeHelperConnecting.h"
#include "AwakeShared/AwakeHelperIdentity.h"
#include "Connector/ProcessResult.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

class QDBusServiceWatcher;

namespace marl {

// What the bus says of a name: owned now, or startable on demand.
struct BusName {
    bool owned = false;
    bool activatable = false;
    bool known() const { return owned || activatable; }
};

// What the helper connection reads of this system and of this installation. current() describes
// the running application; tests describe a private bus, a prefix of their own and a stand-in for
// pkexec.
struct HelperSystem {
    // Runs a program as root (pkexec): the arguments begin with the program. Its exit status and
    // output, or a failure when it could not start.
    using PrivilegedRun = std::function<QCoro::Task<Result<ProcessResult>>(QStringList arguments)>;

    QDBusConnection bus = QDBusConnection::systemBus();
    // This build's flavour; none for an application of another bundle identifier.
    std::optional<AwakeHelperIdentity> identity;
    // Our own program, which must be a trusted installed file.
    QString applicationExecutable;
    // The helper the name's owner must run, and the step that registers it.
    QString helperExecutable;
    QString setupProgram;
    // The helper's unit, bus activation file, bus policy and polkit actions in this installation.
    QStringList registrationFiles;
    // Who must own the executables and run the helper (root).
    uid_t owner = 0;
    // systemd manages this system.
    bool serviceManager = false;
    // polkit: its pkexec and its authority's bus name (empty: not asked on the bus).
    QString pkexec = QStringLiteral("/usr/bin/pkexec");
    QString polkitName = QStringLiteral("org.freedesktop.PolicyKit1");
    PrivilegedRun runPrivileged;
    std::chrono::milliseconds replyTimeout{30000};
    Clock *clock = nullptr;

    // The running application's: the system bus, the bundle's identity and the installation
    // around the executable (<prefix>/bin/Marl).
    static HelperSystem current();
    // The files of an installation rooted at `prefix`, for `identity`.
    void useInstallation(const QString &prefix, const AwakeHelperIdentity &identity);
};

// The application's side of the keep-awake helper, a D-Bus system service. Registration makes the
// service known to the system through the helper's setup step, run as root with pkexec. Each call
// resolves the helper's name to its current owner (starting it when it can be started), accepts
// that owner only when it runs the installed helper as root, and sends the call to that very
// connection with its own reply time-out.
class HelperConnection final : public QObject, public AwakeHelperConnecting {
    Q_OBJECT
public:
    explicit HelperConnection(HelperSystem system, QObject *parent = nullptr);
    ~HelperConnection() override;

    // From what the last readState() learnt of the bus; never waits on it.
    HelperState state() override;
    // Asks the bus (without blocking the thread) whether the helper and polkit can be reached.
    QCoro::Task<HelperState> readState() override;
    bool usesLocalDevelopmentSignature() override { return false; }
    QCoro::Task<HelperResult<HelperState>> registerHelper() override;
    QCoro::Task<HelperResult<HelperState>> repair() override;
    QCoro::Task<HelperResult<AwakeHelperStatus>> hold(AwakeHoldRequest request) override;
    QCoro::Task<HelperResult<AwakeHelperStatus>> release(QUuid holdId) override;
    QCoro::Task<HelperResult<AwakeHelperStatus>> status() override;

    // An idle helper older than the one this application carries, at our protocol version.
    static bool needsReplacement(const AwakeHelperStatus &status);
    // One attempt at registering: done, dismissed by the user, or failed with a sentence.
    struct Attempt {
        enum class Kind { registered, dismissed, failed };
        Kind kind = Kind::registered;
        QString reason;
    };
    using StateRead = std::function<QCoro::Task<HelperState>()>;
    using Register = std::function<QCoro::Task<Attempt>()>;
    using Wait = std::function<QCoro::Task<bool>(std::chrono::milliseconds)>;
    // Registers again after an unregister while the old helper may still be running: three passes
    // after waits of 0, 1 and 4 seconds.
    static QCoro::Task<HelperResult<HelperState>> registerReplacement(StateRead state, Register registerOnce, Wait wait,
                                                                      CancelToken token = {});
    // Reads a status reply: the versions first, then the status.
    static HelperResult<AwakeHelperStatus> decodeStatus(const QByteArray &data);
    static UserFacingError registrationFailure(const QString &reason);

    const HelperSystem &system() const { return m_system; }
    // The user dismissed the system's prompt at least once; a helper that is not registered then
    // reads as waiting for approval.
    bool registrationNeedsApproval() const { return m_registrationNeedsApproval; }

private:
    bool containsHelper() const;
    bool polkitAvailable() const;
    QCoro::Task<Attempt> runSetup(QString action);
    QCoro::Task<HelperResult<QString>> trustedOwner();
    QCoro::Task<HelperResult<AwakeHelperStatus>> call(QString method, QVariantList arguments, bool preserveRejection);
    QCoro::Task<HelperResult<>> prepareForNewHold();
    void ownerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

    HelperSystem m_system;
    bool m_registrationNeedsApproval = false;
    QDBusServiceWatcher *m_watcher = nullptr;
    BusName m_helperName;
    BusName m_polkitName;
};

} // namespace marl
