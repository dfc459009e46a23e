#pragma once

#include <QString>

namespace marl {

// The helper's versions; every status payload also reads as one.
struct AwakeHelperInfo {
    qint64 protocolVersion = 0;
    QString helperVersion;

    bool operator==(const AwakeHelperInfo &) const = default;
};

} // namespace marl
