#include "Broker/StopReason.h"

namespace marl {

QString rawValue(StopReason reason)
{
    switch (reason) {
    case StopReason::userInput: return QStringLiteral("user_input");
    case StopReason::userStop: return QStringLiteral("user_stop");
    case StopReason::secureInput: return QStringLiteral("secure_input");
    case StopReason::permissionLost: return QStringLiteral("permission_lost");
    case StopReason::appQuit: return QStringLiteral("app_quit");
    case StopReason::leaseEnd: return QStringLiteral("lease_end");
    case StopReason::idle: return QStringLiteral("idle");
    }
    return {};
}

template<>
std::optional<StopReason> fromRaw<StopReason>(const QString &raw)
{
    return findRaw<StopReason>(allStopReasons, raw, [](StopReason r) { return rawValue(r); });
}

QString explanation(StopReason reason)
{
    switch (reason) {
    case StopReason::userInput:
        return QStringLiteral("Someone used the keyboard, mouse or touchpad on this computer, so Marl stopped.");
    case StopReason::userStop: return QStringLiteral("Marl was stopped on this computer.");
    case StopReason::secureInput:
        return QStringLiteral("A password field on this computer turned on secure input, so Marl stopped.");
    case StopReason::permissionLost:
        return QStringLiteral("Marl lost a permission it needs on this computer, so it stopped.");
    case StopReason::appQuit: return QStringLiteral("Marl quit on this computer.");
    case StopReason::leaseEnd: return QStringLiteral("The task ended its lease.");
    case StopReason::idle: return QStringLiteral("The task sent no step for 120 s, so Marl ended its lease.");
    }
    return {};
}

} // namespace marl
