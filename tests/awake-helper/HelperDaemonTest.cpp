// The helper process end to end on the test's private bus, with a fake logind beside it.
#include "FakeLogind.h"
#include "FakePolkit.h"

#include "AwakeShared/AwakeHelperIdentity.h"
#include "AwakeShared/AwakeHelperXPC.h"
#include "AwakeShared/AwakeJSON.h"
#include "AwakeShared/AwakePeer.h"
#include "AwakeShared/AwakeReply.h"
#include "Helper/LidSwitchSetting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <unistd.h>

using namespace marl;
using namespace marl::testing;

namespace {

const QString busName = AwakeHelperIdentity::build().busName();
const QUuid holdId = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));

// Runs the helper as a child process, with this test program as its trusted application and as a
// member of the active session, so a plain call() is accepted by default. Tests call start()
// themselves because several of them first prepare logind or the journal, or choose other options.
class HelperDaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A made-up sysfs tree with one mains supply that is online. The helper gets it through
        // --sys-root, so the battery rules do not depend on the machine running the tests.
        const QString ac = dir.filePath(QStringLiteral("sys/class/power_supply/AC"));
        QDir().mkpath(ac);
        write(ac + QStringLiteral("/type"), "Mains\n");
        write(ac + QStringLiteral("/online"), "1\n");
    }

    void TearDown() override
    {
        // Runs after a failed ASSERT as well, so no helper is left behind holding the bus name
        // that the next test waits for.
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished(5000);
        }
    }

    // The file is closed, and so flushed, when the function returns; a helper started afterwards
    // reads the complete content. A failed ASSERT leaves this function but not the test that
    // called it.
    static void write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QString stateDir() const { return dir.filePath(QStringLiteral("state")); }

    // Starts the helper, trusting this test program as its application, and waits for its name.
    void start(const QStringList &extra = {}, const QString &client = QCoreApplication::applicationFilePath())
    {
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The extra options come after the defaults. One test passes --owner-uid a second time and
        // relies on the later value winning.
        helper.start(QStringLiteral(AWAKE_HELPER_PATH),
                     QStringList{QStringLiteral("--session-bus"), QStringLiteral("--state-dir"), stateDir(),
                                 QStringLiteral("--client"), client, QStringLiteral("--owner-uid"),
                                 QString::number(::geteuid()), QStringLiteral("--sys-root"), dir.filePath(QStringLiteral("sys"))}
                         + extra);
        ASSERT_TRUE(helper.waitForStarted(5000));
        // A started process does not yet own its bus name, and a call sent too early would find
        // nobody. The name is polled for up to 10 s, with qWait() keeping this process's event
        // loop running meanwhile.
        QDeadlineTimer deadline(10000);
        while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value() && !deadline.hasExpired())
            QTest::qWait(10);
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value());
    }

    // Returns the raw message, so that tests can look at the error name of a refusal. Unless
    // another connection is given, the caller the helper sees is the test's shared session
    // connection.
    static QDBusMessage call(const QString &method, const QVariantList &arguments = {},
                             QDBusConnection bus = QDBusConnection::sessionBus())
    {
        QDBusMessage message = QDBusMessage::createMethodCall(busName, AwakeHelperXPC::objectPath(),
                                                              AwakeHelperXPC::interfaceName(), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 30000);
    }

    static AwakeReply replyOf(const QDBusMessage &message)
    {
        EXPECT_EQ(message.type(), QDBusMessage::ReplyMessage) << message.errorMessage().toStdString();
        const QVariant first = message.arguments().value(0);
        // QtDBus may hand over a map as a QDBusArgument that is still to be unpacked, or as a
        // finished QVariantMap; both forms are handled.
        const QVariantMap map = first.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(first) : first.toMap();
        const auto reply = AwakeReply::fromMap(map);
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(AwakeReply{});
    }

    static AwakeHelperStatus statusOf(const AwakeReply &reply)
    {
        const auto status = AwakeJSON::decodeHelperStatus(reply.data.value_or(QByteArray()));
        EXPECT_TRUE(status.has_value());
        return status.value_or(AwakeHelperStatus{});
    }

    static QByteArray request(bool renew = false)
    {
        AwakeHoldRequest r{holdId, std::nullopt, 300, 20, QStringLiteral("Overnight build"), std::nullopt};
        if (renew)
            r.renew = true;
        return AwakeJSON::encode(r);
    }

    // Looks in logind's own list rather than trusting the helper's status. The process id and the
    // exact pair of lock kinds must both match, so a lock taken by another process or one for
    // sleep alone does not count.
    bool helperLocks()
    {
        for (const auto &inhibitor : logind.manager().inhibitors()) {
            if (qint64(inhibitor.pid) == helper.processId() && inhibitor.what == QStringLiteral("sleep:handle-lid-switch"))
                return true;
        }
        return false;
    }

    // Every call the helper received, by the command's action ("hold", "release", "status"), as
    // polkit was asked about them.
    QStringList checkedActions()
    {
        QStringList out;
        // Keeps the part after the last dot, so an action ending in ".hold" becomes "hold". The
        // order is that of the checks.
        for (const PolkitCheck &check : polkit->authority().checks())
            out.append(check.action.section(u'.', -1));
        return out;
    }

    // Members are destroyed in reverse order, so the fakes outlive the helper process object.
    // polkit is optional so that a test can take it off the bus while the helper runs.
    QTemporaryDir dir;
    FakeLogind logind;
    std::optional<FakePolkit> polkit{std::in_place};
    QProcess helper;
};

