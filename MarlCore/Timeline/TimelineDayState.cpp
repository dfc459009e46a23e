#include "Timeline/TimelineDayState.h"

#include "Timeline/ActivityText.h"
#include "Timeline/TimelineTime.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace marl {

TimelineDayState TimelineDayState::of(bool loaded, bool failed, qsizetype visible, qsizetype archived,
                                      const QString &day, const QString &today, bool listening, bool heardToday,
                                      const DayReview &review)
{
    if (visible > 0)
        return Kind::activities;
    if (archived > 0)
        return Kind::archived;
    if (!loaded)
        return failed ? Kind::unavailable : Kind::loading;
    if (day != today)
        return today < day ? Kind::upcoming : Kind::quiet;
    if (review.reviewedAt)
        return building(review.reviewedAt);
    if (listening)
        return Kind::starting;
    if (review.refreshing || heardToday)
        return building(std::nullopt);
    return Kind::off;
}

std::optional<TimelineDayState::Copy> TimelineDayState::copy(const std::function<QString(const QString &)> &clock) const
{
    switch (m_kind) {
    case Kind::building: {
        Copy c{QStringLiteral("Your day is being put together. Moments appear here as you talk."), std::nullopt};
        if (m_updatedAt) {
            const QString time = clock ? clock(*m_updatedAt)
                                       : ActivityText::clock(*m_updatedAt, std::nullopt, GregorianCalendar::current(),
                                                             QLocale());
            if (!time.isEmpty())
                c.detail = QStringLiteral("Updated ") + time;
        }
        return c;
    }
    case Kind::activities:
    case Kind::loading:
        return std::nullopt;
    case Kind::archived:
        return Copy{QStringLiteral("Everything from this day is archived."),
                    QStringLiteral("Open Settings \u2192 Archive in Marl on your phone to restore an activity.")};
    case Kind::starting:
        return Copy{QStringLiteral("Marl is listening. Your first moments show up here after a few minutes of talking."),
                    std::nullopt};
    case Kind::off:
        return Copy{QStringLiteral("Turn on listening to start your timeline."),
                    QStringLiteral("Start listening in the Marl app on your phone.")};
    case Kind::quiet:
        return Copy{QStringLiteral("Nothing was heard this day."), std::nullopt};
    case Kind::unavailable:
        // The Linux shortcut stands where the Mac key symbol stood.
        return Copy{QStringLiteral("Couldn\u2019t load your timeline."), QStringLiteral("Press Ctrl+R to try again.")};
    case Kind::upcoming:
        return Copy{QStringLiteral("This day hasn\u2019t happened yet."), std::nullopt};
    }
    return std::nullopt;
}

namespace ReviewProgress {

bool landed(const std::optional<QString> &before, const DayReview &latest, const QDateTime &requestedAt)
{
    if (!latest.refreshing)
        return true;
    if (!latest.reviewedAt)
        return false;
    if (before && *before == *latest.reviewedAt)
        return false;
    const auto at = TimelineTime::date(latest.reviewedAt);
    if (!at)
        return false;
    return *at >= requestedAt.addSecs(-60);
}

bool pending(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonValue d = doc.object().value(QLatin1String("data"));
    if (!d.isObject())
        return false;
    const QJsonValue status = d.toObject().value(QLatin1String("status"));
    if (!status.isString())
        return false;
    return status.toString() == QLatin1String("queued") || status.toString() == QLatin1String("running");
}

} // namespace ReviewProgress

} // namespace marl
