#pragma once

#include "Meetings/MeetingTrack.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace marl {

// One transcript line; times count from the start of the meeting.
struct MeetingLine {
    QString id;
    MeetingTrack track = MeetingTrack::me;
    double start = 0;
    double end = 0;
    QString text;
    std::optional<qint64> speakerID;
    std::optional<qint64> speakerPart; // present exactly when speakerID is

    bool operator==(const MeetingLine &) const = default;

    QJsonObject toJson() const;
    // Every key but the two speaker numbers is required; a wrong type fails the line.
    static std::optional<MeetingLine> fromJson(const QJsonValue &value);
};

} // namespace marl