const QString denied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

} // namespace

TEST_F(HelperDaemonTest, HoldsReportsAndReleases)
{
    start();
    // HelperInfo answers with the encoded bytes alone, without the map that replyOf() unpacks.
    const QDBusMessage info = call(QStringLiteral("HelperInfo"));
    ASSERT_EQ(info.type(), QDBusMessage::ReplyMessage) << info.errorMessage().toStdString();
    EXPECT_EQ(AwakeJSON::decodeHelperInfo(info.arguments().value(0).toByteArray()).value(),
              (AwakeHelperInfo{1, QStringLiteral("1.1.2")}));

    EXPECT_FALSE(statusOf(replyOf(call(QStringLiteral("Status")))).active);

    const AwakeReply held = replyOf(call(QStringLiteral("Hold"), {request()}));
    EXPECT_EQ(held.message, std::nullopt);
    AwakeHelperStatus status = statusOf(held);
    EXPECT_TRUE(status.active);
    EXPECT_EQ(status.holdId, holdId);
    EXPECT_EQ(status.sleepDisabled, true);
    // A hold leaves two traces outside its reply, the lock in logind and the journal file. Both
    // must be gone after the release.
    EXPECT_TRUE(helperLocks());
    EXPECT_TRUE(QFile::exists(stateDir() + QStringLiteral("/awake-hold.json")));

    const AwakeReply renewed = replyOf(call(QStringLiteral("Hold"), {request(true)}));
    EXPECT_EQ(renewed.message, std::nullopt);
    const AwakeReply current = replyOf(call(QStringLiteral("Status")));
    EXPECT_EQ(current.message, std::nullopt);
    EXPECT_TRUE(statusOf(current).active);

    // The text is rejected by the service, after polkit has admitted the caller, so this call also
    // appears as a "release" in the list of checks below.
    EXPECT_EQ(replyOf(call(QStringLiteral("Release"), {QStringLiteral("nope")})).message, QStringLiteral("Unknown hold."));
    const AwakeReply released = replyOf(call(QStringLiteral("Release"), {AwakeJSON::uuidText(holdId)}));
    EXPECT_EQ(released.message, std::nullopt);
    status = statusOf(released);
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.sleepDisabled, false);
    ASSERT_TRUE(status.lastEnd.has_value());
    EXPECT_EQ(status.lastEnd->reason, AwakeEndReason::released);
    EXPECT_FALSE(helperLocks());
    EXPECT_FALSE(QFile::exists(stateDir() + QStringLiteral("/awake-hold.json")));

    // Every call was authorised by polkit for this very connection, each for its command's action
    // and never with a prompt.
    for (const PolkitCheck &check : polkit->authority().checks()) {
        EXPECT_EQ(check.subjectKind, QStringLiteral("system-bus-name"));
        EXPECT_EQ(check.busName, QDBusConnection::sessionBus().baseService());
        EXPECT_TRUE(check.action.startsWith(AwakeHelperIdentity::build().label + u'.')) << check.action.toStdString();
        EXPECT_EQ(check.flags, 0u);
    }
    // Seven calls give seven checks. HelperInfo has no action of its own and is checked as
    // "status", and a renewal is checked as "hold" like the first request.
    EXPECT_EQ(checkedActions(), (QStringList{QStringLiteral("status"), QStringLiteral("status"), QStringLiteral("hold"),
                                             QStringLiteral("hold"), QStringLiteral("status"), QStringLiteral("release"),
                                             QStringLiteral("release")}));
}

