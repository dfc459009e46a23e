// Reads one audio file as playback and the import do, then prints what it got and its peak memory,
// so a test can bound what a crafted file costs without risking its own process.
//   AudioReadChild <file>
// Prints: played=<samples of every stream> mixed=<samples>|unreadable|failed tail=<rms of the last second mixed> peak_kb=<n>
#include "Audio/AudioFileReader.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <deque>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    using namespace marl;
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    constexpr int rate = 16000;

    qint64 played = 0;
    if (const auto streams = ffmpeg::probeAudio(path)) {
        for (const ffmpeg::AudioStreamInfo &info : *streams) {
            auto decoder = ffmpeg::AudioStreamDecoder::open(path, info.index, 48000);
            if (!decoder)
                continue;
            while (!decoder->atEnd() && !decoder->failed())
                played += qint64(decoder->read(4800).size());
            decoder->seek(info.duration / 2);
            played += qint64(decoder->read(4800).size());
        }
    }

    qint64 mixed = 0;
    std::deque<qint16> last;
    const auto read = ffmpeg::readMixedAudio(path, rate, [&](std::span<const qint16> block) {
        mixed += qint64(block.size());
        last.insert(last.end(), block.begin(), block.end());
        while (last.size() > size_t(rate))
            last.pop_front();
        return true;
    });
    double sum = 0;
    for (qint16 v : last)
        sum += double(v) * v;
    const double tail = last.empty() ? 0 : std::sqrt(sum / double(last.size()));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const QByteArray outcome = read                                                   ? QByteArray::number(mixed)
                               : read.error() == ffmpeg::MediaReadFailure::unreadable ? QByteArray("unreadable")
                                                                                      : QByteArray("failed");
    std::printf("played=%lld mixed=%s tail=%.0f peak_kb=%ld\n", static_cast<long long>(played), outcome.constData(), tail,
                usage.ru_maxrss);
    return 0;
}
