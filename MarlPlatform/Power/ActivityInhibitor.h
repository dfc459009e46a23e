#pragma once

#include <QString>

namespace marl {

// Keeps the session from going idle (and the desktop from suspending for idleness) while held.
// One activity at a time: begin while active does nothing.
class ActivityInhibitor {
public:
    virtual ~ActivityInhibitor() = default;
    virtual void begin(const QString &reason) = 0;
    virtual void end() = 0;
    virtual bool active() const = 0;
};

} // namespace marl
