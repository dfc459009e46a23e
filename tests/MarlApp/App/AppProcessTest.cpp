// The application as a process: the self-check, one instance per user, and SIGTERM going through
// the quit path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

namespace {

QProcessEnvironment appEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return env;
}

void start(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(appEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(MARL_APP_PATH), arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
}

// The running instance has opened its socket in the runtime folder (shared with the test).
bool waitUntilListening(QProcess &first)
{
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && first.state() == QProcess::Running) {
        if (!runtime.entryList({QStringLiteral("marl-*.socket")}, QDir::System | QDir::Files).isEmpty())
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The single-instance lock in the runtime folder names this process.
bool waitForLockOf(QProcess &process)
{
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const QByteArray pid = QByteArray::number(process.processId());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && process.state() == QProcess::Running) {
        for (const QString &name : runtime.entryList({QStringLiteral("marl-*.socket.lock")}, QDir::Files | QDir::Hidden)) {
            QFile lock(runtime.filePath(name));
            if (lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == pid)
                return true;
        }
        QTest::qWait(50);
    }
    return false;
}

} // namespace

TEST(AppProcess, TheSelfCheckExitsAtOnce)
{
    QProcess process;
    start(process, {QStringLiteral("--verify-bundle-load")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(AppProcess, ASecondStartHandsOverAndExitsAndSigtermQuits)
{
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitUntilListening(first));

    QProcess second;
    start(second, {QStringLiteral("marl://connect?target=codex")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(first.processId(), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(AppProcess, ASecondStartNeverRunsBesideAFirstThatDoesNotAnswer)
{
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitUntilListening(first));
    // The first goes on and ends whatever happens below.
    const auto cleanup = qScopeGuard([&first] {
        ::kill(first.processId(), SIGCONT);
        ::kill(first.processId(), SIGTERM);
        if (!first.waitForFinished(20000)) {
            first.kill();
            first.waitForFinished(5000);
        }
    });
    // Stopped, it holds the lock and its socket takes connections, but it cannot answer.
    ASSERT_EQ(::kill(first.processId(), SIGSTOP), 0);

    QProcess second;
    second.setProcessEnvironment(appEnvironment());
    second.start(QStringLiteral(MARL_APP_PATH), {QStringLiteral("marl://auth-callback?code=late&state=x")});
    ASSERT_TRUE(second.waitForStarted(10000));
    const bool ended = second.waitForFinished(60000);
    if (!ended) {
        second.kill();
        second.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the second start runs beside the first";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_THAT(QString::fromLocal8Bit(second.readAllStandardError()).toStdString(),
                ::testing::HasSubstr("is already running but did not answer"));

    // Going on, the first is still the one instance, and takes the next start's arguments.
    ASSERT_EQ(::kill(first.processId(), SIGCONT), 0);
    QProcess third;
    start(third, {QStringLiteral("marl://connect?target=codex")});
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST(AppProcess, AStartWaitingOnAFirstThatEndsRunsInItsPlace)
{
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitUntilListening(first));
    ASSERT_EQ(::kill(first.processId(), SIGSTOP), 0);
    QProcess second;
    const auto cleanup = qScopeGuard([&] {
        for (QProcess *process : {&first, &second}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            ::kill(process->processId(), SIGCONT);
            process->kill();
            process->waitForFinished(5000);
        }
    });
    start(second, {});
    // The second is waiting for an answer when the first goes without giving one.
    EXPECT_FALSE(second.waitForFinished(1500));
    first.kill();
    ASSERT_TRUE(first.waitForFinished(5000));

    // It takes the lock the first left and becomes the instance later starts hand over to.
    ASSERT_TRUE(waitForLockOf(second));
    QProcess third;
    start(third, {QStringLiteral("marl://connect?target=codex")});
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 0);
    ASSERT_EQ(second.state(), QProcess::Running);
    ::kill(second.processId(), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
}
