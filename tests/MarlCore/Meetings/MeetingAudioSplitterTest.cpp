/*
 * Feeds synthetic tone and silence to a MeetingAudioSplitter and checks when parts are cut, where,
 * and how they are numbered and timed. append() gives the parts that are due and keeps the rest in
 * pending, which finish() then empties. Silent parts are dropped without using up an index.
 */
#include "Meetings/MeetingAudioSplitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace marl {
namespace {

// A 300 Hz tone loud enough to count as speech, with a little dip every second so cuts vary.
std::vector<qint16> speech(qsizetype n, qint64 offset = 0)
{
    std::vector<qint16> out(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        // The offset continues tone and dips across calls: speech(1, 79999) is the last sample of
        // speech(80000).
        const qint64 t = offset + i;
        const double amplitude = (t % 16000) < 800 ? 2000 : 6000;
        out[size_t(i)] = qint16(amplitude * std::sin(2 * M_PI * 300 * double(t) / 16000));
    }
    return out;
}

std::vector<qint16> silence(qsizetype n)
{
    return std::vector<qint16>(size_t(n), 0);
}

TEST(MeetingAudioSplitter, CutsWhenDueInEachMode)
{
    // In live mode a cut is due at 80000 samples, 5 s; in the other mode only past 464000, 29 s.
    MeetingAudioSplitter live(true);
    EXPECT_TRUE(live.append(speech(79999)).isEmpty());
    const auto parts = live.append(speech(1, 79999));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_GE(parts[0].samples.size(), 64400u);
    EXPECT_LE(parts[0].samples.size(), 79600u);

    MeetingAudioSplitter imported(false);
    EXPECT_TRUE(imported.append(speech(464000)).isEmpty());
    const auto cut = imported.append(speech(1, 464000));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_GE(cut[0].samples.size(), 320400u);
    EXPECT_LE(cut[0].samples.size(), 463600u);
    EXPECT_LE(imported.pending.size(), 464000u);
}

TEST(MeetingAudioSplitter, CutsAtTheFirstQuietestWindowAndDropsSilence)
{
    MeetingAudioSplitter tie(true);
    // Every window in the last 16000 samples is equally silent, so the first, from 64000, wins and
    // is cut in its middle at 64400.
    auto audio = speech(64000);
    const auto zeros = silence(16000);
    audio.insert(audio.end(), zeros.begin(), zeros.end());
    const auto parts = tie.append(audio);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].samples.size(), 64400u);
    EXPECT_EQ(parts[0].start, 0.0);
    EXPECT_EQ(parts[0].index, 0);

    MeetingAudioSplitter quietFirst(true);
    EXPECT_TRUE(quietFirst.append(silence(80000)).isEmpty());
    const auto later = quietFirst.append(speech(80000));
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0].index, 0);
    // 4.025 s is 64400 / 16000, the earliest cut: dropped silence still moves the start of later
    // parts.
    EXPECT_GE(later[0].start, 4.025);
}

TEST(MeetingAudioSplitter, ManyPartsFromOneAppendAndTheFinish)
{
    MeetingAudioSplitter s(true);
    const auto parts = s.append(speech(200000));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].index, 0);
    EXPECT_EQ(parts[1].index, 1);
    EXPECT_DOUBLE_EQ(parts[1].start, double(parts[0].samples.size()) / 16000.0);
    // Two cuts take between 64400 and 79600 samples each, which leaves 200000 - 159200 = 40800 up
    // to 200000 - 128800 = 71200.
    EXPECT_GE(s.pending.size(), 40800u);
    EXPECT_LE(s.pending.size(), 71200u);
    // Duration counts all samples appended, 200000 / 16000, and finish() does not change it.
    EXPECT_DOUBLE_EQ(s.duration(), 12.5);
    const auto last = s.finish();
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].index, 2);
    EXPECT_TRUE(s.pending.empty());
    EXPECT_DOUBLE_EQ(s.duration(), 12.5);

    struct Tail {
        const char *name;
        std::vector<qint16> samples;
        size_t parts;
    };
    // A rest needs at least 160 samples and enough loudness to become a part.
    for (const Tail &t : {Tail{"159 samples", speech(159), 0}, Tail{"160 of speech", std::vector<qint16>(160, 160), 1},
                          Tail{"160 silent", silence(160), 0}}) {
        MeetingAudioSplitter f(true);
        f.append(t.samples);
        EXPECT_EQ(size_t(f.finish().size()), t.parts) << t.name;
    }

    MeetingAudioSplitter empty(true);
    EXPECT_TRUE(empty.append({}).isEmpty());
    EXPECT_TRUE(empty.append({}).isEmpty());
    EXPECT_EQ(empty.duration(), 0.0);
    EXPECT_TRUE(empty.finish().isEmpty());
}

} // namespace
} // namespace marl
