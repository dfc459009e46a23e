// The staging folders of meeting imports, and the removal of those an earlier run left.
#include "Meetings/MeetingImportStaging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace marl {
namespace {

// Creates the parent folders too, so a path is all a test needs to list. A failed ASSERT returns
// only from this helper: the test is marked failed but carries on.
void writeFile(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
}

// The meetings root with what an import killed halfway leaves, beside what must stay: the
// account's meetings, other programs' files, names that only look alike, and links.
class ImportStagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QDir().mkpath(outside));
    }
    QString in(const QString &relative) const { return root + QLatin1Char('/') + relative; }

    // Declared first because root and outside are built from its path and members are initialised
    // in order. The link targets lie inside it too, so all of it goes with the fixture.
    QTemporaryDir base;
    const QString root = base.path() + QStringLiteral("/Meetings");
    const QString outside = base.path() + QStringLiteral("/elsewhere");
};

TEST_F(ImportStagingTest, OnlyTheFoldersAnEarlierRunsImportsLeftGo)
{
    const QStringList leftovers{in(QStringLiteral(".import-AbCdEf/import/0d3c/audio.wav")),
                                in(QStringLiteral(".import-AbCdEf/import/0d3c/parts/them-0.pcm")),
                                in(QStringLiteral(".import-AbCdEf/import/0d3c/.meeting.json.Xy12Ab")),
                                in(QStringLiteral(".import-zzzzzz/import/9a1b/audio.m4a"))};
    // Exactly six ASCII letters must follow ".import-", and each look-alike misses by one detail:
    // five letters, a digit, a seventh letter, no dot, a capital I. The files under outside are
    // what the links below lead to.
    const QStringList kept{in(QStringLiteral("user-1/m1/meeting.json")), in(QStringLiteral("user-1/m1/me.m4a")),
                           in(QStringLiteral("notes.txt")), in(QStringLiteral(".import-notes/todo.txt")),
                           in(QStringLiteral(".import-ABCDE1/file")), in(QStringLiteral(".import-ABCDEFG/file")),
                           in(QStringLiteral("import-ABCDEF/file")), in(QStringLiteral(".Import-ABCDEF/file")),
                           outside + QStringLiteral("/document.txt"), outside + QStringLiteral("/deeper/photo.jpg")};
    for (const QString &path : leftovers + kept)
        writeFile(path);
    writeFile(in(QStringLiteral(".import-Qwerty"))); // a file, not a folder
    ASSERT_TRUE(QDir().mkpath(in(QStringLiteral(".import-EMPTYY"))));
    // Links named as staging folders, at the top and inside a leftover: removed as links at most.
    ASSERT_TRUE(QFile::link(outside, in(QStringLiteral(".import-ABCDEF"))));
    // Removing the leftover must delete this link itself; following it would empty outside, whose
    // two files are in kept.
    ASSERT_TRUE(QFile::link(outside, in(QStringLiteral(".import-AbCdEf/import/0d3c/parts/.import-LINKED"))));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/document.txt"), in(QStringLiteral(".import-AbCdEf/audio.link"))));
    // An import of this run, being filled.
    auto running = import_staging::make(root);
    ASSERT_TRUE(running);
    // Its name fits the pattern just as the leftovers' names do, so the name alone can't decide
    // what goes.
    writeFile(running->path() + QStringLiteral("/import/5e6f/audio.wav"));

    // AbCdEf, zzzzzz and the empty EMPTYY count, one for each top-level folder whatever it holds;
    // the plain file, the link and the running import do not.
    EXPECT_EQ(import_staging::removeLeftovers(root), 3);
    EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral(".import-AbCdEf"))));
    EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral(".import-zzzzzz"))));
    EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral(".import-EMPTYY"))));
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(in(QStringLiteral(".import-Qwerty"))).isFile());
    EXPECT_TRUE(QFileInfo(in(QStringLiteral(".import-ABCDEF"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(running->path() + QStringLiteral("/import/5e6f/audio.wav")));

    // Nothing more goes a second time; the running import's folder goes with the import.
    EXPECT_EQ(import_staging::removeLeftovers(root), 0);
    const QString runningPath = running->path();
    running.reset();
    EXPECT_FALSE(QFileInfo::exists(runningPath));
}

TEST_F(ImportStagingTest, NamesAreExactlyThoseQTemporaryDirGives)
{
    // Whatever letters Qt picks, a folder made here is one the removal recognises.
    for (int i = 0; i < 40; ++i) {
        const auto stage = import_staging::make(root);
        ASSERT_TRUE(stage);
        EXPECT_EQ(QFileInfo(stage->path()).path(), root);
        EXPECT_TRUE(import_staging::isStagingName(QFileInfo(stage->path()).fileName())) << stage->path().toStdString();
        // None of the six rights of the group and of others may be set, since imports put a user's
        // recordings here.
        EXPECT_FALSE(QFileInfo(stage->path()).permissions().testAnyFlags(QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                                         | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                                         | QFileDevice::ExeOther));
    }
    // The bytes c3 a9 are one accented letter, so that name has six letters and fails only for
    // leaving ASCII. The trailing slash and the leading x show that the whole string has to match.
    for (const char *name : {".import-", ".import-ABCDE", ".import-ABCDEFG", ".import-ABC-EF", ".import-ABCDE1", ".import-ABCDE\xc3\xa9",
                             "import-ABCDEF", ".import-ABCDEF/", "x.import-ABCDEF", ""})
        EXPECT_FALSE(import_staging::isStagingName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(import_staging::isStagingName(u".import-aZbYcX"));
}

TEST_F(ImportStagingTest, AnEmptyOrRelativeRootRemovesNothing)
{
    writeFile(in(QStringLiteral(".import-AbCdEf/import/0d3c/audio.wav")));
    const QString was = QDir::currentPath();
    // The current folder now holds a leftover, so a path resolved against it would find something
    // to delete, and the last check would notice.
    ASSERT_TRUE(QDir::setCurrent(root));
    EXPECT_EQ(import_staging::removeLeftovers(QString()), 0);
    EXPECT_EQ(import_staging::removeLeftovers(QStringLiteral(".")), 0);
    EXPECT_EQ(import_staging::removeLeftovers(QStringLiteral("Meetings")), 0);
    ASSERT_TRUE(QDir::setCurrent(was));
    EXPECT_EQ(import_staging::removeLeftovers(base.path() + QStringLiteral("/missing")), 0);
    EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral(".import-AbCdEf/import/0d3c/audio.wav"))));
}

TEST_F(ImportStagingTest, AFolderMadeWhileLeftoversAreRemovedIsNeverTaken)
{
    std::atomic<bool> stop = false;
    std::thread clearing([&] {
        while (!stop)
            import_staging::removeLeftovers(root);
    });
    // The pointers keep every stage alive until the count, so a folder missing then can only have
    // been taken by the other thread.
    std::vector<std::shared_ptr<QTemporaryDir>> stages;
    for (int i = 0; i < 300; ++i) {
        stages.push_back(import_staging::make(root));
        ASSERT_TRUE(stages.back());
        // The count looks for this subfolder, which is missing whether the stage was taken before
        // this call or after it.
        QDir(stages.back()->path()).mkdir(QStringLiteral("import"));
    }
    // The thread has to end before the count, or a removal could still be under way.
    stop = true;
    clearing.join();
    int lost = 0;
    for (const auto &stage : stages)
        lost += QFileInfo(stage->path() + QStringLiteral("/import")).isDir() ? 0 : 1;
    EXPECT_EQ(lost, 0);
}

} // namespace
} // namespace marl
