#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace marl {

namespace ffmpeg {
class AudioStreamDecoder;
}

// One audio stream of one file, placed on the meeting's time line.
struct MeetingPlaybackTrack {
    QString path;
    int stream = 0;
    double start = 0;    // where it begins in the mix, seconds
    double duration = 0; // seconds

    bool operator==(const MeetingPlaybackTrack &) const = default;
};

// Mixes every track from its start, a block at a time: each is decoded as it plays, so memory
// stays at one block per track whatever the length of the meeting. A track that cannot be
// decoded (or ends early) is silence from there on. Used on one thread.
class MeetingPlaybackMixer {
public:
    static constexpr int rate = 48000;
    // A track's start and length are taken as at most this (about 31 years): no recording comes
    // near it, and every frame count of the mix then stays far inside 64 bits.
    static constexpr double maxSeconds = 1e9;

    explicit MeetingPlaybackMixer(QList<MeetingPlaybackTrack> tracks);
    ~MeetingPlaybackMixer();
    MeetingPlaybackMixer(const MeetingPlaybackMixer &) = delete;
    MeetingPlaybackMixer &operator=(const MeetingPlaybackMixer &) = delete;

    // The longest track's end.
    double duration() const { return m_duration; }
    // Seconds of the mix given out so far (or since the last seek).
    double position() const { return double(m_frame) / rate; }
    bool atEnd() const { return m_frame >= m_endFrame; }

    // The next `frames` mono samples (fewer only at the end), each clamped to -1..1.
    std::vector<float> mix(qsizetype frames);
    void seek(double seconds);

private:
    struct Source {
        MeetingPlaybackTrack track;
        std::unique_ptr<ffmpeg::AudioStreamDecoder> decoder;
        bool opened = false;
    };
    void open(Source &source);

    std::vector<Source> m_sources;
    double m_duration = 0;
    qint64 m_frame = 0;
    qint64 m_endFrame = 0;
};

} // namespace marl
