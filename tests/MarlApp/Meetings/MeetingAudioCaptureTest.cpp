/*
 * Drives MeetingAudioCapture with a fake sound server and fake microphones while it writes real
 * archives into a temporary folder, and checks the sample stream, the archives, the warnings and
 * the retries. The fixture puts the capture on the test's own thread, so work posted to that
 * thread waits until the test runs the event loop. The usual course is start(), then advance() and
 * hear() in turn, then stop(). Sound goes in at 48000 frames a second and comes out of the stream
 * at 16000, and the expected sizes are counted in those two rates.
 */
#include "Meetings/MeetingAudioCapture.h"

#include "Audio/AudioFileReader.h"
#include "Audio/FakeAudioInputs.h"
#include "Audio/FakeSoundServer.h"
#include "Audio/FfmpegCodecs.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <cmath>

namespace marl {
namespace {

using namespace std::chrono_literals;

// A 440 Hz sine at 48000 frames a second, starting from phase zero on each call. A block of 4800
// frames is 100 ms and holds exactly 44 periods, so blocks delivered back to back join without a
// jump.
std::vector<float> tone(qsizetype frames, float amplitude = 0.3f)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        out[size_t(i)] = amplitude * float(std::sin(2 * M_PI * 440 * double(i) / 48000));
    return out;
}

// A capture on the test's own thread, with fake sources, the virtual clock and real archives.
class CaptureTest : public ::testing::Test {
protected:
    CaptureTest()
    {
        inputs->inputs = {QByteArray("default-mic"), QByteArray("usb-mic")};
        MeetingAudioCapture::Dependencies d;
        d.sound = sound;
        d.inputs = inputs;
        d.codecs = ffmpeg::meetingCodecs();
        // The capture reads the time through this lambda, while its timers run on the separate
        // virtual clock. advance() has to move both, or time stamps and timers would drift apart.
        d.ticks = [this] { return nowNs; };
        d.thread = QThread::currentThread();
        d.clock = &clock;
        capture = std::make_unique<MeetingAudioCapture>(d);
        // Samples are only ever appended, so for a track without left-out audio an index divided
        // by 16000 is the time in seconds since the start.
        capture->onSamples = [this](MeetingTrack track, std::vector<qint16> samples) {
            auto &into = track == MeetingTrack::me ? me : them;
            into.insert(into.end(), samples.begin(), samples.end());
        };
        capture->onWarning = [this](QString sentence) { warnings.append(sentence); };
    }

