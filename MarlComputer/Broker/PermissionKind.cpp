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
        return QStringLiteral("Turn on assistive technologies in Settings > Accessibility on this computer.");
    case PermissionKind::screenRecording:
        return QStringLiteral("Sign in to an X11 session so Marl can see the windows of this computer.");
    case PermissionKind::postEvents:
        return QStringLiteral("Sign in to an X11 session so Marl can control this computer.");
    }
    return {};
}

} // namespace marl
