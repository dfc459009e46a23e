/*
 * Registers a root helper that runs as a D-Bus system service, judges its state, and sends it
 * Hold, Release and Status calls. readState() asks the bus which names are known and stores the
 * answers, and state() turns those answers and the installed files into one HelperState.
 * registerHelper() and repair() run the setup program through pkexec and then read the state
 * again. Every helper call goes through call(), which needs the state to be enabled and an owner
 * that trustedOwner() accepts. Most methods are coroutines, so the object can be destroyed while
 * one waits; a QPointer taken before the wait detects that.
 */
#include "AwakeControl/HelperConnection.h"

#include "AwakeShared/AwakeHelperXPC.h"
#include "AwakeShared/AwakeJSON.h"
#include "AwakeShared/AwakePeer.h"
#include "AwakeShared/AwakeReply.h"
#include "Bundle/BundleInfo.h"
#include "Connector/ProcessRunner.h"
#include "Logging/Logging.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>

#include <QCoroDBusPendingCall>

#include <array>

#ifndef MARL_AWAKE_UNIT_DIR
// These four directories may be set by the build. A relative one is taken under the installation
// prefix, an absolute one is used as it stands; see underPrefix().
#define MARL_AWAKE_UNIT_DIR "lib/systemd/system"
#endif
#ifndef MARL_AWAKE_SERVICES_DIR
#define MARL_AWAKE_SERVICES_DIR "share/dbus-1/system-services"
#endif
#ifndef MARL_AWAKE_POLICY_DIR
#define MARL_AWAKE_POLICY_DIR "share/dbus-1/system.d"
#endif
#ifndef MARL_AWAKE_ACTIONS_DIR
#define MARL_AWAKE_ACTIONS_DIR "share/polkit-1/actions"
#endif

