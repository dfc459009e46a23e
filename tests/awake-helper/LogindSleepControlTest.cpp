#include "FakeLogind.h"

#include "Helper/LidSwitchSetting.h"
#include "Helper/LogindSleepControl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString hup = QStringLiteral("systemd-logind.service main 1");

} // namespace

// logind ignores lid-switch locks by default: the helper's setting is in logind's runtime folder
// exactly while the lock is held, and logind is told each time.
TEST(LogindSleepControl, PlacesTheLidSwitchSettingOnlyWhileTheLockIsHeld)
{
    QTemporaryDir settings;
    FakeLogind logind;
    logind.manager().setSettingsFolder(settings.path());
    ASSERT_TRUE(logind.manager().lidSwitchIgnoreInhibited());
    const QString placed = settings.filePath(LidSwitchSetting::fileName(AwakeHelperIdentity::build()));
    {
        LogindSleepControl sleep(QDBusConnection::sessionBus(), 5000, settings.path());
        EXPECT_EQ(sleep.unavailableReason(), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(placed));
        EXPECT_EQ(logind.systemd().calls(), QStringList());

        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(sleep.setSleepDisabled(true));
            EXPECT_EQ(readFile(placed), LidSwitchSetting::text());
            EXPECT_FALSE(logind.manager().lidSwitchIgnoreInhibited());
            EXPECT_EQ(logind.manager().inhibitors().size(), 1);

            ASSERT_TRUE(sleep.setSleepDisabled(false));
            EXPECT_FALSE(QFileInfo::exists(placed));
            EXPECT_TRUE(logind.manager().lidSwitchIgnoreInhibited());
            EXPECT_TRUE(logind.manager().inhibitors().isEmpty());
        }
        EXPECT_EQ(logind.systemd().calls(), QStringList(4, hup));

        // A helper that ends while holding takes the setting away too.
        ASSERT_TRUE(sleep.setSleepDisabled(true));
    }
    EXPECT_FALSE(QFileInfo::exists(placed));
    EXPECT_TRUE(logind.manager().lidSwitchIgnoreInhibited());
    EXPECT_EQ(logind.systemd().calls(), QStringList(6, hup));
}

// Cases where the setting would not help, or the lock fails: nothing is left in logind's folder.
TEST(LogindSleepControl, LeavesNoLidSwitchSettingWhenNoLockIsHeld)
{
    const QString ignored = QStringLiteral("LidSwitchIgnoreInhibited is on");
    struct Case {
        const char *name;
        QByteArray adminSetting; // an administrator's drop-in that sorts after the helper's
        bool refusing;
        bool systemdRefusing; // logind cannot be told to read its settings again
        QString error;
    };
    const std::vector<Case> cases{
        {"an administrator's setting wins", "[Login]\nLidSwitchIgnoreInhibited=yes\n", false, false, ignored},
        {"logind refuses the lock", {}, true, false, QStringLiteral("The system refused to keep sleep turned off")},
        {"logind is not told of the setting", {}, false, true,
         QStringLiteral("could not be told of the lid-switch setting")},
    };
    for (const Case &c : cases) {
        QTemporaryDir settings;
        const QString other = settings.filePath(QStringLiteral("10-other.conf"));
        {
            QFile neighbour(other);
            ASSERT_TRUE(neighbour.open(QIODevice::WriteOnly));
            neighbour.write("[Login]\nIdleAction=ignore\n");
        }
        if (!c.adminSetting.isEmpty()) {
            QFile admin(settings.filePath(QStringLiteral("90-admin.conf")));
            ASSERT_TRUE(admin.open(QIODevice::WriteOnly));
            admin.write(c.adminSetting);
        }
        FakeLogind logind;
        logind.manager().setSettingsFolder(settings.path());
        logind.manager().setRefusing(c.refusing);
        logind.systemd().setRefusing(c.systemdRefusing);
        LogindSleepControl sleep(QDBusConnection::sessionBus(), 5000, settings.path());
        const auto held = sleep.setSleepDisabled(true);
        ASSERT_FALSE(held) << c.name;
        EXPECT_TRUE(held.error().message.contains(c.error)) << c.name << ": " << held.error().message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(settings.filePath(LidSwitchSetting::fileName(AwakeHelperIdentity::build())))) << c.name;
        EXPECT_TRUE(logind.manager().lidSwitchIgnoreInhibited()) << c.name;
        EXPECT_TRUE(logind.manager().inhibitors().isEmpty()) << c.name;
        EXPECT_EQ(readFile(other), "[Login]\nIdleAction=ignore\n") << c.name;
        // logind's next reload, whoever asks for it, keeps the lid as it was.
        logind.manager().reload();
        EXPECT_TRUE(logind.manager().lidSwitchIgnoreInhibited()) << c.name;
    }
}

