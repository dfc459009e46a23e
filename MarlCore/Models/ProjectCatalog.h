#pragma once

#include "Models/MacSnapshot.h"
#include "Models/ProjectSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marl::ProjectCatalog {

// Session folders (of one Mac, or all when no id is given) merged with the saved folders; busy
// projects first, then those with sessions, then by name.
QList<ProjectSummary> build(const MacSnapshot &snapshot, const std::optional<QString> &deviceId,
                            const QStringList &savedFolders);
// The key form of a folder: absolute, standardised, no trailing separator. Empty when the input
// is not a usable folder (relative, "~", blank, or holding NUL).
QString normalize(const QString &folder);
// The path with the home folder shown as "~".
QString displayPath(const QString &path, const QString &home);

} // namespace marl::ProjectCatalog
