#include "Meetings/MeetingTrackWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <numeric>

namespace marl {
namespace {

// The encoder as the writer sees it: records what it was given.
struct EncoderLog {
    qint64 frames = 0;
    QList<qint64> positions;
    std::vector<float> samples;
    bool finished = false;
    bool cancelled = false;
    int openedRate = 0;
    bool acceptWrites = true;
};

class FakeEncoder final : public MeetingArchiveEncoder {
public:
    explicit FakeEncoder(std::shared_ptr<EncoderLog> log) : m_log(std::move(log)) {}
    Status status() const override { return m_status; }
    bool write(std::span<const float> frames, qint64 at) override
    {
        if (!m_log->acceptWrites)
            return false;
        EXPECT_EQ(at, m_log->frames); // presentation times follow without gaps
        m_log->positions.append(at);
        m_log->frames += qint64(frames.size());
        m_log->samples.insert(m_log->samples.end(), frames.begin(), frames.end());
        return true;
    }
    std::optional<QString> finish() override
    {
        m_log->finished = true;
        m_status = Status::completed;
        return std::nullopt;
    }
    void cancel() override
    {
        m_log->cancelled = true;
        m_status = Status::cancelled;
    }

private:
    std::shared_ptr<EncoderLog> m_log;
    Status m_status = Status::writing;
};

// Rate conversion by picking every n-th sample (or repeating): enough to follow the arithmetic.
class StepResampler final : public MeetingResampler {
public:
    StepResampler(double from, double to) : m_from(qint64(from)), m_to(qint64(to)) {}
    std::optional<std::vector<float>> convert(std::span<const float> input) override
    {
        std::vector<float> out;
        const qint64 end = m_in + qint64(input.size());
        // Output sample k takes input sample floor(k * from / to).
        for (qint64 source = m_out * m_from / m_to; source < end; source = m_out * m_from / m_to) {
            out.push_back(input[size_t(source - m_in)]);
            ++m_out;
        }
        m_in = end;
        return out;
    }

private:
    qint64 m_from, m_to;
    qint64 m_in = 0;
    qint64 m_out = 0;
};

struct Fixture {
    Fixture()
    {
        codecs.encoder = [this](const QString &path, int rate)
            -> std::expected<std::unique_ptr<MeetingArchiveEncoder>, MeetingEncoderRefusal> {
            opened.append(path);
            if (refuse48 && rate == 48000)
                return std::unexpected(MeetingEncoderRefusal::nextRate);
            log->openedRate = rate;
            return std::make_unique<FakeEncoder>(log);
        };
        codecs.resampler = [](double from, double to) { return std::make_unique<StepResampler>(from, to); };
        clock.ticks = [this] { return nowNs; };
        clock.started = 1'000'000'000;
        nowNs = clock.started;
    }
    std::unique_ptr<MeetingTrackWriter> make(MeetingTrack track = MeetingTrack::them)
    {
        auto w = std::make_unique<MeetingTrackWriter>(
            track, dir.filePath(rawValue(track) + QStringLiteral(".m4a")), clock, codecs,
            [this](std::vector<qint16> block) {
                blocks.append(qsizetype(block.size()));
                stream.insert(stream.end(), block.begin(), block.end());
            },
            [this](MeetingTrack t) { failures.append(t); });
        w->openWriter();
        return w;
    }
    void advanceMs(double ms) { nowNs += quint64(ms * 1e6); }

