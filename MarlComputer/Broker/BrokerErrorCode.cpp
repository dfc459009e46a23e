#include "Broker/BrokerErrorCode.h"

namespace marl {

QString rawValue(BrokerErrorCode code)
{
    switch (code) {
    case BrokerErrorCode::badRequest: return QStringLiteral("bad_request");
    case BrokerErrorCode::unknownOp: return QStringLiteral("unknown_op");
    case BrokerErrorCode::noLease: return QStringLiteral("no_lease");
    case BrokerErrorCode::leaseMismatch: return QStringLiteral("lease_mismatch");
    case BrokerErrorCode::busy: return QStringLiteral("busy");
    case BrokerErrorCode::leasePaused: return QStringLiteral("lease_paused");
    case BrokerErrorCode::internal: return QStringLiteral("internal");
    }
    return {};
}

template<>
std::optional<BrokerErrorCode> fromRaw<BrokerErrorCode>(const QString &raw)
{
    return findRaw<BrokerErrorCode>(allBrokerErrorCodes, raw, [](BrokerErrorCode c) { return rawValue(c); });
}

} // namespace marl
