#pragma once

#include <QString>

#include <expected>

namespace marl {

// A failed system step of the helper (journal write, sleep lock, restore); the message is the
// sentence replied to the application.
struct HelperCommandError {
    QString message;
    bool operator==(const HelperCommandError &) const = default;
};

template<typename T = void>
using HelperResult = std::expected<T, HelperCommandError>;

inline std::unexpected<HelperCommandError> helperFailure(QString message)
{
    return std::unexpected(HelperCommandError{std::move(message)});
}

} // namespace marl
