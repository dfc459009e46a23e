#include "Meetings/MeetingTrack.h"

namespace marl {

QString rawValue(MeetingTrack track)
{
    return track == MeetingTrack::me ? QStringLiteral("me") : QStringLiteral("them");
}

template<>
std::optional<MeetingTrack> fromRaw<MeetingTrack>(const QString &raw)
{
    if (raw == QLatin1String("me"))
        return MeetingTrack::me;
    if (raw == QLatin1String("them"))
        return MeetingTrack::them;
    return std::nullopt;
}

QString speaker(MeetingTrack track)
{
    return track == MeetingTrack::me ? QStringLiteral("You") : QStringLiteral("Others");
}

} // namespace marl
