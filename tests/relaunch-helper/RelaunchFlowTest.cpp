// The relaunch helper end to end: real build folders in a temporary folder, a stand-in
// application as the old build, and the swap done the way the installer does it.
#include "TestBuilds.h"

#include "Updates/Ed25519.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testbuilds;

namespace {

const QByteArray invalidArguments = "Invalid update relaunch arguments.\n";
const QByteArray originalAppMissing = "Could not identify the original running app.\n";
const QByteArray signingIdentityMissing = "No trusted signing identity is available for this app's update.\n";
const QByteArray signatureChanged = "The installed update does not match the original signing identity.\n";
const QByteArray timedOut = "The updated app did not appear before the timeout. Open Marl to check the installation.\n";

class RelaunchFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = dir.path() + QStringLiteral("/Marl");
        staged = dir.path() + QStringLiteral("/Marl.staged");
        log = dir.path() + QStringLiteral("/opened.log");
    }

    void TearDown() override
    {
        for (QProcess *process : {&helper, &oldApp, &otherApp}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
    }

    void startOldApp(const QString &location)
    {
        oldApp.start(location + QStringLiteral("/bin/Marl"), {});
        ASSERT_TRUE(oldApp.waitForStarted());
    }

    void startHelper(const QString &program, const QStringList &arguments, const QString &waitMs = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MARL_FAKE_APP_LOG"), log);
        if (!waitMs.isEmpty())
            environment.insert(QStringLiteral("MARL_UPDATE_RELAUNCH_WAIT_MS"), waitMs);
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        helper.setProcessEnvironment(environment);
        helper.start(program, arguments);
        ASSERT_TRUE(helper.waitForStarted());
    }

    void startBundledHelper(const QString &build, const QString &waitMs = QString())
    {
        startHelper(app + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"),
                    {QString::number(oldApp.processId()), build}, waitMs);
    }

    QByteArray readReady()
    {
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (out.size() < 6 && timer.elapsed() < 5000 && helper.waitForReadyRead(5000 - int(timer.elapsed())))
            out += helper.readAllStandardOutput();
        return out;
    }

    // Waits for the helper's end and returns its exit status and standard error.
    std::pair<int, QByteArray> finish(int timeoutMs = 10000)
    {
        EXPECT_TRUE(helper.waitForFinished(timeoutMs));
        return {helper.exitCode(), helper.readAllStandardError()};
    }

    void commit()
    {
        helper.write("\x01", 1);
        helper.closeWriteChannel();
    }

    // The installer's part: the old build ends and the new one takes its place.
    void installAndQuit()
    {
        ASSERT_TRUE(exchange(staged, app));
        oldApp.closeWriteChannel();
        ASSERT_TRUE(oldApp.waitForFinished(5000));
    }

    QByteArray openedLog(int waitMs)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray content = file.readAll();
                if (!content.isEmpty())
                    return content;
            }
            QThread::msleep(20);
        } while (timer.elapsed() < waitMs);
        return {};
    }

    QTemporaryDir dir;
    QMap<QString, QString> extraEnvironment;
    QString app;
    QString staged;
    QString log;
    QProcess oldApp;
    QProcess helper;
    QProcess otherApp;
};

TEST_F(RelaunchFlow, ASignedUpdateIsOpenedHiddenOnceTheOldBuildHasQuit)
{
    ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), testPrivateKey()}));
    ASSERT_TRUE(makeBuild(staged, {QStringLiteral("813"), testPrivateKey()}));
    startOldApp(app);
    startBundledHelper(QStringLiteral("813"));
    ASSERT_EQ(readReady(), QByteArray("READY\n"));
    commit();
    // The helper keeps waiting while the old build runs.
    EXPECT_FALSE(helper.waitForFinished(400));
    installAndQuit();
    const auto [status, error] = finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(error, QByteArray());
    EXPECT_EQ(openedLog(5000), app.toUtf8() + "/bin/Marl --hidden\n");
    EXPECT_EQ(helper.readAllStandardOutput(), QByteArray());
}

