#pragma once

#include "Adapters/ComputerAdapters.h"

#include <chrono>
#include <functional>

namespace marl {

// The live FinderFileAccess on Linux, for the file manager of the catalog. The folder each of its
// windows shows comes from org.freedesktop.FileManager1's OpenWindowsWithLocations, joined to the
// windows through _GTK_WINDOW_OBJECT_PATH; the selection is the selected items of a window's
// accessibility tree, by name in that folder; the clipboard is the desktop's (file URLs as
// text/uri-list and x-special/gnome-copied-files), its change count raised on every change of
// owner. Moves and pastes are Marl's own file operations: rename without replacing, copy then
// remove across file systems, never overwriting, all within one 20-second deadline. There is no
// consent to ask: it works while the file manager runs.
class LiveFinder final : public FinderFileAccess {
public:
    LiveFinder();

    // The running file manager's process; absent when none runs.
    std::function<std::optional<qint64>()> fileManagerProcess;

    QCoro::Task<Result<std::vector<FinderWindowFolder>>> windowFolders() override;
    std::vector<QUrl> selectedItems(const AXWindowInfo &window) override;
    QCoro::Task<std::vector<QUrl>> clipboardItems() override;
    QCoro::Task<bool> copyToClipboard(std::vector<QUrl> items) override;
    QCoro::Task<Copy> copyWithReceipt(std::vector<QUrl> items) override;
    QCoro::Task<Result<std::vector<QUrl>>> move(FinderMoveReceipt receipt, QUrl into, FinderItemIdentity expectedDirectory) override;
    QCoro::Task<Result<std::vector<QUrl>>> duplicate(std::vector<QUrl> items, QUrl into) override;

    // The window folders, read at once.
    Result<std::vector<FinderWindowFolder>> folders();

    // Moves each item into the folder under its own name: never replacing anything, copying and
    // then removing across file systems. Answers the new URLs; stops at the deadline.
    static Result<std::vector<QUrl>> moveItems(const std::vector<QUrl> &items, const QUrl &folder,
                                               std::chrono::steady_clock::time_point deadline);
    // Copies each item into the folder under its own name, never replacing anything.
    static Result<std::vector<QUrl>> copyItems(const std::vector<QUrl> &items, const QUrl &folder,
                                               std::chrono::steady_clock::time_point deadline);

    // The clipboard's file URLs and change count; main thread only.
    static std::vector<QUrl> clipboardFiles();
    static qint64 changeCount();
};

// For an adapter set that must never touch the file manager.
class UnavailableFinder final : public FinderFileAccess {
public:
    QCoro::Task<Result<std::vector<FinderWindowFolder>>> windowFolders() override;
    std::vector<QUrl> selectedItems(const AXWindowInfo &) override { return {}; }
    QCoro::Task<std::vector<QUrl>> clipboardItems() override;
    QCoro::Task<bool> copyToClipboard(std::vector<QUrl>) override;
    QCoro::Task<Result<std::vector<QUrl>>> duplicate(std::vector<QUrl>, QUrl) override;
};

} // namespace marl
