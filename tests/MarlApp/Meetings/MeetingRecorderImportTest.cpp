// Audio and video files imported as meetings.
#include "RecorderFixture.h"

#include "PlaybackFiles.h"

#include "Meetings/MeetingImportStaging.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl::test {
namespace {

// A 16 kHz mono 16-bit WAVE file of the samples.
QByteArray wave(const std::vector<qint16> &samples)
{
    // The header takes the number of samples, not of bytes, and has to agree with what the loop
    // appends. An empty vector gives a header with no data after it, which the "no samples" case
    // below depends on.
    QByteArray out = MeetingArchive::wavHeader(quint32(samples.size()));
    for (qint16 s : samples) {
        // WAVE data is little endian, so the low byte goes first. The cast to unsigned keeps the
        // shift free of sign bits: -2 becomes 0xfffe and is written as fe ff.
        const quint16 u = quint16(s);
        out.append(char(u & 0xff));
        out.append(char(u >> 8));
    }
    return out;
}

// A video without any sound: two grey frames of a raw YUV stream.
QByteArray silentVideo()
{
    // The stream header states 16 by 16 pixels, 25 frames a second and 4:2:0 colour; the frame
    // size below has to follow from it.
    QByteArray out("YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n");
    for (int frame = 0; frame < 2; ++frame) {
        out.append("FRAME\n");
        // With 4:2:0 a frame is a full brightness plane and two quarter-size colour planes: 256 +
        // 64 + 64 = 384 bytes, which is 16 * 16 * 3 / 2. The value 128 is mid grey in the first
        // plane and no colour in the other two.
        out.append(QByteArray(16 * 16 * 3 / 2, char(128)));
    }
    return out;
}

// Keeps the files to be imported in a directory of their own, apart from root, where the recorder
// stores meetings. What the tests find under root was therefore made by the recorder or the
// fixture, not by source().
class ImportTest : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // with a directory that could not be made.
        ASSERT_TRUE(sources.isValid());
    }
    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = sources.filePath(name);
        writeBytes(path, bytes);
        return path;
    }
    // Starts an import and runs the event loop until it ends. Tests that must act during the
    // import call runImport() themselves and wait later.
    void import(const QString &path)
    {
        bool done = false;
        runImport(QUrl::fromLocalFile(path), &done);
        ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(120)));
    }
    // The URL is taken by value because the coroutine outlives the caller's temporary; a reference
    // would dangle after the first suspension. A QCoro task starts at once and keeps running when
    // the returned object is dropped, so callers get control back at the first suspension. The
    // flag behind done has to live until the coroutine ends.
    QCoro::Task<void> runImport(QUrl url, bool *done)
    {
        // The flag is set after a failed or refused import too. It means finished, not successful,
        // so tests check the warning and the meetings separately.
        co_await recorder->importAudio(url);
        *done = true;
    }
    // Folders with a leading dot are not listed. A missing owner folder gives an empty list as
    // well, so isEmpty() holds whether the folder was never made or has nothing in it.
    QStringList meetingFolders(const QString &owner = QStringLiteral("user-1")) const
    {
        return QDir(root.path() + QLatin1Char('/') + owner).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Staging folders lie directly under root, not in an account's folder, and their names begin
    // with a dot. Without QDir::Hidden the list would be empty and the checks on it would prove
    // nothing.
    QStringList leftovers() const
    {
        return QDir(root.path()).entryList({QStringLiteral(".import-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir sources;
};

TEST_F(ImportTest, AWaveFileBecomesAMeetingWhosePartsAreTranscribed)
{
    // 30 s: parts of 20 to 29 s, so two of them.
    const QString path = source(QStringLiteral("Team sync.WAV"), wave(speech(30 * 16000)));
    signIn();
    // Drops the events captured so far, so that the exact comparison with briefs() covers the
    // import alone.
    captured.clear();
    import(path);
    const Meeting m = only();
    EXPECT_EQ(m.title, QStringLiteral("Team sync"));
    EXPECT_EQ(m.source, Meeting::Source::imported);
    // 30 * 16000 = 480000 samples at 16 kHz are exactly 30 seconds, so no tolerance is needed.
    EXPECT_DOUBLE_EQ(m.duration, 30);
    EXPECT_EQ(m.accountSync, Meeting::AccountSync::pending);
    EXPECT_EQ(recorder->selectedID(), m.id);
    EXPECT_EQ(briefs(), QStringList{QStringLiteral("import/started")});
    EXPECT_EQ(recorder->waitingParts(), 2);
    // Staged with its extension in lower case; the parts are of the call's track.
    EXPECT_TRUE(QFile::exists(folder(m.id) + QStringLiteral("/audio.wav")));
    EXPECT_EQ(QFileInfo(folder(m.id) + QStringLiteral("/audio.wav")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Parts still waiting for transcription are already listed in failedParts. If the queue never
    // runs for this account, the record still says what is missing; the account switch test below
    // ends in that state.
    EXPECT_EQ(m.failedParts.first().track, MeetingTrack::them);
    EXPECT_TRUE(leftovers().isEmpty());
    ASSERT_TRUE(drainQueue());
    ASSERT_TRUE(spinUntil([&] { return recorder->meeting(m.id)->phase == Meeting::Phase::done; }));
    const auto sent = service.requests("POST", QStringLiteral("/v1/transcripts/batch"));
    // One request for each of the two waiting parts counted above.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent.first().hasHeader("X-Marl-Diarize"));
    EXPECT_EQ(recorder->meeting(m.id)->lines.size(), 2);
    // Transcribed and not kept: the audio goes, the record stays.
    EXPECT_FALSE(QFile::exists(folder(m.id) + QStringLiteral("/audio.wav")));
    EXPECT_EQ(recorder->meeting(m.id)->speaker(MeetingTrack::them), QStringLiteral("Speaker"));
}

TEST_F(ImportTest, ASparseRecordingIsCopiedWithItsHolesAsHoles)
{
    // A recording followed by a long hole: its length claims far more than its blocks hold.
    const QString path = source(QStringLiteral("Sparse.wav"), wave(speech(30 * 16000)));
    // 32 MiB, of which the sound takes 480000 * 2 = 960000 bytes plus the header. The cast comes
    // before the shift so that it is done in off_t.
    constexpr off_t apparent = off_t(32) << 20;
    // Truncating to a larger size extends the file with zeros, which a file system with sparse
    // files stores as a hole.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), apparent), 0);
    struct stat original {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &original), 0);
    // st_blocks counts units of 512 bytes. The sound needs about 1 MB, so more than 8 MiB in use
    // means the hole was really allocated and the test can show nothing.
    if (off_t(original.st_blocks) * 512 > apparent / 4)
        GTEST_SKIP() << "this file system keeps no holes";
    signIn();
    import(path);
    const Meeting m = only();
    // The header still names 480000 samples, so the zeros after them add nothing to the length.
    EXPECT_DOUBLE_EQ(m.duration, 30);
    struct stat copy {};
    ASSERT_EQ(::stat(QFile::encodeName(folder(m.id) + QStringLiteral("/audio.wav")).constData(), &copy), 0);
    EXPECT_EQ(copy.st_size, apparent);
    // The copy may be laid out a little differently, hence 1 MiB of slack. A copy with the hole
    // written out would take the full 32 MiB and fail.
    EXPECT_LT(off_t(copy.st_blocks) * 512, off_t(original.st_blocks) * 512 + (off_t(1) << 20));
    QFile staged(folder(m.id) + QStringLiteral("/audio.wav"));
    QFile given(path);
    ASSERT_TRUE(staged.open(QIODevice::ReadOnly) && given.open(QIODevice::ReadOnly));
    // The first 2 MiB hold the whole sound and the beginning of the hole, so the edge between the
    // two is compared as well.
    EXPECT_EQ(staged.read(2 << 20), given.read(2 << 20));
    ASSERT_TRUE(staged.seek(apparent - 4096));
    EXPECT_EQ(staged.readAll(), QByteArray(4096, '\0'));
}

TEST_F(ImportTest, AnAacFileWithoutExtensionIsStagedAsM4a)
{
    // Encoded under a name with an extension and then renamed, so that the importer has nothing
    // but the content to tell the format from.
    const QString encoded = sources.filePath(QStringLiteral("call.m4a"));
    writeArchive(encoded, 21, 330);
    const QString path = sources.filePath(QStringLiteral("call"));
    ASSERT_TRUE(QFile::rename(encoded, path));
    signIn();
    import(path);
    const Meeting m = only();
    EXPECT_EQ(m.title, QStringLiteral("call"));
    EXPECT_TRUE(QFile::exists(folder(m.id) + QStringLiteral("/audio.m4a")));
    // AAC stores sound in blocks of a fixed number of samples, so the length is close to 21
    // seconds but need not be exact.
    EXPECT_NEAR(m.duration, 21, 0.2);
    EXPECT_FALSE(m.failedParts.isEmpty());
    // The audio files of the meeting are the imported copy.
    EXPECT_EQ(recorder->audioFiles(m.id), QStringList{folder(m.id) + QStringLiteral("/audio.m4a")});
}

TEST_F(ImportTest, FilesWithoutUsableSoundLeaveNothing)
{
    struct Case {
        const char *name;
        QString file;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"no samples", QStringLiteral("empty.wav"), wave({})},
        {"a video without audio", QStringLiteral("screen.y4m"), silentVideo()},
        {"not media at all", QStringLiteral("notes.mp3"), QByteArray("just some text, not a sound")},
    };
    signIn();
    for (const Case &c : cases) {
        captured.clear();
        import(source(c.file, c.bytes));
        EXPECT_TRUE(recorder->meetings().isEmpty()) << c.name;
        // A successful import leaves its meeting selected, so a failed one must not leave the
        // selection on a meeting that is gone.
        EXPECT_FALSE(recorder->selectedID().has_value()) << c.name;
        EXPECT_EQ(recorder->warning(),
                  QStringLiteral("Marl could not read or save this recording. Check the file and the available space on this computer."))
            << c.name;
        // The failure is the sole event: no "import/started" is reported for a file that turns out
        // to have no usable sound.
        EXPECT_EQ(briefs(), QStringList{QStringLiteral("import/failed")}) << c.name;
        EXPECT_TRUE(meetingFolders().isEmpty()) << c.name;
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    }
    // A file that is not there at all fails the same way.
    import(sources.filePath(QStringLiteral("missing.wav")));
    EXPECT_TRUE(meetingFolders().isEmpty());
}

TEST_F(ImportTest, OnlyARegularFileIsImported)
{
    // A named pipe would hold the open until a writer came; a device under an audio name
    // (reached through a link in the temporary folder) would copy for ever.
    const QString pipe = sources.filePath(QStringLiteral("talk.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = sources.filePath(QStringLiteral("zero.wav"));
    // The link itself has an ordinary audio name; what counts is the kind of file it leads to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString folderNamed = sources.filePath(QStringLiteral("folder.m4a"));
    // A directory with an audio extension shows that the name alone does not decide.
    ASSERT_TRUE(QDir().mkpath(folderNamed));
    signIn();
    for (const QString &path : {pipe, device, folderNamed}) {
        captured.clear();
        bool done = false;
        // runImport() is used in place of import(), so that a stuck open is noticed after 10
        // seconds and can be released below.
        runImport(QUrl::fromLocalFile(path), &done);
        const bool ended = spinUntil([&] { return done; }, std::chrono::seconds(10));
        if (!ended) {
            // Let a stuck reader go, so the rest of the suite is not held.
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            // Opening a pipe for writing with O_NONBLOCK fails when no reader has it open, so a
            // descriptor here means a reader was found. Closing it gives that reader the end of
            // the file.
            if (writer >= 0)
                ::close(writer);
            spinUntil([&] { return done; }, std::chrono::seconds(10));
        }
        ASSERT_TRUE(ended) << qPrintable(path) << " held the import";
        EXPECT_TRUE(recorder->meetings().isEmpty()) << qPrintable(path);
        EXPECT_EQ(recorder->warning(),
                  QStringLiteral("Marl could not read or save this recording. Check the file and the available space on this computer."))
            << qPrintable(path);
        EXPECT_EQ(briefs(), QStringList{QStringLiteral("import/failed")}) << qPrintable(path);
        EXPECT_TRUE(meetingFolders().isEmpty()) << qPrintable(path);
        EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(path);
    }
}

TEST_F(ImportTest, APlaylistUnderAnAudioNamePullsInNothing)
{
    // Other local audio that a playlist could name (another meeting's recording); read, it
    // would be transcribed as the import.
    const QString other = sources.filePath(QStringLiteral("private.m4a"));
    // The target is real, readable sound of 21 seconds. If the playlist were followed, the import
    // would succeed and the checks below would fail.
    writeArchive(other, 21, 330);
    const QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:30\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                "#EXTINF:30.0,\n" + QFile::encodeName(QUrl::fromLocalFile(other).toString()) +
                                "\n#EXT-X-ENDLIST\n";
    signIn();
    import(source(QStringLiteral("list.mp3"), playlist));
    EXPECT_TRUE(recorder->meetings().isEmpty());
    EXPECT_EQ(recorder->warning(),
              QStringLiteral("Marl could not read or save this recording. Check the file and the available space on this computer."));
    EXPECT_TRUE(meetingFolders().isEmpty());
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")), 0);
}

TEST_F(ImportTest, RefusedBeforeAnythingStarts)
{
    const QString path = source(QStringLiteral("a.wav"), wave(speech(16000)));
    import(path);
    EXPECT_EQ(recorder->warning(), QStringLiteral("Sign in to Marl to transcribe a recording."));
    signIn();
    // The hook is asked when an import is requested; refusing there must leave no meeting in the
    // list.
    recorder->allowsNewWork = [] { return false; };
    import(path);
    EXPECT_EQ(recorder->warning(), QStringLiteral("Marl must finish its update before you import a recording."));
    EXPECT_TRUE(recorder->meetings().isEmpty());
}

TEST_F(ImportTest, DeletingOrRenamingWhileItIsPrepared)
{
    const QString path = source(QStringLiteral("long.wav"), wave(speech(60 * 16000)));
    signIn();
    // The file is read only once the test has acted on the import being prepared.
    auto held = std::make_unique<HeldWorkers>();
    bool done = false;
    runImport(QUrl::fromLocalFile(path), &done);
    // The meeting is listed as soon as the import starts, while the workers are held and the file
    // is unread.
    ASSERT_EQ(recorder->meetings().size(), 1);
    const QString id = recorder->meetings().first().id;
    EXPECT_TRUE(recorder->preparingImport(id));
    EXPECT_TRUE(recorder->chatFiles(id).isEmpty()); // not handed to the chat while prepared
    // The new title lives in memory until the import is saved. It has to win over the title taken
    // from the file name, and it is trimmed like any other.
    recorder->rename(id, QStringLiteral("  Board review \n"));
    EXPECT_FALSE(stored(id).has_value()); // nothing saved yet
    held->release();
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(120)));
    EXPECT_EQ(stored(id)->title, QStringLiteral("Board review"));
    EXPECT_TRUE(stored(id)->named);

    // Deleted while it is read: it ends silently and leaves nothing.
    captured.clear();
    // Cleared so that a warning found at the end can come from the deleted import alone.
    recorder->setWarning(std::nullopt);
    done = false;
    held = std::make_unique<HeldWorkers>();
    runImport(QUrl::fromLocalFile(path), &done);
    // Two meetings are listed now, so the new one is found through the selection, which a starting
    // import takes over.
    const QString second = recorder->selectedID().value_or(QString());
    ASSERT_NE(second, id);
    EXPECT_TRUE(recorder->preparingImport(second));
    // The deletion has to come before the release: the worker then reads for a meeting that no
    // longer exists.
    recorder->deleteMeeting(second);
    held->release();
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(120)));
    EXPECT_FALSE(recorder->meeting(second).has_value());
    EXPECT_FALSE(QFile::exists(folder(second)));
    EXPECT_FALSE(recorder->warning().has_value());
    EXPECT_FALSE(briefs().contains(QStringLiteral("import/failed")));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImportTest, AnImportBeingPreparedIsNoLeftover)
{
    const QString path = source(QStringLiteral("long.wav"), wave(speech(60 * 16000)));
    signIn();
    HeldWorkers held;
    bool done = false;
    runImport(QUrl::fromLocalFile(path), &done);
    const QString id = recorder->meetings().first().id;
    ASSERT_TRUE(recorder->preparingImport(id));
    ASSERT_EQ(leftovers().size(), 1);
    // One staging folder exists at this moment, yet the clean-up removes none, because it belongs
    // to a running import.
    EXPECT_EQ(import_staging::removeLeftovers(root.path()), 0);
    held.release();
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(120)));
    EXPECT_FALSE(recorder->warning().has_value());
    EXPECT_TRUE(stored(id).has_value());
    // The finished import shows that its staged file was still in place after the clean-up.
    EXPECT_TRUE(QFile::exists(folder(id) + QStringLiteral("/audio.wav")));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImportTest, AnotherAccountDuringTheImportGetsNothing)
{
    const QString path = source(QStringLiteral("call.wav"), wave(speech(30 * 16000)));
    signIn();
    HeldWorkers held;
    bool done = false;
    runImport(QUrl::fromLocalFile(path), &done);
    const QString id = recorder->meetings().first().id;
    ASSERT_TRUE(recorder->preparingImport(id));
    // The account changes while the file is still unread, so the import ends under a different
    // user from the one it began with.
    signIn(QStringLiteral("user-2"));
    held.release();
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(120)));
    EXPECT_TRUE(recorder->meetings().isEmpty());
    EXPECT_EQ(recorder->waitingParts(), 0);
    // The recorder now serves user-2, so the record is read through a separate library opened on
    // user-1's folder.
    const auto first = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    const auto m = first->load(id);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->phase, Meeting::Phase::done);
    // 30 seconds make two parts. Neither was sent, and both stay listed in the first user's record
    // although its phase is done.
    EXPECT_EQ(m->failedParts.size(), 2);
}

