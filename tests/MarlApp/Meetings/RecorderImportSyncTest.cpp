// An imported recording survives a power cut once it is in the library: fsync is replaced here by
// one that notes each regular file it is asked to sync (with its length then), then syncs as before.
#include "RecorderFixture.h"

#include "PlaybackFiles.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

struct FileSync {
    dev_t device;
    ino_t inode;
    off_t size;
};

std::mutex syncsMutex;
std::vector<FileSync> syncs;

} // namespace

extern "C" int fsync(int fd)
{
    using Real = int (*)(int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const std::lock_guard lock(syncsMutex);
        syncs.push_back({info.st_dev, info.st_ino, info.st_size});
    }
    return real(fd);
}

namespace marl::test {
namespace {

class ImportSyncTest : public RecorderTest {
protected:
    QCoro::Task<void> runImport(QUrl url, bool *done)
    {
        co_await recorder->importAudio(url);
        *done = true;
    }
};

TEST_F(ImportSyncTest, TheCopiedRecordingIsSyncedWholeBeforeItJoinsTheLibrary)
{
    QTemporaryDir sources;
    const QString path = sources.filePath(QStringLiteral("call.wav"));
    QByteArray bytes = MeetingArchive::wavHeader(quint32(25 * 16000));
    for (qint16 s : speech(25 * 16000)) {
        bytes.append(char(quint16(s) & 0xff));
        bytes.append(char(quint16(s) >> 8));
    }
    writeBytes(path, bytes);
    signIn();
    bool done = false;
    runImport(QUrl::fromLocalFile(path), &done);
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(20)));
    const Meeting m = only();
    struct stat copied {};
    ASSERT_EQ(::stat(QFile::encodeName(folder(m.id) + QStringLiteral("/audio.wav")).constData(), &copied), 0);
    const std::lock_guard lock(syncsMutex);
    const bool whole = std::any_of(syncs.begin(), syncs.end(), [&](const FileSync &s) {
        return s.device == copied.st_dev && s.inode == copied.st_ino && s.size == bytes.size();
    });
    EXPECT_TRUE(whole);
}

} // namespace
} // namespace marl::test
