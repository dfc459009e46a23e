/*
 * Rebuilds a meeting's track from its saved parts in a real temporary folder and reads the result
 * back as a WAV file. Tests write parts through the library, or place damaged files by hand, and
 * pass the references to recover(). The folder's listing then shows whether anything else was left
 * behind. A second of audio is 16000 samples of two bytes, 32000 bytes in all, which is the factor
 * behind the sizes.
 */
#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

namespace marl {
namespace {

using Kind = MeetingArchive::Failure::Kind;

class MeetingArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The meeting has to be saved before its folder is asked for; if that fails, ASSERT leaves
        // SetUp before the folder is read.
        ASSERT_TRUE(library.save(Meeting::create(QStringLiteral("m"), QDateTime::currentDateTimeUtc())));
        folder = *library.folder(QStringLiteral("m"));
    }
    // A part of `seconds` length whose samples count up from `first`.
    MeetingPartRef part(MeetingTrack track, qint64 index, double start, double seconds, qint16 first = 1)
    {
        std::vector<qint16> samples(size_t(seconds * 16000));
        // The values repeat every 1000 samples from a start that the caller picks, so bytes from
        // another part or at a shifted place show up in a comparison.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qint16(first + qint16(i % 1000));
        const MeetingPartRef ref{track, index, start};
        EXPECT_TRUE(library.savePart(samples, ref, QStringLiteral("m")));
        return ref;
    }
    QByteArray recovered(MeetingTrack track = MeetingTrack::me) const
    {
        QFile f(folder + QLatin1Char('/') + MeetingArchive::recoveredFileName(track));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden entries are included so that a temporary file whose name starts with a dot would be
    // noticed too.
    QStringList leftovers() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Declared ahead of library, whose initializer needs the path; being destroyed after it, the
    // folder also outlives the library.
    QTemporaryDir root;
    MeetingLibrary library = *MeetingLibrary::make(root.path(), QStringLiteral("acct"));
    QString folder;
};

TEST_F(MeetingArchiveTest, RebuildsTheTrackByteForByte)
{
    const MeetingPartRef a = part(MeetingTrack::me, 0, 0, 4, 1);
    const MeetingPartRef b = part(MeetingTrack::me, 1, 10, 4, 7);
    const MeetingPartRef other = part(MeetingTrack::them, 0, 2, 1, 3);
    // The parts are given out of order with one of the other track between them, and neither may
    // affect the result.
    ASSERT_TRUE(MeetingArchive::recover(MeetingTrack::me, {b, other, a}, 20, folder));

    QByteArray expected = MeetingArchive::wavHeader(320000);
    // 20 s are 640000 bytes of silence. Part b starts at 10 s and so overwrites from byte 320000;
    // what no part covers stays zero.
    QByteArray data(640000, '\0');
    const auto place = [&](const MeetingPartRef &ref) {
        QFile f(folder + QStringLiteral("/parts/") + ref.fileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        data.replace(qsizetype(ref.start * 32000), bytes.size(), bytes);
    };
    place(a);
    place(b);
    expected += data;
    const QByteArray wav = recovered();
    ASSERT_EQ(wav.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both arrays of 640044 bytes.
    EXPECT_TRUE(wav == expected);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 + 640000 - 8 = 640036.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 640036u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 640000u);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + QStringLiteral("/me.recovered.wav")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("me.recovered.wav"), QStringLiteral("meeting.json"), QStringLiteral("parts")}));
}

TEST_F(MeetingArchiveTest, APartBeyondTheDurationLengthensTheFile)
{
    // The part ends at 2.5 s, which is 40000 samples, and outweighs a duration of 0. With a
    // duration of 5 s the duration is longer and gives 80000.
    const MeetingPartRef a = part(MeetingTrack::them, 0, 1.5, 1);
    ASSERT_TRUE(MeetingArchive::recover(MeetingTrack::them, {a}, 0, folder));
    EXPECT_EQ(recovered(MeetingTrack::them).size(), 44 + 2 * 40000);
    // A second rebuild replaces the first.
    ASSERT_TRUE(MeetingArchive::recover(MeetingTrack::them, {a}, 5, folder));
    EXPECT_EQ(recovered(MeetingTrack::them).size(), 44 + 2 * 80000);
}

TEST_F(MeetingArchiveTest, RefusesBadInputAndLeavesNoFile)
{
    const MeetingPartRef a = part(MeetingTrack::me, 0, 0, 4);
    const MeetingPartRef overlapping = part(MeetingTrack::me, 1, 3, 4);
    QFile odd(folder + QStringLiteral("/parts/me-7.pcm"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    // Three bytes cannot be a whole number of 16-bit samples.
    odd.write("abc");
    odd.close();
    QFile(folder + QStringLiteral("/parts/me-8.pcm")).open(QIODevice::WriteOnly);
    const MeetingPartRef tooLong = part(MeetingTrack::me, 9, 40, 30.1);

    struct Case {
        const char *name;
        QList<MeetingPartRef> refs;
        double duration;
        Kind kind;
    };
    const Case cases[] = {
        {"overlap", {a, overlapping}, 20, Kind::corruptFile},
        {"duration past five hours", {a}, 18000.5, Kind::corruptFile},
        {"negative duration", {a}, -1, Kind::corruptFile},
        {"infinite duration", {a}, qInf(), Kind::corruptFile},
        {"start past five hours", {MeetingPartRef{MeetingTrack::me, 0, 18001}}, 20, Kind::corruptFile},
        {"odd size", {MeetingPartRef{MeetingTrack::me, 7, 10}}, 20, Kind::corruptFile},
        {"empty part", {MeetingPartRef{MeetingTrack::me, 8, 10}}, 20, Kind::corruptFile},
        {"part over 30 s", {tooLong}, 80, Kind::corruptFile},
        {"missing part file", {MeetingPartRef{MeetingTrack::me, 5, 10}}, 20, Kind::readFailed},
        {"no part of the track", {MeetingPartRef{MeetingTrack::them, 0, 0}}, 20, Kind::noSuchFile},
    };
    for (const Case &c : cases) {
        const auto result = MeetingArchive::recover(MeetingTrack::me, c.refs, c.duration, folder);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name;
        // Checked for every row, since a refusal may come at any stage and must leave neither a
        // result nor a temporary file.
        EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("meeting.json"), QStringLiteral("parts")})) << c.name;
    }
    // Exactly five hours is still allowed. The file made here is also the earlier one that the
    // cancelled rebuild must keep: replacing it would leave 128044 bytes for 4 s.
    EXPECT_TRUE(MeetingArchive::recover(MeetingTrack::me, {a}, 18000, folder));

    // A cancelled rebuild stops before the first part and keeps the earlier file.
    CancelSource cancel;
    cancel.cancel();
    const auto cancelled = MeetingArchive::recover(MeetingTrack::me, {a}, 4, folder, cancel.token());
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, Kind::cancelled);
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/me.recovered.wav")).size(), 44 + 2 * 18000ll * 16000);
}

} // namespace
} // namespace marl
