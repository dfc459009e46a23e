#pragma once

#include "Runtime/Result.h"

#include <QString>

namespace marl {

// The service's session list could not be read at all (not JSON, not an object, or no device and
// session lists).
struct SnapshotDecodingError {
    static QString description() { return QStringLiteral("Marl sent a session list this app could not read."); }
    static Error error() { return Error::user(description()); }

    bool operator==(const SnapshotDecodingError &) const = default;
};

} // namespace marl