namespace marl {

using namespace std::chrono_literals;

namespace {

QString openInstalledSentence()
{
    return QStringLiteral("Open Marl as installed for everyone on this computer to use lid-closed mode.");
}
QString missingHelperSentence()
{
    return QStringLiteral("This copy of Marl is missing its helper. Download Marl again and replace this copy.");
}
QString notEnabledSentence()
{
    return QStringLiteral("Turn on the Marl helper to use lid-closed mode.");
}
// Used for a reply that arrived in the wrong shape as well as for a read whose connection object
// was destroyed. A call that got no reply at all is reported as
// HelperConnectionError::notResponding instead, and callers treat the two differently.
QString noAnswerSentence()
{
    return QStringLiteral("The Marl helper did not answer.");
}
QString unreadableSentence()
{
    return QStringLiteral("The Marl helper’s answer could not be read.");
}

// With prefix /usr, "lib/systemd/system" becomes /usr/lib/systemd/system, while
// "/etc/systemd/system" stays as it is.
QString underPrefix(const QString &prefix, const QString &dir)
{
    return QDir::isAbsolutePath(dir) ? dir : QDir(prefix).filePath(dir);
}

// Walks backwards to the last line that holds more than white space. SkipEmptyParts drops only
// lines of zero length, so the trim is still needed: "first\nsecond\n  \n" gives "second". Text
// without such a line gives an empty string, which runSetup() replaces with the exit status.
QString lastLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines[i].trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

// The parameters are taken by value because the coroutine outlives the caller's expression;
// references could dangle by the time the process ends.
QCoro::Task<Result<ProcessResult>> runWithPkexec(QString pkexec, QStringList arguments)
{
    ProcessRunner::Request request;
    request.executable = pkexec;
    request.arguments = arguments;
    // The user takes as long as they need to answer the system's prompt.
    request.timeout = std::chrono::minutes(10);
    co_return co_await ProcessRunner::run(std::move(request));
}

// Gives the clock's sleep the shape of HelperConnection::Wait. registerReplacement() takes a false
// result as a cancellation.
QCoro::Task<bool> sleepOn(Clock *clock, std::chrono::milliseconds duration)
{
    co_return co_await sleepFor(*clock, duration);
}

// Addresses the bus daemon itself, not a service on the bus, so the helper need not be running for
// these questions.
QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

// Whether a bus name has an owner or can be started, asked without waiting on the thread.
QCoro::Task<BusName> lookUpName(QDBusConnection bus, QString name, int timeoutMs)
{
    BusName found;
    QDBusMessage owned = busCall(QStringLiteral("NameHasOwner"));
    owned << name;
    const QDBusMessage ownedReply = co_await bus.asyncCall(owned, timeoutMs);
    // An error reply or a time-out counts as "no owner", so a bus that does not answer reads the
    // same as an absent name.
    found.owned = ownedReply.type() == QDBusMessage::ReplyMessage && ownedReply.arguments().value(0).toBool();
    // An owned name returns here with activatable still false. Ask known() whether a name can be
    // reached; activatable alone does not tell for a running service.
    if (found.owned)
        co_return found;
    const QDBusMessage listed = co_await bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")), timeoutMs);
    found.activatable = listed.type() == QDBusMessage::ReplyMessage && listed.arguments().value(0).toStringList().contains(name);
    co_return found;
}

// A number the bus tells of a connection (its process id, its user id), none when it cannot.
QCoro::Task<std::optional<uint>> connectionNumber(QDBusConnection bus, QString method, QString name, int timeoutMs)
{
    QDBusMessage message = busCall(method);
    message << name;
    const QDBusMessage reply = co_await bus.asyncCall(message, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    // toUInt() gives 0 when it cannot convert, and 0 is also root's user id. Without the ok flag
    // an unreadable answer would pass for root in trustedOwner().
    bool ok = false;
    const uint value = reply.arguments().first().toUInt(&ok);
    if (!ok)
        co_return std::nullopt;
    co_return value;
}

// The unique name that owns a bus name, none without an owner.
QCoro::Task<std::optional<QString>> ownerOf(QDBusConnection bus, QString name, int timeoutMs)
{
    QDBusMessage message = busCall(QStringLiteral("GetNameOwner"));
    message << name;
    const QDBusMessage reply = co_await bus.asyncCall(message, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return reply.arguments().first().toString();
}

} // namespace

// Fills everything from the running executable. The paths follow from its location: /usr/bin/Marl
// gives /usr/bin/.., which cleanPath() shortens to /usr.
HelperSystem HelperSystem::current()
{
    HelperSystem system;
    system.identity = AwakeHelperIdentity::app(BundleInfo::main().identifier());
    system.applicationExecutable = QCoreApplication::applicationFilePath();
    const QString prefix = QDir::cleanPath(QFileInfo(system.applicationExecutable).absolutePath() + QStringLiteral("/.."));
    // Without an identity the file names still come from the build's own label, but
    // system.identity stays empty, and that alone makes state() answer unavailable.
    system.useInstallation(prefix, system.identity.value_or(AwakeHelperIdentity::build()));
    // This directory exists only when systemd is the running init system, so having systemd merely
    // installed does not count.
    system.serviceManager = QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
    // The lambda keeps its own copy of the path. Changing pkexec in the returned value later
    // affects polkitAvailable() but not the program that runPrivileged starts.
    const QString pkexec = system.pkexec;
    system.runPrivileged = [pkexec](QStringList arguments) { return runWithPkexec(pkexec, std::move(arguments)); };
    system.clock = &Clock::system();
    return system;
}

// Sets only paths and checks nothing; containsHelper() later requires each of them to exist. The
// unit and the bus activation file share the name label.service and differ only in their
// directory, so the two directories must not be mixed up.
void HelperSystem::useInstallation(const QString &prefix, const AwakeHelperIdentity &identity)
{
    helperExecutable = QDir(prefix).filePath(QStringLiteral("libexec/marl/MarlAwakeHelper"));
    setupProgram = QDir(prefix).filePath(QStringLiteral("libexec/marl/marl-awake-setup"));
    registrationFiles = {
        QDir(underPrefix(prefix, QStringLiteral(MARL_AWAKE_UNIT_DIR))).filePath(identity.label + QStringLiteral(".service")),
        QDir(underPrefix(prefix, QStringLiteral(MARL_AWAKE_SERVICES_DIR))).filePath(identity.label + QStringLiteral(".service")),
        QDir(underPrefix(prefix, QStringLiteral(MARL_AWAKE_POLICY_DIR))).filePath(identity.label + QStringLiteral(".conf")),
        QDir(underPrefix(prefix, QStringLiteral(MARL_AWAKE_ACTIONS_DIR))).filePath(identity.label + QStringLiteral(".policy")),
    };
}

// Without an identity or a bus connection no watcher is made, and ownerChanged() is then never
// called. The watcher is a child of this object and goes with it.
HelperConnection::HelperConnection(HelperSystem system, QObject *parent) : QObject(parent), m_system(std::move(system))
{
    if (!m_system.clock)
        m_system.clock = &Clock::system();
    if (m_system.identity && m_system.bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(m_system.identity->busName(), m_system.bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &HelperConnection::ownerChanged);
    }
}

HelperConnection::~HelperConnection() = default;

// An empty owner means that nobody holds the name. From "" to ":1.9" the helper has only appeared,
// so just the state callback runs. From ":1.5" to "" or to ":1.9" the process that was answering
// is gone, so onHelperLeft runs too, and runs first, before the state is looked at again.
void HelperConnection::ownerChanged(const QString &, const QString &oldOwner, const QString &newOwner)
{
    if (!oldOwner.isEmpty() && newOwner != oldOwner && onHelperLeft)
        onHelperLeft();
    if (onStateMayHaveChanged)
        onStateMayHaveChanged();
}

// Refreshes m_helperName and m_polkitName, then lets state() judge. Each name can take two bus
// calls, and each call has the full reply time-out, so with the default of 30 seconds a silent bus
// can delay the answer by up to two minutes. Without an identity or a bus both names keep their
// earlier values.
QCoro::Task<HelperState> HelperConnection::readState()
{
    QPointer<HelperConnection> self(this);
    const int timeout = int(m_system.replyTimeout.count());
    if (m_system.identity && m_system.bus.isConnected()) {
        const BusName helper = co_await lookUpName(m_system.bus, m_system.identity->busName(), timeout);
        // The members may be gone after each wait, so this test must come before the result is
        // stored.
        if (!self)
            co_return HelperState::unavailable(noAnswerSentence());
        m_helperName = helper;
        if (!m_system.polkitName.isEmpty()) {
            const BusName polkit = co_await lookUpName(m_system.bus, m_system.polkitName, timeout);
            if (!self)
                co_return HelperState::unavailable(noAnswerSentence());
            m_polkitName = polkit;
        }
    }
    co_return state();
}

// True only when the whole installation is there: one missing registration file is enough to make
// state() report a missing helper instead of offering registration.
bool HelperConnection::containsHelper() const
{
    for (const QString &file : m_system.registrationFiles) {
        if (!QFileInfo(file).isFile())
            return false;
    }
    const QFileInfo helper(m_system.helperExecutable);
    return helper.isFile() && helper.isExecutable() && QFileInfo(m_system.setupProgram).isFile();
}

// Looks at the pkexec file now but at the polkit name as last read. Until the first readState()
// that name is unknown, so the answer is false unless polkitName is empty.
bool HelperConnection::polkitAvailable() const
{
    const QFileInfo pkexec(m_system.pkexec);
    if (!pkexec.isFile() || !pkexec.isExecutable())
        return false;
    return m_system.polkitName.isEmpty() || m_polkitName.known();
}

// The order of the tests decides which sentence the user sees: the first requirement that fails is
// the one reported. The bus, systemd and polkit come before the helper because registering it
// depends on them.
HelperState HelperConnection::state()
{
    if (!m_system.identity || !AwakePeer::isTrustedFile(m_system.applicationExecutable, m_system.owner))
        return HelperState::unavailable(openInstalledSentence());
    if (!m_system.bus.isConnected())
        return HelperState::unavailable(
            QStringLiteral("Lid-closed mode needs the system message bus (D-Bus), which is not running."));
    if (!m_system.serviceManager)
        return HelperState::unavailable(QStringLiteral("Lid-closed mode needs systemd, which does not run this computer."));
    if (!polkitAvailable())
        return HelperState::unavailable(QStringLiteral("Lid-closed mode needs polkit, which is not installed."));
    // A name the bus knows wins over the files and over an earlier dismissal. Enabled therefore
    // means that the helper is running or can be started, not that it has answered or has the
    // right version.
    if (m_helperName.known())
        return HelperState::enabled();
    // The dismissal flag matters only here, with the files in place and the name unknown to the
    // bus.
    if (containsHelper())
        return m_registrationNeedsApproval ? HelperState::requiresApproval() : HelperState::notRegistered();
    return HelperState::unavailable(missingHelperSentence());
}

UserFacingError HelperConnection::registrationFailure(const QString &reason)
{
    qCCritical(logAwake, "helper registration failed: %s", qUtf8Printable(reason));
    return UserFacingError{QStringLiteral("Your system could not register the Marl helper. ") + reason};
}

// Runs the setup program as root with "install" or "remove" and the helper's label. The identity
// is dereferenced, so callers must have checked it. Kind::registered means only that the step
// ended with status 0, which for "remove" means that the removal succeeded.
QCoro::Task<HelperConnection::Attempt> HelperConnection::runSetup(QString action)
{
    // Checked before the prompt appears, since the program is about to run as root.
    if (!AwakePeer::isTrustedFile(m_system.setupProgram, m_system.owner))
        co_return Attempt{Attempt::Kind::failed, QStringLiteral("Its setup program is not a trusted installed file.")};
    if (!m_system.runPrivileged)
        co_return Attempt{Attempt::Kind::failed, QStringLiteral("Nothing can run its setup program here.")};
    const QStringList arguments{m_system.setupProgram, action, m_system.identity->label};
    const Result<ProcessResult> run = co_await m_system.runPrivileged(arguments);
    if (!run)
        co_return Attempt{Attempt::Kind::failed, run.error().message()};
    if (run->status == 0)
        co_return Attempt{};
    // pkexec's answer when the user dismissed the prompt.
    if (run->status == 126)
        co_return Attempt{Attempt::Kind::dismissed, {}};
    // The last line of the error output becomes the reason. It is shown behind another sentence,
    // so it gets a full stop when it lacks one: "Access denied" becomes "Access denied.". With no
    // output and status 3 the reason is "Its setup step ended with status 3.".
    QString reason = lastLine(run->errorOutput);
    if (reason.isEmpty())
        reason = QStringLiteral("Its setup step ended with status %1.").arg(run->status);
    else if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    co_return Attempt{Attempt::Kind::failed, reason};
}

// Runs the install step once and reports what the bus says afterwards, not what the step claims.
// Without an identity nothing is run and the unavailable state comes back as a value, not as an
// error.
QCoro::Task<HelperResult<HelperState>> HelperConnection::registerHelper()
{
    if (!m_system.identity)
        co_return co_await readState();
    const Attempt attempt = co_await runSetup(QStringLiteral("install"));
    if (attempt.kind == Attempt::Kind::registered)
        co_return co_await readState();
    if (attempt.kind == Attempt::Kind::dismissed) {
        // Remembered so that later reads of state() also answer requiresApproval. Nothing in this
        // class clears it, but an enabled helper is recognised before the flag is looked at.
        m_registrationNeedsApproval = true;
        QPointer<HelperConnection> self(this);
        (void)co_await readState(); // what state() answers from now on
        if (!self)
            co_return helperFailure(Cancelled{});
        co_return HelperState::requiresApproval();
    }
    // A failed step is not final: if the helper is enabled or waiting for approval all the same,
    // that state is returned and the step's reason is dropped.
    const HelperState after = co_await readState();
    if (after.kind == HelperState::Kind::requiresApproval || after.kind == HelperState::Kind::enabled)
        co_return after;
    co_return helperFailure(registrationFailure(attempt.reason));
}

// Removes the registration and makes it anew, but only when the helper is idle or does not answer.
// A dismissed prompt is returned at once. A helper that is not enabled has nothing to remove and
// is only registered.
QCoro::Task<HelperResult<HelperState>> HelperConnection::repair()
{
    if (!m_system.identity)
        co_return co_await readState();
    const HelperState current = co_await readState();
    if (current.kind == HelperState::Kind::requiresApproval)
        co_return current;
    bool replace = false;
    if (current.kind == HelperState::Kind::enabled) {
        const HelperResult<AwakeHelperStatus> status = co_await this->status();
        if (status) {
            // Removing the registration under a running hold would take away the process that
            // manages sleep, so either sign of activity stops the repair.
            if (status->active || status->holdId)
                co_return helperFailure(HelperFailure::user(
                    QStringLiteral("The helper is still managing sleep. Turn lid-closed mode off and let normal sleep "
                                   "resume before trying again.")));
            // Stays false for a helper that did not answer or is already current; those take the
            // plain registration below.
            replace = needsReplacement(*status);
        } else if (!status.error().isConnection(HelperConnectionError::notResponding)) {
            co_return helperFailure(status.error());
        }
    }
    // Read again because the status call may have taken a while or started the helper, and the
    // registration may have changed meanwhile.
    const HelperState known = co_await readState();
    if (known.kind != HelperState::Kind::enabled)
        co_return co_await registerHelper();
    const Attempt removed = co_await runSetup(QStringLiteral("remove"));
    if (removed.kind != Attempt::Kind::registered)
        co_return helperFailure(HelperFailure::user(
            QStringLiteral("Your system could not remove the old helper registration. Try again and allow the change "
                           "when your system asks for it.")));
    // Only an outdated helper that answered needs the repeated passes: its process may still own
    // the bus name after the removal, which makes the name look enabled.
    if (!replace)
        co_return co_await registerHelper();
    const StateRead read = [this] { return readState(); };
    const Register registerOnce = [this] { return runSetup(QStringLiteral("install")); };
    Clock *clock = m_system.clock;
    const Wait wait = [clock](std::chrono::milliseconds duration) { return sleepOn(clock, duration); };
    HelperResult<HelperState> replaced = co_await registerReplacement(read, registerOnce, wait);
    if (!replaced) {
        if (replaced.error().isCancelled())
            co_return helperFailure(Cancelled{});
        co_return helperFailure(registrationFailure(replaced.error().text()));
    }
    // registerReplacement() is static and cannot set the flag itself. Without this, the next
    // state() would answer notRegistered although the user has dismissed the prompt.
    if (replaced->kind == HelperState::Kind::requiresApproval)
        m_registrationNeedsApproval = true;
    co_return replaced;
}

// All four conditions must hold. A busy helper is left alone whatever its age, and an equal or
// newer version compares as 0 or more and stays. With our version at 1.3, an idle helper at 1.2 is
// replaced.
bool HelperConnection::needsReplacement(const AwakeHelperStatus &status)
{
    return !status.active && !status.holdId && status.protocolVersion == AwakeHelperIdentity::protocolVersion
        && compareAwakeVersions(status.helperVersion, AwakeHelperIdentity::helperVersion()) < 0;
}

// Each pass reads the state, registers if that has not yet succeeded, and reads again; any state
// but notRegistered ends the loop. If the user dismisses the first prompt, the second pass starts
// a second later and prompts again, and the third at least five seconds after the first. Once a
// step succeeds, later passes only wait for the name to appear. The functions passed in stand for
// the bus, pkexec and the clock, so the sequence depends on no object state.
QCoro::Task<HelperResult<HelperState>> HelperConnection::registerReplacement(StateRead state, Register registerOnce,
                                                                             Wait wait, CancelToken token)
{
    using Kind = HelperState::Kind;
    const std::array<std::chrono::milliseconds, 3> waits{0ms, 1000ms, 4000ms};
    bool registered = false;
    bool dismissed = false;
    for (std::size_t pass = 0; pass < waits.size(); ++pass) {
        if (waits[pass] > 0ms) {
            const bool slept = co_await wait(waits[pass]);
            if (!slept)
                co_return helperFailure(Cancelled{});
        }
        // Tested after the wait and before the state is read, so a cancelled run does not open
        // another prompt.
        if (token.isCancelled())
            co_return helperFailure(Cancelled{});
        const HelperState before = co_await state();
        if (before.kind == Kind::requiresApproval || before.kind == Kind::unavailable)
            co_return before;
        // On the first pass "enabled" is the old helper, still registered.
        if (before.kind == Kind::enabled && pass > 0)
            co_return before;
        if (!registered) {
            const Attempt attempt = co_await registerOnce();
            if (attempt.kind == Attempt::Kind::registered) {
                registered = true;
                dismissed = false;
            } else {
                // Even a failed or dismissed step is judged by the state first. An old helper
                // still on the bus can make this enabled, so the result does not prove that the
                // new version runs; prepareForNewHold() compares versions afterwards.
                const HelperState after = co_await state();
                if (after.kind != Kind::notRegistered)
                    co_return after;
                if (attempt.kind != Attempt::Kind::dismissed)
                    co_return helperFailure(HelperFailure::user(attempt.reason));
                dismissed = true;
            }
        }
        const HelperState after = co_await state();
        if (after.kind != Kind::notRegistered)
            co_return after;
    }
    // Reached when the name is still missing after the last pass. If the latest prompt was
    // dismissed, the user's consent is what is lacking; if a step succeeded, dismissed was reset
    // and the current state is returned as it is.
    if (!dismissed)
        co_return co_await state();
    co_return HelperState::requiresApproval();
}

// The protocol version is read on its own first because a helper with another protocol may send a
// status this build cannot decode. The user is then told to update instead of reading that the
// answer was unreadable.
HelperResult<AwakeHelperStatus> HelperConnection::decodeStatus(const QByteArray &data)
{
    const auto info = AwakeJSON::decodeHelperInfo(data);
    if (!info)
        return helperFailure(HelperFailure::user(unreadableSentence()));
    if (info->protocolVersion != AwakeHelperIdentity::protocolVersion)
        return helperFailure(
            HelperFailure::user(QStringLiteral("This version of Marl cannot use the installed helper. Update Marl and reopen it.")));
    const auto status = AwakeJSON::decodeHelperStatus(data);
    if (!status)
        return helperFailure(HelperFailure::user(unreadableSentence()));
    return *status;
}

// Resolves the name to a unique connection name such as ":1.42" and checks the process behind it.
// The identity must be set. Failures to start or to match the helper are logged in detail but
// reach the caller as notResponding, which lets repair() go on.
QCoro::Task<HelperResult<QString>> HelperConnection::trustedOwner()
{
    QPointer<HelperConnection> self(this);
    const int timeout = int(m_system.replyTimeout.count());
    const QString name = m_system.identity->busName();
    std::optional<QString> owner = co_await ownerOf(m_system.bus, name, timeout);
    if (!self)
        co_return helperFailure(Cancelled{});
    // No owner is normal for a service started on demand. It is started only if the bus lists it
    // as activatable, and the owner is then asked for again, since the start reply does not carry
    // the unique name.
    if (!owner) {
        const BusName found = co_await lookUpName(m_system.bus, name, timeout);
        if (!self)
            co_return helperFailure(Cancelled{});
        if (found.activatable) {
            QDBusMessage start = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
            start << name << 0u;
            const QDBusPendingCall starting = m_system.bus.asyncCall(start, int(m_system.replyTimeout.count()));
            const QDBusMessage started = co_await starting;
            if (started.type() != QDBusMessage::ReplyMessage) {
                qCCritical(logAwake, "helper connection failed: %s", qUtf8Printable(started.errorMessage()));
                co_return helperFailure(HelperConnectionError::notResponding);
            }
            owner = co_await ownerOf(m_system.bus, name, timeout);
            if (!self)
                co_return helperFailure(Cancelled{});
        }
    }
    if (!owner) {
        qCCritical(logAwake, "helper connection failed: %s has no owner", qUtf8Printable(name));
        co_return helperFailure(HelperConnectionError::notResponding);
    }
    const QString unique = *owner;
    // The owner runs the installed helper as root: its process, asked of the bus without waiting.
    const std::optional<uint> pid = co_await connectionNumber(m_system.bus, QStringLiteral("GetConnectionUnixProcessID"), unique, timeout);
    if (!self)
        co_return helperFailure(Cancelled{});
    const std::optional<uint> uid = co_await connectionNumber(m_system.bus, QStringLiteral("GetConnectionUnixUser"), unique, timeout);
    if (!self)
        co_return helperFailure(Cancelled{});
    // All parts must agree: the bus's user id for the connection, the owner of the process, and
    // the program it runs. A number the bus could not give counts as a mismatch, so a missing
    // answer is never accepted.
    const bool trusted = pid && uid && *uid == m_system.owner && AwakePeer::processOwner(*pid) == m_system.owner
                         && AwakePeer::runsExecutable(*pid, m_system.helperExecutable, m_system.owner);
    if (!trusted) {
        qCCritical(logAwake, "helper connection failed: %s is owned by %s, which is not the installed helper",
                   qUtf8Printable(name), qUtf8Printable(unique));
        co_return helperFailure(HelperConnectionError::notResponding);
    }
    co_return QString(unique);
}

// The single path for all helper methods. Errors fall into two groups: notResponding when no
// usable owner or reply was obtained, and a sentence for the user when the helper is not enabled,
// refused the command or sent something malformed.
QCoro::Task<HelperResult<AwakeHelperStatus>> HelperConnection::call(QString method, QVariantList arguments,
                                                                    bool preserveRejection)
{
    if (!m_system.identity)
        co_return helperFailure(HelperFailure::user(notEnabledSentence()));
    QPointer<HelperConnection> self(this);
    const HelperState current = co_await readState();
    if (!self)
        co_return helperFailure(Cancelled{});
    if (current.kind != HelperState::Kind::enabled)
        co_return helperFailure(HelperFailure::user(notEnabledSentence()));
    const HelperResult<QString> owner = co_await trustedOwner();
    if (!owner)
        co_return helperFailure(owner.error());
    // Sent to the unique name, not the well-known one. If the helper's name changes hands after
    // the check, the message cannot reach the new owner, which has not been checked.
    QDBusMessage message =
        QDBusMessage::createMethodCall(*owner, AwakeHelperXPC::objectPath(), AwakeHelperXPC::interfaceName(), method);
    message.setArguments(arguments);
    // The call's own time-out ends it with an error reply when no answer comes.
    const QDBusPendingCall pending = m_system.bus.asyncCall(message, int(m_system.replyTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCCritical(logAwake, "helper connection failed: %s", qUtf8Printable(reply.errorMessage()));
        co_return helperFailure(HelperConnectionError::notResponding);
    }
    // value(0) gives an invalid variant for a reply without arguments, which then ends in the last
    // branch below.
    const QVariant first = reply.arguments().value(0);
    QVariantMap map;
    // Qt delivers a map from the bus as a QDBusArgument still to be unpacked. Its signature is
    // compared before the cast, so a reply of another type becomes an error and not a map with
    // missing entries.
    if (first.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = first.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sv}"))
            co_return helperFailure(HelperFailure::user(noAnswerSentence()));
        map = qdbus_cast<QVariantMap>(argument);
    } else if (first.metaType() == QMetaType::fromType<QVariantMap>()) {
        map = first.toMap();
    } else {
        co_return helperFailure(HelperFailure::user(noAnswerSentence()));
    }
    const auto parsed = AwakeReply::fromMap(map);
    if (!parsed)
        co_return helperFailure(HelperFailure::user(noAnswerSentence()));
    // A message means the helper refused. Hold and Release ask to keep the status sent with the
    // refusal, so the caller learns the helper's state too; if that status cannot be decoded, the
    // message alone is returned.
    if (parsed->message) {
        if (preserveRejection && parsed->data) {
            if (const auto status = decodeStatus(*parsed->data))
                co_return helperFailure(HelperCommandRejection{*status, *parsed->message});
        }
        co_return helperFailure(HelperFailure::user(*parsed->message));
    }
    if (!parsed->data)
        co_return helperFailure(HelperFailure::user(noAnswerSentence()));
    co_return decodeStatus(*parsed->data);
}

// Makes sure that a new hold does not start on an outdated helper. A current or busy helper passes
// at once. Otherwise repair() replaces it, after asking for its status once more, so a hold begun
// in between still stops the replacement.
QCoro::Task<HelperResult<>> HelperConnection::prepareForNewHold()
{
    const HelperResult<AwakeHelperStatus> current = co_await status();
    if (!current)
        co_return helperFailure(current.error());
    if (!needsReplacement(*current))
        co_return HelperResult<>();
    const HelperResult<HelperState> repaired = co_await repair();
    if (!repaired)
        co_return helperFailure(repaired.error());
    switch (repaired->kind) {
    case HelperState::Kind::enabled: {
        const HelperResult<AwakeHelperStatus> after = co_await statusAfterRepair();
        if (!after)
            co_return helperFailure(after.error());
        // Enabled after the repair may still mean the old process, so the version decides.
        if (compareAwakeVersions(after->helperVersion, AwakeHelperIdentity::helperVersion()) < 0)
            co_return helperFailure(HelperConnectionError::outdated);
        co_return HelperResult<>();
    }
    case HelperState::Kind::requiresApproval:
        co_return helperFailure(HelperFailure::user(QStringLiteral("Allow the updated Marl helper when your system asks for it.")));
    case HelperState::Kind::notRegistered:
    case HelperState::Kind::unavailable:
        break;
    }
    co_return helperFailure(HelperConnectionError::notResponding);
}

// Only a new hold goes through the version check; a renewal, or any request with renew set to
// true, goes straight to the helper. An absent renew counts as false.
QCoro::Task<HelperResult<AwakeHelperStatus>> HelperConnection::hold(AwakeHoldRequest request)
{
    if (!request.renew.value_or(false)) {
        const HelperResult<> ready = co_await prepareForNewHold();
        if (!ready)
            co_return helperFailure(ready.error());
    }
    const QVariantList arguments{AwakeJSON::encode(request)};
    HelperResult<AwakeHelperStatus> held = co_await call(QStringLiteral("Hold"), arguments, true);
    // Without an answer it is unknown whether the helper took the hold, so the caller gets an
    // error of its own for this case, distinct from a failed status or release.
    if (!held && held.error().isConnection(HelperConnectionError::notResponding))
        co_return helperFailure(HelperConnectionError::holdReplyLost);
    co_return held;
}

// Does no version check, so an outdated helper can still be told to let go of its hold.
QCoro::Task<HelperResult<AwakeHelperStatus>> HelperConnection::release(QUuid holdId)
{
    const QVariantList arguments{AwakeJSON::uuidText(holdId)};
    co_return co_await call(QStringLiteral("Release"), arguments, true);
}

// A refusal comes back as its sentence only, without a status. The call can start the helper if it
// is activatable and not running.
QCoro::Task<HelperResult<AwakeHelperStatus>> HelperConnection::status()
{
    const QVariantList none;
    co_return co_await call(QStringLiteral("Status"), none, false);
}

} // namespace marl
