#pragma once

#include <QDateTime>

namespace marl {

// Points in time of the keep-awake protocol: seconds since 1970-01-01 00:00:00 UTC, with a
// fractional part.
using AwakeDate = double;

inline AwakeDate awakeDate(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace marl