// A program that is not Marl opens a connection, and the process the bus recorded for it then
// execs the installed application with the connection kept open; the program's child calls over
// it. The executable check sees the application, so only polkit can refuse: the trick's process is
// not in the active local session here.
TEST_F(HelperDaemonTest, ACallerBorrowingTheApplicationsConnectionIsRefused)
{
    const QString client = dir.filePath(QStringLiteral("Marl"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), client));
    ASSERT_TRUE(QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    start({}, client);

    QProcess trick;
    // The last argument is passed on to the copied program, which then sleeps for 30 s. The
    // process the bus recorded stays alive under that executable while its child makes the calls.
    trick.start(QStringLiteral(AWAKE_FORK_EXEC_CALLER), {busName, AwakeHelperXPC::objectPath(),
                                                         AwakeHelperXPC::interfaceName(), client, QStringLiteral("30")});
    ASSERT_TRUE(trick.waitForStarted(5000));
    QStringList lines;
    QDeadlineTimer deadline(30000);
    // Waits for the last line and not for the process to end: the lines come from the child over
    // the inherited output, while the started process goes on sleeping.
    while (!lines.contains(QStringLiteral("done")) && !deadline.hasExpired()) {
        trick.waitForReadyRead(100);
        while (trick.canReadLine())
            lines.append(QString::fromUtf8(trick.readLine()).trimmed());
    }
    trick.kill();
    trick.waitForFinished(5000);
    ASSERT_TRUE(lines.contains(QStringLiteral("done"))) << lines.join(u'|').toStdString();
    // The first line is the unique name of the shared connection; the results of the calls follow
    // it.
    const QString borrowed = lines.value(0);
    EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("HelperInfo ") + denied, QStringLiteral("Status ") + denied,
                                         QStringLiteral("Hold ") + denied, QStringLiteral("Release ") + denied,
                                         QStringLiteral("done")}))
        << lines.join(u'|').toStdString();
    EXPECT_FALSE(helperLocks());
    // One check per call shows that the requests got past the executable check and were refused on
    // polkit's answer. Had the executable check refused them, this list would be empty.
    EXPECT_EQ(checkedActions(), (QStringList{QStringLiteral("status"), QStringLiteral("status"), QStringLiteral("hold"),
                                             QStringLiteral("release")}));
    for (const PolkitCheck &check : polkit->authority().checks()) {
        // The helper asked about the connection the calls came over. Its recorded process is not
        // in the active set, which holds just this test's process.
        EXPECT_EQ(check.busName, borrowed);
        EXPECT_FALSE(check.authorized);
    }
}

// The application itself, run from outside the active local session (another seat's idle
// session, a remote login): polkit refuses, and so does the helper. Without polkit nobody passes.
TEST_F(HelperDaemonTest, TheApplicationOutsideTheActiveSessionIsRefused)
{
    start();
    // The set is emptied after the start, so this program is still the expected application and
    // the session is the one thing that differs.
    polkit->authority().setActiveSession({});
    for (const QString &method : {QStringLiteral("HelperInfo"), QStringLiteral("Status"), QStringLiteral("Hold"),
                                  QStringLiteral("Release")}) {
        // Hold and Release get well-formed arguments, so a refusal concerns the caller and not the
        // request.
        QVariantList arguments;
        if (method == QLatin1String("Hold"))
            arguments = {request()};
        else if (method == QLatin1String("Release"))
            arguments = {AwakeJSON::uuidText(holdId)};
        const QDBusMessage refused = call(method, arguments);
        EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage) << method.toStdString();
        EXPECT_EQ(refused.errorName(), denied) << method.toStdString();
    }
    EXPECT_FALSE(helperLocks());

    // Takes polkit's name off the bus. A check that gets no answer counts as a refusal, not as
    // permission.
    polkit.reset();
    EXPECT_EQ(call(QStringLiteral("Status")).errorName(), denied);
}

