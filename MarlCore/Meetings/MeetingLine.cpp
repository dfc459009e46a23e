#include "Meetings/MeetingLine.h"

#include "Meetings/MeetingJson.h"

namespace marl {

QJsonObject MeetingLine::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("track"), rawValue(track)},
                  {QStringLiteral("start"), start},
                  {QStringLiteral("end"), end},
                  {QStringLiteral("text"), text}};
    if (speakerID)
        o.insert(QStringLiteral("speakerID"), double(*speakerID));
    if (speakerPart)
        o.insert(QStringLiteral("speakerPart"), double(*speakerPart));
    return o;
}

std::optional<MeetingLine> MeetingLine::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    MeetingLine line;
    auto id = meetingjson::requiredString(o, u"id");
    const auto track = meetingjson::requiredString(o, u"track");
    const auto start = meetingjson::requiredNumber(o, u"start");
    const auto end = meetingjson::requiredNumber(o, u"end");
    auto text = meetingjson::requiredString(o, u"text");
    if (!id || !track || !start || !end || !text)
        return std::nullopt;
    const auto parsedTrack = fromRaw<MeetingTrack>(*track);
    if (!parsedTrack)
        return std::nullopt;
    bool ok = true;
    line.speakerID = meetingjson::optionalInteger(o, u"speakerID", ok);
    line.speakerPart = meetingjson::optionalInteger(o, u"speakerPart", ok);
    if (!ok)
        return std::nullopt;
    line.id = std::move(*id);
    line.track = *parsedTrack;
    line.start = *start;
    line.end = *end;
    line.text = std::move(*text);
    return line;
}

} // namespace marl
