#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace marl {

// Whether the application may start this computer's connector by itself: once per account, after
// a pause while a previous copy still holds the connector, never after the user acted by hand.
namespace AutomaticMacConnectionStates {
struct Ready {
    bool operator==(const Ready &) const = default;
};
struct WaitingForPreviousApp {
    QDateTime until;
    std::optional<QString> deviceID;
    bool operator==(const WaitingForPreviousApp &) const = default;
};
struct Starting {
    bool operator==(const Starting &) const = default;
};
struct Finished {
    bool operator==(const Finished &) const = default;
};
struct Paused {
    bool operator==(const Paused &) const = default;
};
} // namespace AutomaticMacConnectionStates

class AutomaticMacConnection {
public:
    using State = std::variant<AutomaticMacConnectionStates::Ready, AutomaticMacConnectionStates::WaitingForPreviousApp,
                               AutomaticMacConnectionStates::Starting, AutomaticMacConnectionStates::Finished,
                               AutomaticMacConnectionStates::Paused>;

    AutomaticMacConnection() = default;
    AutomaticMacConnection(State state) : m_state(std::move(state)) {}

    // True when the connector is to be started automatically now.
    bool begin(const std::optional<QString> &deviceID, const QDateTime &now);

    const State &state() const { return m_state; }
    void set(State state) { m_state = std::move(state); }
    bool operator==(const AutomaticMacConnection &) const = default;

private:
    State m_state = AutomaticMacConnectionStates::Ready{};
};

} // namespace marl