TEST_F(ImportTest, ImportsAreSortedByTheFileAndRunSideBySide)
{
    // The years 2100 and 2000 lie on either side of the date of a file made now, so the expected
    // order does not depend on the day the test runs.
    storedMeeting(QStringLiteral("later"), QDateTime(QDate(2100, 1, 1), QTime(9, 0), Qt::UTC));
    storedMeeting(QStringLiteral("earlier"), QDateTime(QDate(2000, 1, 1), QTime(9, 0), Qt::UTC));
    signIn();
    // 21 seconds fit into a single part, so the two files lead to two requests at the end.
    const QString a = source(QStringLiteral("a.wav"), wave(speech(21 * 16000)));
    const QString b = source(QStringLiteral("b.wav"), wave(speech(21 * 16000)));
    bool doneA = false;
    bool doneB = false;
    runImport(QUrl::fromLocalFile(a), &doneA);
    runImport(QUrl::fromLocalFile(b), &doneB);
    // Two stored meetings and two imports, listed before either import has been waited for.
    EXPECT_EQ(recorder->meetings().size(), 4);
    ASSERT_TRUE(spinUntil([&] { return doneA && doneB; }, std::chrono::seconds(120)));
    EXPECT_EQ(meetingFolders().size(), 4);
    // Placed by the file's creation date, not by the time of the import.
    EXPECT_EQ(recorder->meetings().first().id, QStringLiteral("later"));
    EXPECT_EQ(recorder->meetings().last().id, QStringLiteral("earlier"));
    ASSERT_TRUE(drainQueue());
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")), 2);
}

TEST_F(ImportTest, QuitEndsAnImportBeingPrepared)
{
    const QString path = source(QStringLiteral("long.wav"), wave(speech(120 * 16000)));
    signIn();
    bool done = false;
    runImport(QUrl::fromLocalFile(path), &done);
    // Called while the import is under way. The coroutine must still come to its end afterwards,
    // or the wait below would time out.
    quit();
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(120)));
    EXPECT_TRUE(meetingFolders().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(recorder->warning().has_value());
}

} // namespace
} // namespace marl::test
