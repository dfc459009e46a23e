#pragma once

#include <QString>

namespace marl {

// The session the service holds as selected for one assistant.
struct MacSelection {
    QString deviceId;
    QString sessionId;

    bool operator==(const MacSelection &) const = default;
};

} // namespace marl
