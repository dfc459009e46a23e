/*
 * Routes each track's samples to its own splitter and hands on the parts cut from them, tagged
 * with their track.
 */
#include "Meetings/MeetingSampleSink.h"

#include <algorithm>

namespace marl {

MeetingSampleSink::MeetingSampleSink(std::function<void(Parts)> onParts) : m_onParts(std::move(onParts)) {}

void MeetingSampleSink::append(MeetingTrack track, std::span<const qint16> samples)
{
    QList<MeetingAudioSplitter::Part> cut;
    {
        std::lock_guard guard(m_lock);
        // Both splitters share one lock, which is released before the callback so that a slow
        // receiver does not hold it.
        cut = splitter(track).append(samples);
    }
    if (cut.isEmpty() || !m_onParts)
        return;
    Parts parts;
    parts.reserve(cut.size());
    for (MeetingAudioSplitter::Part &part : cut)
        parts.append({track, std::move(part)});
    m_onParts(std::move(parts));
}

MeetingSampleSink::Parts MeetingSampleSink::finish()
{
    Parts parts;
    std::lock_guard guard(m_lock);
    for (MeetingTrack track : allMeetingTracks) {
        for (MeetingAudioSplitter::Part &part : splitter(track).finish())
            parts.append({track, std::move(part)});
    }
    return parts;
}

double MeetingSampleSink::duration() const
{
    std::lock_guard guard(m_lock);
    // The tracks run side by side, so 60 and 58.5 seconds make 60, not 118.5.
    return std::max(m_me.duration(), m_them.duration());
}

} // namespace marl
