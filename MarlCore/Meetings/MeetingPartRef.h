#pragma once

#include "Meetings/MeetingTrack.h"

#include <QHashFunctions>
#include <QJsonObject>

#include <optional>

namespace marl {

// One raw audio part of one track.
struct MeetingPartRef {
    MeetingTrack track = MeetingTrack::me;
    qint64 index = 0;
    double start = 0; // seconds from the start of the meeting

    bool operator==(const MeetingPartRef &) const = default;

    QString fileName() const; // "me-3.pcm"
    QJsonObject toJson() const;
    static std::optional<MeetingPartRef> fromJson(const QJsonValue &value);
};

size_t qHash(const MeetingPartRef &ref, size_t seed = 0);

} // namespace marl