    MeetingCaptureStart start(std::optional<QByteArray> mic = std::nullopt, bool call = true)
    {
        // hear() counts its block times from here. Fake time stands still while start() runs, so
        // this is also the tick the capture sees.
        startNs = nowNs;
        return QCoro::waitFor(capture->start(dir.path(), std::move(mic), call));
    }
    QSet<MeetingTrack> stop() { return QCoro::waitFor(capture->stop()); }
    // Moves the capture's clock and its timers together.
    void advance(std::chrono::milliseconds by)
    {
        // The ticks move first, so a timer that fires inside clock.advance() already reads the new
        // time. That is the end of the whole step, not the moment the timer was due.
        nowNs += quint64(by.count()) * 1000000ull;
        clock.advance(by);
        QCoreApplication::processEvents();
    }
    // 100 ms of microphone and of call audio heard now.
    void hear(bool mic = true, bool call = true)
    {
        if (mic && inputs->mic())
            inputs->mic()->deliver(tone(4800));
        // The last value is where the block begins, in milliseconds since start(): after the first
        // advance(100ms) it is 100 - 100 = 0, after the second it is 100. Each call therefore
        // needs 100 ms of advance before it, or the block would lie before the start or over the
        // one before.
        if (call && sound->runningTap())
            sound->runningTap()->deliver(SystemAudioBlock{tone(4800), 48000, double(nowNs - startNs) / 1e6 - 100});
    }
    void settle() { QCoreApplication::processEvents(); }
    // Length of an archive in frames at 48000 a second, taken from the duration the probe reports:
    // 2 s gives 96000. A file that cannot be probed or has no audio stream gives -1.
    qint64 decodedFrames(const char *name) const
    {
        const auto streams = ffmpeg::probeAudio(dir.filePath(QString::fromLatin1(name)));
        return streams && !streams->isEmpty() ? qint64(std::llround(streams->first().duration * 48000)) : -1;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::shared_ptr<FakeAudioInputs> inputs = std::make_shared<FakeAudioInputs>();
    VirtualClock clock;
    // Begins at 5 s rather than 0, so a position counted from the raw ticks instead of from the
    // start would be 5 s off.
    quint64 nowNs = 5'000'000'000ull;
    quint64 startNs = 0;
    // Before the capture: an unstopped capture hands its last samples and warnings over as it goes.
    std::vector<qint16> me, them;
    QStringList warnings;
    std::unique_ptr<MeetingAudioCapture> capture;
};

// The chosen microphone is not among the inputs, so the capture opens the default one, which the
// fake records as an empty QByteArray. Twenty steps of 100 ms then make 2 s, or 32000 stream
// samples per track. The device watches exist only between start() and stop().
TEST_F(CaptureTest, StartsBothTracksAndFallsBackToTheDefaultInput)
{
    const MeetingCaptureStart started = start(QByteArray("unplugged-mic"));
    EXPECT_EQ(started, (MeetingCaptureStart{true, true}));
    EXPECT_EQ(inputs->startedWith, QList<QByteArray>{QByteArray()});
    EXPECT_EQ(sound->watchCount(), 1);
    EXPECT_EQ(inputs->watchCount(), 1);

    for (int i = 0; i < 20; ++i) {
        advance(100ms);
        hear();
    }
    // stop() returns the tracks whose archive is damaged, so an empty set means that neither is.
    EXPECT_TRUE(stop().isEmpty());
    EXPECT_EQ(sound->watchCount(), 0);
    EXPECT_EQ(inputs->watchCount(), 0);
    EXPECT_NEAR(double(me.size()), 2 * 16000, 1600);
    EXPECT_NEAR(double(them.size()), 2 * 16000, 1600);
    // Both archives end at the same frame.
    EXPECT_GT(decodedFrames("me.m4a"), 90000);
    // 1024 frames are about 21 ms.
    EXPECT_NEAR(double(decodedFrames("me.m4a")), double(decodedFrames("them.m4a")), 1024);
    EXPECT_EQ(capture->refreshLevels(), (std::pair<float, float>{0, 0}));
    EXPECT_TRUE(stop().isEmpty()); // a second stop answers at once
}

TEST_F(CaptureTest, NoCallAudioWhenNotWanted)
{
    EXPECT_EQ(start(std::nullopt, false), (MeetingCaptureStart{true, false}));
    EXPECT_EQ(sound->tapsMade, 0);
    // An output change does not start the call's sound that was not wanted.
    sound->changeDefaultOutput();
    // Longer than the 300 ms that pass between an output change and the rebuild, so an unwanted
    // tap would have been made by now.
    advance(400ms);
    EXPECT_EQ(sound->tapsMade, 0);
}

TEST_F(CaptureTest, TheNextOutputChangeRetriesACallTapThatFailedToStart)
{
    // One entry per tap start: the first fails, the second works. tapsMade counts the failed one
    // too, so it stands at 1 until the 300 ms after the output change are over.
    sound->tapStarts = {false, true};
    EXPECT_EQ(start(), (MeetingCaptureStart{true, false}));
    sound->changeDefaultOutput();
    advance(299ms);
    EXPECT_EQ(sound->tapsMade, 1);
    advance(1ms);
    EXPECT_EQ(sound->tapsMade, 2);
    EXPECT_TRUE(sound->runningTap());
    // A tap that fails inside start() shows in the returned pair and gives no warning, unlike one
    // that fails in a later rebuild.
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(CaptureTest, MicrophoneRetriesBackOffAndWarnOnceAtTheThirdFailure)
{
    // Five failures, then a success. The waits between tries are 1, 2, 4, 5 and 5 s: they double
    // until they reach 5 s and then stay there.
    inputs->starts = {false, false, false, false, false, true};
    const MeetingCaptureStart started = start(QByteArray("usb-mic"));
    EXPECT_FALSE(started.microphone);
    EXPECT_EQ(inputs->startedWith, QList<QByteArray>{QByteArray("usb-mic")});
    advance(1s);
    // The second try still asks for the chosen input; from then on the default one.
    EXPECT_EQ(inputs->startedWith.size(), 2);
    EXPECT_EQ(inputs->startedWith.last(), QByteArray("usb-mic"));
    EXPECT_TRUE(warnings.isEmpty());
    advance(2s);
    EXPECT_EQ(inputs->startedWith.size(), 3);
    EXPECT_EQ(inputs->startedWith.last(), QByteArray());
    // The failure inside start() counts as the first, so the tries after 1 s and 3 s are the
    // second and third.
    EXPECT_EQ(warnings, QStringList{MeetingAudioCapture::microphoneLostWarning()});
    advance(3999ms);
    EXPECT_EQ(inputs->startedWith.size(), 3);
    advance(1ms);
    EXPECT_EQ(inputs->startedWith.size(), 4);
    advance(5s);
    EXPECT_EQ(inputs->startedWith.size(), 5);
    advance(5s);
    EXPECT_EQ(inputs->startedWith.size(), 6); // this one works: retries end
    advance(20s);
    EXPECT_EQ(inputs->startedWith.size(), 6);
    EXPECT_EQ(warnings.size(), 1);
}

TEST_F(CaptureTest, InputChangesFollowTheChoice)
{
    // startedWith gains one entry for each microphone that is built, so an unchanged size means
    // the running one was kept.
    start(QByteArray("usb-mic"));
    // The default input changes while a microphone is chosen: nothing.
    inputs->defaultId = "headset";
    inputs->change();
    advance(500ms);
    EXPECT_EQ(inputs->startedWith.size(), 1);
    // The chosen one is unplugged: rebuilt from the default input 0.3 s later.
    inputs->inputs.remove(QByteArray("usb-mic"));
    inputs->change();
    advance(299ms);
    EXPECT_EQ(inputs->startedWith.size(), 1);
    advance(1ms);
    EXPECT_EQ(inputs->startedWith.last(), QByteArray());
    // Now following the default: a change of it rebuilds.
    inputs->defaultId = "speakerphone";
    inputs->change();
    advance(300ms);
    EXPECT_EQ(inputs->startedWith.size(), 3);
}

TEST_F(CaptureTest, AStreamStoppingWithAnErrorRestartsOrRebuilds)
{
    start();
    // Scripts the answer to a restart of the existing stream. Only when that restart fails is a
    // new microphone built, which shows as a second entry in startedWith.
    inputs->restarts = {true};
    inputs->mic()->interrupted();
    advance(400ms);
    EXPECT_EQ(inputs->startedWith.size(), 1); // restarted in place
    inputs->restarts = {false};
    inputs->mic()->interrupted();
    advance(300ms);
    EXPECT_EQ(inputs->startedWith.size(), 2); // rebuilt
}

TEST_F(CaptureTest, OutputChangeRebuildsTheTapOnTheSameClock)
{
    start();
    for (int i = 0; i < 10; ++i) {
        advance(100ms);
        hear(false, true);
    }
    auto *first = sound->runningTap();
    sound->changeDefaultOutput();
    advance(300ms);
    ASSERT_NE(sound->runningTap(), first);
    EXPECT_EQ(sound->tapsMade, 2);
    // The new output is heard 0.7 s later; the gap becomes silence in the stream.
    advance(400ms);
    hear(false, true);
    capture->setPaused(true); // flushes
    settle();
    // The last block begins at 1.6 s, which is sample 25600. The check also keeps the range below,
    // which ends at 16000 + 9500 = 25500, inside the vector.
    ASSERT_GE(them.size(), size_t(1600 * 16));
    const auto gapStart = them.begin() + 16000;
    // The gap runs from 1.0 s to 1.6 s, which is 9600 samples. 100 are left out at each end, where
    // the neighbouring tone may still be heard after resampling.
    EXPECT_TRUE(std::all_of(gapStart + 100, gapStart + 9500, [](qint16 s) { return s == 0; }));
    EXPECT_NEAR(double(them.size()), 1.7 * 16000, 400);
    EXPECT_TRUE(warnings.isEmpty());

    // A rebuild that fails tells the user.
    sound->tapStarts = {false};
    sound->changeDefaultOutput();
    advance(300ms);
    EXPECT_EQ(warnings, QStringList{MeetingAudioCapture::callLostWarning()});
}

// The time line is 1 s heard, 10 s paused, 0.1 s heard and 1 s muted, 12.1 s in all. A pause keeps
// its place in both streams as zeros, so later speech stays at its true time.
TEST_F(CaptureTest, PauseGivesSilenceInBothTracksAndMuteOnlyInMine)
{
    start();
    for (int i = 0; i < 10; ++i) {
        advance(100ms);
        hear();
    }
    capture->setPaused(true);
    settle();
    for (int i = 0; i < 100; ++i) { // ten seconds paused: nothing is taken
        advance(100ms);
        hear();
    }
    capture->setPaused(false);
    settle();
    advance(100ms);
    hear();
    capture->setMicMuted(true);
    settle();
    for (int i = 0; i < 10; ++i) {
        advance(100ms);
        hear();
    }
    capture->setMicMuted(false);
    settle();
    const QSet<MeetingTrack> damaged = stop();
    EXPECT_TRUE(damaged.isEmpty());
    // 1 s, then 10 s of zeros, then 0.1 s; call audio went on while muted.
    EXPECT_NEAR(double(me.size()), 11.1 * 16000, 800);
    EXPECT_NEAR(double(them.size()), 12.1 * 16000, 800);
    // Looks at 1.05 s to 10 s, well inside the pause, which lasts from 1 s to 11 s.
    EXPECT_TRUE(std::all_of(me.begin() + 16800, me.begin() + 16000 * 10, [](qint16 s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(them.begin() + 16800, them.begin() + 16000 * 10, [](qint16 s) { return s == 0; }));
    // The microphone stream ends at 11.1 s, but its archive still covers the muted last second, so
    // both files have the same length.
    EXPECT_NEAR(double(decodedFrames("me.m4a")), 12.1 * 48000, 4800);
    EXPECT_NEAR(double(decodedFrames("them.m4a")), double(decodedFrames("me.m4a")), 1024);
}

// refreshLevels() returns the reading that has already arrived, and a newer one arrives only once
// events have run. Without settle() between the two calls the second would still read 0.
TEST_F(CaptureTest, LevelsComeOneCallLate)
{
    start();
    advance(100ms);
    hear(true, false);
    EXPECT_EQ(capture->refreshLevels(), (std::pair<float, float>{0, 0}));
    settle();
    const auto [mine, theirs] = capture->refreshLevels();
    // The tone peaks at 0.3 yet reads above 0.5, so a level is not the plain amplitude.
    EXPECT_GT(mine, 0.5f);
    EXPECT_EQ(theirs, 0.0f); // a silent track reads 0
}

// A tap that runs but delivers nothing still gets an archive, filled up to the length of the other
// track. If neither track hears anything, no file is left behind, and stopping a capture that was
// never started returns an empty set at once.
TEST_F(CaptureTest, ATrackWithoutAudioIsPaddedAndNotDamagedNeitherLeavesNoFiles)
{
    start();
    for (int i = 0; i < 10; ++i) {
        advance(100ms);
        hear(true, false);
    }
    EXPECT_TRUE(stop().isEmpty());
    EXPECT_NEAR(double(decodedFrames("them.m4a")), double(decodedFrames("me.m4a")), 1024);

    QTemporaryDir other;
    MeetingAudioCapture::Dependencies d;
    d.sound = sound;
    d.inputs = inputs;
    d.codecs = ffmpeg::meetingCodecs();
    d.thread = QThread::currentThread();
    d.clock = &clock;
    MeetingAudioCapture quiet(d);
    QCoro::waitFor(quiet.start(other.path(), std::nullopt, true));
    EXPECT_TRUE(QCoro::waitFor(quiet.stop()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("me.m4a"))));
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("them.m4a"))));

    MeetingAudioCapture never(d);
    EXPECT_TRUE(QCoro::waitFor(never.stop()).isEmpty());
}

// A file already stands where the call archive should go. The capture must leave it as it is, give
// up only that archive and keep streaming both tracks. Five blocks arrive after the failure, but
// the user is told once.
TEST_F(CaptureTest, AnArchiveThatCannotBeWrittenWarnsOnceAndIsReportedDamaged)
{
    QFile existing(dir.filePath(QStringLiteral("them.m4a")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier recording");
    existing.close();
    start();
    for (int i = 0; i < 5; ++i) {
        advance(100ms);
        hear();
    }
    EXPECT_EQ(warnings, QStringList{MeetingAudioCapture::archiveWarning(MeetingTrack::them)});
    EXPECT_EQ(warnings.first(),
              QStringLiteral("Marl could not save part of the call audio recording. Transcription will continue with the available audio."));
    EXPECT_EQ(stop(), QSet<MeetingTrack>{MeetingTrack::them});
    EXPECT_NEAR(double(them.size()), 0.5 * 16000, 800); // the stream went on
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "earlier recording");
}

} // namespace
} // namespace marl
