#pragma once

#include <QDBusConnection>
#include <QString>

// The names of UPower, whose property changes tell when the lid or the power supply changed.
namespace marl::UPower {

inline QString service()
{
    return QStringLiteral("org.freedesktop.UPower");
}
inline QString path()
{
    return QStringLiteral("/org/freedesktop/UPower");
}

// UPower runs, or the bus can start it.
bool available(const QDBusConnection &bus);

} // namespace marl::UPower
