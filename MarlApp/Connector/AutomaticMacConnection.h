#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace marl {

// Whether the application may start this computer's connector by itself: once per account, after
// a pause while a previous copy still holds the connector, never after the user acted by hand.
struct AutomaticMacConnection {
    enum class Kind { waitingForPreviousApp, ready, starting, finished, paused };

    Kind kind = Kind::ready;
    QDateTime until;                 // waitingForPreviousApp only
    std::optional<QString> deviceID; // waitingForPreviousApp only: the device current when the wait began

    static AutomaticMacConnection waitingForPreviousApp(QDateTime until, std::optional<QString> deviceID)
    {
        return {Kind::waitingForPreviousApp, std::move(until), std::move(deviceID)};
    }
    static AutomaticMacConnection of(Kind kind) { return {kind, {}, std::nullopt}; }

    // True when the connector is to be started automatically now.
    bool begin(const std::optional<QString> &currentDeviceID, const QDateTime &now);

    bool operator==(const AutomaticMacConnection &) const = default;
};

} // namespace marl
