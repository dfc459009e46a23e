#pragma once

#include <QByteArray>

namespace marl {

// Preview mode (no analytics, no service refresh, no connector file written) is on exactly when
// MARL_PREVIEW is "1".
inline bool previewModeFromEnvironment(const QByteArray &value)
{
    return value == "1";
}

} // namespace marl
