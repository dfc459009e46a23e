#pragma once

#include "Apps/DesktopEntries.h"
#include "Apps/DetachedProgram.h"
#include "Desktop/FolderRevealer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The code editors that open a local worktree, found through the XDG desktop entries. The known
// editors keep their designed identifiers, which are what "workspace.preferredEditor" stores; an
// editor chosen by hand is stored by its desktop-file id.
namespace marl::WorkspaceEditors {

struct Editor {
    QString id;
    QString name;
    bool operator==(const Editor &) const = default;
};

struct Known {
    QString id;
    QString name;
    QStringList desktopIds; // without ".desktop"; none for an editor never offered here
};
const QList<Known> &known();

inline const QString preferenceKey = QStringLiteral("workspace.preferredEditor");

// The entry that runs the editor with this identifier, or nothing.
std::optional<DesktopEntries::Entry> locate(const QString &editorId,
                                            const QStringList &folders = DesktopEntries::applicationFolders());
// The known editors that are installed, in table order, then the preferred one when it is
// installed and not among them.
QList<Editor> installed(const QString &preferred, const QStringList &folders = DesktopEntries::applicationFolders());
// The editor of the menu's label and primary action.
std::optional<Editor> chosen(const QList<Editor> &editors, const QString &preferred);
// "Open in <name>", or "Show in Files" without an editor.
QString menuLabel(const std::optional<Editor> &editor);
// The identifier under which a hand-chosen entry is stored.
QString idFor(const DesktopEntries::Entry &entry);

// Starts the entry detached, without a shell, in the folder, with the folder as its one file
// argument where its Exec takes files; `ended` hears of its end.
bool open(const DesktopEntries::Entry &entry, const QString &folder, DetachedProgram::Ended ended = {});
// A program that failed within this long of its start ended at once (a terminal given no usable
// command, an editor refusing the folder).
inline constexpr std::chrono::milliseconds atOnce{10000};
// The row's sentence for an end that came at once and failed; none otherwise.
std::optional<QString> endedAtOnce(const QString &name, std::optional<int> exitCode, std::chrono::milliseconds ranFor);

// The outcome of one "Open in …" or "Show in Files" on a local worktree.
struct OpenResult {
    enum class Kind { revealed, opened, failed } kind = Kind::failed;
    std::optional<QString> error; // the row's sentence on failure
    bool recordsFailure = false;  // the editor itself failed to start ("open_editor" "failed")
    bool operator==(const OpenResult &) const = default;
};
// Shows the folder in the file manager (no editor), or opens it with the chosen entry, else the
// entry of `editorId`. A missing folder launches nothing. An editor that fails at once has its
// sentence handed to `endedAtOnceSays`, later.
OpenResult openWorktree(const QString &folder, const std::optional<QString> &editorId,
                        const std::optional<DesktopEntries::Entry> &chosen, FolderRevealer &revealer,
                        const QStringList &folders = DesktopEntries::applicationFolders(),
                        std::function<void(const QString &)> endedAtOnceSays = {});

inline const QString showInFiles = QStringLiteral("Show in Files");
inline const QString chooseAnother = QStringLiteral("Choose another app\u2026");
inline const QString folderUnavailable = QStringLiteral("This worktree folder is unavailable.");
inline const QString notInstalled = QStringLiteral("This editor is no longer installed.");
inline const QString couldNotOpen = QStringLiteral("The editor could not open this worktree.");
inline const QString noFileManager = QStringLiteral("No file manager is available to show this folder.");

} // namespace marl::WorkspaceEditors
