#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace marl::ApprovalNumber {

// A pairing approval code as three digits: a whole number from 0 to 999 (7 gives "007"), or a
// text of exactly three ASCII digits; anything else (an undefined value included) gives none.
std::optional<QString> valid(const QJsonValue &value);

} // namespace marl::ApprovalNumber