// The package's polkit actions are exactly the ones the helper asks for, each allowed for the
// active local session's user without a password and refused otherwise.
TEST(HelperPolkitPolicy, ListsTheActionsTheHelperAsksFor)
{
    QFile file(QStringLiteral(AWAKE_POLKIT_POLICY));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QMap<QString, QMap<QString, QString>> actions;
    QString action;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("action")) {
            action = xml.attributes().value(QStringLiteral("id")).toString();
            // Creates the entry even if no permission follows, so an action without defaults still
            // shows up in the comparison and fails it.
            actions[action];
        } else if (xml.name().startsWith(QLatin1String("allow_")) && !action.isEmpty()) {
            const QString key = xml.name().toString();
            // Reads up to the matching end tag, which leaves the reader in the right place for the
            // next element. The permission belongs to the action seen last.
            actions[action][key] = xml.readElementText();
        }
    }
    // The loop also stops at malformed XML, because atEnd() is true after an error. Without this
    // check a broken file could pass for a short one.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    const AwakeHelperIdentity &identity = AwakeHelperIdentity::build();
    const QMap<QString, QString> activeOnly{{QStringLiteral("allow_any"), QStringLiteral("no")},
                                            {QStringLiteral("allow_inactive"), QStringLiteral("no")},
                                            {QStringLiteral("allow_active"), QStringLiteral("yes")}};
    // Comparing whole maps catches a missing action, a surplus one and any differing or additional
    // permission. HelperInfo needs no entry because it is checked as "status".
    EXPECT_EQ(actions, (QMap<QString, QMap<QString, QString>>{
                           {PolkitAuthority::actionId(identity, HelperAction::hold), activeOnly},
                           {PolkitAuthority::actionId(identity, HelperAction::release), activeOnly},
                           {PolkitAuthority::actionId(identity, HelperAction::status), activeOnly}}));
}

TEST_F(HelperDaemonTest, RefusesAnyOtherProgram)
{
    start();
    // dbus-send is a real local process, but not the application.
    QProcess other;
    // With --print-reply the program waits for the answer, and on an error reply it prints the
    // error name to standard error and exits with a failure code.
    other.start(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=") + busName,
                 AwakeHelperXPC::objectPath(), AwakeHelperXPC::interfaceName() + QStringLiteral(".Status")});
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_NE(other.exitCode(), 0);
    EXPECT_TRUE(other.readAllStandardError().contains("AccessDenied"));

    // Nor is the test itself when the helper expects another executable.
    helper.kill();
    // The process must have ended before the same QProcess can be started again.
    helper.waitForFinished(5000);
    start({}, QStringLiteral("/bin/true"));
    const QDBusMessage refused = call(QStringLiteral("Hold"), {request()});
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_FALSE(helperLocks());
}

TEST_F(HelperDaemonTest, ReportsLidClosedHoldsUnavailableWhenLogindIgnoresThem)
{
    // Set before the helper starts, and no --lid-switch-dir is passed, so the helper has no folder
    // given to it for changing the setting.
    logind.manager().setLidSwitchIgnoreInhibited(true);
    start();
    const AwakeReply reply = replyOf(call(QStringLiteral("Hold"), {request()}));
    // The caller is admitted but cannot be served, so this is an ordinary reply with a message and
    // a status, not a bus error.
    ASSERT_TRUE(reply.message.has_value());
    EXPECT_TRUE(reply.message->startsWith(QStringLiteral("Lid-closed mode is unavailable")));
    EXPECT_FALSE(statusOf(reply).active);
    EXPECT_FALSE(helperLocks());
}

