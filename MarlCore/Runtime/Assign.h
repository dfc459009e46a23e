#pragma once

#include <utility>

namespace marl {

// Stores `value` in `field` and says whether that changed it: observed fields notify only on a
// real change.
template<typename T>
bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace marl