    QTemporaryDir dir;
    std::shared_ptr<EncoderLog> log = std::make_shared<EncoderLog>();
    MeetingAudioCodecs codecs;
    MeetingClock clock;
    quint64 nowNs = 0;
    bool refuse48 = false;
    QStringList opened;
    QList<qsizetype> blocks;
    std::vector<qint16> stream;
    QList<MeetingTrack> failures;
};

std::vector<float> tone(qsizetype frames, float amplitude = 0.5f)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        out[size_t(i)] = amplitude * float(std::sin(2 * M_PI * 440 * double(i) / 48000));
    return out;
}

TEST(MeetingTrackWriter, FirstHeardBlockIsPlacedAtItsTime)
{
    Fixture f;
    auto w = f.make();
    w->append(tone(4800), 48000, 12000.0);
    EXPECT_EQ(f.log->openedRate, 48000);
    // 12 s of silence in the archive, then the block.
    EXPECT_EQ(f.log->frames, 576000 + 4800);
    EXPECT_TRUE(std::all_of(f.log->samples.begin(), f.log->samples.begin() + 576000, [](float x) { return x == 0; }));
    EXPECT_EQ(f.log->positions.at(1), 4800); // silence goes in 100 ms buffers
    // 192000 zeros for the stream in blocks of at most 10 s, then the block once 100 ms is pending.
    ASSERT_GE(f.blocks.size(), 3);
    EXPECT_EQ(f.blocks[0], 160000);
    EXPECT_EQ(f.blocks[1], 32000);
    EXPECT_EQ(f.blocks[2], 1600);
    EXPECT_EQ(w->streamSamples(), 192000 + 1600);
}

TEST(MeetingTrackWriter, HeardTimeJumpsReanchorOnlyPast250Ms)
{
    struct Case {
        double gapMs;
        qint64 archiveFrames; // after the second block
    };
    for (const Case c : {Case{300, 4800 + 300 * 48 + 4800}, Case{200, 4800 + 4800}}) {
        Fixture f;
        auto w = f.make();
        w->append(tone(4800), 48000, 0.0);
        w->append(tone(4800), 48000, 100.0 + c.gapMs);
        EXPECT_EQ(f.log->frames, c.archiveFrames) << c.gapMs;
    }
}

TEST(MeetingTrackWriter, ABlockAfterAPauseGoesAtTheLaterOfTheArchiveEndAndItsStart)
{
    Fixture f;
    auto w = f.make(MeetingTrack::me);
    f.advanceMs(100);
    w->append(tone(4800), 48000, std::nullopt);
    EXPECT_EQ(f.log->frames, 4800); // began at 0 by the clock
    // A 10 s pause: the capture flushes and clears the anchor; the next block is placed by the clock.
    w->flush();
    w->clearAnchor();
    f.advanceMs(10000 + 100);
    w->append(tone(4800), 48000, std::nullopt);
    EXPECT_EQ(f.log->frames, 10100 * 48 + 4800);
    EXPECT_NEAR(double(w->streamSamples()), 10100 * 16 + 1600, 2);

    // A block whose clock time lies before the archive's end goes right after it.
    w->flush();
    w->clearAnchor();
    w->append(tone(4800), 48000, std::nullopt);
    EXPECT_EQ(f.log->frames, 10100 * 48 + 2 * 4800);
}

TEST(MeetingTrackWriter, RateChangeMakesNewConvertersWithoutReanchoring)
{
    Fixture f;
    auto w = f.make();
    w->append(tone(4800), 48000, 0.0);
    w->append(tone(1600), 16000, 100.0);
    EXPECT_EQ(f.log->frames, 9600);
    EXPECT_EQ(w->streamSamples(), 3200);
}

TEST(MeetingTrackWriter, StreamValuesClampAndNaNIsSilence)
{
    EXPECT_EQ(MeetingTrackWriter::streamSample(1.0f), 32767);
    EXPECT_EQ(MeetingTrackWriter::streamSample(1.5f), 32767);
    EXPECT_EQ(MeetingTrackWriter::streamSample(-1.0f), -32767);
    EXPECT_EQ(MeetingTrackWriter::streamSample(-3.0f), -32767);
    EXPECT_EQ(MeetingTrackWriter::streamSample(0.99999f), 32766);
    EXPECT_EQ(MeetingTrackWriter::streamSample(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(MeetingTrackWriter::streamSample(std::numeric_limits<float>::infinity()), 32767);

    // A NaN in a block is silence in the stream (not a full-scale click) and in the archive.
    Fixture f;
    auto w = f.make();
    std::vector<float> block(4800, std::numeric_limits<float>::quiet_NaN());
    block[3] = 2.0f;
    w->append(block, 48000, 0.0);
    ASSERT_EQ(f.stream.size(), 1600u);
    EXPECT_EQ(f.stream[0], 0);
    EXPECT_EQ(f.stream[1], 32767); // the one real sample, clamped
    EXPECT_TRUE(std::all_of(f.stream.begin() + 2, f.stream.end(), [](qint16 s) { return s == 0; }));
    EXPECT_EQ(f.log->samples[0], 0.0f);
    EXPECT_EQ(f.log->samples[3], 1.0f);
    const float level = w->level();
    EXPECT_TRUE(std::isfinite(level));
    EXPECT_GT(level, 0.0f);
}

TEST(MeetingTrackWriter, Levels)
{
    Fixture f;
    auto w = f.make();
    EXPECT_EQ(w->level(), 0.0f);
    w->append(std::vector<float>(4800, 0.0f), 48000, 0.0);
    EXPECT_EQ(w->level(), 0.0f);
    std::vector<float> square(4800);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 3) % 2 ? 1.0f : -1.0f;
    w->append(square, 48000, 100.0);
    EXPECT_EQ(w->level(), 1.0f);
    // -30 dBFS: RMS 0.0316.
    w->append(std::vector<float>(4800, 0.0316228f), 48000, 200.0);
    EXPECT_NEAR(w->level(), 0.5, 0.001);
    EXPECT_EQ(w->level(), 0.0f); // reset by every call
}

TEST(MeetingTrackWriter, PaddingFinishAndCancel)
{
    Fixture f;
    auto w = f.make();
    w->padFile(10000);
    EXPECT_EQ(f.log->frames, 10000);
    EXPECT_EQ(f.log->positions, (QList<qint64>{0, 4800, 9600}));
    w->finish();
    EXPECT_TRUE(f.log->finished);
    EXPECT_TRUE(w->completed());
    EXPECT_FALSE(w->receivedAudio()); // padding is not audio

    Fixture idle;
    auto unused = idle.make();
    unused->finish();
    EXPECT_TRUE(idle.log->cancelled);
    EXPECT_FALSE(unused->completed());
}

TEST(MeetingTrackWriter, ArchiveFailuresAreReportedOnceAfterAudioArrives)
{
    Fixture existing;
    QFile(existing.dir.filePath(QStringLiteral("them.m4a"))).open(QIODevice::WriteOnly);
    auto w = existing.make();
    EXPECT_TRUE(existing.opened.isEmpty()); // the file there was never touched
    EXPECT_TRUE(w->archiveFailed());
    EXPECT_TRUE(existing.failures.isEmpty());
    w->append(tone(4800), 48000, 0.0);
    w->append(tone(4800), 48000, 100.0);
    EXPECT_EQ(existing.failures, QList<MeetingTrack>{MeetingTrack::them});
    EXPECT_EQ(existing.stream.size(), 3200u); // the stream keeps flowing

    Fixture refusing;
    refusing.refuse48 = true;
    refusing.make();
    EXPECT_EQ(refusing.log->openedRate, 32000);

    Fixture full;
    auto x = full.make();
    full.log->acceptWrites = false;
    x->append(tone(4800), 48000, 0.0);
    x->append(tone(4800), 48000, 100.0);
    EXPECT_EQ(full.failures, QList<MeetingTrack>{MeetingTrack::them});
    EXPECT_TRUE(x->archiveFailed());
}

} // namespace
} // namespace marl
