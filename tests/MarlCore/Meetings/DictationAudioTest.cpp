/*
 * Checks the sums done on 16-bit samples for dictation: where long audio is cut, whether it holds
 * speech, how loud it is and which bytes it becomes. Most inputs are constant signals, whose RMS
 * equals their absolute value, so the expected numbers can be worked out by hand.
 */
#include "Dictation/DictationAudio.h"

#include <gtest/gtest.h>

#include <vector>

namespace marl {
namespace {

std::vector<qint16> constant(qsizetype n, qint16 value)
{
    return std::vector<qint16>(size_t(n), value);
}

TEST(DictationAudio, SplitPointCutsOnlyPast29SecondsAtTheQuietestWindow)
{
    // At 16000 samples a second, 464000 is exactly 29 s and not yet past the limit; one sample
    // more is cut.
    EXPECT_FALSE(DictationAudio::splitPoint(constant(464000, 3000)));
    const auto loud = DictationAudio::splitPoint(constant(464001, 3000));
    ASSERT_TRUE(loud);
    EXPECT_GE(*loud, 320400);
    EXPECT_LE(*loud, 463600);
    EXPECT_EQ(DictationAudio::splitPoint(constant(500000, 0)), 320400); // ties keep the first window

    auto dip = constant(470000, 3000);
    // The silence fills one window of 800 samples, and the cut falls in its middle: 400000 + 400.
    std::fill(dip.begin() + 400000, dip.begin() + 400800, qint16(0));
    EXPECT_EQ(DictationAudio::splitPoint(dip), 400400);

    // Too short a range returns its end without reading anything (the span is empty).
    EXPECT_EQ(DictationAudio::quietestCut({}, 100, 899), 899);
}

TEST(DictationAudio, SpeechGateAndLevels)
{
    struct Case {
        const char *name;
        std::vector<qint16> samples;
        bool speech;
    };
    // 801 samples leave a final window of one sample, whose RMS is that sample: 200 counts as
    // speech, 100 does not. Averaged over all 801, the 200 would sink to about 7.
    std::vector<qint16> quietThenLoud = constant(801, 0);
    quietThenLoud.back() = 200;
    std::vector<qint16> quietThenSoft = constant(801, 0);
    quietThenSoft.back() = 100;
    const std::vector<Case> cases{
        {"159 full-scale samples", constant(159, 32767), false},
        {"160 samples at RMS 160", constant(160, 160), true},
        {"160 samples at -160", constant(160, -160), true},
        {"one loud sample in a short final window", quietThenLoud, true},
        {"one soft sample in a short final window", quietThenSoft, false},
        {"silence", constant(4000, 0), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictationAudio::hasSpeech(c.samples), c.speech) << c.name;

    EXPECT_EQ(DictationAudio::level(std::vector<qint16>{}), 0.0f);
    EXPECT_EQ(DictationAudio::level(constant(800, 0)), 0.0f);
    EXPECT_EQ(DictationAudio::level(constant(800, 58)), 0.0f);
    EXPECT_NEAR(DictationAudio::level(constant(800, 182)), 0.22, 0.005);
    std::vector<qint16> square(800);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = i % 2 ? qint16(32767) : qint16(-32768);
    EXPECT_EQ(DictationAudio::level(square), 1.0f);
    EXPECT_DOUBLE_EQ(DictationAudio::rms(constant(10, -3)), 3.0);
}

TEST(DictationAudio, Pcm16DataIsLittleEndianWithoutHeader)
{
    EXPECT_EQ(DictationAudio::pcm16Data(std::vector<qint16>{1, -2, 256}), QByteArray::fromHex("0100feff0001"));
    EXPECT_TRUE(DictationAudio::pcm16Data(std::vector<qint16>{}).isEmpty());
}

} // namespace
} // namespace marl
