/*
 * Adds several decoded streams up into one mono signal on a shared time line. The constructor
 * bounds each track and works out where the mix ends; mix hands out consecutive blocks and moves
 * m_frame on, and seek sets m_frame and the decoders to the same time. Decoders read on from where
 * they stand, so m_frame and the decoders must move together.
 */
#include "Meetings/MeetingPlaybackMixer.h"

#include "Audio/AudioFileReader.h"

#include <algorithm>
#include <cmath>

namespace marl {

namespace {

// A damaged header can claim any start or length; one that is not a number counts as none.
double bounded(double seconds)
{
    // NaN is tested first because std::clamp would hand it back unchanged; infinity becomes
    // maxSeconds.
    return std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, MeetingPlaybackMixer::maxSeconds);
}

} // namespace

MeetingPlaybackMixer::MeetingPlaybackMixer(QList<MeetingPlaybackTrack> tracks)
{
    for (MeetingPlaybackTrack &track : tracks) {
        track.start = bounded(track.start);
        track.duration = bounded(track.duration);
        m_duration = std::max(m_duration, track.start + track.duration);
        m_sources.push_back(Source{std::move(track), nullptr, false});
    }
    m_endFrame = qint64(std::llround(m_duration * rate));
}

MeetingPlaybackMixer::~MeetingPlaybackMixer() = default;

void MeetingPlaybackMixer::open(Source &source)
{
    if (source.opened)
        return;
    // Set before the attempt, so a file that fails to open is tried once and its null decoder then
    // means silence.
    source.opened = true;
    source.decoder = ffmpeg::AudioStreamDecoder::open(source.track.path, source.track.stream, rate);
}

std::vector<float> MeetingPlaybackMixer::mix(qsizetype frames)
{
    const qsizetype count = std::clamp<qsizetype>(m_endFrame - m_frame, 0, frames);
    std::vector<float> out(static_cast<size_t>(count), 0.0f);
    for (Source &source : m_sources) {
        const qint64 startFrame = qint64(std::llround(source.track.start * rate));
        // With m_frame 71520, count 960 and a track starting at 1.5 s (frame 72000), 480 samples
        // are read and added from offset 480 of the block.
        const qint64 from = std::max(m_frame, startFrame);
        if (from >= m_frame + count)
            continue; // not begun yet
        open(source);
        if (!source.decoder)
            continue;
        const std::vector<float> block = source.decoder->read(count - (from - m_frame));
        float *into = out.data() + (from - m_frame);
        for (size_t i = 0; i < block.size(); ++i)
            into[i] += block[i];
    }
    // The limit applies to the finished sum, since tracks that are each within range can add up to
    // more than 1.
    for (float &x : out)
        x = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    m_frame += count;
    return out;
}

void MeetingPlaybackMixer::seek(double seconds)
{
    const double to = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, m_duration);
    m_frame = qint64(std::llround(to * rate));
    for (Source &source : m_sources) {
        open(source);
        // A track starting at 30 s is set to its own beginning for a seek to 10 s, and to its 15th
        // second for a seek to 45 s.
        if (source.decoder && !source.decoder->seek(std::max(0.0, to - source.track.start)))
            source.decoder.reset();
    }
}

} // namespace marl