// Where logind ignores lid-switch locks (its default), the helper's setting lies in logind's
// runtime folder exactly while a hold runs: release and the stop signal take it away.
TEST_F(HelperDaemonTest, PlacesLogindsLidSwitchSettingOnlyWhileAHoldRuns)
{
    const QString settings = dir.filePath(QStringLiteral("logind.conf.d"));
    ASSERT_TRUE(QDir().mkpath(settings));
    const QString placed = settings + u'/' + LidSwitchSetting::fileName(AwakeHelperIdentity::build());
    // The fake logind reads the same folder the helper writes to, so a placed file really changes
    // what lidSwitchIgnoreInhibited() reports.
    logind.manager().setSettingsFolder(settings);
    start({QStringLiteral("--lid-switch-dir"), settings});
    // Starting the helper places nothing; the file comes with the hold.
    EXPECT_FALSE(QFile::exists(placed));

    ASSERT_EQ(replyOf(call(QStringLiteral("Hold"), {request()})).message, std::nullopt);
    EXPECT_TRUE(QFile::exists(placed));
    EXPECT_FALSE(logind.manager().lidSwitchIgnoreInhibited());
    EXPECT_TRUE(helperLocks());
    ASSERT_EQ(replyOf(call(QStringLiteral("Release"), {AwakeJSON::uuidText(holdId)})).message, std::nullopt);
    EXPECT_FALSE(QFile::exists(placed));
    EXPECT_TRUE(logind.manager().lidSwitchIgnoreInhibited());

    ASSERT_EQ(replyOf(call(QStringLiteral("Hold"), {request()})).message, std::nullopt);
    EXPECT_TRUE(QFile::exists(placed));
    ::kill(pid_t(helper.processId()), SIGTERM);
    // This time the hold is not released by a call, so the file can only disappear through the
    // helper's own shutdown.
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(placed));
    EXPECT_TRUE(logind.manager().lidSwitchIgnoreInhibited());
    // Two holds each place the setting and take it away again, with one call to systemd per
    // change: 2 x 2 = 4.
    EXPECT_EQ(logind.systemd().calls(), QStringList(4, QStringLiteral("systemd-logind.service main 1")));
}

TEST_F(HelperDaemonTest, ExitsWhenIdleAfterItsLastCallerLeaves)
{
    // An idle limit of 0.6 s, checked every 0.1 s, keeps the test short while using the real
    // clock.
    start({QStringLiteral("--idle-seconds"), QStringLiteral("0.6"), QStringLiteral("--idle-check-seconds"),
           QStringLiteral("0.1")});
    {
        // A caller of its own, so it can leave the bus while the test stays.
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
        ASSERT_TRUE(caller.isConnected());
        EXPECT_EQ(replyOf(call(QStringLiteral("Status"), {}, caller)).message, std::nullopt);
        // While it stays connected the helper stays up.
        QTest::qWait(900);
        // The wait of 0.9 s is longer than the idle limit, so the open connection is what keeps
        // the helper running.
        EXPECT_EQ(helper.state(), QProcess::Running);
    }
    // Done after the block, because Qt keeps a connection open while a QDBusConnection object
    // still refers to it. The test's shared connection stays on the bus but has not called the
    // helper, so it does not hold up the exit.
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
}

TEST_F(HelperDaemonTest, StopSignalRestoresSleepAndExitsCleanly)
{
    start();
    ASSERT_EQ(replyOf(call(QStringLiteral("Hold"), {request()})).message, std::nullopt);
    // Makes sure there is a lock to lose; otherwise the empty list after the signal would prove
    // nothing.
    ASSERT_TRUE(helperLocks());
    ::kill(pid_t(helper.processId()), SIGTERM);
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_TRUE(logind.manager().inhibitors().isEmpty());
    // The lock would vanish with the process in any case. The missing journal is what tells an
    // orderly end from a crash.
    EXPECT_FALSE(QFile::exists(stateDir() + QStringLiteral("/awake-hold.json")));
}

