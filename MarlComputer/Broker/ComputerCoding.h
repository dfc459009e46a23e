#pragma once

#include "Broker/ComputerJSON.h"

namespace marl::ComputerCoding {

// One line of the socket protocol: compact JSON, keys sorted, slashes unescaped, then "\n".
inline QByteArray line(const ComputerJSON &value)
{
    QByteArray out;
    value.encodeInto(out);
    out.append('\n');
    return out;
}

} // namespace marl::ComputerCoding
