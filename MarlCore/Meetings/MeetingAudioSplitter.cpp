#include "Meetings/MeetingAudioSplitter.h"

#include "Dictation/DictationAudio.h"

#include <cmath>
#include <limits>

namespace marl {

namespace {

constexpr qsizetype window = 800;

struct Mode {
    qsizetype due;       // cut once pending holds at least this many
    qsizetype firstWindow;
    qsizetype lastWindow;
    qsizetype fallback;  // the cut when no window wins
};

constexpr Mode liveMode{80000, 64000, 79200, 80000};
constexpr Mode importMode{464001, 320000, 463200, 464000};

} // namespace

QList<MeetingAudioSplitter::Part> MeetingAudioSplitter::append(std::span<const qint16> samples)
{
    QList<Part> parts;
    if (samples.empty())
        return parts;
    pending.insert(pending.end(), samples.begin(), samples.end());
    const Mode &mode = live ? liveMode : importMode;
    while (qsizetype(pending.size()) >= mode.due) {
        double best = std::numeric_limits<double>::infinity();
        qsizetype cut = mode.fallback;
        for (qsizetype s = mode.firstWindow; s <= mode.lastWindow; s += window) {
            double sum = 0;
            for (qsizetype i = s; i < s + window; ++i) {
                const double x = pending[size_t(i)];
                sum += x * x;
            }
            const double loudness = std::sqrt(sum / double(window));
            if (loudness < best) {
                best = loudness;
                cut = s + window / 2;
            }
        }
        if (auto part = take(cut))
            parts.append(std::move(*part));
    }
    return parts;
}

QList<MeetingAudioSplitter::Part> MeetingAudioSplitter::finish()
{
    QList<Part> parts;
    if (!pending.empty()) {
        if (auto part = take(qsizetype(pending.size())))
            parts.append(std::move(*part));
    }
    pending.clear();
    return parts;
}

double MeetingAudioSplitter::duration() const
{
    return double(pendingStart + qint64(pending.size())) / 16000.0;
}

std::optional<MeetingAudioSplitter::Part> MeetingAudioSplitter::take(qsizetype count)
{
    std::vector<qint16> chunk(pending.begin(), pending.begin() + count);
    pending.erase(pending.begin(), pending.begin() + count);
    const qint64 start = pendingStart;
    pendingStart += count;
    if (count < DictationAudio::minimumSamples || !DictationAudio::hasSpeech(chunk))
        return std::nullopt;
    return Part{nextIndex++, double(start) / 16000.0, std::move(chunk)};
}

} // namespace marl
