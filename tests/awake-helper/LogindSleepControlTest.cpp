#include "FakeLogind.h"

#include "Helper/LogindSleepControl.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <unistd.h>

using namespace marl;
using namespace marl::testing;

TEST(LogindSleepControl, HoldsAndClosesTheLidSwitchLock)
{
    FakeLogind logind;
    LogindSleepControl sleep(QDBusConnection::sessionBus(), 5000);
    EXPECT_EQ(sleep.readSleepDisabled(), false);
    EXPECT_EQ(sleep.unavailableReason(), std::nullopt);

    ASSERT_TRUE(sleep.setSleepDisabled(true));
    EXPECT_EQ(sleep.readSleepDisabled(), true);
    const auto listed = logind.manager().inhibitors();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].what, QStringLiteral("sleep:handle-lid-switch"));
    EXPECT_EQ(listed[0].mode, QStringLiteral("block"));
    EXPECT_EQ(listed[0].pid, uint(::getpid()));

    ASSERT_TRUE(sleep.setSleepDisabled(true)); // a listed lock is kept, not doubled
    EXPECT_EQ(logind.manager().inhibitors().size(), 1);

    ASSERT_TRUE(sleep.setSleepDisabled(false));
    EXPECT_EQ(sleep.readSleepDisabled(), false);
    EXPECT_TRUE(logind.manager().inhibitors().isEmpty());
}

TEST(LogindSleepControl, ReportsRefusalsAndAnIgnoredLidSwitch)
{
    FakeLogind logind;
    LogindSleepControl sleep(QDBusConnection::sessionBus(), 5000);
    logind.manager().setRefusing(true);
    const auto refused = sleep.setSleepDisabled(true);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.startsWith(QStringLiteral("The system refused to keep sleep turned off")));

    logind.manager().setLidSwitchIgnoreInhibited(true);
    const auto reason = sleep.unavailableReason();
    ASSERT_TRUE(reason.has_value());
    EXPECT_TRUE(reason->contains(QStringLiteral("LidSwitchIgnoreInhibited")));
}

TEST(LogindSleepControl, WithoutLogindNothingCanBeRead)
{
    LogindSleepControl sleep(QDBusConnection::sessionBus(), 2000);
    EXPECT_EQ(sleep.readSleepDisabled(), std::nullopt);
    EXPECT_TRUE(sleep.unavailableReason().has_value());
    EXPECT_FALSE(sleep.setSleepDisabled(true));
}
