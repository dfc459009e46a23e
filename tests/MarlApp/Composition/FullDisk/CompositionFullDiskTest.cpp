// A full disk under the real composition: a setting the user changes is written once room
// returns and the user hears of it once; a start on a full runtime folder says so.
#include "../DevComposition.h"
#include "Runtime/VirtualClock.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QProcess>

using namespace marl;
using namespace marl::test;

// The composition's service and desktop fakes.
using CompositionFullDisk = DevComposition;

TEST_F(CompositionFullDisk, AFolderSavedWhileTheDiskIsFullIsWrittenOnceRoomReturnsAndSaidOnce)
{
    if (!SmallDisk::available())
        GTEST_SKIP() << "no small filesystem here";
    SmallDisk disk;
    VirtualClock clock;
    const QString path = disk.folder(QStringLiteral("config")) + QStringLiteral("/defaults.json");
    const QStringList folders{QStringLiteral("/home/someone/project-a")};
    {
        FileUserDefaults defaults(path, clock);
        options.defaults = &defaults;
        AppServices services(options);
        AppModel model(services.dependencies(), services.takeUpdater());

        disk.fill();
        model.setSavedFolders(folders);
        settleEvents();
        ASSERT_TRUE(model.notice().has_value());
        EXPECT_EQ(model.notice()->tone, AppModelNotice::Tone::warning);
        EXPECT_EQ(model.notice()->text, AppModel::settingsNotSavedMessage);
        // Said once: neither the retries nor the next change say it again.
        model.dismissNotice();
        clock.advance(std::chrono::seconds(30));
        model.setSavedFolders(folders + QStringList{QStringLiteral("/home/someone/project-b")});
        settleEvents();
        EXPECT_FALSE(model.notice().has_value());
        EXPECT_FALSE(FileUserDefaults(path).array(AppModel::savedFoldersKey).has_value());

        // Room returns while Marl runs: the next retry writes it, with no quit or change needed.
        disk.makeRoom();
        clock.advance(FileUserDefaults::lastRetry);
        const auto written = FileUserDefaults(path).array(AppModel::savedFoldersKey);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->size(), 2);
        awaitTask(model.prepareToQuit(true));
        settleEvents();
    }
}

TEST_F(CompositionFullDisk, AStartOnAFullRuntimeFolderSaysItHasNoRoom)
{
    if (!SmallDisk::available())
        GTEST_SKIP() << "no small filesystem here";
    SmallDisk disk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    const QString runtime = disk.folder(QStringLiteral("runtime"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    disk.fill();

    QProcess start;
    start.setProcessEnvironment(env);
    start.start(QStringLiteral(MARL_APP_PATH), {QStringLiteral("marl://connect?target=codex")});
    ASSERT_TRUE(start.waitForStarted(10000));
    const bool ended = start.waitForFinished(60000);
    if (!ended) {
        start.kill();
        start.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the start runs on a runtime folder it cannot lock";
    EXPECT_NE(start.exitCode(), 0);
    const std::string said = QString::fromLocal8Bit(start.readAllStandardError()).toStdString();
    EXPECT_THAT(said, ::testing::HasSubstr("the runtime folder " + runtime.toStdString() + " has no room"));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("already running")));
}
