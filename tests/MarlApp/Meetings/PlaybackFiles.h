/*
 * Puts track files on disk for tests. A generated sine tone goes either block by block through the
 * track writer, or as 16-bit samples into a library part that is then recovered into a track.
 * Arbitrary bytes can be written as well.
 */
#pragma once

#include "Audio/FfmpegCodecs.h"
#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingLibrary.h"
#include "Meetings/MeetingTrackWriter.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <vector>

namespace marl::test {

// `offset` counts frames already produced, so consecutive blocks join without a phase jump.
inline std::vector<float> toneAt(qsizetype frames, double frequency, double rate, qint64 offset = 0)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        out[size_t(i)] = 0.4f * float(std::sin(2 * M_PI * frequency * double(offset + i) / rate));
    return out;
}

// A track archive as the capture's writer makes it: `seconds` of a tone heard from the start.
inline void writeArchive(const QString &path, double seconds, double frequency)
{
    MeetingClock clock = MeetingClock::startNow();
    MeetingTrackWriter writer(MeetingTrack::me, path, clock, ffmpeg::meetingCodecs(), {}, {});
    writer.openWriter();
    // Blocks last 100 ms (4800 frames at 48 kHz) and a remainder is dropped: 0.25 seconds gives 2
    // blocks.
    const int blocks = int(seconds * 10);
    for (int i = 0; i < blocks; ++i)
        writer.append(toneAt(4800, frequency, 48000, i * 4800), 48000, double(i) * 100);
    writer.finish();
}

// A recovered track, rebuilt from one part file of `seconds` of a tone.
inline void writeRecovered(const MeetingLibrary &library, const QString &meeting, double seconds, double frequency)
{
    std::vector<qint16> samples;
    // The 0.4 peak scales to about 13106, well inside qint16.
    for (float x : toneAt(qsizetype(seconds * 16000), frequency, 16000))
        samples.push_back(qint16(x * 32767));
    const MeetingPartRef ref{MeetingTrack::them, 0, 0};
    library.savePart(samples, ref, meeting);
    MeetingArchive::recover(MeetingTrack::them, {ref}, seconds, *library.folder(meeting));
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // WriteOnly truncates an existing file; the destructor flushes and closes it.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

} // namespace marl::test
