#pragma once

#include "Meetings/MeetingAudioCodec.h"
#include "Meetings/MeetingClock.h"
#include "Meetings/MeetingTrack.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace marl {

// One track of a meeting recording. It places the track's source blocks on the recording's
// clock and turns them into the track's archive (48 kHz in, AAC .m4a out; silence for every gap,
// so a moment t ms after the start lies at frame t x 48 in both archives) and its stream of
// 16 kHz signed 16-bit samples for the recorder, delivered in blocks of 100 ms or more. Used on
// the capture thread only.
class MeetingTrackWriter {
public:
    using Deliver = std::function<void(std::vector<qint16>)>;
    using ArchiveFailure = std::function<void(MeetingTrack)>;

    MeetingTrackWriter(MeetingTrack track, QString path, MeetingClock clock, MeetingAudioCodecs codecs, Deliver deliver,
                       ArchiveFailure onArchiveFailure);
    ~MeetingTrackWriter();
    MeetingTrackWriter(const MeetingTrackWriter &) = delete;
    MeetingTrackWriter &operator=(const MeetingTrackWriter &) = delete;

    // Opens the archive at 48 kHz, else 32 kHz. A file already there is left untouched and the
    // archive counts as failed (reported once audio arrives).
    void openWriter();
    // A mono block at any rate; heardMs is when its first sample was heard, in ms since the start.
    void append(std::span<const float> samples, double rate, std::optional<double> heardMs);
    void flush();
    // Forgets the anchor: the next block is placed on the clock afresh.
    void clearAnchor() { m_baseMs.reset(); }
    void padFile(qint64 target);
    void finish();
    // Loudness of the 16 kHz samples since the previous call, -60..0 dBFS onto 0..1.
    float level();

    MeetingTrack track() const { return m_track; }
    const QString &path() const { return m_path; }
    qint64 fileFrames() const { return m_fileFrames; }
    qint64 streamSamples() const { return m_streamSamples; }
    bool receivedAudio() const { return m_receivedAudio; }
    bool archiveFailed() const { return m_archiveFailed; }
    // The archive's trailer was written and the file closed.
    bool completed() const;

    // The 16-bit stream value of one float sample: 0 for NaN, 32767 from 1.0 up, else
    // max(x, -1) x 32767 truncated toward zero.
    static qint16 streamSample(float x);

private:
    void reportFailure();
    void write(std::span<const float> frames48);

    MeetingTrack m_track;
    QString m_path;
    MeetingClock m_clock;
    MeetingAudioCodecs m_codecs;
    Deliver m_deliver;
    ArchiveFailure m_onArchiveFailure;
    std::unique_ptr<MeetingArchiveEncoder> m_encoder;
    bool m_reportedFailure = false;
    bool m_archiveFailed = false;
    bool m_receivedAudio = false;
    std::unique_ptr<MeetingResampler> m_to16;
    std::unique_ptr<MeetingResampler> m_to48;
    double m_sourceRate = 0;
    qint64 m_fileFrames = 0;
    qint64 m_streamSamples = 0;
    std::optional<double> m_baseMs;
    std::optional<double> m_lastHeardEnd;
    std::vector<qint16> m_pending;
    double m_sumSquares = 0;
    qint64 m_count = 0;
};

} // namespace marl
