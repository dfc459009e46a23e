#include "Connector/AutomaticMacConnection.h"

namespace marl {

bool AutomaticMacConnection::begin(const std::optional<QString> &currentDeviceID, const QDateTime &now)
{
    switch (kind) {
    case Kind::ready:
        *this = of(Kind::starting);
        return true;
    case Kind::waitingForPreviousApp:
        // Only for the device the wait was recorded for; a wait without one accepts any.
        if (!deviceID || (currentDeviceID && *currentDeviceID == *deviceID)) {
            if (now < until)
                return false;
            *this = of(Kind::starting);
            return true;
        }
        *this = of(Kind::finished);
        return false;
    case Kind::starting:
    case Kind::finished:
    case Kind::paused:
        return false;
    }
    return false;
}

} // namespace marl
