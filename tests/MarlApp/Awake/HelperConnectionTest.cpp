// The application's helper connection on a private bus: against the real helper (with the fake
// logind it needs), against a scripted bus object for replies the helper would never send, and
// its reading of the registration from the bus and the installation's files.
#include "FakeLogind.h"
#include "FakePolkit.h"

#include "AwakeControl/AwakeController.h"
#include "AwakeControl/HelperConnection.h"
#include "AwakeControl/LidMonitor.h"
#include "AwakeShared/AwakeHelperXPC.h"
#include "AwakeShared/AwakeJSON.h"
#include "AwakeShared/AwakeReply.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Display/FakeDisplayControl.h"
#include "Power/FakeActivityInhibitor.h"
#include "Power/FakeLidSensor.h"
#include "Power/FakePowerSensor.h"
#include "Power/LogindLidSensor.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

#include <QCoroTask>

#include <sys/stat.h>
#include <unistd.h>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

// Shared by the fixture and the scripted object, so the name the connection looks for is the name
// the scripted object claims.
const AwakeHelperIdentity identity = AwakeHelperIdentity::build();
const QUuid holdId = QUuid::fromString(QStringLiteral("44444444-4444-4444-8444-444444444444"));

// Turns an event loop until the task finishes, so D-Bus replies and timers on this thread are
// still delivered while a test waits. The result is handed back by value, errors included.
template<typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Creates the missing parent directories and replaces a file that is already there. It returns
// void because ASSERT_TRUE needs that; a failed open ends only this function, and the calling test
// goes on with the failure recorded. By default only the owner may read or write the file.
void write(const QString &path, const QByteArray &data, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    // Set after the content is written, so the mode asked for cannot get in the way of the
    // writing.
    file.setPermissions(permissions);
}

// Mode 0755: everyone may read and run the file, only its owner may change it. Tests add
// WriteOther to this, or leave it out, to see how the connection judges a file others may change.
const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// A status with no hold set by the test, carrying the helper version this build expects. Passing 2
// as the protocol gives a status that decodes but that the connection refuses to use.
AwakeHelperStatus idleStatus(qint64 protocol = 1)
{
    AwakeHelperStatus status;
    status.protocolVersion = protocol;
    status.helperVersion = AwakeHelperIdentity::helperVersion();
    return status;
}

// Data and message are independent: a refusal can carry a sentence together with the status that
// explains it, and a test can also leave either one out.
QVariantMap replyMap(std::optional<QByteArray> data, std::optional<QString> message)
{
    return AwakeReply{std::move(data), std::move(message)}.toMap();
}

// Owns the helper's name from a connection and thread of its own and answers each method as the
// test says: with the given reply arguments, or never.
class ScriptedHelperObject final : public QDBusVirtualObject {
public:
    // The connection has a fixed name, and connectToBus returns the existing connection for a name
    // already in use. Two of these objects must therefore not live at the same time; tests destroy
    // one before they make the next.
    ScriptedHelperObject()
        : m_bus(std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("scripted-helper"))))
    {
        // The thread runs before the object moves to it, and both come before registration, so
        // calls are handled there even while the test's own thread is busy.
        m_thread.start();
        moveToThread(&m_thread);
        // The object is registered before the name is claimed: a client that sees the name appear
        // can call it at once and finds something at the path.
        m_bus->registerVirtualObject(AwakeHelperXPC::objectPath(), this);
        m_bus->registerService(identity.busName());
    }
    ~ScriptedHelperObject() override
    {
        // Giving up the name first lets watchers on the bus see the helper leave, as they would
        // when a real one exits. The thread is stopped last and waited for, since destroying a
        // running QThread aborts the program.
        m_bus->unregisterService(identity.busName());
        m_bus->unregisterObject(AwakeHelperXPC::objectPath());
        QDBusConnection::disconnectFromBus(QStringLiteral("scripted-helper"));
        m_thread.quit();
        m_thread.wait();
    }

    // The reply arguments of a method; a method without an answer never replies.
    void answer(const QString &method, QVariantList arguments)
    {
        // The test's thread writes the answers while the object's thread reads them, so both sides
        // take the lock. An answer stays until it is replaced, so one entry serves any number of
        // calls to that method.
        QMutexLocker lock(&m_mutex);
        m_answers.insert(method, std::move(arguments));
    }
    QStringList calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    // Nothing is described here; the methods are matched by name in handleMessage instead.
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QMutexLocker lock(&m_mutex);
        // Recorded before the answer is looked up, so calls that get no reply are counted too.
        // Tests compare the whole list, which also shows that no other call was sent to the
        // object.
        m_calls << message.member();
        if (const auto it = m_answers.constFind(message.member()); it != m_answers.constEnd())
            connection.send(message.createReply(*it));
        // Returning true even without an answer claims the message as handled. With false, QtDBus
        // would send an error reply itself, and the caller would fail at once instead of running
        // into its time-out.
        return true;
    }

