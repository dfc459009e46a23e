#pragma once

#include <QtGlobal>

#include <variant>

namespace marl {

// One sample of the power state that the hold rules judge.
struct PowerReading {
    struct Percent {
        qint64 value = 0; // whole percent; not clamped
        bool operator==(const Percent &) const = default;
    };
    struct None { // no internal battery
        bool operator==(const None &) const = default;
    };
    struct Unreadable { // a battery exists but its level could not be read
        bool operator==(const Unreadable &) const = default;
    };
    using Battery = std::variant<Percent, None, Unreadable>;

    PowerReading() = default;
    PowerReading(Battery battery, bool onExternalPower, bool thermalCritical)
        : battery(battery), onExternalPower(onExternalPower), thermalCritical(thermalCritical)
    {
    }

    Battery battery = None{};
    bool onExternalPower = false;
    bool thermalCritical = false;

    bool isUnreadable() const { return std::holds_alternative<Unreadable>(battery); }

    bool operator==(const PowerReading &) const = default;
};

} // namespace marl
