#pragma once

#include <QString>

#include <optional>
#include <span>

namespace marl {

// The exact, case-sensitive reverse of an enumeration's rawValue(); each enumeration with raw
// values specialises it next to its declaration.
template<typename E>
std::optional<E> fromRaw(const QString &raw);

// Shared body of those specialisations: the first case whose raw value equals `raw`.
template<typename E, typename RawOf>
std::optional<E> findRaw(std::span<const E> cases, const QString &raw, RawOf rawOf)
{
    for (const E e : cases) {
        if (rawOf(e) == raw)
            return e;
    }
    return std::nullopt;
}

} // namespace marl
