#pragma once

#include <QString>

namespace marl {

// Where the keep-awake helper's registration with the system stands.
struct HelperState {
    enum class Kind { notRegistered, requiresApproval, enabled, unavailable };

    Kind kind = Kind::notRegistered;
    QString message; // unavailable only: what to tell the user

    static HelperState notRegistered() { return {Kind::notRegistered, {}}; }
    static HelperState requiresApproval() { return {Kind::requiresApproval, {}}; }
    static HelperState enabled() { return {Kind::enabled, {}}; }
    static HelperState unavailable(QString message) { return {Kind::unavailable, std::move(message)}; }
    bool operator==(const HelperState &) const = default;
};

} // namespace marl
