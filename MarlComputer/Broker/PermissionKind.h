#pragma once

#include "Broker/RawEnum.h"

#include <array>

namespace marl {

// A local permission that computer control lacks.
enum class PermissionKind { accessibility, screenRecording, postEvents };

inline constexpr std::array allPermissionKinds{
    PermissionKind::accessibility, PermissionKind::screenRecording, PermissionKind::postEvents};

QString rawValue(PermissionKind kind);
template<>
std::optional<PermissionKind> fromRaw<PermissionKind>(const QString &raw);
QString explanation(PermissionKind kind);

} // namespace marl
