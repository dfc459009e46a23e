#include "Models/ApprovalNumber.h"

#include "Runtime/Json.h"

namespace marl::ApprovalNumber {

std::optional<QString> valid(const QJsonValue &value)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (text.size() != 3)
            return std::nullopt;
        for (const QChar c : text) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        return text;
    }
    const auto number = json::integer(value);
    if (!number || *number < 0 || *number > 999)
        return std::nullopt;
    return QStringLiteral("%1").arg(*number, 3, 10, QLatin1Char('0'));
}

} // namespace marl::ApprovalNumber
