#pragma once

#include "AwakeShared/AwakeDecision.h"
#include "AwakeShared/AwakeHold.h"
#include "AwakeShared/AwakeHoldRequest.h"
#include "AwakeShared/AwakeRequestError.h"
#include "AwakeShared/PowerReading.h"

#include <expected>
#include <optional>

// The rules of a keep-awake hold: pure functions over wall-clock seconds.
namespace marl::AwakePolicy {

constexpr qint64 leaseMinimum = 60;
constexpr qint64 leaseMaximum = 900;
constexpr qint64 batteryFloorMinimum = 5;
constexpr qint64 batteryFloorMaximum = 80;
constexpr double maximumDuration = 604800; // seven days
constexpr qsizetype maximumReasonLength = 80;

// The request with its reason cleaned, or the sentence that refuses it.
std::expected<AwakeHoldRequest, AwakeRequestError> validate(const AwakeHoldRequest &request, AwakeDate now);
// Control and format characters removed, spaces trimmed, cut to 80 characters; "Marl" when empty.
QString cleanReason(const QString &reason);

// unreadableReads counts consecutive unreadable battery readings, this one included.
AwakeDecision evaluate(const AwakeHold &hold, AwakeDate now, const PowerReading &power, qint64 unreadableReads);
// The hold pulled back within the longest lease and seven days, or nothing when it already was.
std::optional<AwakeHold> bounded(const AwakeHold &hold, AwakeDate now);
AwakeDecision recover(const AwakeHold &hold, AwakeDate now, const QString &currentBootSession);

} // namespace marl::AwakePolicy
