/*
 * Turns the kernel's thermal zones into one heat level. readThermalState() collects each zone's
 * temperature and its passive, hot and critical trip points, has thermalStateOfZone() grade them,
 * and keeps the highest grade. Zones without a usable temperature are left out, and with no zone
 * left the result is nominal.
 */
#include "AwakeShared/ThermalState.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace marl {

namespace {

std::optional<qint64> readInteger(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 value = file.read(64).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QByteArray readWord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64).trimmed();
}

} // namespace

// The checks run from the hottest level down and the first match wins, so their order matters.
// With a critical trip of 105000 and no other, a zone is serious from 90000 and critical from
// 100000.
ThermalState thermalStateOfZone(qint64 temperature, qint64 passiveTrip, qint64 hotTrip, qint64 criticalTrip)
{
    const bool hasHot = hotTrip > 0;
    const bool hasCritical = criticalTrip > 0;
    // Critical: the firmware's own "hot" mark, 5 °C short of its shutdown mark, or 100 °C where the
    // zone names neither.
    if ((hasHot && temperature >= hotTrip) || (hasCritical && temperature >= criticalTrip - 5000)
        || (!hasHot && !hasCritical && temperature >= 100000))
        return ThermalState::critical;
    if ((hasCritical && temperature >= criticalTrip - 15000) || (!hasCritical && temperature >= 90000))
        return ThermalState::serious;
    // There is no fallback threshold here: a zone without a passive trip goes straight from
    // nominal to serious or critical.
    if (passiveTrip > 0 && temperature >= passiveTrip)
        return ThermalState::fair;
    return ThermalState::nominal;
}

ThermalState readThermalState(const QString &sysRoot)
{
    const QDir thermal(sysRoot + QStringLiteral("/class/thermal"));
    ThermalState hottest = ThermalState::nominal;
    const QStringList zones = thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &zone : zones) {
        const QDir dir(thermal.filePath(zone));
        const auto temperature = readInteger(dir.filePath(QStringLiteral("temp")));
        if (!temperature || *temperature <= 0)
            continue;
        // 0 means no such trip point seen yet, the same value thermalStateOfZone() takes as
        // absent.
        qint64 passive = 0;
        qint64 hot = 0;
        qint64 critical = 0;
        const QStringList types = dir.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files);
        for (const QString &typeFile : types) {
            // The type file names its partner: "trip_point_0_type" loses its last four characters
            // and gains "temp", giving "trip_point_0_temp".
            const QString prefix = typeFile.chopped(int(qstrlen("type")));
            const auto trip = readInteger(dir.filePath(prefix + QStringLiteral("temp")));
            if (!trip || *trip <= 0)
                continue;
            const QByteArray type = readWord(dir.filePath(typeFile));
            // Several points of one kind: the lowest one counts.
            const auto lowest = [&](qint64 &slot) { slot = slot > 0 ? std::min(slot, *trip) : *trip; };
            // Points of other kinds, or with an unreadable type, match no branch and are ignored.
            if (type == "passive")
                lowest(passive);
            else if (type == "hot")
                lowest(hot);
            else if (type == "critical")
                lowest(critical);
        }
        // std::max compares by declaration order, so the enum must stay sorted from coolest to
        // hottest.
        hottest = std::max(hottest, thermalStateOfZone(*temperature, passive, hot, critical));
    }
    return hottest;
}

} // namespace marl
