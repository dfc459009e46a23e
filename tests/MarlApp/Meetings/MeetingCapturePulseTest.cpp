/*
 * Runs the meeting capture, the call scanner and the playback against a PulseAudio server, with
 * generated tones in place of a voice and of a call's sound. The capture hands its samples to a
 * Streams object from its own thread while the tests poll the sizes under the same lock, and the
 * archives are decoded once stop() has finished. Frequency tells the tracks apart: 440 Hz goes
 * into the microphone, 1000 or 700 Hz into the output, and energyAt() measures how much of a
 * window a tone makes up.
 */
#include "Meetings/MeetingAudioCapture.h"
#include "Meetings/MeetingCallWatcher.h"
#include "Meetings/MeetingPlayback.h"
#include "PlaybackFiles.h"

#include "Audio/AudioFileReader.h"
#include "PulseTestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <cmath>
#include <mutex>

namespace marl {
namespace {

using test::MicrophoneFeeder;
using test::TonePlayer;

// The share of a signal's energy at one frequency, 0..1.
double energyAt(const std::vector<float> &x, double frequency, double rate)
{
    // The Goertzel recurrence, one bin of a Fourier transform. A pure tone of amplitude A over N
    // samples gives power (A*N/2)^2 and total N*A^2/2, so the result is 1; a tone that fills only
    // a fraction f of an otherwise silent window gives about f.
    const double w = 2 * M_PI * frequency / rate;
    double s1 = 0, s2 = 0, total = 0;
    for (float v : x) {
        const double s = v + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        total += double(v) * v;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    // Silence and an empty window would divide by zero; they count as holding none of the tone.
    return total > 1e-9 ? 2 * power / (double(x.size()) * total) : 0;
}

std::vector<float> toFloat(const std::vector<qint16> &samples, size_t from, size_t count)
{
    std::vector<float> out;
    for (size_t i = from; i < std::min(samples.size(), from + count); ++i)
        out.push_back(float(samples[i]) / 32768.0f);
    return out;
}

std::vector<float> decodeAll(const QString &path)
{
    std::vector<float> all;
    // A file that can't be opened gives an empty result, and a decoder that fails midway keeps
    // what came before, so a caller has to check the sample count.
    auto decoder = ffmpeg::AudioStreamDecoder::open(path, 0, 48000);
    while (decoder && !decoder->atEnd() && !decoder->failed()) {
        const auto block = decoder->read(48000);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

// Half a second of an archive, ending a tenth of a second before its trailing silence (empty
// when it holds too little sound). The call track lags by what the output's monitor buffers,
// which grows on a busy machine, and heard times place it where it was heard, so its archive ends
// in padding as long as that lag.
std::vector<float> lastSound(const std::vector<float> &x)
{
    // With 100000 samples of which the final 4000 are padding, end becomes 96000 and the window
    // returned is 67200 to 91200, 24000 samples at 48 kHz.
    size_t end = x.size();
    while (end > 0 && std::abs(x[end - 1]) < 0.05f)
        --end;
    // Positions are unsigned, so with fewer than 28800 samples the subtraction below would wrap.
    if (end < 4800 + 24000)
        return {};
    return std::vector<float>(x.begin() + qsizetype(end - 4800 - 24000), x.begin() + qsizetype(end - 4800));
}

// The streams, as the recorder's sink would receive them on the capture thread.
struct Streams {
    // Guards all three members, which the callbacks fill while a test reads them.
    std::mutex lock;
    std::vector<qint16> me, them;
    QStringList warnings;

    size_t size(MeetingTrack track)
    {
        std::lock_guard guard(lock);
        return track == MeetingTrack::me ? me.size() : them.size();
    }
};

std::unique_ptr<MeetingAudioCapture> makeCapture(Streams &streams)
{
    auto capture = std::make_unique<MeetingAudioCapture>();
    // Both callbacks keep a reference to streams, so it has to outlive the capture; the tests
    // declare it first and so destroy it later.
    capture->onSamples = [&streams](MeetingTrack track, std::vector<qint16> samples) {
        std::lock_guard guard(streams.lock);
        auto &into = track == MeetingTrack::me ? streams.me : streams.them;
        into.insert(into.end(), samples.begin(), samples.end());
    };
    capture->onWarning = [&streams](QString sentence) {
        std::lock_guard guard(streams.lock);
        streams.warnings.append(sentence);
    };
    return capture;
}

TEST(MeetingCapturePulse, TonesInTheOutputAndTheMicrophoneGiveTwoEqualArchives)
{
    QTemporaryDir dir;
    Streams streams;
    MicrophoneFeeder microphone(440);
    TonePlayer call(1000);
    auto capture = makeCapture(streams);
    const MeetingCaptureStart started = QCoro::waitFor(capture->start(dir.path(), std::nullopt, true));
    ASSERT_EQ(started, (MeetingCaptureStart{true, true}));
    // Two seconds of both; the output's monitor may start a little late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return streams.size(MeetingTrack::me) >= 32000 && streams.size(MeetingTrack::them) >= 32000; },
                                30000));
    const QSet<MeetingTrack> damaged = QCoro::waitFor(capture->stop());
    EXPECT_TRUE(damaged.isEmpty());

    const auto me = decodeAll(dir.filePath(QStringLiteral("me.m4a")));
    const auto them = decodeAll(dir.filePath(QStringLiteral("them.m4a")));
    ASSERT_GE(me.size(), 48000u * 2);
    EXPECT_NEAR(double(me.size()), double(them.size()), 1024);
    const std::vector<float> meTail = lastSound(me);
    const std::vector<float> themTail = lastSound(them);
    EXPECT_GT(energyAt(meTail, 440, 48000), 0.8);
    EXPECT_GT(energyAt(themTail, 1000, 48000), 0.8);

    // Taken only now that the capture has stopped: its callbacks want the same lock, and holding
    // it across stop() would keep them waiting.
    std::lock_guard guard(streams.lock);
    // The players feeding the server are starved now and then on a busy machine, and a gap in a
    // tone lowers its share of a window: the tone holds in one of the last second's quarters.
    const auto heard = [](const std::vector<qint16> &stream, double frequency) {
        double best = 0;
        // Seven windows of 4000 samples overlap by half and cover the last second at 16 kHz. The
        // stream must hold at least 16000 samples for the first position to lie inside it.
        for (size_t back = 16000; back >= 4000; back -= 2000)
            best = std::max(best, energyAt(toFloat(stream, stream.size() - back, 4000), frequency, 16000));
        return best;
    };
    EXPECT_GT(heard(streams.me, 440), 0.8);
    EXPECT_GT(heard(streams.them, 1000), 0.8);
    // Half a second, from 12000 to 4000 samples before the end: next to none of the call's tone
    // may show in the microphone's stream.
    EXPECT_LT(energyAt(toFloat(streams.me, streams.me.size() - 12000, 8000), 1000, 16000), 0.1);
    EXPECT_TRUE(streams.warnings.isEmpty());
}

// Where a tone first shows in a 16 kHz stream, in seconds; -1 when it never does.
double onset(const std::vector<qint16> &stream, double frequency)
{
    // Windows of 50 ms move on by 25 ms, and the first with over 0.6 of its energy in the tone
    // gives its start. After silence the tone can begin up to about 20 ms into that window, so the
    // result may be slightly early.
    for (size_t at = 0; at + 800 <= stream.size(); at += 400) {
        if (energyAt(toFloat(stream, at, 800), frequency, 16000) > 0.6)
            return double(at) / 16000;
    }
    return -1;
}

TEST(MeetingCapturePulse, ANewDefaultOutputMidwayStaysOnTheClock)
{
    QTemporaryDir dir;
    Streams streams;
    MicrophoneFeeder microphone(440);
    auto speakers = std::make_unique<TonePlayer>(1000);
    auto capture = makeCapture(streams);
    // Started before the capture, so the time the capture needs to start is part of playedAt; the
    // tolerance at the end has to cover it.
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_EQ(QCoro::waitFor(capture->start(dir.path(), std::nullopt, true)), (MeetingCaptureStart{true, true}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return streams.size(MeetingTrack::them) >= 16000; }, 30000));

    ASSERT_TRUE(test::pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=marl_headset")}));
    TonePlayer warm(700, QStringLiteral("marl_headset"), 20, 0.0f);
    QTest::qWait(1500);
    ASSERT_TRUE(test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("marl_headset")}));
    speakers.reset();
    QTest::qWait(500);
    // A new sound on the new output: it must land in the call's stream where it was played.
    const double playedAt = double(sinceStart.elapsed()) / 1000;
    TonePlayer headset(700, QStringLiteral("marl_headset"));
    // With playedAt at 4.0 the stream must exceed 72000 samples, which takes it half a second past
    // the moment of playing. Asking for more than 0 also excludes the -1 of a tone not found.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        std::lock_guard guard(streams.lock);
        return onset(streams.them, 700) > 0 && streams.them.size() > size_t((playedAt + 0.5) * 16000);
    }, 30000));
    EXPECT_TRUE(QCoro::waitFor(capture->stop()).isEmpty());

    std::lock_guard guard(streams.lock);
    // Allows 0.1 s for the new player to be heard and 0.25 s either way. Samples lost or doubled
    // at the switch would move the tone off its time.
    EXPECT_NEAR(onset(streams.them, 700), playedAt + 0.1, 0.25);
    EXPECT_TRUE(streams.warnings.isEmpty()) << streams.warnings.join(QLatin1Char('\n')).toStdString();
    const auto me = decodeAll(dir.filePath(QStringLiteral("me.m4a")));
    const auto them = decodeAll(dir.filePath(QStringLiteral("them.m4a")));
    EXPECT_NEAR(double(me.size()), double(them.size()), 1024);
}

