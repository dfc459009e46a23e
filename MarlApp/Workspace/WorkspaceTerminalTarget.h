#pragma once

#include "Runtime/Result.h"
#include "Workspace/WorkspaceInspection.h"
#include "Workspace/WorkspaceParticipant.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

namespace marl {

struct MacSnapshot;
class PseudoTerminal;

// One local terminal: the task it belongs to, the computer and assistant session that hold the
// task's worktree, and that worktree's folder.
struct WorkspaceTerminalTarget {
    WorkspaceInspection::Scope scope;
    QString device;
    WorkspaceParticipant participant;
    QString project;
    QString folder;

    // The target of the task the inspection shows, when its worktree is on this computer.
    static std::optional<WorkspaceTerminalTarget> confirmed(const std::optional<WorkspaceInspection::Scope> &scope,
                                                            const WorkspaceInspection &inspection,
                                                            const std::optional<QString> &localDevice,
                                                            const MacSnapshot &inventory);
    // An open terminal for this target may stay open.
    bool remainsLocal(const std::optional<WorkspaceInspection::Scope> &scope, const std::optional<QString> &localDevice,
                      const MacSnapshot &inventory) const;

    bool operator==(const WorkspaceTerminalTarget &) const = default;
};

// A task folder that was checked (absolute, no NUL, a searchable directory, symbolic links
// followed) and the identity of the directory found, "<st_dev>:<st_ino>" as GNU stat prints them.
// The shell starts through a guard script that refuses to run when the folder was swapped since.
class WorkspaceShellDirectory {
public:
    static Result<WorkspaceShellDirectory> check(const QString &path);

    const QString &path() const { return m_path; }
    const QString &identity() const { return m_identity; }

    // The shell's environment: the five fixed entries, then the nine names taken over from the
    // application's environment when it has them; nothing else. The fixed "en_US.UTF-8" gives way
    // to "C.UTF-8" on a machine without it (`localeExists` asks; the machine's own locales by default).
    static QStringList environment(const QString &shell, const QProcessEnvironment &application,
                                   const std::function<bool(const QString &)> &localeExists = {});
    // Starts "/bin/sh -c <guard> marl-terminal <path> <identity> <shell>" in the folder.
    void launch(PseudoTerminal &terminal, const QString &shell, int columns, int rows,
                const QProcessEnvironment &application = QProcessEnvironment::systemEnvironment()) const;

    static const QString guardScript;
    static inline const QString unavailable = QStringLiteral("The task folder is unavailable on this computer.");
    static constexpr int folderChangedStatus = 72;

private:
    WorkspaceShellDirectory(QString path, QString identity) : m_path(std::move(path)), m_identity(std::move(identity)) {}
    QString m_path;
    QString m_identity;
};

} // namespace marl
