#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Files written whole or not at all. Private files are created 0600 in folders created 0700 from
// the start, so no other user can read them even for a moment.
namespace marl::files {

// The step of writeAtomically that failed: the temporary file (made, written, synced, closed) or
// the rename that puts it in place.
enum class WriteStep { temporary, rename };

// Written beside path, synced, renamed over it, then the folder synced, so that after a power
// loss path holds the old or the new contents, and the new ones once this returned.
Result<> writeAtomically(const QString &path, const QByteArray &data, bool isPrivate = true, WriteStep *failedStep = nullptr);
// Removes what writes of an earlier run left when it ended between making their temporary file
// and renaming it: regular files of this user named as writeAtomically names them, last changed
// before `before`, in `folder` and its folders up to `depth` levels down (links are not followed).
// Only for folders that hold nothing but Marl's own files. Answers how many went.
int removeAbandonedWrites(const QString &folder, const QDateTime &before, int depth = 4);
// Syncs a folder's entries (a rename or a new name in it); false when it could not be.
bool syncFolder(const QString &path);
// Creates the missing folders of path with mode 0700; an existing folder is left as it is.
Result<> ensurePrivateDirectory(const QString &path);
// The whole file, or nothing when it is missing, unreadable, not a regular file or larger than maxBytes.
std::optional<QByteArray> readAtMost(const QString &path, qint64 maxBytes);

} // namespace marl::files
