#include "Session/ShutdownDelay.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace marl;

namespace {

// The login manager's Inhibit: hands out the write end of a pipe and keeps the read end, so the
// test sees when every copy of the lock has been closed.
class FakeManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList requests;
    int readEnd = -1;
    ~FakeManager() override
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }
    bool lockClosed() const
    {
        pollfd p{readEnd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &, const QString &mode)
    {
        requests.append(what + u' ' + who + u' ' + mode);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        if (readEnd >= 0)
            ::close(readEnd);
        readEnd = fds[0];
        QDBusUnixFileDescriptor lock(fds[1]);
        ::close(fds[1]);
        return lock;
    }
};

template<typename F>
bool eventually(F condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

QCoro::Task<void> noteRun(bool *ran)
{
    *ran = true;
    co_return;
}

} // namespace

TEST(ShutdownDelay, HoldsTheLockUntilThePreparationHasRun)
{
    QDBusConnection fakeBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-login"));
    FakeManager fake;
    ASSERT_TRUE(fakeBus.registerObject(QStringLiteral("/org/freedesktop/login1"), &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fakeBus.registerService(QStringLiteral("org.freedesktop.login1")));

    ShutdownDelay delay(QDBusConnection::sessionBus());
    bool ran = false;
    delay.prepare = [&ran] { return noteRun(&ran); };
    int ended = 0;
    QObject::connect(&delay, &ShutdownDelay::readyToEnd, [&] { ++ended; });
    delay.take();
    ASSERT_TRUE(eventually([&] { return delay.holding(); }));
    EXPECT_EQ(fake.requests, QStringList{"shutdown Marl delay"});
    EXPECT_FALSE(fake.lockClosed());

    const auto announce = [&](bool starting) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForShutdown"));
        signal << starting;
        fakeBus.send(signal);
    };
    announce(true);
    ASSERT_TRUE(eventually([&] { return ended == 1; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(delay.holding());
    EXPECT_TRUE(fake.lockClosed());

    // Called off: the lock is taken again for the next time.
    announce(false);
    ASSERT_TRUE(eventually([&] { return delay.holding(); }));
    EXPECT_EQ(fake.requests.size(), 2);
    fakeBus.unregisterService(QStringLiteral("org.freedesktop.login1"));
}

TEST(ShutdownDelay, NoLoginManagerLeavesItWithoutALock)
{
    ShutdownDelay delay(QDBusConnection::sessionBus());
    delay.take();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(delay.holding());
}

#include "ShutdownDelayTest.moc"
