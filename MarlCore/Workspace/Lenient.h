#pragma once

#include "Runtime/Result.h"

#include <QJsonValue>

#include <functional>
#include <optional>

namespace marl {

// An optional part of a reply that may fail to decode without failing the whole reply: the
// value decoded from the same JSON value, or none when that decoding failed for any reason.
template<typename T>
struct Lenient {
    std::optional<T> value;

    template<typename Decode>
    static Lenient decode(const QJsonValue &json, Decode &&decodeValue)
    {
        auto decoded = decodeValue(json);
        if (!decoded)
            return {};
        return Lenient{std::move(*decoded)};
    }

    bool operator==(const Lenient &) const = default;
};

} // namespace marl
