#pragma once

#include "Models/TerminalDecision.h"

#include <QJsonValue>
#include <QList>

#include <optional>

namespace marl {

// The one reader of decision JSON, for the snapshot and for the assistant socket.
namespace DecisionDecoder {

// Most decisions read from one list, counted in array positions.
inline constexpr qsizetype listLimit = 20;

// A decision, or none when the value breaks any rule (an invalid question or choice rejects the
// whole decision). An undefined value stands for absence.
std::optional<TerminalDecision> decode(const QJsonValue &value);
// The decisions among the first 20 elements of an array; anything but an array gives none.
QList<TerminalDecision> decodeList(const QJsonValue &value);

} // namespace DecisionDecoder

} // namespace marl
