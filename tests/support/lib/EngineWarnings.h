#pragma once

// The QML engine's own complaints name no file and no category ("QQmlComponent: Component is not
// ready"): a view that makes a component which cannot be made prints one and shows nothing.

#include <QString>

namespace marl::test {

inline bool isEngineComplaint(const QString &message)
{
    return message.startsWith(QLatin1String("QQmlComponent:"));
}

} // namespace marl::test
