#pragma once

#include <QString>

namespace marl::paths {

// The last component of a path: trailing separators are ignored, and a path made only of
// separators gives "/". An empty path gives the empty text.
QString lastComponent(const QString &path);

} // namespace marl::paths
