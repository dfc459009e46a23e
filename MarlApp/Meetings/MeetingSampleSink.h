#pragma once

#include "Meetings/MeetingAudioSplitter.h"
#include "Meetings/MeetingTrack.h"

#include <QList>

#include <functional>
#include <mutex>
#include <span>
#include <utility>

namespace marl {

// Cuts the running capture's samples of both tracks into live parts. append() runs on the
// capture thread; finish() and duration() on the main thread once the capture has stopped. The
// lock guards only the splitters: onParts is called outside it.
class MeetingSampleSink {
public:
    using Parts = QList<std::pair<MeetingTrack, MeetingAudioSplitter::Part>>;

    // Receives every batch of parts that append produces, on the thread that called append.
    explicit MeetingSampleSink(std::function<void(Parts)> onParts);

    void append(MeetingTrack track, std::span<const qint16> samples);
    // The last parts of both tracks, all of `me` before those of `them`; does not call onParts.
    Parts finish();
    // Seconds of audio taken: the longer of the two tracks.
    double duration() const;

private:
    MeetingAudioSplitter &splitter(MeetingTrack track) { return track == MeetingTrack::me ? m_me : m_them; }

    mutable std::mutex m_lock;
    MeetingAudioSplitter m_me{true};
    MeetingAudioSplitter m_them{true};
    const std::function<void(Parts)> m_onParts;
};

} // namespace marl
