// Which folders are synced, and when: fsync is replaced here by one that notes each folder it is
// asked to sync (with what the written file held at that moment) and then syncs as before.
#include "Runtime/PrivateFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

struct FolderSync {
    dev_t device;
    ino_t inode;
    QByteArray watchedContents;
};

std::mutex syncsMutex;
std::vector<FolderSync> syncs;
QByteArray watchedPath;

QByteArray contentsOf(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

extern "C" int fsync(int fd)
{
    using Real = int (*)(int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        const std::lock_guard lock(syncsMutex);
        syncs.push_back({info.st_dev, info.st_ino, watchedPath.isEmpty() ? QByteArray() : contentsOf(watchedPath)});
    }
    return real(fd);
}

namespace marl {

TEST(FolderSync, AnAtomicWriteSyncsItsFolderAfterTheRename)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(files::writeAtomically(path, "old"));
    {
        const std::lock_guard lock(syncsMutex);
        syncs.clear();
        watchedPath = QFile::encodeName(path);
    }
    ASSERT_TRUE(files::writeAtomically(path, "new"));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(root.path()).constData(), &folder), 0);
    const std::lock_guard lock(syncsMutex);
    watchedPath.clear();
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].device, folder.st_dev);
    EXPECT_EQ(syncs[0].inode, folder.st_ino);
    // The folder is synced once the new version has its name, so the rename is what it keeps.
    EXPECT_EQ(syncs[0].watchedContents, QByteArray("new"));
}

TEST(FolderSync, AFailedWriteSaysWhichStepFailed)
{
    QTemporaryDir root;
    files::WriteStep step = files::WriteStep::rename;
    EXPECT_FALSE(files::writeAtomically(root.filePath(QStringLiteral("missing/f")), "x", true, &step));
    EXPECT_EQ(step, files::WriteStep::temporary);
    // A folder in the file's place refuses the rename.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("taken/inside"))));
    EXPECT_FALSE(files::writeAtomically(root.filePath(QStringLiteral("taken")), "x", true, &step));
    EXPECT_EQ(step, files::WriteStep::rename);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace marl
