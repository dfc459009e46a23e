// Dictation's view of the screen lock, against a stand-in logind on the test's private bus.
#include "Dictation/LogindScreenLock.h"

#include "FakeLogind.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

using namespace marl;
using marl::testing::FakeLogind;

TEST(LogindScreenLock, ALockedHintOrAnInactiveSessionIsLocked)
{
    FakeLogind logind(QDBusConnection::sessionBus());
    LogindScreenLock lock(QDBusConnection::sessionBus());
    struct Case {
        bool active, hint, expected;
    };
    for (const Case c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}, Case{false, true, true}}) {
        logind.session().set(c.active, c.hint);
        EXPECT_EQ(lock.isLocked(), c.expected) << c.active << c.hint;
    }

    // Without a session of its own, logind cannot say, and dictation goes on.
    logind.manager().setHasSession(false);
    logind.session().set(false, true);
    EXPECT_FALSE(LogindScreenLock(QDBusConnection::sessionBus()).isLocked());
}
