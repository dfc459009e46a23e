#include "Broker/ComputerError.h"

#include "Runtime/Text.h"

namespace marl {

ComputerError ComputerError::badRequest(QString message)
{
    return {BrokerErrorCode::badRequest, std::move(message)};
}

ComputerError ComputerError::unknownOp(const QString &op)
{
    return {BrokerErrorCode::unknownOp,
            QStringLiteral("Marl does not know the op ") + (op.size() <= 40 ? op : text::graphemePrefix(op, 40)) + u'.'};
}

ComputerError ComputerError::noLease(QString message)
{
    return {BrokerErrorCode::noLease, std::move(message)};
}

ComputerError ComputerError::leaseMismatch()
{
    return {BrokerErrorCode::leaseMismatch, QStringLiteral("Another task owns the lease.")};
}

ComputerError ComputerError::busy()
{
    return {BrokerErrorCode::busy, QStringLiteral("Another task is using this computer.")};
}

ComputerError ComputerError::leasePaused()
{
    return {BrokerErrorCode::leasePaused,
            QStringLiteral("The lease is paused. Nothing ran. Resume it with cu_lease_resume.")};
}

ComputerError ComputerError::internal(QString message)
{
    return {BrokerErrorCode::internal, std::move(message)};
}

ComputerError ComputerError::stale(QString message)
{
    return {ComputerStatus::stale, std::move(message)};
}

ComputerError ComputerError::uncertain(QString message)
{
    return {ComputerStatus::uncertain, std::move(message)};
}

ComputerError ComputerError::blocked(BlockReason reason, QString message)
{
    return {ComputerStatus::blocked, std::move(message), {{QStringLiteral("reason"), rawValue(reason)}}};
}

ComputerError ComputerError::needsPermission(PermissionKind kind)
{
    return {ComputerStatus::needsLocalPermission, explanation(kind), {{QStringLiteral("permission"), rawValue(kind)}}};
}

ComputerError ComputerError::stopped(StopReason reason)
{
    return {ComputerStatus::stopped, explanation(reason), {{QStringLiteral("reason"), rawValue(reason)}}};
}

ComputerError ComputerError::unavailable(DesktopCondition condition)
{
    return {ComputerStatus::unavailable, explanation(condition), {{QStringLiteral("desktop"), rawValue(condition)}}};
}

std::optional<ComputerStatus> ComputerError::status() const
{
    if (const auto *s = std::get_if<ComputerStatus>(&kind))
        return *s;
    return std::nullopt;
}

std::optional<BrokerErrorCode> ComputerError::code() const
{
    if (const auto *c = std::get_if<BrokerErrorCode>(&kind))
        return *c;
    return std::nullopt;
}

} // namespace marl
