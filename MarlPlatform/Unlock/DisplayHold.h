#pragma once

#include <QString>

#include <optional>

namespace marl {

// Keeps the display from blanking for idleness while held.
class DisplayHold {
public:
    virtual ~DisplayHold() = default;
    // A new hold and its cookie; none when the desktop refuses.
    virtual std::optional<quint32> hold(const QString &reason) = 0;
    // Ends the hold of that cookie.
    virtual void release(quint32 cookie) = 0;
};

} // namespace marl