private:
    QMutex m_mutex;
    QMap<QString, QVariantList> m_answers;
    QStringList m_calls;
    QThread m_thread;
    std::unique_ptr<QDBusConnection> m_bus;
};

// Each test starts from a complete installation in a temporary directory and a session bus without
// a helper. A test then changes the fields of system, brings up a helper if it needs one, and only
// then asks for connection(), which is built from system as it stands at that moment.
class HelperConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system.bus = QDBusConnection::sessionBus();
        system.identity = identity;
        system.applicationExecutable = QCoreApplication::applicationFilePath();
        // Fills in the installation's paths under the temporary prefix, including the setup
        // program and the registration files written below. It has to come before the lines that
        // replace single paths or read them.
        system.useInstallation(prefix.path(), identity);
        // The scripted objects run in this very program.
        system.helperExecutable = QCoreApplication::applicationFilePath();
        system.owner = ::geteuid();
        system.serviceManager = true;
        system.pkexec = prefix.filePath(QStringLiteral("bin/pkexec"));
        // With no name set, the polkit authority is not looked for, so tests reach the enabled
        // state without a FakePolkit. One row of the registration table sets a name nobody owns to
        // bring the check back.
        system.polkitName.clear();
        // Measured in real time: tests run into this limit without ever advancing the virtual
        // clock.
        system.replyTimeout = 3000ms;
        system.clock = &clock;
        // Stands in for the step that would ask for root: nothing is executed, the arguments are
        // recorded and setupResult is returned.
        system.runPrivileged = [this](QStringList arguments) { return privileged(this, std::move(arguments)); };
        write(system.pkexec, "#!/bin/sh\n", executable);
        write(system.setupProgram, "#!/bin/sh\n", executable);
        // Readable by all and writable only by the owner, as installed files are. The registration
        // table removes one of these to get the missing-helper state.
        for (const QString &file : system.registrationFiles)
            write(file, "[Unit]\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        write(QFileInfo(system.helperExecutable).absoluteFilePath() + QStringLiteral(".unused"), "", executable);
    }

    // A static coroutine that takes its inputs as parameters, because parameters are copied into
    // the coroutine's frame, while captures of a lambda coroutine would live only as long as the
    // lambda object.
    static QCoro::Task<Result<ProcessResult>> privileged(HelperConnectionTest *test, QStringList arguments)
    {
        test->runs.append(arguments);
        // Runs before the result is returned, so a test can make the helper's name appear or
        // vanish as the setup step would, and the connection sees the change once the step ends.
        if (test->onRun)
            test->onRun(arguments);
        co_return Result<ProcessResult>(test->setupResult);
    }

    // Built on first use and then kept, so repeated calls within a test reach the same object and
    // its remembered state. Changes made to system later call for reset() first.
    HelperConnection &connection()
    {
        if (!m_connection)
            m_connection = std::make_unique<HelperConnection>(system);
        return *m_connection;
    }
    void reset() { m_connection.reset(); }

    QTemporaryDir prefix;
    VirtualClock clock;
    HelperSystem system;
    QList<QStringList> runs;
    std::function<void(const QStringList &)> onRun;
    ProcessResult setupResult;
    // Last member, so it goes before the clock it was given and the directory its paths lead to.
    std::unique_ptr<HelperConnection> m_connection;
};

} // namespace

