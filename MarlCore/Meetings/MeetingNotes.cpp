#include "Meetings/MeetingNotes.h"

#include "Meetings/MeetingJson.h"
#include "Runtime/Text.h"

namespace marl {

bool MeetingNotes::isEmpty() const
{
    return text::trimmed(summary).isEmpty() && keyPoints.isEmpty() && decisions.isEmpty() && actionItems.isEmpty();
}

QJsonObject MeetingNotes::toJson() const
{
    return {{QStringLiteral("summary"), summary},
            {QStringLiteral("keyPoints"), meetingjson::strings(keyPoints)},
            {QStringLiteral("decisions"), meetingjson::strings(decisions)},
            {QStringLiteral("actionItems"), meetingjson::strings(actionItems)}};
}

std::optional<MeetingNotes> MeetingNotes::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto summary = meetingjson::requiredString(o, u"summary");
    const auto keyPoints = meetingjson::requiredStrings(o, u"keyPoints");
    const auto decisions = meetingjson::requiredStrings(o, u"decisions");
    const auto actionItems = meetingjson::requiredStrings(o, u"actionItems");
    if (!summary || !keyPoints || !decisions || !actionItems)
        return std::nullopt;
    return MeetingNotes{*summary, *keyPoints, *decisions, *actionItems};
}

} // namespace marl
