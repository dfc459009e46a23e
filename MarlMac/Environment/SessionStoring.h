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
    virtual Result<> write(const QByteArray &data) = 0;
    virtual void remove() = 0; // never fails
};

} // namespace marl