// Walks one hold through its whole life on the real helper process: idle, held, renewed, a second
// request refused, released. The fake logind and polkit must be on the bus before the helper
// starts using them.
TEST_F(HelperConnectionTest, HoldsAndReleasesThroughTheRealHelper)
{
    FakeLogind logind;
    FakePolkit polkit;
    QTemporaryDir state;
    // A made-up power supply tree with the mains connected, passed to the helper as its sys root,
    // so the result does not depend on the battery of the computer running the test.
    QDir().mkpath(state.filePath(QStringLiteral("sys/class/power_supply/AC")));
    write(state.filePath(QStringLiteral("sys/class/power_supply/AC/type")), "Mains\n");
    write(state.filePath(QStringLiteral("sys/class/power_supply/AC/online")), "1\n");
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(AWAKE_HELPER_PATH),
                 {QStringLiteral("--session-bus"), QStringLiteral("--state-dir"), state.filePath(QStringLiteral("state")),
                  QStringLiteral("--client"), QCoreApplication::applicationFilePath(), QStringLiteral("--owner-uid"),
                  QString::number(::geteuid()), QStringLiteral("--sys-root"), state.filePath(QStringLiteral("sys"))});
    ASSERT_TRUE(helper.waitForStarted(5000));
    QDeadlineTimer deadline(10000);
    // A started process does not own its bus name yet. Without this wait, readState() could run
    // too early and report that nothing is registered. qWait keeps events moving for the fakes
    // meanwhile.
    while (!system.bus.interface()->isServiceRegistered(identity.busName()).value() && !deadline.hasExpired())
        QTest::qWait(10);
    // The name now belongs to a separate process, so the expected executable must change from this
    // program to the helper's file. This happens before connection() builds the object.
    system.helperExecutable = QStringLiteral(AWAKE_HELPER_PATH);

    HelperConnection &helperConnection = connection();
    ASSERT_EQ(run(helperConnection.readState()), HelperState::enabled());
    const auto idle = run(helperConnection.status());
    ASSERT_TRUE(idle.has_value()) << idle.error().text().toStdString();
    EXPECT_FALSE(idle->active);
    EXPECT_EQ(idle->helperVersion, AwakeHelperIdentity::helperVersion());

    // The 20 is the battery limit in percent, inside the 5 to 80 the helper accepts; the request
    // further down uses 90 and is refused. The last field says whether this is a renewal.
    AwakeHoldRequest request{holdId, std::nullopt, 300, 20, QStringLiteral("Lid-closed mode"), false};
    const auto held = run(helperConnection.hold(request));
    ASSERT_TRUE(held.has_value()) << held.error().text().toStdString();
    EXPECT_TRUE(held->active);
    EXPECT_EQ(held->holdId, holdId);
    EXPECT_EQ(held->sleepDisabled, true);
    // Same hold id, now marked as a renewal: the helper accepts it for the hold it already has
    // instead of treating it as a competing one.
    request.renew = true;
    EXPECT_TRUE(run(helperConnection.hold(request)).has_value());

    // Out of bounds goes out as it is; the helper's refusal comes back with its status.
    AwakeHoldRequest high{QUuid::createUuid(), std::nullopt, 300, 90, QStringLiteral("Lid-closed mode"), false};
    const auto refused = run(helperConnection.hold(high));
    ASSERT_FALSE(refused.has_value());
    // Must stop the test when null, since the rejection is dereferenced below.
    ASSERT_NE(refused.error().rejection(), nullptr);
    EXPECT_EQ(refused.error().text(), QStringLiteral("The battery limit must be between 5% and 80%."));
    // The status sent with the refusal names the first hold, not the refused request's fresh id: a
    // refused request leaves the running hold in place.
    EXPECT_EQ(refused.error().rejection()->status.holdId, holdId);

    const auto released = run(helperConnection.release(holdId));
    ASSERT_TRUE(released.has_value()) << released.error().text().toStdString();
    EXPECT_FALSE(released->active);
    EXPECT_EQ(released->holdId, std::nullopt);
    EXPECT_EQ(released->lastEnd->reason, AwakeEndReason::released);

    helper.kill();
    helper.waitForFinished(5000);
}

// Being registered and being the right program are separate questions. readState() is satisfied by
// an owner of the name, while the owner's executable is compared before a call is sent.
TEST_F(HelperConnectionTest, OnlyTheInstalledHelperIsSpokenTo)
{
    ScriptedHelperObject impostor;
    // A reply that would be accepted from the right program, so the failure below can only come
    // from the check of who owns the name.
    impostor.answer(QStringLiteral("Status"), {replyMap(AwakeJSON::encode(idleStatus()), std::nullopt)});
    // This program owns the name, but the installed helper is another file.
    system.helperExecutable = QStringLiteral(AWAKE_HELPER_PATH);
    HelperConnection &helper = connection();
    ASSERT_EQ(run(helper.readState()), HelperState::enabled());
    const auto status = run(helper.status());
    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(status.error().isConnection(HelperConnectionError::notResponding));
    const auto hold = run(helper.hold(AwakeHoldRequest{holdId, std::nullopt, 300, 20, QStringLiteral("x"), true}));
    // A renewal that cannot be delivered is reported as a lost hold reply, not as notResponding,
    // although nothing left this process. Callers see one error for a hold whose outcome they did
    // not learn.
    EXPECT_TRUE(hold.error().isConnection(HelperConnectionError::holdReplyLost));
    // Gives a call sent late the time to arrive and be recorded, so the empty list means
    // something.
    QTest::qWait(50);
    EXPECT_TRUE(impostor.calls().isEmpty()); // nothing was sent
}

