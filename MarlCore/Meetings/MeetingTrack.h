#pragma once

#include "Models/RawValue.h"

#include <QString>

#include <array>

namespace marl {

// The two audio tracks of a meeting: the user's microphone and the call's sound.
enum class MeetingTrack { me, them };

inline constexpr std::array<MeetingTrack, 2> allMeetingTracks{MeetingTrack::me, MeetingTrack::them};

QString rawValue(MeetingTrack track); // "me", "them"
template<>
std::optional<MeetingTrack> fromRaw<MeetingTrack>(const QString &raw);

// "You" for the microphone, "Others" for the call.
QString speaker(MeetingTrack track);

} // namespace marl