TEST_F(RelaunchFlow, AnUpdateThatFailsTheOldSigningIdentityIsRefused)
{
    const struct {
        const char *name;
        std::function<bool(const QString &)> damage;
    } cases[] = {
        {"signed by another key",
         [](const QString &at) { return makeBuild(at, {QStringLiteral("813"), otherPrivateKey()}); }},
        {"unsigned", [](const QString &at) { return makeBuild(at, {QStringLiteral("813"), std::nullopt}); }},
        {"a file changed after signing",
         [](const QString &at) {
             QFile file(at + QStringLiteral("/share/marl/resource.txt"));
             return file.open(QIODevice::Append) && file.write("!") == 1;
         }},
        {"a file added after signing",
         [](const QString &at) {
             QFile file(at + QStringLiteral("/share/marl/extra.txt"));
             return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
         }},
        {"a file replaced by a link",
         [](const QString &at) {
             const QString path = at + QStringLiteral("/share/marl/resource.txt");
             return QFile::remove(path) && QFile::link(QStringLiteral("/etc/hostname"), path);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(app).removeRecursively();
        QDir(staged).removeRecursively();
        QFile::remove(log);
        ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), testPrivateKey()}));
        ASSERT_TRUE(makeBuild(staged, {QStringLiteral("813"), testPrivateKey()}));
        ASSERT_TRUE(c.damage(staged));
        startOldApp(app);
        startBundledHelper(QStringLiteral("813"));
        ASSERT_EQ(readReady(), QByteArray("READY\n"));
        commit();
        installAndQuit();
        const auto [status, error] = finish();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(error, signatureChanged);
        EXPECT_EQ(openedLog(0), QByteArray());
    }
}

TEST_F(RelaunchFlow, EndOfInputOrAnotherByteEndsAtOnceWithoutOpening)
{
    ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), testPrivateKey()}));
    for (const QByteArray &input : {QByteArray(), QByteArray("\x02", 1)}) {
        startOldApp(app);
        startBundledHelper(QStringLiteral("813"));
        ASSERT_EQ(readReady(), QByteArray("READY\n"));
        helper.write(input);
        helper.closeWriteChannel();
        // The old build still runs: the helper must not wait for it.
        const auto [status, error] = finish(3000);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(error, QByteArray());
        oldApp.closeWriteChannel();
        oldApp.waitForFinished(3000);
    }
    EXPECT_EQ(openedLog(0), QByteArray());
}

TEST_F(RelaunchFlow, ArgumentsAreCheckedBeforeAnythingElse)
{
    ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), testPrivateKey()}));
    startOldApp(app);
    const QString pid = QString::number(oldApp.processId());
    const QList<QStringList> refused{
        {},
        {pid},
        {pid, QStringLiteral("813"), QStringLiteral("814")},
        {QStringLiteral("0"), QStringLiteral("813")},
        {QStringLiteral("1"), QStringLiteral("813")},
        {QStringLiteral("-5"), QStringLiteral("813")},
        {QStringLiteral(" 5"), QStringLiteral("813")},
        {pid + QStringLiteral(" "), QStringLiteral("813")},
        {QStringLiteral("12a"), QStringLiteral("813")},
        {QStringLiteral("2147483648"), QStringLiteral("813")},
        {pid, QString()},
    };
    for (const QStringList &arguments : refused) {
        SCOPED_TRACE(arguments.join(QLatin1Char('|')).toStdString());
        startHelper(app + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"), arguments);
        const auto [status, error] = finish(3000);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(error, invalidArguments);
        EXPECT_EQ(helper.readAllStandardOutput(), QByteArray());
    }
    // A leading plus sign is read without it.
    startHelper(app + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"), {QLatin1Char('+') + pid, QStringLiteral("813")});
    EXPECT_EQ(readReady(), QByteArray("READY\n"));
    helper.closeWriteChannel();
    EXPECT_EQ(finish(3000).first, 0);
}

TEST_F(RelaunchFlow, TheRunningApplicationMustBeTheOneAroundTheHelper)
{
    ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), testPrivateKey()}));
    const QString elsewhere = dir.path() + QStringLiteral("/Elsewhere");
    ASSERT_TRUE(makeBuild(elsewhere, {QStringLiteral("812"), testPrivateKey()}));
    startOldApp(elsewhere);
    const QString pid = QString::number(oldApp.processId());

    const struct {
        const char *name;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"helper outside a build folder", QStringLiteral(MARL_RELAUNCH_HELPER), {pid, QStringLiteral("813")}},
        {"application at another location", app + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"),
         {pid, QStringLiteral("813")}},
        {"a process that is no application", app + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"),
         {QString::number(QCoreApplication::applicationPid()), QStringLiteral("813")}},
        {"a process that has ended", app + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"),
         {QStringLiteral("2147483647"), QStringLiteral("813")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startHelper(c.program, c.arguments);
        const auto [status, error] = finish(3000);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(error, originalAppMissing);
        EXPECT_EQ(helper.readAllStandardOutput(), QByteArray());
    }
}