// Runs each reply through status() and through a renewal, because the two read the same bytes
// differently: only a hold turns a refusal with a readable status into a rejection carrying that
// status.
TEST_F(HelperConnectionTest, RepliesAreReadAsTheProtocolSays)
{
    ScriptedHelperObject scripted;
    AwakeHelperStatus holding = idleStatus();
    holding.active = true;
    holding.holdId = holdId;
    holding.sleepDisabled = true;
    const QByteArray status = AwakeJSON::encode(holding);
    HelperConnection &helper = connection();
    // Marked as a renewal so that hold() sends Hold directly. A new hold would ask for Status
    // first and fail there on most rows, before the Hold reply was read.
    const AwakeHoldRequest renewal{holdId, std::nullopt, 300, 20, QStringLiteral("Lid-closed mode"), true};
    struct Row {
        const char *name;
        QVariantList reply;
        QString statusText; // what status() fails with ("" succeeds)
        QString holdText;   // what a renewal fails with ("" succeeds)
        bool holdRejection;
    };
    const QString versionSentence = QStringLiteral("This version of Marl cannot use the installed helper. Update Marl and reopen it.");
    const QString noAnswer = QStringLiteral("The Marl helper did not answer.");
    // The order of the checks shows in the rows. A sentence wins over everything else, so protocol
    // 2 with a sentence gives the sentence, but its data is not used and there is no rejection.
    // Without a sentence, protocol 2 gives the version error, and missing or mistyped data counts
    // as no answer.
    const QList<Row> table{
        {"status", {replyMap(status, std::nullopt)}, QString(), QString(), false},
        {"protocol 2", {replyMap(AwakeJSON::encode(idleStatus(2)), std::nullopt)}, versionSentence, versionSentence, false},
        {"protocol 2 with a sentence", {replyMap(AwakeJSON::encode(idleStatus(2)), QStringLiteral("Another hold is active."))},
         QStringLiteral("Another hold is active."), QStringLiteral("Another hold is active."), false},
        {"sentence with data", {replyMap(status, QStringLiteral("Another hold is active."))},
         QStringLiteral("Another hold is active."), QStringLiteral("Another hold is active."), true},
        {"sentence with unreadable data", {replyMap(QByteArrayLiteral("{"), QStringLiteral("The request could not be read."))},
         QStringLiteral("The request could not be read."), QStringLiteral("The request could not be read."), false},
        {"neither", {QVariantMap()}, noAnswer, noAnswer, false},
        {"data of the wrong type", {QVariantMap{{QStringLiteral("data"), QStringLiteral("text")}}}, noAnswer, noAnswer, false},
        {"not a map", {QStringLiteral("hello")}, noAnswer, noAnswer, false},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        // Replaces the previous row's answers, so one scripted object and one connection serve the
        // whole table.
        scripted.answer(QStringLiteral("Status"), row.reply);
        scripted.answer(QStringLiteral("Hold"), row.reply);
        const auto read = run(helper.status());
        if (row.statusText.isEmpty()) {
            ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
            EXPECT_EQ(*read, holding);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().text(), row.statusText);
            // Holds for every failing row, including the one with readable data: status() passes
            // on the sentence alone.
            EXPECT_EQ(read.error().rejection(), nullptr);
        }
        const auto renewed = run(helper.hold(renewal));
        if (row.holdText.isEmpty()) {
            EXPECT_TRUE(renewed.has_value());
        } else {
            ASSERT_FALSE(renewed.has_value());
            EXPECT_EQ(renewed.error().text(), row.holdText);
            EXPECT_EQ(renewed.error().rejection() != nullptr, row.holdRejection);
            if (row.holdRejection) {
                EXPECT_EQ(renewed.error().rejection()->status, holding);
            }
        }
    }
}

// An unset renew counts as a new hold, just like false. The expected list traces as Status and
// Hold for the unset request, Hold alone for the renewal, then Status and Hold again for false.
TEST_F(HelperConnectionTest, ANewHoldChecksTheHelperFirstAndARenewalGoesStraightToIt)
{
    ScriptedHelperObject scripted;
    scripted.answer(QStringLiteral("Status"), {replyMap(AwakeJSON::encode(idleStatus()), std::nullopt)});
    scripted.answer(QStringLiteral("Hold"), {replyMap(AwakeJSON::encode(idleStatus()), std::nullopt)});
    HelperConnection &helper = connection();
    AwakeHoldRequest request{holdId, std::nullopt, 300, 20, QStringLiteral("Lid-closed mode"), std::nullopt};
    EXPECT_TRUE(run(helper.hold(request)).has_value());
    request.renew = true;
    EXPECT_TRUE(run(helper.hold(request)).has_value());
    request.renew = false;
    EXPECT_TRUE(run(helper.hold(request)).has_value());
    EXPECT_EQ(scripted.calls(), (QStringList{"Status", "Hold", "Hold", "Status", "Hold"}));
}

// The object owns the name and takes each call but has no answers, so every call lasts the full
// 300 ms. The calls do arrive, unlike in the test with the wrong executable, yet the errors are
// the same.
TEST_F(HelperConnectionTest, ACallThatIsNeverAnsweredEndsAtItsTimeOut)
{
    ScriptedHelperObject silent;
    // Shortened before connection() is first called, as the three calls below each wait it out.
    system.replyTimeout = 300ms;
    HelperConnection &helper = connection();
    const auto status = run(helper.status());
    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(status.error().isConnection(HelperConnectionError::notResponding));
    const auto released = run(helper.release(holdId));
    EXPECT_TRUE(released.error().isConnection(HelperConnectionError::notResponding));
    const auto held = run(helper.hold(AwakeHoldRequest{holdId, std::nullopt, 300, 20, QStringLiteral("x"), true}));
    // The helper may have taken the hold even though its reply never came, so a hold has an error
    // of its own here, while status and release report notResponding.
    EXPECT_TRUE(held.error().isConnection(HelperConnectionError::holdReplyLost));
    EXPECT_EQ(silent.calls(), (QStringList{"Status", "Release", "Hold"}));
}

