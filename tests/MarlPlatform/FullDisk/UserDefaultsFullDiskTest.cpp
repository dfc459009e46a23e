// The settings file on a disk that is full when a setting changes and gets room back later.
#include "Defaults/FileUserDefaults.h"
#include "Runtime/VirtualClock.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

using namespace marl;
using namespace std::chrono_literals;

namespace {

class UserDefaultsFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::SmallDisk::available())
            GTEST_SKIP() << "no small filesystem here";
        // A folder per test: the cases may share one filesystem when run in one process.
        path = disk.folder(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())) +
               QStringLiteral("/defaults.json");
    }
    // What a later start reads.
    std::optional<QString> stored(const QString &key) const { return FileUserDefaults(path).string(key); }
    void settle() const { QCoreApplication::processEvents(); }

    test::SmallDisk disk;
    QString path;
    VirtualClock clock;
};

} // namespace

TEST_F(UserDefaultsFullDisk, AChangeTheDiskRefusedIsWrittenOnceRoomReturnsAndTheUserIsToldOnce)
{
    FileUserDefaults defaults(path, clock);
    defaults.setValue(QStringLiteral("a.key"), QStringLiteral("before"));
    settle();
    ASSERT_EQ(stored(QStringLiteral("a.key")), QStringLiteral("before"));
    QSignalSpy failed(&defaults, &UserDefaults::saveFailed);

    disk.fill();
    defaults.setValue(QStringLiteral("a.key"), QStringLiteral("while full"));
    settle();
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(defaults.retryPending());
    // The file stays whole, with the earlier value, and no temporary file is left beside it.
    EXPECT_EQ(stored(QStringLiteral("a.key")), QStringLiteral("before"));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("defaults.json")});

    // The retries back off (2 s, then 4 s) and say nothing more; another change meanwhile keeps
    // the retry's time and is kept as well.
    clock.advance(FileUserDefaults::firstRetry);
    defaults.setValue(QStringLiteral("b.key"), QStringLiteral("second"));
    settle();
    EXPECT_EQ(failed.size(), 1);
    clock.advance(FileUserDefaults::firstRetry * 2 - 1ms);
    disk.makeRoom();
    EXPECT_EQ(stored(QStringLiteral("a.key")), QStringLiteral("before"));
    clock.advance(1ms);
    EXPECT_EQ(stored(QStringLiteral("a.key")), QStringLiteral("while full"));
    EXPECT_EQ(stored(QStringLiteral("b.key")), QStringLiteral("second"));
    EXPECT_FALSE(defaults.retryPending());
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A later full disk is told again, once.
    disk.fill();
    defaults.setValue(QStringLiteral("a.key"), QStringLiteral("full again"));
    settle();
    EXPECT_EQ(failed.size(), 2);
    clock.advance(10min);
    EXPECT_EQ(failed.size(), 2);
}

TEST_F(UserDefaultsFullDisk, AFullDiskForLongIsStillTriedAtLeastOnceAMinute)
{
    FileUserDefaults defaults(path, clock);
    disk.fill();
    defaults.setValue(QStringLiteral("a.key"), QStringLiteral("kept"));
    settle();
    clock.advance(30min);
    disk.makeRoom();
    clock.advance(FileUserDefaults::lastRetry);
    EXPECT_EQ(stored(QStringLiteral("a.key")), QStringLiteral("kept"));
    EXPECT_FALSE(defaults.retryPending());
}

TEST_F(UserDefaultsFullDisk, WhatIsStillPendingAtQuitIsWrittenThen)
{
    {
        FileUserDefaults defaults(path, clock);
        disk.fill();
        defaults.setValue(QStringLiteral("a.key"), QStringLiteral("kept"));
        settle();
        ASSERT_TRUE(defaults.retryPending());
        disk.makeRoom();
    }
    EXPECT_EQ(stored(QStringLiteral("a.key")), QStringLiteral("kept"));
    EXPECT_EQ(clock.pendingTimers(), 0);
}
