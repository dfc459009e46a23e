/*
 * Checks the on-disk store of meetings, which has one folder per account, one per meeting inside
 * it, a meeting.json record and raw audio parts. Names are checked before they become part of a
 * path, so an id cannot lead out of the account's folder. The tests save through the library and
 * then look at the disk directly for modes and bytes, or plant files by hand to see how reading
 * copes with them. Each fixture test works in its own temporary folder.
 */
#include "Meetings/MeetingLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace marl {
namespace {

// Returns the permission bits without the file type. -1 stands for a path that cannot be examined
// and equals no mode, so a missing file fails the comparison.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Writes past the library, to plant contents it would not produce itself. It has to return void
// because ASSERT_TRUE does a bare return; that leaves only this helper, and the calling test runs
// on. The data reaches the disk when `f` is destroyed.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The hour is what puts the meetings of a test in order, since the list is sorted by start.
Meeting meetingAt(const char *id, int hour)
{
    return Meeting::create(QString::fromLatin1(id), QDateTime(QDate(2026, 2, 3), QTime(hour, 0), Qt::UTC));
}

// `root` has to be declared before `library`, whose initializer uses its path. The "Meetings"
// folder does not exist yet, so the library has to create it, which lets the tests check the mode
// of that folder too.
class MeetingLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    MeetingLibrary library = *MeetingLibrary::make(root.path() + QStringLiteral("/Meetings"), QStringLiteral("user-1"));
};

TEST(MeetingLibraryNames, SafeNames)
{
    const QString root = QStringLiteral("/tmp/x");
    // A name has 1 to 100 characters, all of them ASCII letters, digits, "-" or "_". Refusing
    // every dot rules out "." and "..", and the cases with 100 and 101 letters mark the edge.
    for (const QString &bad : {QStringLiteral("a.b"), QStringLiteral(".."), QStringLiteral("."), QString(), QString(101, QLatin1Char('a')),
                               QStringLiteral("café"), QStringLiteral("a/b"), QStringLiteral("a b")})
        EXPECT_FALSE(MeetingLibrary::make(root, bad)) << bad.toStdString();
    for (const QString &good : {QStringLiteral("Ab-9_z"), QString(100, QLatin1Char('a')), QStringLiteral("0")})
        EXPECT_TRUE(MeetingLibrary::make(root, good)) << good.toStdString();
    const auto lib = MeetingLibrary::make(root, QStringLiteral("acct"));
    EXPECT_EQ(lib->directory(), QStringLiteral("/tmp/x/acct"));
    EXPECT_EQ(lib->folder(QStringLiteral("m1")), QStringLiteral("/tmp/x/acct/m1"));
    // An unsafe id gives no path at all, so the functions that build on it have nothing to open.
    EXPECT_FALSE(lib->folder(QStringLiteral("a/b")));
    EXPECT_FALSE(lib->load(QStringLiteral("a/b")));
}

TEST_F(MeetingLibraryTest, SavesPrivatelyAndListsNewestFirst)
{
    // Nothing has been saved and the account folder is not there yet; that reads as an empty list,
    // not as an error.
    EXPECT_TRUE(library.list().isEmpty());
    // Saved out of order on purpose, so the expected list cannot come from the order of saving.
    ASSERT_TRUE(library.save(meetingAt("nine", 9)));
    ASSERT_TRUE(library.save(meetingAt("eleven", 11)));
    ASSERT_TRUE(library.save(meetingAt("ten", 10)));
    QStringList ids;
    for (const Meeting &m : library.list())
        ids.append(m.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("eleven"), QStringLiteral("ten"), QStringLiteral("nine")}));

    // Recordings and transcripts are nobody else's business, every folder on the way included.
    EXPECT_EQ(modeOf(root.path() + QStringLiteral("/Meetings")), 0700);
    EXPECT_EQ(modeOf(library.directory()), 0700);
    EXPECT_EQ(modeOf(*library.folder(QStringLiteral("ten"))), 0700);
    EXPECT_EQ(modeOf(*library.folder(QStringLiteral("ten")) + QStringLiteral("/meeting.json")), 0600);

    // The file name uses only the first two values, track and part: this one becomes "me-0.pcm".
    const MeetingPartRef ref{MeetingTrack::me, 0, 0};
    const std::vector<qint16> samples{1, -2, 32767, -32768};
    ASSERT_TRUE(library.savePart(samples, ref, QStringLiteral("ten")));
    const QString partPath = *library.folder(QStringLiteral("ten")) + QStringLiteral("/parts/me-0.pcm");
    EXPECT_EQ(modeOf(*library.folder(QStringLiteral("ten")) + QStringLiteral("/parts")), 0700);
    EXPECT_EQ(modeOf(partPath), 0600);
    QFile part(partPath);
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    // Samples are stored without a header as 16-bit little-endian numbers: 1 is 01 00, -2 is fe
    // ff, and the two extremes are ff 7f and 00 80. Changing the byte order would make parts
    // already on disk unreadable.
    EXPECT_EQ(part.readAll(), QByteArray::fromHex("0100feffff7f0080"));
    EXPECT_EQ(library.loadPart(ref, QStringLiteral("ten")), samples);

    // The stored record reads back equal, the start cut to the whole second.
    Meeting stored = meetingAt("full", 12);
    stored.startedAt = stored.startedAt.addMSecs(750);
    stored.lines = {MeetingLine{QStringLiteral("me-0-0"), MeetingTrack::me, 1, 2, QStringLiteral("hi"), {}, {}}};
    ASSERT_TRUE(library.save(stored));
    Meeting expected = stored;
    // The record keeps whole seconds, so the 750 ms added above are gone after loading. Anything
    // compared with a loaded meeting has to be cut the same way.
    expected.startedAt = stored.startedAt.addMSecs(-750);
    EXPECT_EQ(library.load(QStringLiteral("full")), expected);
}

