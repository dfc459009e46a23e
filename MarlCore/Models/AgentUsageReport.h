#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace marl {

// One coding assistant's usage-limit report, as the connector's usage script prints it.
struct AgentUsageReport {
    enum class Status { available, offline, unavailable };

    struct Window {
        QString kind; // "primary" marks the main limit
        double usedPercent = 0; // 0 to 100; 100 or more is a reached limit
        std::optional<qint64> windowDurationMins;
        std::optional<double> resetsAt; // seconds since 1970

        // The meter's heading: "5-hour limit", "Weekly limit", a written-out duration plus
        // " limit", or "Primary limit"/"Secondary limit" without a duration.
        QString title(const QLocale &locale = QLocale()) const;

        bool operator==(const Window &) const = default;
    };

    Status state = Status::unavailable;
    QList<Window> windows;

    // Strict: any key of the wrong type, a missing required key, an unknown "state" (letter case
    // counts) or a fractional duration fails the whole report. Unknown keys are ignored.
    static std::optional<AgentUsageReport> decoded(const QByteArray &json);

    bool operator==(const AgentUsageReport &) const = default;
};

namespace agentUsage {

// "12 days, 3 hours, 5 minutes" in the locale's wide units, zero units left out.
QString wideDuration(qint64 seconds, const QLocale &locale = QLocale());
// "42.5% used", or "Limit reached" from 100 up.
QString percentText(double usedPercent, const QLocale &locale = QLocale());
// "Resets " and the instant as a medium date and short time in the zone.
QString resetText(double resetsAt, const QLocale &locale = QLocale(),
                  const QTimeZone &zone = QTimeZone::systemTimeZone());
// The bar's share of 100: capped at 100, never below 0.
double barValue(double usedPercent);

} // namespace agentUsage

} // namespace marl
