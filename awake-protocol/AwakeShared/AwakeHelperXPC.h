#pragma once

#include <QString>
#include <QStringList>

// The helper's bus interface. The service name is the identity's label; the object path and
// interface are the same in both build flavours. The four methods, in this order:
//   HelperInfo() -> ay                       the AwakeHelperInfo JSON (empty if it could not be encoded)
//   Hold(ay request) -> a{sv}                an AwakeReply; request is an AwakeHoldRequest JSON
//   Release(s holdId) -> a{sv}               an AwakeReply
//   Status() -> a{sv}                        an AwakeReply, never with a message
#define MARL_AWAKE_HELPER_INTERFACE "com.marlworks.marl.mac.awake.AwakeHelperXPC"

namespace marl::AwakeHelperXPC {

inline QString objectPath()
{
    return QStringLiteral("/com/marlworks/marl/mac/awake");
}
inline QString interfaceName()
{
    return QStringLiteral(MARL_AWAKE_HELPER_INTERFACE);
}
inline const QStringList &methods()
{
    static const QStringList names{QStringLiteral("HelperInfo"), QStringLiteral("Hold"), QStringLiteral("Release"),
                                   QStringLiteral("Status")};
    return names;
}

// Requests larger than this are refused unread.
constexpr qsizetype maximumRequestBytes = 4096;

} // namespace marl::AwakeHelperXPC
