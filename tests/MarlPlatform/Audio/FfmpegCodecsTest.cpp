/*
 * Checks the FFmpeg side of meeting audio by round trips: tones are encoded to an archive, decoded
 * again and measured for length and for energy at the expected frequency. Tones are made block by
 * block with a running offset, so a fault at a block's edge would show up as lost energy. Further
 * tests cover refusal to overwrite, cancelling, a recording that is never finished, resampling
 * across blocks, unreadable input and seeking. Each test works in a temporary folder of its own.
 */
#include "Audio/AudioFileReader.h"
#include "Audio/FfmpegCodecs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <sys/stat.h>

namespace marl {
namespace {

// The offset is the first frame's position in the whole signal. Passing i * 4800 for block i keeps
// the phase running on, so the joined blocks form one unbroken sine.
std::vector<float> tone(qsizetype frames, double frequency, qint64 offset = 0, float amplitude = 0.5f)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        out[size_t(i)] = amplitude * float(std::sin(2 * M_PI * frequency * double(offset + i) / 48000));
    return out;
}

// The share of a signal's energy at one frequency (Goertzel), 0..1.
double energyAt(const std::vector<float> &x, double frequency, double rate)
{
    // The phase step per sample, about 0.0576 for 440 Hz at 48 kHz. The rate must be that of the
    // samples, not of the file they came from.
    const double w = 2 * M_PI * frequency / rate;
    double s1 = 0, s2 = 0, total = 0;
    for (float v : x) {
        const double s = v + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        total += double(v) * v;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    // Scaled so that a pure sine gives about 1: with amplitude A over N samples the power is
    // (A*N/2)^2 and the total A^2*N/2. Silence gives 0 instead of a division by zero.
    return total > 0 ? 2 * power / (double(x.size()) * total) : 0;
}

// Reads in blocks until the end or a failure and returns what it got so far. A stream that does
// not open is reported as a test failure and gives an empty result.
std::vector<float> decodeAll(const QString &path, int stream = 0, int rate = 48000)
{
    auto decoder = ffmpeg::AudioStreamDecoder::open(path, stream, rate);
    EXPECT_TRUE(decoder) << path.toStdString();
    std::vector<float> all;
    while (decoder && !decoder->atEnd() && !decoder->failed()) {
        const auto block = decoder->read(4800);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

// The folder must be declared before the path, whose initializer uses it. It is deleted with
// everything in it when the test ends.
struct Archive {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("me.m4a"));
};

TEST(FfmpegArchive, WritesAPrivateFragmentedM4aThatDecodesBack)
{
    Archive a;
    auto opened = ffmpeg::archiveEncoder()(a.path, 48000);
    ASSERT_TRUE(opened);
    auto &encoder = *opened;
    // 12 s in 100 ms blocks: more than two fragments.
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(encoder->write(tone(4800, 440, i * 4800), i * 4800));
    // A finish that went well returns something that tests as false, so the status is checked as
    // well.
    EXPECT_FALSE(encoder->finish());
    EXPECT_EQ(encoder->status(), MeetingArchiveEncoder::Status::completed);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(a.path).constData(), &st), 0);
    // Only the owner may read or write the recording.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile file(a.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An MP4 box starts with four bytes of size and then its type, so the first type is at offset
    // 4. Each fragment brings a "moof" box of its own.
    EXPECT_EQ(bytes.mid(4, 4), "ftyp");
    EXPECT_GE(bytes.count("moof"), 2);

    const auto streams = ffmpeg::probeAudio(a.path);
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 1);
    EXPECT_NEAR(streams->first().duration, 12.0, 0.1);
    const auto decoded = decodeAll(a.path);
    EXPECT_NEAR(double(decoded.size()) / 48000, 12.0, 0.1);
    // The second from 1 s to 2 s, well away from the codec's start and end.
    const std::vector<float> middle(decoded.begin() + 48000, decoded.begin() + 96000);
    EXPECT_GT(energyAt(middle, 440, 48000), 0.8);
}

TEST(FfmpegArchive, NeverReplacesAFileAndCancelRemovesItsOwn)
{
    Archive a;
    QFile existing(a.path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    // The path is taken, so the encoder is refused, and the old content must still be there
    // afterwards.
    const auto refused = ffmpeg::archiveEncoder()(a.path, 48000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), MeetingEncoderRefusal::giveUp);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "keep");

    const QString other = a.dir.filePath(QStringLiteral("them.m4a"));
    auto opened = ffmpeg::archiveEncoder()(other, 32000);
    ASSERT_TRUE(opened);
    (*opened)->cancel();
    EXPECT_EQ((*opened)->status(), MeetingArchiveEncoder::Status::cancelled);
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST(FfmpegArchive, AFileCutBeforeItsTrailerPlaysToItsLastFragment)
{
    Archive a;
    {
        // The scope destroys the encoder before the file is read, without finish or cancel having
        // been called.
        auto opened = ffmpeg::archiveEncoder()(a.path, 48000);
        ASSERT_TRUE(opened);
        for (int i = 0; i < 120; ++i)
            ASSERT_TRUE((*opened)->write(tone(4800, 440, i * 4800), i * 4800));
        // Dropped without finish, as when the application ends in the middle of a recording.
    }
    const auto decoded = decodeAll(a.path);
    // Of the 12 s written, about 2 s may be lost with the last fragment.
    EXPECT_GE(double(decoded.size()) / 48000, 9.9);
    EXPECT_LE(double(decoded.size()) / 48000, 12.1);
}

