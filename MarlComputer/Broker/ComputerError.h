#pragma once

#include "Broker/BlockReason.h"
#include "Broker/BrokerErrorCode.h"
#include "Broker/ComputerJSON.h"
#include "Broker/ComputerStatus.h"
#include "Broker/DesktopCondition.h"
#include "Broker/PermissionKind.h"
#include "Broker/StopReason.h"

#include <expected>
#include <variant>

namespace marl {

// The one failure value of computer control: a request error (the request was not taken) or an
// outcome status (it was taken, and this is what happened), with one sentence and extra members.
class ComputerError {
public:
    using Kind = std::variant<BrokerErrorCode, ComputerStatus>;

    ComputerError(Kind kind, QString message, ComputerJSON::Object fields = {})
        : kind(kind), message(std::move(message)), fields(std::move(fields))
    {
    }

    static ComputerError badRequest(QString message);
    static ComputerError unknownOp(const QString &op);
    static ComputerError noLease(QString message);
    static ComputerError leaseMismatch();
    static ComputerError busy();
    static ComputerError leasePaused();
    static ComputerError internal(QString message);
    static ComputerError stale(QString message);
    static ComputerError uncertain(QString message);
    static ComputerError blocked(BlockReason reason, QString message);
    static ComputerError needsPermission(PermissionKind kind);
    static ComputerError stopped(StopReason reason);
    static ComputerError unavailable(DesktopCondition condition);

    std::optional<ComputerStatus> status() const;
    std::optional<BrokerErrorCode> code() const;

    bool operator==(const ComputerError &) const = default;

    Kind kind;
    QString message;
    ComputerJSON::Object fields;
};

template<typename T>
using ComputerResult = std::expected<T, ComputerError>;

inline std::unexpected<ComputerError> fail(ComputerError e)
{
    return std::unexpected<ComputerError>(std::move(e));
}

} // namespace marl