TEST(MeetingCapturePulse, AProgramNamedZoomOnTheMicrophoneIsAZoomCallAndOurStreamsNeverShow)
{
    QTemporaryDir dir;
    const QString zoom = dir.filePath(QStringLiteral("zoom"));
    // A copy of pacat is a genuine recording client, and its file name is all that ties it to the
    // call application.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("pacat")), zoom));
    QFile::setPermissions(zoom, QFile::ReadOwner | QFile::ExeOwner);

    // Our own recording runs meanwhile: its microphone and its tap of the output.
    Streams streams;
    MicrophoneFeeder microphone(440);
    TonePlayer call(1000);
    auto capture = makeCapture(streams);
    ASSERT_EQ(QCoro::waitFor(capture->start(dir.path(), std::nullopt, true)), (MeetingCaptureStart{true, true}));

    QProcess recorder;
    recorder.setStandardOutputFile(QProcess::nullDevice());
    recorder.start(zoom, {QStringLiteral("--record"), QStringLiteral("--device=marl_microphone"), QStringLiteral("--raw")});
    ASSERT_TRUE(recorder.waitForStarted());

    auto scanner = MeetingCallScanner::system();
    MeetingCallScan scan;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        scan = scanner->scan();
        return !scan.users.isEmpty();
    }, 5000));
    // Exactly one, although our own capture records from the microphone at the same time.
    ASSERT_EQ(scan.users.size(), 1);
    EXPECT_EQ(scan.users[0].pid, recorder.processId());
    EXPECT_EQ(scan.users[0].bundleID, QStringLiteral("us.zoom.xos"));
    EXPECT_TRUE(scan.running.contains(QStringLiteral("us.zoom.xos")));
    const auto reading = MeetingCallWatcher::reading(scan, std::nullopt);
    ASSERT_EQ(reading.calls.size(), 1);
    EXPECT_EQ(reading.calls[0].app.name, QStringLiteral("Zoom"));

    recorder.kill();
    recorder.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner->scan().users.isEmpty(); }, 5000));
    EXPECT_TRUE(QCoro::waitFor(capture->stop()).isEmpty());
}

