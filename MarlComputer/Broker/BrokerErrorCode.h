#pragma once

#include "Broker/RawEnum.h"

#include <array>

namespace marl {

// Why a request could not be taken at all; answered as a response with ok false.
enum class BrokerErrorCode { badRequest, unknownOp, noLease, leaseMismatch, busy, leasePaused, internal };

inline constexpr std::array allBrokerErrorCodes{
    BrokerErrorCode::badRequest, BrokerErrorCode::unknownOp, BrokerErrorCode::noLease,
    BrokerErrorCode::leaseMismatch, BrokerErrorCode::busy, BrokerErrorCode::leasePaused,
    BrokerErrorCode::internal};

QString rawValue(BrokerErrorCode code);
template<>
std::optional<BrokerErrorCode> fromRaw<BrokerErrorCode>(const QString &raw);

} // namespace marl
