#include "Broker/PermissionKind.h"

namespace marl {

QString rawValue(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility: return QStringLiteral("accessibility");
    case PermissionKind::screenRecording: return QStringLiteral("screen_recording");
    case PermissionKind::postEvents: return QStringLiteral("post_events");
    }
    return {};
}

template<>
std::optional<PermissionKind> fromRaw<PermissionKind>(const QString &raw)
{
    return findRaw<PermissionKind>(allPermissionKinds, raw, [](PermissionKind k) { return rawValue(k); });
}

QString explanation(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return QStringLiteral("Allow Marl in System Settings > Privacy & Security > Accessibility on this Mac.");
    case PermissionKind::screenRecording:
        return QStringLiteral(
            "Allow Marl in System Settings > Privacy & Security > Screen & System Audio Recording on this Mac.");
    case PermissionKind::postEvents:
        return QStringLiteral("Allow Marl to control this Mac in System Settings > Privacy & Security > Accessibility.");
    }
    return {};
}

} // namespace marl
