/*
 * Stores the awake settings as compact JSON, reads them back, and decides whether they still apply
 * in the current boot session. Decoding starts from default settings and passes every key through
 * one Reader, which collects failures, so the result is either complete settings or nothing. Dates
 * travel as seconds from the 2001 reference, and both directions must use the same reference. The
 * resumed check works on copies and leaves the stored object unchanged.
 */
#include "Awake/AwakeSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace marl {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 referenceMs = 978307200000;
// Beyond this many seconds a date no longer fits QDateTime's milliseconds.
constexpr double dateLimitSeconds = 9.0e15;

const QString modeKey = QStringLiteral("mode");
const QString untilKey = QStringLiteral("until");
const QString chosenDurationKey = QStringLiteral("chosenDuration");
const QString batteryFloorKey = QStringLiteral("batteryFloor");
const QString onlyOnPowerKey = QStringLiteral("onlyOnPower");
const QString darkenDisplayKey = QStringLiteral("darkenDisplay");
const QString taskGraceMinutesKey = QStringLiteral("taskGraceMinutes");
const QString acknowledgedSafetyKey = QStringLiteral("acknowledgedSafety");
const QString bootSessionKey = QStringLiteral("bootSession");

// One and a half minutes after the reference gives 90.0; earlier dates give negative numbers.
// Milliseconds survive as the fraction.
double referenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - referenceMs) / 1000.0;
}

// Each reader: nothing for a missing key or null (the default stays), false for a wrong type.
struct Reader {
    // Held by reference, so the JSON object must outlive the reader; decode keeps it in a local
    // for that reason.
    const QJsonObject &object;
    // Goes from true to false and never back, so one bad value is remembered whatever is read
    // after it.
    bool ok = true;

    std::optional<QJsonValue> present(const QString &key) const
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return value;
    }

    template<typename T, typename Read>
    void take(const QString &key, T &slot, Read read)
    {
        if (const auto value = present(key)) {
            // A failed read leaves the slot as it was and only clears ok; the caller has to check
            // ok before using the settings.
            if (const auto decoded = read(*value))
                slot = *decoded;
            else
                ok = false;
        }
    }
};

std::optional<bool> readBool(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<double> readDouble(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// A JSON number that is a whole number within 64 bits.
std::optional<qint64> readInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 5.0 passes and 5.5 does not. The size bound stays below the 64-bit limit of about 9.22e18,
    // because casting a larger double to qint64 is undefined.
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) >= 9.2e18)
        return std::nullopt;
    return qint64(number);
}

std::optional<QDateTime> readDate(const QJsonValue &value)
{
    const auto seconds = readDouble(value);
    // At the limit the milliseconds reach 9.0e18, which leaves room to add the reference without
    // overflowing 64 bits.
    if (!seconds || std::fabs(*seconds) > dateLimitSeconds)
        return std::nullopt;
    // Rounding, not truncating, recovers the original millisecond when the decimal fraction has no
    // exact double.
    return QDateTime::fromMSecsSinceEpoch(referenceMs + qint64(std::llround(*seconds * 1000.0)), Qt::UTC);
}

std::optional<QString> readString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<AwakeMode> readMode(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // An unknown mode name gives nothing, which makes the whole decode fail instead of falling
    // back to a default mode.
    return fromRaw<AwakeMode>(value.toString());
}

} // namespace

const QList<double> &AwakeSettings::durations()
{
    static const QList<double> values{3600, 10800, 28800, 86400};
    return values;
}

qint64 AwakeSettings::clampedBatteryFloor(qint64 floor)
{
    return std::clamp(floor, batteryFloorMinimum, batteryFloorMaximum);
}

QByteArray AwakeSettings::encode() const
{
    QJsonObject object;
    object.insert(modeKey, rawValue(mode));
    // An unset optional is left out, and decode then keeps that field's default.
    if (until)
        object.insert(untilKey, referenceSeconds(*until));
    if (chosenDuration)
        object.insert(chosenDurationKey, *chosenDuration);
    object.insert(batteryFloorKey, double(batteryFloor));
    object.insert(onlyOnPowerKey, onlyOnPower);
    object.insert(darkenDisplayKey, darkenDisplay);
    object.insert(taskGraceMinutesKey, double(taskGraceMinutes));
    object.insert(acknowledgedSafetyKey, acknowledgedSafety);
    if (bootSession)
        object.insert(bootSessionKey, *bootSession);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AwakeSettings> AwakeSettings::decode(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Reader read{object};
    AwakeSettings settings;
    read.take(modeKey, settings.mode, readMode);
    read.take(untilKey, settings.until, readDate);
    read.take(chosenDurationKey, settings.chosenDuration, readDouble);
    read.take(batteryFloorKey, settings.batteryFloor, readInteger);
    read.take(onlyOnPowerKey, settings.onlyOnPower, readBool);
    read.take(darkenDisplayKey, settings.darkenDisplay, readBool);
    read.take(taskGraceMinutesKey, settings.taskGraceMinutes, readInteger);
    read.take(acknowledgedSafetyKey, settings.acknowledgedSafety, readBool);
    read.take(bootSessionKey, settings.bootSession, readString);
    if (!read.ok)
        return std::nullopt;
    return settings;
}

// The flag in the result is true only when a mode was turned off because the boot session changed.
// With "A" stored and "B" current, the copy comes back off with true; with "A" in both, it comes
// back unchanged with false.
AwakeSettings::Resumed AwakeSettings::resumed(const std::optional<QString> &current) const
{
    // Without a current session there is nothing to compare, so the mode is kept.
    if (mode == AwakeMode::off || !current)
        return {*this, false};
    // Settings with no recorded session take on the current one and keep their mode, so a later
    // call with another session can detect the change.
    if (!bootSession) {
        AwakeSettings adopted = *this;
        adopted.bootSession = current;
        return {adopted, false};
    }
    if (*bootSession == *current)
        return {*this, false};
    AwakeSettings off = *this;
    off.mode = AwakeMode::off;
    // The end and the session belong to the hold that was dropped; the other preferences stay in
    // the copy.
    off.until.reset();
    off.bootSession.reset();
    return {off, true};
}

} // namespace marl