TEST(FfmpegArchive, ThirtyTwoKilohertzFallbackDecodes)
{
    Archive a;
    auto opened = ffmpeg::archiveEncoder()(a.path, 32000);
    ASSERT_TRUE(opened);
    // The blocks are still 48 kHz audio; 32000 is only the rate of the file. Twenty blocks of 4800
    // make 2 s, which is about 32000 samples when decoded at 16 kHz.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE((*opened)->write(tone(4800, 1000, i * 4800), i * 4800));
    EXPECT_FALSE((*opened)->finish());
    const auto decoded = decodeAll(a.path, 0, 16000);
    EXPECT_NEAR(double(decoded.size()) / 16000, 2.0, 0.1);
    const std::vector<float> middle(decoded.begin() + 8000, decoded.begin() + 24000);
    EXPECT_GT(energyAt(middle, 1000, 16000), 0.8);
}

TEST(FfmpegResampler, KeepsItsStateAcrossBlocks)
{
    auto down = ffmpeg::resampler()(48000, 16000);
    ASSERT_TRUE(down);
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) {
        // One converter takes all 50 blocks: 240000 samples in, a third of that out. Starting anew
        // for each block would break the sine at each edge and lower its energy.
        const auto block = down->convert(tone(4800, 440, i * 4800));
        ASSERT_TRUE(block);
        out.insert(out.end(), block->begin(), block->end());
    }
    // Five seconds in, five seconds out, less the filter's delay, with no clicks at block edges.
    EXPECT_NEAR(double(out.size()), 80000, 64);
    EXPECT_GT(energyAt(std::vector<float>(out.begin() + 1000, out.end()), 440, 16000), 0.95);

    // Equal rates pass samples through unchanged, and a rate of zero gets no converter.
    auto same = ffmpeg::resampler()(48000, 48000);
    const auto passed = same->convert(std::vector<float>{0.1f, 0.2f});
    EXPECT_EQ(*passed, (std::vector<float>{0.1f, 0.2f}));
    EXPECT_FALSE(ffmpeg::resampler()(0, 16000));
}

TEST(FfmpegReader, UnreadableFilesProbeAsNothing)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.m4a"));
    // Opening the temporary object for writing creates the file, and its destruction at the end of
    // the statement closes it with no bytes in it.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString junk = dir.filePath(QStringLiteral("junk.m4a"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(QByteArray(4096, 'x'));
    j.close();
    EXPECT_FALSE(ffmpeg::probeAudio(empty));
    EXPECT_FALSE(ffmpeg::probeAudio(junk));
    EXPECT_FALSE(ffmpeg::probeAudio(dir.filePath(QStringLiteral("missing.m4a"))));
    EXPECT_FALSE(ffmpeg::AudioStreamDecoder::open(junk, 0, 48000));
}

TEST(FfmpegReader, SeeksWithinAStream)
{
    Archive a;
    auto opened = ffmpeg::archiveEncoder()(a.path, 48000);
    ASSERT_TRUE(opened);
    // One second of silence, then one of tone.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE((*opened)->write(std::vector<float>(4800, 0.0f), i * 4800));
    for (int i = 10; i < 20; ++i)
        ASSERT_TRUE((*opened)->write(tone(4800, 440, i * 4800), i * 4800));
    EXPECT_FALSE((*opened)->finish());
    auto decoder = ffmpeg::AudioStreamDecoder::open(a.path, 0, 48000);
    ASSERT_TRUE(decoder);
    // Reading 9600 frames from 1.2 s covers 1.2 to 1.4 s, all within the tone. The jump back to
    // 0.1 s must then give silence, with nothing left over from the tone.
    ASSERT_TRUE(decoder->seek(1.2));
    const auto block = decoder->read(9600);
    ASSERT_EQ(block.size(), 9600u);
    EXPECT_GT(energyAt(block, 440, 48000), 0.9);
    ASSERT_TRUE(decoder->seek(0.1));
    const auto quiet = decoder->read(4800);
    double sum = 0;
    for (float v : quiet)
        sum += double(v) * v;
    // A mean square under 1e-6 is an rms under 0.001, which allows for a little coding noise.
    EXPECT_LT(sum / 4800, 1e-6);
}

} // namespace
} // namespace marl
