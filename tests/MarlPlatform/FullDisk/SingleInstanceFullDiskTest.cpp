// One instance per user when the runtime folder's filesystem is full.
#include "Instance/SingleInstance.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace marl;

TEST(SingleInstanceFullDisk, AFullRuntimeFolderIsToldAtOnceAndAStartWithRoomRuns)
{
    if (!test::SmallDisk::available())
        GTEST_SKIP() << "no small filesystem here";
    test::SmallDisk disk;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(disk.folder(QStringLiteral("runtime"))));
    disk.fill();

    {
        SingleInstance instance(QStringLiteral("marl-test"));
        ASSERT_FALSE(instance.socketPath().isEmpty());
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(instance.claim({}), SingleInstance::Role::noRoom);
        // Not the hand-over's wait for an instance that is not there.
        EXPECT_LT(timer.elapsed(), SingleInstance::handOverLimitMs / 2);
    }

    disk.makeRoom();
    SingleInstance first(QStringLiteral("marl-test"));
    EXPECT_EQ(first.claim({}), SingleInstance::Role::primary);
    // A running instance on a full folder is still found and asked, as ever.
    disk.fill();
    SingleInstance second(QStringLiteral("marl-test"));
    QObject::connect(&first, &SingleInstance::argumentsReceived, &first, [] {});
    EXPECT_NE(second.claim({}, 200), SingleInstance::Role::noRoom);
}
