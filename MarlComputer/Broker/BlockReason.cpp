#include "Broker/BlockReason.h"

namespace marl {

QString rawValue(BlockReason reason)
{
    switch (reason) {
    case BlockReason::appBlocked: return QStringLiteral("app_blocked");
    case BlockReason::appNotAllowed: return QStringLiteral("app_not_allowed");
    case BlockReason::originBlocked: return QStringLiteral("origin_blocked");
    case BlockReason::keyNotAllowed: return QStringLiteral("key_not_allowed");
    case BlockReason::secureField: return QStringLiteral("secure_field");
    case BlockReason::textTooLong: return QStringLiteral("text_too_long");
    case BlockReason::newlineInCompose: return QStringLiteral("newline_in_compose");
    }
    return {};
}

template<>
std::optional<BlockReason> fromRaw<BlockReason>(const QString &raw)
{
    return findRaw<BlockReason>(allBlockReasons, raw, [](BlockReason r) { return rawValue(r); });
}

} // namespace marl
