/*
 * Keeps a small usage record, turns it into JSON for the user defaults and back, and works out
 * streaks from its list of days. load() gives the decoded record or a fresh one, and callers
 * change that copy and hand it back through save(). encoded() and decoded() share the same five
 * keys and must change together.
 */
#include "Analytics/LocalStats.h"

#include "Defaults/UserDefaults.h"
#include "Runtime/IsoDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <set>

namespace marl {

namespace {

const QString dayFormat = QStringLiteral("yyyy-MM-dd");

// The instant is moved into the zone before its date is taken, so one instant can fall on
// different days in different zones.
QString dayText(const QDateTime &date, const QTimeZone &zone)
{
    return date.toTimeZone(zone).date().toString(dayFormat);
}

std::optional<QDate> parseDay(const QString &text)
{
    // Exactly four-digit year, two-digit month and day.
    if (text.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(text, dayFormat);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

LocalStats LocalStats::fresh(const QDateTime &now)
{
    LocalStats stats;
    stats.firstUse = now;
    return stats;
}

LocalStats LocalStats::load(UserDefaults &defaults, const QDateTime &now)
{
    // A missing or unreadable record falls through to a fresh one, which is not stored until
    // save() is called.
    if (const auto data = defaults.data(defaultsKey)) {
        if (auto stats = decoded(*data))
            return *stats;
    }
    return fresh(now);
}

void LocalStats::save(UserDefaults &defaults) const
{
    const QByteArray json = encoded();
    if (!json.isEmpty())
        defaults.setValue(defaultsKey, json);
}

QByteArray LocalStats::encoded() const
{
    // JSON has no form for infinity or NaN. The empty result tells save() to leave the stored
    // record as it is.
    if (!std::isfinite(awakeSeconds) || !firstUse.isValid())
        return {};
    QJsonObject o;
    o.insert(QLatin1String("tasksSent"), QJsonValue(tasksSent));
    o.insert(QLatin1String("approvalsAnswered"), QJsonValue(approvalsAnswered));
    o.insert(QLatin1String("awakeSeconds"), awakeSeconds);
    o.insert(QLatin1String("activeDays"), QJsonArray::fromStringList(activeDays));
    o.insert(QLatin1String("firstUse"), epoch::secondsSince2001(firstUse));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LocalStats> LocalStats::decoded(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const auto integer = [&](const char *key) -> std::optional<qint64> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        // Fractions are refused, as are magnitudes beyond 9.2e18, just under the qint64 limit,
        // where the cast below would overflow.
        if (d != std::trunc(d) || std::fabs(d) > 9.2e18)
            return std::nullopt;
        // A number held as an integer is read as one, since a double loses exact integers above
        // 2^53. A whole number held as a double is cast.
        const QVariant exact = v.toVariant();
        return exact.typeId() == QMetaType::LongLong ? exact.toLongLong() : qint64(d);
    };
    const auto tasks = integer("tasksSent");
    const auto approvals = integer("approvalsAnswered");
    const QJsonValue awake = o.value(QLatin1String("awakeSeconds"));
    const QJsonValue days = o.value(QLatin1String("activeDays"));
    const QJsonValue first = o.value(QLatin1String("firstUse"));
    if (!tasks || !approvals || !awake.isDouble() || !days.isArray() || !first.isDouble())
        return std::nullopt;

    LocalStats stats;
    stats.tasksSent = *tasks;
    stats.approvalsAnswered = *approvals;
    stats.awakeSeconds = awake.toDouble();
    // One entry that is not a string rejects the whole record. The text itself is not checked
    // here; streaks() skips what does not parse as a day.
    for (const QJsonValue &day : days.toArray()) {
        if (!day.isString())
            return std::nullopt;
        stats.activeDays.append(day.toString());
    }
    const auto firstUse = epoch::fromSecondsSince2001(first.toDouble());
    if (!firstUse)
        return std::nullopt;
    stats.firstUse = *firstUse;
    return stats;
}

void LocalStats::markActive(const QDateTime &date, const QTimeZone &zone)
{
    const QString day = dayText(date, zone);
    if (activeDays.contains(day))
        return;
    activeDays.append(day);
    // Drops from the front, the entries added first: with 401 days one is removed.
    if (activeDays.size() > maxActiveDays)
        activeDays.remove(0, activeDays.size() - maxActiveDays);
}

LocalStats::Streaks LocalStats::streaks(const QStringList &days, const QDateTime &today, const QTimeZone &zone)
{
    // Calendar days, not 24-hour spans: a day of 23 or 25 hours still follows the one before.
    std::set<QDate> sorted;
    for (const QString &text : days) {
        if (const auto day = parseDay(text))
            sorted.insert(*day);
    }
    Streaks result;
    int run = 0;
    std::optional<QDate> previous;
    for (const QDate &day : sorted) {
        // Days 1, 2, 3 and 5 give runs of 1, 2, 3 and 1, so the longest is 3.
        run = (previous && previous->daysTo(day) == 1) ? run + 1 : 1;
        result.longest = std::max(result.longest, run);
        previous = day;
    }
    // A day without use so far does not end the streak: counting then starts at yesterday. If
    // yesterday is missing too, the current run stays 0.
    QDate day = today.toTimeZone(zone).date();
    if (!sorted.contains(day))
        day = day.addDays(-1);
    while (sorted.contains(day)) {
        ++result.current;
        day = day.addDays(-1);
    }
    return result;
}

} // namespace marl
