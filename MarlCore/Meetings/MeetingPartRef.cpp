#include "Meetings/MeetingPartRef.h"

#include "Meetings/MeetingJson.h"

namespace marl {

QString MeetingPartRef::fileName() const
{
    return rawValue(track) + QLatin1Char('-') + QString::number(index) + QStringLiteral(".pcm");
}

QJsonObject MeetingPartRef::toJson() const
{
    return {{QStringLiteral("track"), rawValue(track)},
            {QStringLiteral("index"), double(index)},
            {QStringLiteral("start"), start}};
}

std::optional<MeetingPartRef> MeetingPartRef::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto track = meetingjson::requiredString(o, u"track");
    const auto index = meetingjson::requiredInteger(o, u"index");
    const auto start = meetingjson::requiredNumber(o, u"start");
    if (!track || !index || !start)
        return std::nullopt;
    const auto parsed = fromRaw<MeetingTrack>(*track);
    if (!parsed)
        return std::nullopt;
    return MeetingPartRef{*parsed, *index, *start};
}

size_t qHash(const MeetingPartRef &ref, size_t seed)
{
    return qHashMulti(seed, rawValue(ref.track), ref.index, ref.start);
}

} // namespace marl
