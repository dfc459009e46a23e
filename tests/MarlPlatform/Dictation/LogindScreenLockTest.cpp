// Dictation's view of the screen lock, against a stand-in logind on the test's private bus.
#include "Dictation/LogindScreenLock.h"

#include "FakeLogind.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>

using namespace marl;
using marl::testing::FakeLogind;

namespace {

// Lets logind's signals arrive until the lock reads as expected.
bool settlesTo(LogindScreenLock &lock, bool expected)
{
    QDeadlineTimer deadline(5000);
    while (lock.isLocked() != expected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return lock.isLocked() == expected;
}

} // namespace

TEST(LogindScreenLock, ALockedHintOrAnInactiveSessionIsLocked)
{
    FakeLogind logind;
    LogindScreenLock lock(QDBusConnection::sessionBus());
    struct Case {
        bool active, hint, expected;
    };
    for (const Case c : {Case{true, true, true}, Case{false, true, true}, Case{false, false, true}, Case{true, false, false}}) {
        logind.session().set(c.active, c.hint);
        EXPECT_TRUE(settlesTo(lock, c.expected)) << c.active << c.hint;
    }

    // A lock that started before dictation did is seen from the first question.
    logind.session().set(true, true);
    EXPECT_TRUE(LogindScreenLock(QDBusConnection::sessionBus()).isLocked());

    // Without a session of its own, logind cannot say, and dictation goes on.
    logind.manager().setHasSession(false);
    logind.session().set(false, true);
    EXPECT_FALSE(LogindScreenLock(QDBusConnection::sessionBus()).isLocked());
}

TEST(LogindScreenLock, AskingCostsNoCallToLogind)
{
    // Every dictation key press asks; the answer comes from the flags logind announced.
    FakeLogind logind;
    LogindScreenLock lock(QDBusConnection::sessionBus());
    const int afterStart = logind.session().reads();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(logind.session().reads(), afterStart);
}
