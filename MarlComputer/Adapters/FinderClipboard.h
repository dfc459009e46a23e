#pragma once

#include "Adapters/AXTypes.h"
#include "Adapters/FinderTypes.h"

namespace marl {

// The pure rules that make a file-manager copy and move safe (the receipt's own checks are on
// FinderMoveReceipt). Nothing here talks to the file manager or the clipboard.
namespace FinderClipboard {

// The folder of the window with that title whose frame agrees within 2 points; nothing when none
// or several agree.
std::optional<QUrl> folder(const AXWindowInfo &window, const std::vector<FinderWindowFolder> &folders);
// The selected items below the shown folder, a folder dropped when something inside it is also
// selected, sorted by path.
std::vector<QUrl> copyable(const std::vector<QUrl> &selection, const QUrl &folder);
// Whether the selection's items in the folder are reached without links below it, and nothing
// reaches into the folder through a link.
bool canMoveSelection(const std::vector<QUrl> &selection, const QUrl &folder);
// “name” for one item, else "N items".
QString names(const std::vector<QUrl> &items);
// The path with "." and ".." removed, links resolved and no trailing "/".
QString resolvedPath(const QUrl &url);
// The path with "." and ".." removed, links kept.
QString standardizedPath(const QUrl &url);
// Whether names in the folder's file system differ by case alone (not on FAT, exFAT, NTFS, nor in
// a case-folding folder).
FinderResult<bool> caseSensitive(const QString &folder);

} // namespace FinderClipboard

} // namespace marl
