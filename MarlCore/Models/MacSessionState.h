#pragma once

#include "Models/RawValue.h"

#include <QString>

#include <array>

namespace marl {

enum class MacSessionState { ready, busy, offline, setup, viewOnly };

inline constexpr std::array<MacSessionState, 5> allMacSessionStates{
    MacSessionState::ready, MacSessionState::busy, MacSessionState::offline, MacSessionState::setup,
    MacSessionState::viewOnly};

QString rawValue(MacSessionState state);
template<>
std::optional<MacSessionState> fromRaw<MacSessionState>(const QString &raw);

// "Ready", "Working", "Closed", "Needs setup", "View only".
QString label(MacSessionState state);

} // namespace marl
