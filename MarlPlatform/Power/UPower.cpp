#include "Power/UPower.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace marl::UPower {

bool available(const QDBusConnection &bus)
{
    QDBusConnectionInterface *daemon = bus.interface();
    if (!bus.isConnected() || !daemon)
        return false;
    if (daemon->isServiceRegistered(service()).value())
        return true;
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service());
}

} // namespace marl::UPower
