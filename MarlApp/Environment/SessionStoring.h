#pragma once

#include "Runtime/Result.h"

#include <QByteArray>

#include <optional>

namespace marl {

// A store for one secret blob, so a service can be given another store in tests.
class SessionStoring {
public:
    virtual ~SessionStoring() = default;
    virtual std::optional<QByteArray> read() = 0; // none when absent or unreadable
    // The blob, none only when the store reports the item missing, and a failure for any other
    // read error (a locked or absent secret service), so a caller that writes after reading
    // never overwrites an item it could not read. Stores that cannot fail answer as read() does.
    virtual Result<std::optional<QByteArray>> lookup() { return read(); }
    virtual Result<> write(const QByteArray &data) = 0;
    virtual void remove() = 0; // never fails
};

} // namespace marl
