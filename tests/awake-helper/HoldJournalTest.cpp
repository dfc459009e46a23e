#include "AwakeShared/AwakeJSON.h"
#include "Helper/HoldJournal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

AwakeHold sample()
{
    return AwakeHold(QUuid::createUuid(), 100, 200.5, 400, 20, QStringLiteral("Build"), false, QStringLiteral("boot"));
}

void put(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

} // namespace

TEST(HoldJournal, WritesPrivatelyAndReplacesAtomically)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    QDir().mkpath(dir.filePath(QStringLiteral("a")));
    const HoldJournal journal(folder);
    EXPECT_EQ(journal.file(), folder + QStringLiteral("/awake-hold.json"));
    EXPECT_FALSE(journal.exists());
    EXPECT_FALSE(journal.read().has_value());

    const AwakeHold first = sample();
    ASSERT_TRUE(journal.write(first));
    EXPECT_EQ(journal.read(), first);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(journal.file()), 0600u);

    AwakeHold second = sample();
    second.restoreReason = AwakeEndReason::released;
    ASSERT_TRUE(journal.write(second));
    EXPECT_EQ(journal.read(), second);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("awake-hold.json")});

    journal.remove();
    EXPECT_FALSE(journal.exists());
    journal.remove(); // nothing to remove: nothing happens
}

TEST(HoldJournal, TightensAnOpenFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state"));
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(HoldJournal(folder).write(sample()));
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(HoldJournal, ReadsOnlyAHoldWithinTheSizeLimit)
{
    QTemporaryDir dir;
    const HoldJournal journal(dir.path());
    const QByteArray encoded = AwakeJSON::encode(sample());

    QByteArray exact = encoded;
    exact.append(QByteArray(HoldJournal::maximumBytes - exact.size(), ' '));
    put(journal.file(), exact);
    EXPECT_TRUE(journal.read().has_value());
    put(journal.file(), exact + ' ');
    EXPECT_FALSE(journal.read().has_value());

    for (const QByteArray &bad : {QByteArray("{not json"), QByteArray(R"({"active":true})"), QByteArray()}) {
        put(journal.file(), bad);
        EXPECT_FALSE(journal.read().has_value()) << bad.constData();
        EXPECT_TRUE(journal.exists());
    }
}

TEST(HoldJournal, FailsWithoutTouchingTheOldJournal)
{
    QTemporaryDir dir;
    const HoldJournal journal(dir.filePath(QStringLiteral("state")));
    const AwakeHold first = sample();
    ASSERT_TRUE(journal.write(first));
    // A folder in the journal's place makes the rename fail.
    journal.remove();
    QDir().mkpath(journal.file() + QStringLiteral("/inside"));
    const auto failed = journal.write(sample());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, QStringLiteral("The hold journal could not be saved."));
    EXPECT_EQ(QDir(journal.directory()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}
