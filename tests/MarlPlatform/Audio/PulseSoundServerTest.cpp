/*
 * Runs the sound server code against a live PulseAudio server that has the devices marl_microphone
 * and marl_speakers. Audio and change notices arrive through callbacks, so the tests wait with
 * QTest, which keeps the event loop running, and look at what the callbacks stored. They cover
 * tapping the default output, noticing that it changed, listing other programs that record, and
 * finding no server at all. Default output and environment are shared by the whole process or
 * server, so a change made in one test can reach the next.
 */
#include "Audio/Microphone.h"
#include "Audio/SoundServer.h"
#include "PulseTestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace marl {
namespace {

using namespace std::chrono_literals;

using test::MicrophoneFeeder;
using test::TonePlayer;
using test::pactl;

// The share of energy at one frequency, about 1 for a pure sine and 0 for near silence. The floor
// on the total keeps the faint remains of a silent stretch from counting as a tone.
double energyAt(const std::vector<float> &x, double frequency)
{
    const double w = 2 * M_PI * frequency / 48000;
    double s1 = 0, s2 = 0, total = 0;
    for (float v : x) {
        const double s = v + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        total += double(v) * v;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return total > 1e-9 ? 2 * power / (double(x.size()) * total) : 0;
}

// Filled by the tap's callback; heard has one entry for each block, empty where the block came
// without a time.
struct Recording {
    std::vector<float> samples;
    QList<std::optional<double>> heard;
    int blocks = 0;
};

// The callback keeps a reference to the recording, so the recording has to outlive the tap. Tests
// declare it first, which makes it the last to be destroyed.
std::unique_ptr<SystemAudioTap> tapInto(SoundServer &server, QObject &context, Recording &into)
{
    return server.makeTap(&context, MeetingClock::startNow(), [&into](SystemAudioBlock block) {
        EXPECT_EQ(block.rate, 48000);
        into.samples.insert(into.samples.end(), block.samples.begin(), block.samples.end());
        into.heard.append(block.heardMs);
        ++into.blocks;
    });
}

// The last `seconds` of what was recorded.
std::vector<float> tail(const Recording &r, double seconds)
{
    // A recording shorter than asked for is returned whole.
    const size_t n = std::min(r.samples.size(), size_t(seconds * 48000));
    return std::vector<float>(r.samples.end() - qsizetype(n), r.samples.end());
}

TEST(PulseSoundServer, TapsWhatTheDefaultOutputPlaysAndFollowsItsChanges)
{
    auto server = SoundServer::system();
    ASSERT_TRUE(server->available());
    QObject context;
    int changes = 0;
    auto watch = server->watchDefaultOutput(&context, [&] { ++changes; });
    ASSERT_TRUE(watch);

    Recording recording;
    auto tap = tapInto(*server, context, recording);
    ASSERT_TRUE(tap->start());
    TonePlayer speaker(1000);
    // A null sink's monitor may start a moment late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recording.samples.size() > 48000 && energyAt(tail(recording, 0.5), 1000) > 0.8; }, 8000));
    ASSERT_FALSE(recording.heard.isEmpty());
    // Milliseconds on the meeting clock, which started when the tap was made. The wait above lasts
    // at most 8 s, so the time must lie between 0 and 10000.
    const auto last = recording.heard.last();
    ASSERT_TRUE(last);
    EXPECT_GT(*last, 0);
    EXPECT_LT(*last, 10000);

    ASSERT_TRUE(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=marl_headset")}));
    // A new sink alone is no change of the default; the count is to go up by one for this step.
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("marl_headset")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000));
    // Other server changes that leave the default alone say nothing.
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("marl_headset")}));
    // A fixed wait, as there is no event to wait for when the right outcome is that nothing
    // happens.
    QTest::qWait(200);
    EXPECT_EQ(changes, 1);

    tap->stop();
    const int blocks = recording.blocks;
    QTest::qWait(300);
    EXPECT_EQ(recording.blocks, blocks); // nothing arrives after stop
}

TEST(PulseSoundServer, ListsProgramsRecordingFromRealInputsOnly)
{
    auto server = SoundServer::system();
    QTemporaryDir dir;
    const QString zoom = dir.filePath(QStringLiteral("zoom"));
    // A copy of pacat under another name serves as a foreign program that records from the
    // microphone. It is the one client that should be listed.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("pacat")), zoom));
    QFile::setPermissions(zoom, QFile::ReadOwner | QFile::ExeOwner);
    QProcess recorder;
    recorder.setStandardOutputFile(QProcess::nullDevice());
    recorder.start(zoom, {QStringLiteral("--record"), QStringLiteral("--device=marl_microphone"), QStringLiteral("--raw")});
    ASSERT_TRUE(recorder.waitForStarted());
    QProcess monitor;
    monitor.setStandardOutputFile(QProcess::nullDevice());
    // This one records what the speakers play, not an input, so it must be left out.
    monitor.start(QStringLiteral("pacat"), {QStringLiteral("--record"), QStringLiteral("--device=marl_speakers.monitor"), QStringLiteral("--raw")});
    ASSERT_TRUE(monitor.waitForStarted());

    // Our own streams: the call tap (a monitor) and a microphone (our process).
    QObject context;
    Recording recording;
    auto tap = tapInto(*server, context, recording);
    ASSERT_TRUE(tap->start());
    // Qt's source waits for data before its start returns; a pipe input has some only while fed.
    MicrophoneFeeder feeder;
    auto inputs = AudioInputs::system();
    auto mic = inputs->makeMicrophone(&context, [](std::vector<float>, double) {}, [] {});
    ASSERT_TRUE(mic->start({}));

    // Waits until the recorder shows up, then compares the whole list, so that the monitor, the
    // tap or our own microphone would each make the test fail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->recordingClients().contains(recorder.processId()); }, 5000));
    const QList<qint64> clients = server->recordingClients();
    EXPECT_EQ(clients, QList<qint64>{recorder.processId()});

    mic->stop();
    tap->stop();
    recorder.kill();
    monitor.kill();
    recorder.waitForFinished();
    monitor.waitForFinished();
    // The server learns of the ended streams a moment later, so the empty list is waited for too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->recordingClients().isEmpty(); }, 5000));
}

TEST(PulseSoundServer, WithoutAServerNothingAnswers)
{
    const QByteArray real = qgetenv("PULSE_SERVER");
    // Set before the sound server is made, so that it looks for a socket that does not exist. Each
    // request must then come back with false or an empty list.
    qputenv("PULSE_SERVER", "unix:/nonexistent/marl-no-server");
    auto server = SoundServer::system();
    QObject context;
    Recording recording;
    EXPECT_FALSE(server->available());
    EXPECT_FALSE(tapInto(*server, context, recording)->start());
    EXPECT_FALSE(server->watchDefaultOutput(&context, [] {}));
    EXPECT_TRUE(server->recordingClients().isEmpty());
    // Puts the address back, since the environment belongs to the process and later tests need the
    // real server.
    qputenv("PULSE_SERVER", real);
}

} // namespace
} // namespace marl