TEST_F(HelperDaemonTest, ACrashLeavesNoLockAndTheNextStartResumesTheHold)
{
    start();
    ASSERT_EQ(replyOf(call(QStringLiteral("Hold"), {request()})).message, std::nullopt);
    // kill() gives the process no chance to clean up, so the journal stays in the state folder
    // that the second start uses again.
    helper.kill();
    ASSERT_TRUE(helper.waitForFinished(5000));
    EXPECT_TRUE(logind.manager().inhibitors().isEmpty()); // the lock died with the process

    // Same boot, lease still running: the next start resumes the hold and takes the lock again.
    start();
    // Nobody has asked for a hold since the restart, so the active state and the id can only come
    // from the journal.
    const AwakeHelperStatus status = statusOf(replyOf(call(QStringLiteral("Status"))));
    EXPECT_TRUE(status.active);
    EXPECT_EQ(status.holdId, holdId);
    EXPECT_TRUE(helperLocks());
}

TEST_F(HelperDaemonTest, AnswersHelperInfoWhileTheStateQueueIsBusy)
{
    start();
    // Set after the start, so that the helper's own start is not slowed down.
    logind.manager().setListDelayMs(1500);
    // Status reads the sleep setting, which now takes logind 1.5 s.
    QDBusMessage status = QDBusMessage::createMethodCall(busName, AwakeHelperXPC::objectPath(),
                                                         AwakeHelperXPC::interfaceName(), QStringLiteral("Status"));
    // Sent without waiting, so that a second call can be made while this one is being worked on.
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(status, 30000);
    // Gives the helper time to take up Status before HelperInfo arrives.
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    const QDBusMessage info = call(QStringLiteral("HelperInfo"));
    EXPECT_EQ(info.type(), QDBusMessage::ReplyMessage);
    // Of the 1.5 s about 0.2 s have passed, so a HelperInfo that had to queue behind Status would
    // need about 1.3 s and miss the limit of 1 s.
    EXPECT_LT(timer.elapsed(), 1000);
    // Shows that the two calls really overlapped. Had Status already been answered, the short time
    // would mean nothing.
    EXPECT_FALSE(pending.isFinished());
    pending.waitForFinished();
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage);
}

TEST_F(HelperDaemonTest, TheApplicationCanCheckTheHelper)
{
    start();
    const uid_t me = ::geteuid();
    // Trust takes both the expected executable behind the name and the expected owner. The cases
    // below change one of these at a time.
    EXPECT_TRUE(AwakePeer::nameOwnerIsTrusted(QDBusConnection::sessionBus(), busName, QStringLiteral(AWAKE_HELPER_PATH), me));
    // The fake logind's name belongs to this test, which is not the helper.
    EXPECT_FALSE(AwakePeer::nameOwnerIsTrusted(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.login1"),
                                               QStringLiteral(AWAKE_HELPER_PATH), me));
    EXPECT_FALSE(AwakePeer::nameOwnerIsTrusted(QDBusConnection::sessionBus(), busName, QStringLiteral(AWAKE_HELPER_PATH),
                                               me + 1));
    // A name without an owner is not trusted either.
    EXPECT_FALSE(AwakePeer::nameOwnerIsTrusted(QDBusConnection::sessionBus(), QStringLiteral("org.example.none"),
                                               QStringLiteral(AWAKE_HELPER_PATH), me));
}

