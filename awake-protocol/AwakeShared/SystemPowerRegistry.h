#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

// Boolean properties of the system's power manager (logind's Manager object, such as
// "LidClosed", "OnExternalPower" or "LidSwitchIgnoreInhibited").
namespace marl::SystemPowerRegistry {

// The property's value, or nothing when logind cannot be reached or the property is missing or not
// a Boolean.
std::optional<bool> boolean(const QString &key, const QDBusConnection &bus = QDBusConnection::systemBus());

} // namespace marl::SystemPowerRegistry
