#include "Models/AgentUsageReport.h"

#include "Runtime/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <vector>

namespace marl {

namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale &locale)
{
    return icu::Locale(locale.name().toUtf8().constData());
}

std::optional<AgentUsageReport::Status> status(const QString &raw)
{
    if (raw == QLatin1String("available"))
        return AgentUsageReport::Status::available;
    if (raw == QLatin1String("offline"))
        return AgentUsageReport::Status::offline;
    if (raw == QLatin1String("unavailable"))
        return AgentUsageReport::Status::unavailable;
    return std::nullopt;
}

std::optional<AgentUsageReport::Window> window(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AgentUsageReport::Window w;
    const QJsonValue kind = object.value(QLatin1String("kind"));
    if (!kind.isString())
        return std::nullopt;
    w.kind = kind.toString();
    const auto used = json::number(object.value(QLatin1String("usedPercent")));
    if (!used)
        return std::nullopt;
    w.usedPercent = *used;
    const QJsonValue duration = object.value(QLatin1String("windowDurationMins"));
    if (!duration.isUndefined() && !duration.isNull()) {
        const auto minutes = json::integer(duration);
        if (!minutes)
            return std::nullopt;
        w.windowDurationMins = *minutes;
    }
    const QJsonValue resets = object.value(QLatin1String("resetsAt"));
    if (!resets.isUndefined() && !resets.isNull()) {
        const auto seconds = json::number(resets);
        if (!seconds)
            return std::nullopt;
        w.resetsAt = *seconds;
    }
    return w;
}

} // namespace

std::optional<AgentUsageReport> AgentUsageReport::decoded(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue state = object.value(QLatin1String("state"));
    if (!state.isString())
        return std::nullopt;
    const auto parsed = status(state.toString());
    if (!parsed)
        return std::nullopt;
    const QJsonValue windows = object.value(QLatin1String("windows"));
    if (!windows.isArray())
        return std::nullopt;
    AgentUsageReport report;
    report.state = *parsed;
    for (const QJsonValue &element : windows.toArray()) {
        auto w = window(element);
        if (!w)
            return std::nullopt;
        report.windows.append(std::move(*w));
    }
    return report;
}

QString AgentUsageReport::Window::title(const QLocale &locale) const
{
    if (!windowDurationMins)
        return kind == QLatin1String("primary") ? QStringLiteral("Primary limit") : QStringLiteral("Secondary limit");
    if (*windowDurationMins == 300)
        return QStringLiteral("5-hour limit");
    if (*windowDurationMins == 10080)
        return QStringLiteral("Weekly limit");
    // Far beyond any real window the product would overflow; such a length reads as its minutes.
    const qint64 minutes = *windowDurationMins;
    const qint64 seconds = std::llabs(minutes) <= (qint64(1) << 50) ? minutes * 60 : 0;
    return agentUsage::wideDuration(seconds, locale) + QStringLiteral(" limit");
}

namespace agentUsage {

QString wideDuration(qint64 seconds, const QLocale &locale)
{
    const bool negative = seconds < 0;
    const qint64 total = negative ? -seconds : seconds;
    const qint64 parts[3] = {total / 86400, total % 86400 / 3600, total % 3600 / 60};
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(icuLocale(locale), UMEASFMT_WIDTH_WIDE, status);
    if (U_FAILURE(status))
        return QString::number(seconds / 60) + QStringLiteral(" minutes");
    std::vector<icu::Measure> measures;
    // Measure owns its unit; a zero part is left out.
    auto add = [&](qint64 value, icu::MeasureUnit *unit) {
        if (value == 0) {
            delete unit;
            return;
        }
        measures.emplace_back(icu::Formattable(int64_t(negative ? -value : value)), unit, status);
    };
    add(parts[0], icu::MeasureUnit::createDay(status));
    add(parts[1], icu::MeasureUnit::createHour(status));
    add(parts[2], icu::MeasureUnit::createMinute(status));
    if (measures.empty())
        measures.emplace_back(icu::Formattable(int64_t(0)), icu::MeasureUnit::createMinute(status), status);
    icu::UnicodeString out;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), int32_t(measures.size()), out, position, status);
    if (U_FAILURE(status))
        return QString::number(seconds / 60) + QStringLiteral(" minutes");
    return fromIcu(out);
}

QString percentText(double usedPercent, const QLocale &locale)
{
    if (usedPercent >= 100)
        return QStringLiteral("Limit reached");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icuLocale(locale), status));
    QString number;
    if (U_SUCCESS(status) && format) {
        icu::UnicodeString out;
        format->format(usedPercent, out);
        number = fromIcu(out);
    } else {
        number = QString::number(usedPercent);
    }
    return number + QStringLiteral("% used");
}

QString resetText(double resetsAt, const QLocale &locale, const QTimeZone &zone)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale(locale)));
    if (!format || !std::isfinite(resetsAt))
        return QStringLiteral("Resets ");
    const QByteArray id = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    icu::UnicodeString out;
    format->format(UDate(resetsAt * 1000.0), out);
    return QStringLiteral("Resets ") + fromIcu(out);
}

double barValue(double usedPercent)
{
    if (!(usedPercent > 0))
        return 0;
    return usedPercent > 100 ? 100 : usedPercent;
}

} // namespace agentUsage

} // namespace marl