TEST_F(MeetingLibraryTest, SkipsWhatItCannotReadAndRefusesUnsafeIds)
{
    ASSERT_TRUE(library.save(meetingAt("good", 9)));
    writeFile(library.directory() + QStringLiteral("/broken/meeting.json"), "not json");
    writeFile(library.directory() + QStringLiteral("/spaced/meeting.json"),
              R"({"id":"has space","startedAt":"2026-02-03T10:00:00Z"})");
    // The folder and the id inside differ here. The list takes the id from the record, so this
    // meeting shows up as "original", and its two fields are enough for a record to be read.
    writeFile(library.directory() + QStringLiteral("/copied/meeting.json"), R"({"id":"original","startedAt":"2026-02-03T10:00:00Z"})");
    writeFile(library.directory() + QStringLiteral("/plain-file"), "x");
    QDir().mkpath(library.directory() + QStringLiteral("/empty"));
    QStringList ids;
    for (const Meeting &m : library.list())
        ids.append(m.id);
    // One unreadable entry must not hide the rest: bad JSON, an id with a space, a loose file and
    // an empty folder are passed over. "original" started at 10:00 and so comes before "good" at
    // 9:00.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("original"), QStringLiteral("good")}));
    EXPECT_FALSE(library.load(QStringLiteral("broken")));

    const auto refused = library.save(meetingAt("bad id", 9));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), MeetingLibrary::invalidNameMessage());
    // The refusal comes before anything is created, so no folder is left behind.
    EXPECT_FALSE(QFileInfo::exists(library.directory() + QStringLiteral("/bad id")));
    EXPECT_FALSE(library.savePart(std::vector<qint16>{1}, MeetingPartRef{}, QStringLiteral("..")));
}

TEST_F(MeetingLibraryTest, PartsAndRemoval)
{
    const MeetingPartRef ref{MeetingTrack::them, 3, 12};
    ASSERT_TRUE(library.save(meetingAt("m", 9)));
    const QString parts = *library.folder(QStringLiteral("m")) + QStringLiteral("/parts/");
    writeFile(parts + QStringLiteral("them-3.pcm"), "abc");
    // Three bytes are one and a half samples, so the part is rejected as a whole instead of being
    // cut to one sample.
    EXPECT_FALSE(library.loadPart(ref, QStringLiteral("m")));
    writeFile(parts + QStringLiteral("them-3.pcm"), "");
    // An empty file is a valid part with no samples. Callers can tell it from a missing one, which
    // gives no value, as after the removal below.
    EXPECT_EQ(library.loadPart(ref, QStringLiteral("m")), std::vector<qint16>{});
    library.removePart(ref, QStringLiteral("m"));
    EXPECT_FALSE(library.loadPart(ref, QStringLiteral("m")));
    library.removePart(ref, QStringLiteral("m")); // never written: nothing happens
    EXPECT_TRUE(QFileInfo(parts).isDir());

    // Removing means "it is not there afterwards", so an unknown id succeeds. So does an unsafe
    // one, but without touching the disk: followed as a path, ".." would take the folder of all
    // accounts with it.
    EXPECT_TRUE(library.remove(QStringLiteral("never-saved")));
    EXPECT_TRUE(library.remove(QStringLiteral("..")));
    EXPECT_TRUE(QFileInfo::exists(library.directory()));
    // The meeting still has its record and a parts folder, so this has to delete a tree, not just
    // an empty folder.
    ASSERT_TRUE(library.remove(QStringLiteral("m")));
    EXPECT_FALSE(QFileInfo::exists(*library.folder(QStringLiteral("m"))));
}

TEST_F(MeetingLibraryTest, CannotSaveWhereAFileStandsForAFolder)
{
    // Root cannot be kept out by modes, so the failure comes from a file where a folder goes.
    writeFile(library.directory() + QStringLiteral("/blocked"), "x");
    EXPECT_FALSE(library.save(meetingAt("blocked", 9)));
    ASSERT_TRUE(library.save(meetingAt("open", 9)));
    // Saving the record does not create "parts", so a file can take that name here and the first
    // part has nowhere to go.
    writeFile(*library.folder(QStringLiteral("open")) + QStringLiteral("/parts"), "x");
    EXPECT_FALSE(library.savePart(std::vector<qint16>{1, 2}, MeetingPartRef{}, QStringLiteral("open")));
    // A folder where meeting.json goes: the record cannot replace it.
    QDir().mkpath(*library.folder(QStringLiteral("dir")) + QStringLiteral("/meeting.json/x"));
    EXPECT_FALSE(library.save(meetingAt("dir", 9)));
}

} // namespace
} // namespace marl