// Covers the plain answers first, with and without an owner of the name, then one broken
// precondition at a time, each with its own sentence for the user.
TEST_F(HelperConnectionTest, TheRegistrationStateComesFromTheBusAndTheInstallation)
{
    EXPECT_EQ(run(connection().readState()), HelperState::notRegistered());
    {
        ScriptedHelperObject owner;
        // Reading the state never waits on the bus: the last answer stands until it is asked again.
        EXPECT_EQ(connection().state(), HelperState::notRegistered());
        EXPECT_EQ(run(connection().readState()), HelperState::enabled());
        EXPECT_EQ(connection().state(), HelperState::enabled());
    }
    // Lets the bus report that the owner has left before the table begins.
    QTest::qWait(50);
    const QString openInstalled = QStringLiteral("Open Marl as installed for everyone on this computer to use lid-closed mode.");
    // Each row's change works on a fresh copy of the fixture's system and breaks a single thing,
    // so the expected state can be traced to that one cause.
    struct Row {
        const char *name;
        std::function<void(HelperSystem &)> change;
        HelperState expected;
    };
    const QList<Row> table{
        {"another application", [](HelperSystem &s) { s.identity.reset(); }, HelperState::unavailable(openInstalled)},
        {"a copy others may change",
         [this](HelperSystem &s) {
             s.applicationExecutable = prefix.filePath(QStringLiteral("bin/Marl"));
             write(s.applicationExecutable, "", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther);
         },
         HelperState::unavailable(openInstalled)},
        {"no system bus", [](HelperSystem &s) { s.bus = QDBusConnection(QStringLiteral("none")); },
         HelperState::unavailable(QStringLiteral("Lid-closed mode needs the system message bus (D-Bus), which is not running."))},
        {"no systemd", [](HelperSystem &s) { s.serviceManager = false; },
         HelperState::unavailable(QStringLiteral("Lid-closed mode needs systemd, which does not run this computer."))},
        {"no pkexec", [](HelperSystem &s) { s.pkexec = QStringLiteral("/nonexistent/pkexec"); },
         HelperState::unavailable(QStringLiteral("Lid-closed mode needs polkit, which is not installed."))},
        {"no polkit authority", [](HelperSystem &s) { s.polkitName = QStringLiteral("org.example.NoAuthority"); },
         HelperState::unavailable(QStringLiteral("Lid-closed mode needs polkit, which is not installed."))},
        {"no bus policy",
         [](HelperSystem &s) { QFile::remove(s.registrationFiles[2]); },
         HelperState::unavailable(QStringLiteral("This copy of Marl is missing its helper. Download Marl again and replace this copy."))},
    };
    // Copied so that one row's changes to the fields do not reach the next. Files are not restored
    // by this: the row that deletes the bus policy file is last, and a row added after it would
    // find the file gone.
    const HelperSystem base = system;
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        system = base;
        row.change(system);
        // Drops the connection built for the previous row, so the next call to connection() uses
        // the changed system.
        reset();
        EXPECT_EQ(run(connection().readState()), row.expected);
        // Nothing is sent while the helper is not enabled.
        const auto status = run(connection().status());
        // The same sentence for every row: the calls do not repeat the reason, which only the
        // state carries.
        EXPECT_EQ(status.error().text(), QStringLiteral("Turn on the Marl helper to use lid-closed mode."));
    }
}

// The setup step's exit status decides the outcome. With the default result and the name on the
// bus the state is enabled, 126 means waiting for approval, and 127 is a failure with a message.
TEST_F(HelperConnectionTest, RegisteringRunsTheSetupStepAsRootAndADismissedPromptWaitsForApproval)
{
    std::unique_ptr<ScriptedHelperObject> registered;
    // Plays the part of a successful installation: by the time the setup step returns, a helper
    // owns the name, which is what registerHelper() then finds.
    onRun = [&registered](const QStringList &) { registered = std::make_unique<ScriptedHelperObject>(); };
    HelperConnection &helper = connection();
    EXPECT_EQ(run(helper.registerHelper()), HelperState::enabled());
    ASSERT_EQ(runs.size(), 1);
    // The setup program's path comes first, followed by the action and the label, so index 1 is
    // the action wherever a test inspects the runs.
    EXPECT_EQ(runs[0], (QStringList{system.setupProgram, QStringLiteral("install"), identity.label}));
    // Takes the helper off the bus again, and clearing onRun keeps the next attempt from bringing
    // it back. The short wait lets the departure reach the connection.
    registered.reset();
    onRun = nullptr;
    QTest::qWait(50);

    // pkexec exits with 126 when the user dismisses the authentication dialog. That is not
    // reported as an error: the result is a state the user can still act on.
    setupResult.status = 126;
    EXPECT_EQ(run(helper.registerHelper()), HelperState::requiresApproval());
    EXPECT_TRUE(helper.registrationNeedsApproval());
    EXPECT_EQ(helper.state(), HelperState::requiresApproval()); // for as long as the application runs

    // pkexec exits with 127 when authorization cannot be obtained or something else goes wrong. Of
    // the output below, the first line and the blank one are dropped, and the last line ends up in
    // the message.
    setupResult.status = 127;
    setupResult.errorOutput = QStringLiteral("Error executing command as another user: Not authorized\n\nThis incident has been reported.\n");
    // A new connection stands for a newly started application, without the approval state the
    // previous one keeps.
    reset();
    const auto failed = run(connection().registerHelper());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text(), QStringLiteral("Your system could not register the Marl helper. This incident has been reported."));

    // A setup program others may change is never run as root.
    QFile(system.setupProgram).setPermissions(executable | QFile::WriteOther);
    reset();
    // Compared with the count afterwards: an equal count shows that the refusal came before the
    // privileged step, not from its result.
    const int before = int(runs.size());
    const auto refused = run(connection().registerHelper());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(),
              QStringLiteral("Your system could not register the Marl helper. Its setup program is not a trusted installed file."));
    EXPECT_EQ(runs.size(), before);
}

