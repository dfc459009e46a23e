#include "AwakeShared/AwakePeer.h"
#include "AwakeShared/BootSession.h"
#include "AwakeShared/PmsetOutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace marl;

TEST(PmsetOutput, ReadsTheFirstSleepDisabledLine)
{
    struct Case {
        const char *text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"System-wide power settings:\n   SleepDisabled\t\t1\n", true},
        {"   SleepDisabled\t0\n", false},
        {"   SleepDisabled\t2\n", std::nullopt},
        {"SleepDisabled\nSleepDisabled 0\n", false},
        {"sleepdisabled 1\n", std::nullopt},
        {"Currently in use:\n standby 1\n", std::nullopt},
        {"", std::nullopt},
        {"x 1\r\nSleepDisabled 1\r\nSleepDisabled 0\r\n", true},
        {"SleepDisabled 0 extra\n", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PmsetOutput::sleepDisabled(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_EQ(PmsetOutput::sleepDisabled(QStringLiteral("a b\u2028SleepDisabled 1")), true);
}

TEST(BootSession, ReadsTheKernelBootId)
{
    QTemporaryDir dir;
    const auto write = [&](const QByteArray &bytes) {
        const QString path = dir.filePath(QStringLiteral("boot_id"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    };
    EXPECT_EQ(BootSession::read(write("1b2c3d4e-0000-4000-8000-00000000abcd\n")),
              QStringLiteral("1b2c3d4e-0000-4000-8000-00000000abcd"));
    EXPECT_EQ(BootSession::read(write("abc\0def")), QStringLiteral("abc"));
    EXPECT_EQ(BootSession::read(write("")), BootSession::unknown());
    EXPECT_EQ(BootSession::read(write(QByteArray(255, 'a'))), QString(255, QLatin1Char('a')));
    EXPECT_EQ(BootSession::read(write(QByteArray(256, 'a'))), BootSession::unknown());
    EXPECT_EQ(BootSession::read(write("caf\xc3")), QStringLiteral("caf\ufffd"));
    EXPECT_EQ(BootSession::read(dir.filePath(QStringLiteral("missing"))), BootSession::unknown());
    EXPECT_NE(BootSession::current(), QString());
}

TEST(AwakePeer, AcceptsOnlyTheTrustedExecutableOfTheProcess)
{
    const QString self = QCoreApplication::applicationFilePath();
    const uid_t me = ::geteuid();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(self).constData(), &st), 0);
    const bool selfTrusted = st.st_uid == me && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    EXPECT_EQ(AwakePeer::runsExecutable(::getpid(), self, me), selfTrusted);
    EXPECT_FALSE(AwakePeer::runsExecutable(::getpid(), self, me + 1));
    EXPECT_FALSE(AwakePeer::runsExecutable(::getpid(), QStringLiteral("/bin/sh"), 0));
    EXPECT_FALSE(AwakePeer::runsExecutable(0, self, me));

    // A copy of the same program at the expected path is another file.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy"));
    ASSERT_TRUE(QFile::copy(self, copy));
    EXPECT_FALSE(AwakePeer::runsExecutable(::getpid(), copy, me));

    // Writable by others: never trusted.
    ::chmod(QFile::encodeName(copy).constData(), 0777);
    EXPECT_FALSE(AwakePeer::isTrustedFile(copy, me));
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    EXPECT_TRUE(AwakePeer::isTrustedFile(copy, me));
    EXPECT_EQ(AwakePeer::processOwner(::getpid()), me);
}

TEST(AwakePeer, PlacesTheProgramsRelativeToEachOther)
{
    EXPECT_EQ(AwakePeer::applicationPathForHelper(QStringLiteral("/usr/libexec/marl/MarlAwakeHelper")),
              QStringLiteral("/usr/bin/Marl"));
    EXPECT_EQ(AwakePeer::helperPathForApplication(QStringLiteral("/opt/marl/bin/Marl")),
              QStringLiteral("/opt/marl/libexec/marl/MarlAwakeHelper"));
}
