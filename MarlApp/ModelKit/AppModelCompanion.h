#pragma once

#include <QString>

#include <optional>

namespace marl {

// A service that starts with the application and follows the signed-in account (chat, dictation,
// meetings, computer control, keep-awake): each reacts to what concerns it.
class AppModelCompanion {
public:
    virtual ~AppModelCompanion() = default;
    virtual void start() {}
    virtual void accountChanged(const std::optional<QString> &) {}
};

} // namespace marl