// Starts with an owner that holds the name but has no answer for Status, so it looks registered
// yet fails when asked. Repair then has to remove it and install again, in that order.
TEST_F(HelperConnectionTest, RepairReplacesARegistrationThatDoesNotAnswer)
{
    auto owner = std::make_unique<ScriptedHelperObject>();
    system.replyTimeout = 300ms;
    onRun = [&owner](const QStringList &arguments) {
        // value() gives an empty string for a missing index, so a shorter argument list simply
        // does not match. Destroying the owner here frees the name during the remove step, as a
        // real removal would.
        if (arguments.value(1) == QLatin1String("remove"))
            owner.reset();
    };
    HelperConnection &helper = connection();
    ASSERT_EQ(run(helper.readState()), HelperState::enabled());
    const auto repaired = run(helper.repair());
    ASSERT_TRUE(repaired.has_value()) << repaired.error().text().toStdString();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].value(1), QStringLiteral("remove"));
    EXPECT_EQ(runs[1].value(1), QStringLiteral("install"));
    // The virtual clock was never advanced, so repair finished without needing it, and no timer is
    // left behind to act later.
    EXPECT_EQ(clock.pendingTimers(), 0); // no replacement waits

    // A helper still holding sleep is left alone.
    AwakeHelperStatus holding = idleStatus();
    holding.active = true;
    holding.holdId = holdId;
    // This owner does answer, and its status says it is active. Repair asks before it touches
    // anything and stops there.
    owner = std::make_unique<ScriptedHelperObject>();
    owner->answer(QStringLiteral("Status"), {replyMap(AwakeJSON::encode(holding), std::nullopt)});
    // Forgets the two runs from above, so the list below speaks only for this attempt.
    runs.clear();
    const auto busy = run(helper.repair());
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().text(), QStringLiteral("The helper is still managing sleep. Turn lid-closed mode off and let normal "
                                                  "sleep resume before trying again."));
    EXPECT_TRUE(runs.isEmpty());
}

// With an approval pending, repair hands back the same state and starts no setup step, so the user
// is not prompted a second time.
TEST_F(HelperConnectionTest, RepairWhileWaitingForApprovalChangesNothing)
{
    setupResult.status = 126;
    HelperConnection &helper = connection();
    ASSERT_EQ(run(helper.registerHelper()), HelperState::requiresApproval());
    // Registering has already recorded its install run; without this the last check would fail.
    runs.clear();
    EXPECT_EQ(run(helper.repair()), HelperState::requiresApproval());
    EXPECT_TRUE(runs.isEmpty());
}

// Counts callbacks, not states: the callback only says that the state may have changed, and more
// than one may come for a single change, so the test looks for growth and not for an exact number.
TEST_F(HelperConnectionTest, TellsWhenTheHelperComesOrGoes)
{
    HelperConnection &helper = connection();
    int told = 0;
    helper.onStateMayHaveChanged = [&told] { ++told; };
    {
        ScriptedHelperObject owner;
        EXPECT_TRUE(QTest::qWaitFor([&told] { return told >= 1; }, 5000));
    }
    // The owner is gone by now, but its departure reaches this thread only through the event loop,
    // which has not turned since. The count read here therefore still leaves out that callback.
    const int before = told;
    QDeadlineTimer deadline(5000);
    while (told == before && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_GT(told, before);
}

// The lid is read from logind on the window's thread at every hold, renewal and end: a logind that
// answers late never stops that thread's events, and the answer still arrives.
TEST(LidMonitorOnLogind, ALateLogindNeverStopsTheEventLoop)
{
    FakeLogind logind;
    logind.manager().setLidClosed(true);
    // The answer is held back for 1.5 seconds while the ticker fires every 20 ms, leaving room for
    // dozens of ticks before the lid is seen as closed.
    logind.manager().setLidDelayMs(1500);
    VirtualClock clock;
    LogindLidSensor sensor(QDBusConnection::sessionBus(), clock);
    LidMonitor monitor(sensor, clock);
    int ticksWhileWaiting = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks count only until the answer is in. Had refresh() blocked, no event would have run
        // before the lid was known, and the count would have stayed at zero.
        if (!monitor.closed())
            ++ticksWhileWaiting;
    });
    ticker.start(20);
    monitor.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&monitor] { return monitor.closed(); }, 10000));
    EXPECT_GT(ticksWhileWaiting, 0) << "the event loop kept turning while logind was slow";
}