TEST_F(RelaunchFlow, TheExpectedBuildMustBeNewerByNumericComparison)
{
    const struct {
        const char *installed;
        const char *expected;
        bool accepted;
    } cases[] = {
        {"812", "812", false},
        {"100", "99", false},
        {"1.9", "1.10", true},
        {"812", "0813", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        QDir(app).removeRecursively();
        ASSERT_TRUE(makeBuild(app, {QString::fromLatin1(c.installed), testPrivateKey()}));
        startOldApp(app);
        startBundledHelper(QString::fromLatin1(c.expected));
        if (c.accepted) {
            EXPECT_EQ(readReady(), QByteArray("READY\n"));
            helper.closeWriteChannel();
            EXPECT_EQ(finish(3000).first, 0);
        } else {
            const auto [status, error] = finish(3000);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(error, originalAppMissing);
            EXPECT_EQ(helper.readAllStandardOutput(), QByteArray());
        }
        oldApp.closeWriteChannel();
        oldApp.waitForFinished(3000);
    }
}

TEST_F(RelaunchFlow, AnUnsignedBuildHasNoIdentityUnlessItIsTheApplicationWithAnUpdateKey)
{
    // Without an update key built in, an unsigned application has nothing to hold its update to.
    for (const QString &identifier : {QStringLiteral("com.example.other"), productionIdentifier}) {
        SCOPED_TRACE(identifier.toStdString());
        QDir(app).removeRecursively();
        ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), std::nullopt, identifier}));
        startOldApp(app);
        startBundledHelper(QStringLiteral("813"));
        const auto [status, error] = finish(3000);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(error, signingIdentityMissing);
        EXPECT_EQ(helper.readAllStandardOutput(), QByteArray());
        oldApp.closeWriteChannel();
        oldApp.waitForFinished(3000);
    }
}

TEST_F(RelaunchFlow, WithAnUpdateKeyAnUnsignedApplicationAcceptsOnlyThatKey)
{
    const QString testKeyHelper = QStringLiteral(MARL_RELAUNCH_HELPER_TEST_KEY);
    ASSERT_EQ(marl::ed25519::publicKeyOf(testPrivateKey()), testPublicKey());
    for (const bool byUpdateKey : {true, false}) {
        SCOPED_TRACE(byUpdateKey ? "signed with the update key" : "signed with another key");
        QDir(app).removeRecursively();
        QDir(staged).removeRecursively();
        QFile::remove(log);
        ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), std::nullopt, productionIdentifier, testKeyHelper}));
        ASSERT_TRUE(makeBuild(staged, {QStringLiteral("813"), byUpdateKey ? testPrivateKey() : otherPrivateKey(),
                                       productionIdentifier, testKeyHelper}));
        startOldApp(app);
        startBundledHelper(QStringLiteral("813"));
        ASSERT_EQ(readReady(), QByteArray("READY\n"));
        commit();
        installAndQuit();
        const auto [status, error] = finish();
        if (byUpdateKey) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(error, QByteArray());
            EXPECT_FALSE(openedLog(5000).isEmpty());
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(error, signatureChanged);
            EXPECT_EQ(openedLog(0), QByteArray());
        }
    }
}

