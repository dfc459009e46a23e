// The application as a process: the self-check, one instance per user, and SIGTERM going through
// the quit path.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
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
