#pragma once

#include "Awake/AwakeMode.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

// The user's lid-closed mode settings as they are stored under "awake.settings". Replaced as a
// whole and saved by the keep-awake controller; nothing here checks ranges.
struct AwakeSettings {
    AwakeMode mode = AwakeMode::off;
    // End of a timed hold; meaningful only in timed mode.
    std::optional<QDateTime> until;
    // Seconds picked when timed mode was turned on; none in the other modes.
    std::optional<double> chosenDuration;
    // Percent at which the helper ends a hold; sent with every hold request.
    qint64 batteryFloor = 15;
    bool onlyOnPower = false;
    bool darkenDisplay = true;
    // In whileTasksRun, keep holding this long after tasks were last seen running.
    qint64 taskGraceMinutes = 10;
    bool acknowledgedSafety = false;
    // The boot in which the mode was turned on.
    std::optional<QString> bootSession;

    bool operator==(const AwakeSettings &) const = default;

    // The duration choices of timed mode, in seconds: 1, 3, 8 and 24 hours.
    static const QList<double> &durations();
    // What the page keeps the battery floor within (the value itself is not checked).
    static constexpr qint64 batteryFloorMinimum = 10;
    static constexpr qint64 batteryFloorMaximum = 50;
    static qint64 clampedBatteryFloor(qint64 floor);

    // The stored form: a JSON object whose dates are seconds since 2001-01-01 00:00:00 UTC.
    // Fields that are not set have no key.
    QByteArray encode() const;
    // Every key is optional (missing or null gives the default); a value of the wrong type or an
    // unknown mode fails the whole decoding.
    static std::optional<AwakeSettings> decode(const QByteArray &data);

    struct Resumed;
    // Turns the mode off after a restart: `bootSession` is the current boot, none when unknown.
    Resumed resumed(const std::optional<QString> &bootSession) const;
};

struct AwakeSettings::Resumed {
    AwakeSettings settings;
    bool restarted = false;
};

} // namespace marl
