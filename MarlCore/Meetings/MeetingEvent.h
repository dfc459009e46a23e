#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace marl {

// A calendar event of the account, as the service reports it.
struct MeetingEvent {
    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    std::optional<QUrl> callLink;
    QStringList attendees;

    bool operator==(const MeetingEvent &) const = default;

    // Every member but "callLink" is required; dates are ISO-8601 texts with or without
    // fractional seconds. Anything else fails the event.
    static std::optional<MeetingEvent> fromJson(const QJsonValue &value);
};

} // namespace marl
