#pragma once

#include "Runtime/Result.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace marl {

// An access token and the number of the sign-in session it was handed out in.
struct Credential {
    QString token;
    quint64 sessionID = 0;

    bool operator==(const Credential &) const = default;
};

// What the backend client asks before every request. `retrying` is the session number of a
// refused credential (forces one refresh); `owner` binds the request to one account. A
// cancellation tells the caller to drop the request quietly.
class CredentialSource {
public:
    virtual ~CredentialSource() = default;
    virtual QCoro::Task<Result<Credential>> credential(std::optional<quint64> retrying, std::optional<QString> owner) = 0;
};

} // namespace marl
