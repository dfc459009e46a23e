#include "Dictation/DictationAudio.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marl::DictationAudio {

namespace {

constexpr qsizetype window = 800;

double windowRms(std::span<const qint16> samples)
{
    double sum = 0;
    for (qint16 s : samples) {
        const double x = s;
        sum += x * x;
    }
    return std::sqrt(sum / double(samples.size()));
}

} // namespace

std::optional<qsizetype> splitPoint(std::span<const qint16> samples)
{
    if (qsizetype(samples.size()) <= maxChunkSamples)
        return std::nullopt;
    return quietestCut(samples, splitSearchStart, maxChunkSamples);
}

qsizetype quietestCut(std::span<const qint16> samples, qsizetype from, qsizetype through)
{
    if (through < from + window)
        return through;
    double best = std::numeric_limits<double>::infinity();
    qsizetype result = through;
    for (qsizetype i = from; i + window <= through; i += window) {
        const double r = windowRms(samples.subspan(size_t(i), size_t(window)));
        if (r < best) {
            best = r;
            result = i + window / 2;
        }
    }
    return result;
}

double rms(std::span<const qint16> samples)
{
    return samples.empty() ? 0.0 : windowRms(samples);
}

float level(std::span<const qint16> samples)
{
    const double r = rms(samples);
    if (r <= 0)
        return 0;
    const double v = (20 * std::log10(r / 32768.0) + 55) / 45;
    return float(std::clamp(v, 0.0, 1.0));
}

bool hasSpeech(std::span<const qint16> samples)
{
    const qsizetype count = qsizetype(samples.size());
    if (count < minimumSamples)
        return false;
    for (qsizetype start = 0; start < count; start += window) {
        const qsizetype length = std::min(window, count - start);
        if (windowRms(samples.subspan(size_t(start), size_t(length))) >= speechThreshold)
            return true;
        if (start + window >= count)
            break;
    }
    return false;
}

QByteArray pcm16Data(std::span<const qint16> samples)
{
    QByteArray out(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    char *p = out.data();
    for (qint16 s : samples) {
        const auto u = quint16(s);
        *p++ = char(u & 0xff);
        *p++ = char(u >> 8);
    }
    return out;
}

} // namespace marl::DictationAudio
