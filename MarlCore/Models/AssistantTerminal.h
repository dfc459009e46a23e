#pragma once

#include <QString>

#include <optional>

namespace marl {

// The service's report of the terminal session that carries a conversation; passed through as is.
struct AssistantTerminal {
    bool bound = false; // while a request runs, a further message may go only to a bound terminal
    bool ready = false; // nothing may be sent unless it is ready
    std::optional<QString> deviceId;
    std::optional<QString> sessionId;
    std::optional<QString> title;
    std::optional<QString> cwd;
    std::optional<QString> state;

    bool operator==(const AssistantTerminal &) const = default;
};

} // namespace marl
