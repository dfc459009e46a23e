#pragma once

#include <QByteArray>

#include <optional>

namespace marl {

// The answer to locate: whether the assistant's own session file of an imported conversation still
// exists, so that the conversation can be resumed.
struct Location {
    bool available = false;

    static std::optional<Location> decode(const QByteArray &data);
    bool operator==(const Location &) const = default;
};

} // namespace marl