// The production and the development helper share logind's folder: each one's start, stop and end
// leave the other's setting, and with it the other's running hold, alone.
TEST(LogindSleepControl, EachHelperFlavourKeepsToItsOwnLidSwitchSetting)
{
    const AwakeHelperIdentity &production = AwakeHelperIdentity::release();
    const AwakeHelperIdentity &development = AwakeHelperIdentity::development();
    EXPECT_EQ(LidSwitchSetting::fileName(production), QStringLiteral("50-marl-lid-switch.conf"));
    EXPECT_NE(LidSwitchSetting::fileName(development), LidSwitchSetting::fileName(production));
    for (const auto &[holder, other] : {std::pair{&production, &development}, std::pair{&development, &production}}) {
        QTemporaryDir settings;
        FakeLogind logind;
        logind.manager().setSettingsFolder(settings.path());
        const QString placed = settings.filePath(LidSwitchSetting::fileName(*holder));
        LogindSleepControl holding(QDBusConnection::sessionBus(), 5000, settings.path(), *holder);
        ASSERT_TRUE(holding.setSleepDisabled(true));
        ASSERT_TRUE(QFileInfo::exists(placed));
        {
            LogindSleepControl starting(QDBusConnection::sessionBus(), 5000, settings.path(), *other);
            EXPECT_TRUE(QFileInfo::exists(placed)) << "not a leftover of the other helper";
            ASSERT_TRUE(starting.setSleepDisabled(true));
            ASSERT_TRUE(starting.setSleepDisabled(false));
            EXPECT_TRUE(QFileInfo::exists(placed));
        }
        EXPECT_TRUE(QFileInfo::exists(placed));
        EXPECT_FALSE(QFileInfo::exists(settings.filePath(LidSwitchSetting::fileName(*other))));
        logind.manager().reload();
        EXPECT_FALSE(logind.manager().lidSwitchIgnoreInhibited());
        ASSERT_TRUE(holding.setSleepDisabled(false));
        EXPECT_FALSE(QFileInfo::exists(placed));
    }
}

// The unit's stop runs the helper with --restore-lid-switch: a setting left behind goes and logind
// is told; without one there is nothing to tell.
TEST(LogindSleepControl, TheHelpersStopStepTakesALeftSettingAway)
{
    QTemporaryDir settings;
    FakeLogind logind;
    logind.manager().setSettingsFolder(settings.path());
    const QString placed = settings.filePath(LidSwitchSetting::fileName(AwakeHelperIdentity::build()));
    const auto restore = [&] {
        QProcess helper;
        helper.start(QStringLiteral(AWAKE_HELPER_PATH), {QStringLiteral("--session-bus"), QStringLiteral("--restore-lid-switch"),
                                                         QStringLiteral("--lid-switch-dir"), settings.path()});
        // The test's bus connection answers the helper through this thread's events.
        QDeadlineTimer deadline(20000);
        while (!helper.waitForFinished(10) && !deadline.hasExpired())
            QCoreApplication::processEvents();
        EXPECT_EQ(helper.state(), QProcess::NotRunning);
        return helper.exitCode();
    };
    QFile left(placed);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(LidSwitchSetting::text());
    left.close();
    logind.manager().reload();
    ASSERT_FALSE(logind.manager().lidSwitchIgnoreInhibited());

    EXPECT_EQ(restore(), 0);
    EXPECT_FALSE(QFileInfo::exists(placed));
    EXPECT_TRUE(logind.manager().lidSwitchIgnoreInhibited());
    EXPECT_EQ(logind.systemd().calls(), QStringList{hup});

    // The other flavour's setting belongs to a hold of its own.
    const AwakeHelperIdentity &other = AwakeHelperIdentity::build() == AwakeHelperIdentity::release()
                                           ? AwakeHelperIdentity::development()
                                           : AwakeHelperIdentity::release();
    const QString others = settings.filePath(LidSwitchSetting::fileName(other));
    {
        QFile theirs(others);
        ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
        theirs.write(LidSwitchSetting::text());
    }
    EXPECT_EQ(restore(), 0);
    EXPECT_EQ(logind.systemd().calls(), QStringList{hup});
    EXPECT_EQ(readFile(others), LidSwitchSetting::text());
}