// The packaged bus policy, loaded into a bus started here whose default denies owning names:
// root may own the helper's name, and only the helper's interface (and introspection) reach it.
TEST_F(HelperDaemonTest, ThePackagedBusPolicyAdmitsOnlyTheHelperInterface)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the policy lets only root own the helper's name";
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    // The first placeholder is the folder for the bus socket, the second the packaged policy. The
    // include stands last because in a bus configuration later rules override earlier ones, so the
    // packaged permissions can lift the general denials above them.
    write(config, QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <!-- What polkit's own package allows on the system bus. -->
    <allow own="org.freedesktop.PolicyKit1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <include>%2</include>
</busconfig>
)")
                      .arg(dir.path(), QStringLiteral(AWAKE_BUS_POLICY))
                      .toUtf8());
    QProcess daemon;
    // The bus writes its address to standard output. Reading that line gives the address to
    // connect to and also shows that the bus is ready.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the helper's --session-bus at the new bus. start() is not used because it waits for
    // the name on the test's usual session bus, where this helper does not appear.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(AWAKE_HELPER_PATH),
                 {QStringLiteral("--session-bus"), QStringLiteral("--state-dir"), stateDir(), QStringLiteral("--client"),
                  QCoreApplication::applicationFilePath(), QStringLiteral("--owner-uid"), QString::number(::geteuid())});
    ASSERT_TRUE(helper.waitForStarted(5000));

    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("policy-bus"));
    ASSERT_TRUE(bus.isConnected());
    // The fixture's polkit sits on the other bus, so this bus needs one of its own for the helper
    // to ask.
    std::optional<FakePolkit> policyBusPolkit(std::in_place, bus);
    QDeadlineTimer deadline(10000);
    while (!bus.interface()->isServiceRegistered(busName).value() && !deadline.hasExpired())
        QTest::qWait(10);
    ASSERT_TRUE(bus.interface()->isServiceRegistered(busName).value());

    EXPECT_EQ(replyOf(call(QStringLiteral("Status"), {}, bus)).message, std::nullopt);
    // Same destination and object as the call that passed, but a different interface. The policy
    // does not allow that interface, and the general denial of method calls applies.
    QDBusMessage other = QDBusMessage::createMethodCall(busName, AwakeHelperXPC::objectPath(),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("GetAll"));
    other << AwakeHelperXPC::interfaceName();
    const QDBusMessage denied = bus.call(other, QDBus::Block, 5000);
    EXPECT_EQ(denied.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));

    helper.kill();
    helper.waitForFinished(5000);
    // Must go before the connection is closed and the bus is stopped, because its destructor takes
    // its name and object off that bus. It was handed the connection and does not close it, so
    // that is done separately.
    policyBusPolkit.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("policy-bus"));
    daemon.kill();
    daemon.waitForFinished(5000);
}

TEST_F(HelperDaemonTest, AHelperThatIsNotATrustedInstallRefusesEveryCallerAndIdlesOut)
{
    // Owned by someone else than the owner it was told to expect: no identity, so no caller.
    start({QStringLiteral("--owner-uid"), QString::number(::geteuid() + 1), QStringLiteral("--idle-seconds"),
           QStringLiteral("0.5"), QStringLiteral("--idle-check-seconds"), QStringLiteral("0.1")});
    for (const QString &method : {QStringLiteral("HelperInfo"), QStringLiteral("Status")}) {
        const QDBusMessage refused = call(method);
        EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")) << method.toStdString();
    }
    // Refused callers do not keep the helper running: the test's connection stays on the bus, and
    // the helper still exits once its idle time is over.
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitCode(), 0);
}

TEST_F(HelperDaemonTest, EndsAHoldJournaledInAnotherBootAtStart)
{
    const AwakeDate now = awakeDate(QDateTime::currentDateTimeUtc());
    // The lease would last another 240 s, so the foreign boot session is the reason for the end.
    // The helper reads the real clock, hence the current time here.
    AwakeHold earlier(holdId, now - 60, std::nullopt, now + 240, 20, QStringLiteral("Build"), false,
                      QStringLiteral("a-boot-before-this-one"));
    QDir().mkpath(stateDir());
    // Written before the start, since the helper deals with a journaled hold when it starts.
    write(stateDir() + QStringLiteral("/awake-hold.json"), AwakeJSON::encode(earlier));
    start();
    const AwakeHelperStatus status = statusOf(replyOf(call(QStringLiteral("Status"))));
    EXPECT_FALSE(status.active);
    ASSERT_TRUE(status.lastEnd.has_value());
    EXPECT_EQ(status.lastEnd->reason, AwakeEndReason::restartRecovery);
    EXPECT_FALSE(QFile::exists(stateDir() + QStringLiteral("/awake-hold.json")));
    EXPECT_FALSE(helperLocks());
}
