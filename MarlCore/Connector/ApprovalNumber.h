#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace marl::ApprovalNumber {

// The three-digit number the user compares while linking this computer: a whole number 0...999
// (printed with leading zeros) or a string of exactly three ASCII digits. Absent, null and
// anything else give nothing.
std::optional<QString> valid(const QJsonValue &value);

} // namespace marl::ApprovalNumber
