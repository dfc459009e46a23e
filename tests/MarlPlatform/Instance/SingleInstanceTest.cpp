#include "Instance/QuitSignals.h"
#include "Instance/SingleInstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSysInfo>
#include <QtConcurrent>

#include <csignal>
#include <sys/stat.h>

using marl::SingleInstance;

namespace {

// A later start runs in another process; here its forwarding runs on a worker thread so the
// running instance's event loop can answer.
SingleInstance::Role claimFromAnotherStart(const QString &name, const QStringList &arguments)
{
    auto future = QtConcurrent::run([name, arguments] {
        SingleInstance later(name);
        return later.claim(arguments, 3000);
    });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

} // namespace

TEST(SingleInstance, TheFirstStartRunsAndLaterOnesHandOverTheirArguments)
{
    SingleInstance running(QStringLiteral("marl-test"));
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    // Only this user may reach the socket.
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(running.socketPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    EXPECT_EQ(claimFromAnotherStart(QStringLiteral("marl-test"), {QStringLiteral("marl://connect?target=claude")}),
              SingleInstance::Role::forwarded);
    ASSERT_TRUE(received.count() == 1 || received.wait(3000));
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("marl://connect?target=claude")});
}

TEST(SingleInstance, ASocketLeftByAnEndedRunIsTakenOver)
{
    QString path;
    {
        SingleInstance probe(QStringLiteral("marl-stale"));
        path = probe.socketPath();
    }
    // A socket file that nobody listens on, and a lock of a process that is gone.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    QFile lock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("999999999\nMarl\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    SingleInstance running(QStringLiteral("marl-stale"));
    EXPECT_EQ(running.claim({}, 300), SingleInstance::Role::primary);
}

TEST(SingleInstance, MalformedMessagesAreRefused)
{
    SingleInstance running(QStringLiteral("marl-bad"));
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    for (const QByteArray &message : {QByteArray("{\"not\":\"a list\"}\n"), QByteArray("[1,2]\n"), QByteArray("garbage\n")}) {
        auto reply = QtConcurrent::run([path = running.socketPath(), message] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(3000))
                return QByteArray("no connection");
            socket.write(message);
            socket.waitForBytesWritten(3000);
            while (!socket.canReadLine() && socket.waitForReadyRead(3000)) {
            }
            return socket.readLine().trimmed();
        });
        while (!reply.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(reply.result(), QByteArray("refused")) << message.constData();
    }
    EXPECT_EQ(received.count(), 0);
}

TEST(QuitSignals, TerminationArrivesOnTheMainThread)
{
    marl::QuitSignals signals_;
    QSignalSpy requested(&signals_, &marl::QuitSignals::quitRequested);
    ::raise(SIGTERM);
    ASSERT_TRUE(requested.wait(3000));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGTERM);
}

TEST(QuitSignals, TheHangUpAtTheEndOfASessionArrivesToo)
{
    marl::QuitSignals signals_;
    QSignalSpy requested(&signals_, &marl::QuitSignals::quitRequested);
    ::raise(SIGHUP); // without a handler this would end the process at once
    ASSERT_TRUE(requested.wait(3000));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGHUP);
}