TEST_F(RelaunchFlow, TheWaitEndsAtTheDeadlineUnlessTheExactBuildAppears)
{
    const QString testKeyHelper = QStringLiteral(MARL_RELAUNCH_HELPER_TEST_KEY);
    const struct {
        const char *name;
        const char *stagedBuild;
        QString stagedIdentifier;
        bool oldQuits;
    } cases[] = {
        {"the old build never quits", "813", productionIdentifier, false},
        {"the new build has another identifier", "813", QStringLiteral("com.example.other"), true},
        {"the new build differs only in form", "813.0", productionIdentifier, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(app).removeRecursively();
        QDir(staged).removeRecursively();
        ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), testPrivateKey(), productionIdentifier, testKeyHelper}));
        ASSERT_TRUE(makeBuild(staged, {QString::fromLatin1(c.stagedBuild), testPrivateKey(), c.stagedIdentifier,
                                       testKeyHelper}));
        startOldApp(app);
        startBundledHelper(QStringLiteral("813"), QStringLiteral("600"));
        ASSERT_EQ(readReady(), QByteArray("READY\n"));
        commit();
        if (c.oldQuits)
            installAndQuit();
        QElapsedTimer timer;
        timer.start();
        const auto [status, error] = finish(5000);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(error, timedOut);
        EXPECT_GE(timer.elapsed(), c.oldQuits ? 0 : 400);
        if (!c.oldQuits) {
            oldApp.closeWriteChannel();
            oldApp.waitForFinished(3000);
        }
    }
    EXPECT_EQ(openedLog(0), QByteArray());
}

// The folder is checked by descriptor after the wait loop read its build by path: an older build
// signed with the same key swapped in between must not be opened.
TEST_F(RelaunchFlow, AnOlderBuildSwappedInAfterTheWaitIsRefused)
{
    const QString testKeyHelper = QStringLiteral(MARL_RELAUNCH_HELPER_TEST_KEY);
    const QString pause = dir.path() + QStringLiteral("/pause");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pause).constData(), 0600), 0);
    ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), testPrivateKey(), productionIdentifier, testKeyHelper}));
    ASSERT_TRUE(makeBuild(staged, {QStringLiteral("813"), testPrivateKey(), productionIdentifier, testKeyHelper}));
    startOldApp(app);
    extraEnvironment.insert(QStringLiteral("MARL_UPDATE_RELAUNCH_PAUSE"), pause);
    startBundledHelper(QStringLiteral("813"));
    ASSERT_EQ(readReady(), QByteArray("READY\n"));
    commit();
    ASSERT_TRUE(helper.waitForBytesWritten(5000));
    installAndQuit();

    // The helper opens the pause for reading once the wait loop has accepted build 813.
    int writer = -1;
    QElapsedTimer timer;
    timer.start();
    while (writer < 0 && timer.elapsed() < 10000) {
        writer = ::open(QFile::encodeName(pause).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            QThread::msleep(10);
    }
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(exchange(staged, app)); // build 812 is back at the location
    ASSERT_EQ(::write(writer, "x", 1), 1);
    ::close(writer);

    const auto [status, error] = finish();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error, signatureChanged);
    EXPECT_EQ(openedLog(300), QByteArray());
}

TEST_F(RelaunchFlow, ANewBuildAlreadyRunningFromTheLocationIsNotOpenedAgain)
{
    ASSERT_TRUE(makeBuild(app, {QStringLiteral("812"), testPrivateKey()}));
    ASSERT_TRUE(makeBuild(staged, {QStringLiteral("813"), testPrivateKey()}));
    startOldApp(app);
    startBundledHelper(QStringLiteral("813"));
    ASSERT_EQ(readReady(), QByteArray("READY\n"));
    commit();
    ASSERT_TRUE(exchange(staged, app));
    // Someone opened the new build meanwhile.
    otherApp.start(app + QStringLiteral("/bin/Marl"), {});
    ASSERT_TRUE(otherApp.waitForStarted());
    oldApp.closeWriteChannel();
    ASSERT_TRUE(oldApp.waitForFinished(5000));
    const auto [status, error] = finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(error, QByteArray());
    EXPECT_EQ(openedLog(300), QByteArray());
}

} // namespace
