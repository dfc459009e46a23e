// bench-libs: MarlPlatform
// One minute of a meeting through the two real track writers: 100 ms blocks of two speech-like
// tracks, each archived (AAC in .m4a), converted to the 16 kHz stream and metered. Prints the CPU
// time per second of audio as a share of one core. Goal: at most 2 %.
#include "Audio/FfmpegCodecs.h"
#include "Meetings/MeetingTrackWriter.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cmath>
#include <random>
#include <time.h>

using namespace marl;

namespace {

double cpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A voice-like signal: a gliding harmonic tone in syllables of about 200 ms with pauses, and a
// little noise.
std::vector<float> speechLike(int seconds, double pitch, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> out(size_t(seconds) * 48000);
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / 48000;
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 2.5 * t)) * (std::fmod(t, 3.0) < 2.4 ? 1.0 : 0.0);
        const double f = pitch * (1.0 + 0.08 * std::sin(2 * M_PI * 0.7 * t));
        phase += 2 * M_PI * f / 48000;
        const double voice = 0.5 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
        out[i] = float(0.4 * syllable * voice) + noise(random);
    }
    return out;
}

void BM_MeetingCapture(benchmark::State &state)
{
    constexpr int seconds = 60;
    const std::vector<float> me = speechLike(seconds, 140, 1);
    const std::vector<float> them = speechLike(seconds, 210, 2);
    for (auto _ : state) {
        QTemporaryDir dir;
        qint64 delivered = 0;
        const auto deliver = [&](std::vector<qint16> samples) { delivered += qint64(samples.size()); };
        MeetingTrackWriter meWriter(MeetingTrack::me, dir.filePath(QStringLiteral("me.m4a")), MeetingClock::startNow(),
                                    ffmpeg::meetingCodecs(), deliver, {});
        MeetingTrackWriter themWriter(MeetingTrack::them, dir.filePath(QStringLiteral("them.m4a")), MeetingClock::startNow(),
                                      ffmpeg::meetingCodecs(), deliver, {});
        const double before = cpuSeconds();
        meWriter.openWriter();
        themWriter.openWriter();
        float level = 0;
        for (int block = 0; block < seconds * 10; ++block) {
            const std::span<const float> meBlock(me.data() + size_t(block) * 4800, 4800);
            const std::span<const float> themBlock(them.data() + size_t(block) * 4800, 4800);
            meWriter.append(meBlock, 48000, double(block) * 100);
            themWriter.append(themBlock, 48000, double(block) * 100);
            level += meWriter.level() + themWriter.level();
        }
        meWriter.finish();
        themWriter.finish();
        const double used = cpuSeconds() - before;
        benchmark::DoNotOptimize(level);
        benchmark::DoNotOptimize(delivered);
        state.counters["cpu_percent_of_one_core"] = used / seconds * 100;
        state.counters["stream_seconds"] = double(delivered) / 16000 / 2;
    }
}
BENCHMARK(BM_MeetingCapture)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