// How many streams play into the server's outputs now.
int playingStreams()
{
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    p.waitForFinished(5000);
    // The short form prints one line per stream. A pactl that does not run gives 0 as well, so the
    // count of 1 before clear() is what lends the later 0 its weight.
    return int(p.readAllStandardOutput().count('\n'));
}

TEST(MeetingCapturePulse, PlaybackPlaysToTheEndAndClearStopsTheSoundAtOnce)
{
    QTemporaryDir dir;
    test::writeArchive(dir.filePath(QStringLiteral("me.m4a")), 0.6, 440);
    test::writeArchive(dir.filePath(QStringLiteral("them.m4a")), 3.0, 1000);
    MeetingPlayback playback;
    QCoro::waitFor(playback.loadFiles({dir.filePath(QStringLiteral("me.m4a"))}, CancelToken()));
    ASSERT_TRUE(playback.player());
    MeetingPlayer *player = playback.player();
    player->play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player->playing(); }, 5000));
    EXPECT_DOUBLE_EQ(player->position(), player->duration());

    QCoro::waitFor(playback.loadFiles({dir.filePath(QStringLiteral("them.m4a"))}, CancelToken()));
    ASSERT_TRUE(playback.player());
    playback.player()->play();
    // At 0.2 s of a 3 s track there is still sound for clear() to cut off. The count after it
    // follows without a wait, so the stream must be gone by then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return playback.player()->position() > 0.2; }, 3000));
    EXPECT_EQ(playingStreams(), 1);
    playback.clear();
    EXPECT_FALSE(playback.player());
    EXPECT_EQ(playingStreams(), 0);
}

TEST(MeetingCapturePulse, WithoutASoundServerNoCallIsRecorded)
{
    // The variable is process-wide and this test does not put it back, so tests that need the
    // server belong before it.
    qputenv("PULSE_SERVER", "unix:/nonexistent/marl-no-server");
    QTemporaryDir dir;
    Streams streams;
    auto capture = makeCapture(streams);
    const MeetingCaptureStart started = QCoro::waitFor(capture->start(dir.path(), std::nullopt, true));
    EXPECT_FALSE(started.call);
    EXPECT_FALSE(started.microphone);
    EXPECT_TRUE(QCoro::waitFor(capture->stop()).isEmpty());
}

} // namespace
} // namespace marl
