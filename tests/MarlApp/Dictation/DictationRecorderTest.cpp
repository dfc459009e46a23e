/*
 * Tests a microphone recorder against a fake set of audio inputs: which input it opens, what it
 * reports when none opens, and what samples it hands out. Each test builds a fresh Rig, starts the
 * recorder, feeds float blocks through the fake microphone and reads them back with drain(). The
 * tests run the Qt event loop before they expect a callback about an interruption or the first
 * samples.
 */
#include "Dictation/DictationRecorder.h"

#include "Audio/FakeAudioInputs.h"
#include "Audio/FfmpegCodecs.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace marl {
namespace {

// The recorder is built on inputs, so inputs is declared first and destroyed last. The callbacks
// capture this, so a Rig has to stay where it was constructed.
struct Rig {
    FakeAudioInputs inputs;
    AudioInputsRecorder recorder{inputs, ffmpeg::resampler()};
    std::vector<DictationRecorder::Failure> failures;
    int interruptions = 0;
    Rig()
    {
        recorder.onStartFailure = [this](DictationRecorder::Failure f) { failures.push_back(f); };
        recorder.onInterrupted = [this] { ++interruptions; };
    }
};

TEST(DictationRecorder, OpensTheChosenInputThenTheDefault)
{
    struct Case {
        const char *name;
        QSet<QByteArray> connected;
        QByteArray defaultId;
        std::optional<QString> chosen;
        // Results of successive open attempts: {false, true} makes the first input fail and the
        // second one start. With an empty list an attempt succeeds, as the first case shows.
        QList<bool> starts;
        QList<QByteArray> tried;
        std::vector<DictationRecorder::Failure> failures;
    };
    using F = DictationRecorder::Failure;
    // noMicrophone is expected when there was nothing to try, engine when an input was tried and
    // did not start.
    const Case cases[] = {
        {"chosen", {"usb", "default-mic"}, "default-mic", QStringLiteral("usb"), {}, {"usb"}, {}},
        {"chosen fails, the default opens", {"usb", "default-mic"}, "default-mic", QStringLiteral("usb"), {false, true},
         {"usb", "default-mic"}, {}},
        {"an unplugged choice is never opened", {"default-mic"}, "default-mic", QStringLiteral("gone"), {}, {"default-mic"}, {}},
        {"no sound server", {}, "", std::nullopt, {}, {}, {F::noMicrophone}},
        {"nothing starts", {"default-mic"}, "default-mic", std::nullopt, {false}, {"default-mic"}, {F::engine}},
    };
    for (const Case &c : cases) {
        Rig rig;
        rig.inputs.inputs = c.connected;
        rig.inputs.defaultId = c.defaultId;
        rig.inputs.starts = c.starts;
        rig.recorder.start(c.chosen);
        EXPECT_EQ(rig.inputs.startedWith, c.tried) << c.name;
        EXPECT_EQ(rig.failures, c.failures) << c.name;
        rig.recorder.stop();
    }
}

TEST(DictationRecorder, DeliversSixteenKilohertzSamplesAndReportsAnInterruption)
{
    Rig rig;
    rig.inputs.inputs = {"default-mic"};
    rig.recorder.start(std::nullopt);
    ASSERT_NE(rig.inputs.mic(), nullptr);
    // 48000 samples go in and at most 16000 come out, a ratio of three. The lower bound of 14000
    // leaves room for samples a resampler still holds back.
    for (int i = 0; i < 10; ++i)
        rig.inputs.mic()->deliver(std::vector<float>(4800, 0.25f));
    const QList<qint16> samples = rig.recorder.drain();
    EXPECT_GT(samples.size(), 14000);
    EXPECT_LE(samples.size(), 16000);
    // The level is not the raw amplitude: a steady 0.25 has to read above 0.5.
    EXPECT_GT(rig.recorder.latestLevel(), 0.5f);
    EXPECT_TRUE(rig.recorder.drain().isEmpty()) << "drained once";

    rig.inputs.mic()->interrupted();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.interruptions, 1);
    EXPECT_TRUE(rig.recorder.stop()) << "the capture had been interrupted";
}

TEST(DictationRecorder, AnnouncesTheFirstSamplesOncePerStart)
{
    Rig rig;
    rig.inputs.inputs = {"default-mic"};
    int announced = 0;
    qsizetype drainedThen = -1;
    rig.recorder.onFirstSamples = [&] {
        ++announced;
        drainedThen = rig.recorder.drain().size();
    };
    for (int start = 1; start <= 2; ++start) {
        rig.recorder.start(std::nullopt);
        ASSERT_NE(rig.inputs.mic(), nullptr);
        // Runs the loop with no audio delivered, to show that start() alone announces nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(announced, start - 1) << "nothing before samples";
        for (int i = 0; i < 3; ++i)
            rig.inputs.mic()->deliver(std::vector<float>(480, 0.25f));
        EXPECT_EQ(announced, start - 1) << "announced after the microphone's call returns";
        QCoreApplication::processEvents();
        EXPECT_EQ(announced, start);
        EXPECT_GT(drainedThen, 0) << "the samples are in the buffer when it is announced";
        // A later block in the same capture must stay unannounced; the second pass of the loop
        // shows that a new start() announces again.
        rig.inputs.mic()->deliver(std::vector<float>(480, 0.25f));
        QCoreApplication::processEvents();
        EXPECT_EQ(announced, start);
        rig.recorder.stop();
    }
}

} // namespace
} // namespace marl
