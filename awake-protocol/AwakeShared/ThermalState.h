#pragma once

#include <QString>

namespace marl {

// The system's heat as four levels, read from the kernel's thermal zones (see
// docs/decisions/keep-awake.md for the thresholds). Only critical ends a hold.
enum class ThermalState { nominal, fair, serious, critical };

// The hottest level over every zone below <root>/class/thermal.
ThermalState readThermalState(const QString &sysRoot);

// One zone's level from its temperature and trip points, all in millidegrees Celsius
// (a trip point below or at 0 counts as absent).
ThermalState thermalStateOfZone(qint64 temperature, qint64 passiveTrip, qint64 hotTrip, qint64 criticalTrip);

} // namespace marl