// The controller on the real helper, which the bus starts on demand as the system bus does. The
// helper dies during a hold: its lock on logind goes with it, so the computer may sleep again.
// The controller never keeps counting a hold no process holds: without a helper to take it up it
// ends the hold and says why; where the bus starts a new helper, the hold is taken again through
// it and the controller says so.
TEST_F(HelperConnectionTest, AHelperThatDiesDuringAHoldIsNeverCountedAsHolding)
{
    // Both cases use the same steps and differ only in whether the bus has a service file for the
    // helper's name. Everything made inside the loop is torn down before the next round, which
    // gets its own bus.
    for (const bool activatable : {false, true}) {
        SCOPED_TRACE(activatable ? "the bus starts a new helper" : "no helper comes back");
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("sys/class/power_supply/AC/type")), "Mains\n");
        write(dir.filePath(QStringLiteral("sys/class/power_supply/AC/online")), "1\n");
        const QStringList helperArguments{QStringLiteral("--session-bus"), QStringLiteral("--state-dir"),
                                          dir.filePath(QStringLiteral("state")), QStringLiteral("--client"),
                                          QCoreApplication::applicationFilePath(), QStringLiteral("--owner-uid"),
                                          QString::number(::geteuid()), QStringLiteral("--sys-root"),
                                          dir.filePath(QStringLiteral("sys"))};
        // A bus of the test's own that starts the helper by its name, as the system bus does.
        const QString launcher = dir.filePath(QStringLiteral("launch-helper"));
        // The bus sets DBUS_STARTER_ADDRESS for the services it starts; the script passes it on as
        // the session bus, so the helper joins this private bus and not the user's. Because of
        // exec the helper takes over the shell's process id, so killing the process later hits the
        // helper itself.
        write(launcher,
              "#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS=$DBUS_STARTER_ADDRESS exec '" AWAKE_HELPER_PATH "' "
                  + helperArguments.join(u' ').toUtf8() + "\n",
              executable);
        if (activatable)
            write(dir.filePath(QStringLiteral("services/helper.service")),
                  "[D-BUS Service]\nName=" + identity.busName().toUtf8() + "\nExec=" + launcher.toUtf8() + "\n");
        // Made in both cases, since the configuration names these directories even when there is
        // no service file to find.
        QDir().mkpath(dir.filePath(QStringLiteral("services")));
        QDir().mkpath(dir.filePath(QStringLiteral("socket")));
        write(dir.filePath(QStringLiteral("bus.conf")),
              QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                  .arg(dir.filePath(QStringLiteral("socket")), dir.filePath(QStringLiteral("services")))
                  .toUtf8());
        QProcess daemon;
        // The daemon stays in the foreground so that QProcess can stop it, and prints its address
        // on standard output. That address has to be read, because the socket gets a generated
        // name in its directory.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + dir.filePath(QStringLiteral("bus.conf")),
                                                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(daemon.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // Differs per round, activation-bus-0 and then activation-bus-1, as connectToBus would
        // return an existing connection for a repeated name.
        const QString connectionName = QStringLiteral("activation-bus-%1").arg(int(activatable));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
            ASSERT_TRUE(bus.isConnected());
            FakeLogind logind(QDBusConnection::connectToBus(address, connectionName + QStringLiteral("-logind")));
            FakePolkit polkit(QDBusConnection::connectToBus(address, connectionName + QStringLiteral("-polkit")));

            QProcess helper;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The first helper is started by the test and not by the bus, so the variable the
            // launcher relies on has to be set by hand.
            environment.insert(QStringLiteral("DBUS_STARTER_ADDRESS"), address);
            helper.setProcessEnvironment(environment);
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(launcher, {});
            ASSERT_TRUE(helper.waitForStarted(5000));
            ASSERT_TRUE(QTest::qWaitFor([&bus] { return bus.interface()->isServiceRegistered(identity.busName()).value(); }, 10000));
            // Moves the fixture to the private bus; reset() below drops a connection that was
            // built for the previous one.
            system.bus = bus;
            system.helperExecutable = QStringLiteral(AWAKE_HELPER_PATH);
            reset();

            MemoryUserDefaults defaults;
            FakeLidSensor lid;
            FakePowerSensor power;
            FakeDisplayControl displays;
            FakeActivityInhibitor activity;
            AwakeControllerDependencies deps;
            deps.defaults = &defaults;
            deps.clock = &clock;
            deps.helper = &connection();
            deps.lid = &lid;
            deps.power = &power;
            deps.displays = &displays;
            deps.activity = &activity;
            deps.bootSession = [] { return QStringLiteral("boot-A"); };
            auto controller = std::make_unique<AwakeController>(std::move(deps));
            controller->start();
            // Settled means that the controller neither shows work nor has an operation running.
            // The checks after it would otherwise read a state in the middle of a change.
            const auto settled = [&controller] {
                return QTest::qWaitFor([&controller] { return !controller->working() && !controller->operationRunning(); }, 10000);
            };
            ASSERT_TRUE(settled());
            controller->turnOn(AwakeMode::untilTurnedOff, std::nullopt);
            ASSERT_TRUE(QTest::qWaitFor([&controller] { return controller->holding(); }, 10000))
                << controller->lastError().value_or(QString()).toStdString();
            ASSERT_TRUE(settled());
            // The controller's word is checked against logind's list: exactly one lock exists for
            // the one hold.
            ASSERT_EQ(logind.manager().inhibitors().size(), 1);
            EXPECT_EQ(controller->lastError(), std::nullopt);

            // SIGKILL gives the helper no chance to release anything, so the lock can only go
            // because the process that held it is gone.
            helper.kill();
            ASSERT_TRUE(helper.waitForFinished(5000));
            if (activatable) {
                // Taken up again through the helper the bus starts, without waiting for the renewal.
                EXPECT_TRUE(QTest::qWaitFor([&logind] { return logind.manager().inhibitors().size() == 1; }, 10000));
                ASSERT_TRUE(settled());
                EXPECT_TRUE(controller->holding());
                EXPECT_EQ(controller->lastError(), AwakeController::helperRestartedSentence());
            } else {
                // The lock goes first, then the controller ends its hold, although the clock has
                // not moved: it notices the loss without waiting for a renewal to fall due.
                ASSERT_TRUE(QTest::qWaitFor([&logind] { return logind.manager().inhibitors().isEmpty(); }, 5000));
                EXPECT_TRUE(QTest::qWaitFor([&controller] { return !controller->holding(); }, 10000));
                EXPECT_EQ(controller->lastError(), AwakeController::helperLostSentence());
            }
            // Advances the virtual clock in steps of at most one second, 61 steps for 61s, with a
            // short real wait after each. One big jump would fire timers without letting the D-Bus
            // replies they wait for arrive in between.
            const auto pass = [&](std::chrono::milliseconds time) {
                for (auto left = time; left > 0ms; left -= 1s) {
                    clock.advance(std::min(left, std::chrono::milliseconds(1s)));
                    QTest::qWait(5);
                }
                return settled();
            };
            // Time goes on after the loss so that later timers get their turn: they must neither
            // revive the ended hold nor drop the one that was taken up again.
            ASSERT_TRUE(pass(61s));
            ASSERT_TRUE(pass(16s));
            // What the controller shows is what logind holds.
            EXPECT_EQ(controller->holding(), activatable);
            EXPECT_EQ(logind.manager().inhibitors().size(), activatable ? 1 : 0);
            // Without a helper the page goes on saying what is missing.
            if (!activatable) {
                EXPECT_TRUE(controller->lastError().has_value());
            }

            // The order matters: the controller points to the connection, and the connection uses
            // the bus, so they go in that sequence. Setting system.bus back gives up the fixture's
            // reference to the private bus.
            controller.reset();
            reset();
            system.bus = QDBusConnection::sessionBus();
            // A helper the bus started is stopped here, after checking it is one.
            const QDBusReply<uint> started = bus.interface()->servicePid(identity.busName());
            if (started.isValid() && started.value() > 0
                && QFileInfo(QStringLiteral("/proc/%1/exe").arg(started.value())).canonicalFilePath()
                       == QFileInfo(QStringLiteral(AWAKE_HELPER_PATH)).canonicalFilePath()) {
                ::kill(pid_t(started.value()), SIGTERM);
                // Waits until the name is free, so the helper has left before its bus is taken
                // down.
                EXPECT_TRUE(QTest::qWaitFor([&bus] { return !bus.interface()->isServiceRegistered(identity.busName()).value(); }, 10000))
                    << "the helper the bus started did not leave";
            }
        }
        // Comes after the inner block because a connection closes only when its last
        // QDBusConnection object is gone, and the block held the test's and the fakes' copies.
        QDBusConnection::disconnectFromBus(connectionName);
        QDBusConnection::disconnectFromBus(connectionName + QStringLiteral("-logind"));
        QDBusConnection::disconnectFromBus(connectionName + QStringLiteral("-polkit"));
        daemon.kill();
        daemon.waitForFinished(5000);
    }
}
