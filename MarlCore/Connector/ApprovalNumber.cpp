#include "Connector/ApprovalNumber.h"

#include "Runtime/Json.h"

namespace marl::ApprovalNumber {

std::optional<QString> valid(const QJsonValue &value)
{
    if (const auto n = json::integer(value); n && *n >= 0 && *n <= 999)
        return QStringLiteral("%1").arg(*n, 3, 10, QLatin1Char('0'));
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.size() != 3)
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text;
}

} // namespace marl::ApprovalNumber
