#include "Meetings/MeetingEvent.h"

#include "Meetings/MeetingJson.h"
#include "Runtime/IsoDate.h"
#include "Runtime/Json.h"

namespace marl {

std::optional<MeetingEvent> MeetingEvent::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto date = [&](QStringView key) -> std::optional<QDateTime> {
        const auto text = json::string(o.value(key));
        return text ? iso8601::parse(*text) : std::nullopt;
    };
    const auto id = meetingjson::requiredString(o, u"id");
    const auto title = meetingjson::requiredString(o, u"title");
    const auto start = date(u"start");
    const auto end = date(u"end");
    const auto attendees = meetingjson::requiredStrings(o, u"attendees");
    if (!id || !title || !start || !end || !attendees)
        return std::nullopt;
    MeetingEvent event{*id, *title, *start, *end, std::nullopt, *attendees};
    bool ok = true;
    if (const auto link = meetingjson::optionalString(o, u"callLink", ok)) {
        const QUrl url(*link, QUrl::StrictMode);
        if (!url.isValid() || link->isEmpty())
            return std::nullopt;
        event.callLink = url;
    }
    if (!ok)
        return std::nullopt;
    return event;
}

} // namespace marl
