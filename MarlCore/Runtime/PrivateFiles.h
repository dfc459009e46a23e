#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Files written whole or not at all. Private files are created 0600 in folders created 0700 from
// the start, so no other user can read them even for a moment.
namespace marl::files {

Result<> writeAtomically(const QString &path, const QByteArray &data, bool isPrivate = true);
// Creates the missing folders of path with mode 0700; an existing folder is left as it is.
Result<> ensurePrivateDirectory(const QString &path);
// The whole file, or nothing when it is missing, unreadable, not a regular file or larger than maxBytes.
std::optional<QByteArray> readAtMost(const QString &path, qint64 maxBytes);

} // namespace marl::files
