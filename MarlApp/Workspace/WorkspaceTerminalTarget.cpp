/*
 * Decides which task folder may get a local terminal and starts a shell there. confirmed() builds
 * a target only when scope, access, task, session and worktree agree, and remainsLocal() later
 * tests that target against a newer inventory. check() records the identity of the folder it
 * found, and launch() hands that identity to the guard script, which compares it again just before
 * the shell runs.
 */
#include "Workspace/WorkspaceTerminalTarget.h"

#include "Connector/ConnectorService.h"

#include "Models/MacSnapshot.h"
#include "Terminal/PseudoTerminal.h"

#include <sys/stat.h>
#include <unistd.h>

namespace marl {

std::optional<WorkspaceTerminalTarget> WorkspaceTerminalTarget::confirmed(const std::optional<WorkspaceInspection::Scope> &scope,
                                                                          const WorkspaceInspection &inspection,
                                                                          const std::optional<QString> &localDevice,
                                                                          const MacSnapshot &inventory)
{
    if (!scope || inspection.scope() != scope)
        return std::nullopt;
    // The inspection must have been made under the same access the present inventory gives;
    // otherwise its task may describe a state that no longer holds.
    if (!inspection.access() || *inspection.access() != WorkspaceInspection::Access(inventory))
        return std::nullopt;
    if (inspection.error())
        return std::nullopt;
    const std::optional<WorkspaceTask> &task = inspection.task();
    // The task has to match the scope in both id and thread, and needs a workspace, which is
    // dereferenced below.
    if (!task || task->id != scope->taskId || task->threadId != scope->thread || !task->workspace)
        return std::nullopt;
    const std::optional<MacSession> session = task->session(task->workspace, inventory);
    if (!session || !task->localWorktree(localDevice, inventory) || !session->workspaceCwd())
        return std::nullopt;
    // The folder is the session's workspace directory, while the project comes from the task.
    // remainsLocal() compares these with the session's workspaceCwd() and cwd().
    return WorkspaceTerminalTarget{*scope, task->deviceId, *task->workspace, task->project, *session->workspaceCwd()};
}

bool WorkspaceTerminalTarget::remainsLocal(const std::optional<WorkspaceInspection::Scope> &scope,
                                           const std::optional<QString> &localDevice, const MacSnapshot &inventory) const
{
    if (!scope || *scope != this->scope || !localDevice || *localDevice != device)
        return false;
    // The computer itself must be usable before its sessions count: connected, enabled, approved
    // and with a valid token.
    const std::optional<MacDevice> mac = inventory.device(*localDevice);
    if (!mac || !mac->connected || !mac->connectionEnabled || mac->pendingApproval || mac->tokenExpired)
        return false;
    // One session has to satisfy everything at once. The same session id with another provider,
    // project or workspace folder does not keep the terminal open.
    for (const MacSession &session : inventory.sessions) {
        if (session.deviceId() == *localDevice && rawValue(session.provider()) == participant.provider
            && session.id() == participant.sessionId && session.cwd() == project && session.workspaceCwd()
            && *session.workspaceCwd() == folder && session.connected() && session.state() != MacSessionState::offline)
            return true;
    }
    return false;
}

// GNU stat's -f reports the file system, not the file: -c prints the folder's own st_dev (as an
// unsigned 64-bit number) and st_ino.
const QString WorkspaceShellDirectory::guardScript = QStringLiteral(
    "CDPATH=\n"
    "if ! cd -P \"$1\" || [ \"$(/usr/bin/stat -c '%d:%i' .)\" != \"$2\" ]; then\n"
    "  printf '%s\\n' 'The task folder changed. Close the terminal and refresh the workspace.' >&2\n"
    "  exit 72\n"
    "fi\n"
    "exec \"$3\" -i");

Result<WorkspaceShellDirectory> WorkspaceShellDirectory::check(const QString &path)
{
    // A NUL is legal in a QString but would end the C string early, so stat() would examine a
    // shorter path than the one stored.
    const QByteArray bytes = path.toUtf8();
    if (!path.startsWith(QLatin1Char('/')) || bytes.contains('\0'))
        return failUser(unavailable);
    struct stat info {};
    // stat() follows symbolic links, so the identity belongs to the directory reached and not to
    // the link. Execute permission on a directory is the right to enter it, which the script's cd
    // needs.
    if (::stat(bytes.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(bytes.constData(), X_OK) != 0)
        return failUser(unavailable);
    // Both numbers are printed in decimal to equal the script's '%d:%i' text, for example
    // "2049:131". Another format here would make the guard refuse every folder.
    const QString identity = QString::number(quint64(info.st_dev)) + QLatin1Char(':') + QString::number(quint64(info.st_ino));
    return WorkspaceShellDirectory(path, identity);
}

QStringList WorkspaceShellDirectory::environment(const QString &shell, const QProcessEnvironment &application,
                                                 const std::function<bool(const QString &)> &localeExists)
{
    // Every program the shell runs would warn about a default locale the machine lacks.
    const QString fixedLocale = QStringLiteral("en_US.UTF-8");
    const bool hasFixedLocale = localeExists ? localeExists(fixedLocale) : ConnectorService::localeExists(fixedLocale);
    QList<QPair<QString, QString>> entries{
        {QStringLiteral("TERM"), QStringLiteral("xterm-256color")},
        {QStringLiteral("COLORTERM"), QStringLiteral("truecolor")},
        {QStringLiteral("TERM_PROGRAM"), QStringLiteral("Marl")},
        {QStringLiteral("SHELL"), shell},
        {QStringLiteral("LANG"), hasFixedLocale ? fixedLocale : QStringLiteral("C.UTF-8")},
    };
    // A name already in the list is overwritten in place, so LANG appears once: an application
    // value of de_DE.UTF-8 replaces the fixed one. Names the application lacks are skipped, which
    // leaves the fixed LANG standing.
    for (const char *name : {"HOME", "USER", "LOGNAME", "PATH", "LANG", "LC_ALL", "LC_CTYPE", "SSH_AUTH_SOCK", "TMPDIR"}) {
        const QString key = QString::fromLatin1(name);
        if (!application.contains(key))
            continue;
        const QString value = application.value(key);
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == key; });
        if (it != entries.end())
            it->second = value;
        else
            entries.append({key, value});
    }
    QStringList out;
    for (const auto &[key, value] : entries)
        out.append(key + QLatin1Char('=') + value);
    return out;
}

void WorkspaceShellDirectory::launch(PseudoTerminal &terminal, const QString &shell, int columns, int rows,
                                     const QProcessEnvironment &application) const
{
    PseudoTerminal::Launch launch;
    launch.executable = QStringLiteral("/bin/sh");
    // After -c and the script, sh takes marl-terminal as $0, then the path as $1, the identity as
    // $2 and the shell as $3. Passed as arguments and quoted in the script, a path with spaces or
    // quotes is never parsed as shell code. The script ends in exec, so the shell takes over sh's
    // process id, the one the session later signals.
    launch.arguments = {QStringLiteral("-c"), guardScript, QStringLiteral("marl-terminal"), m_path, m_identity, shell};
    launch.environment = environment(shell, application);
    // The script still changes into the path itself, so that the directory it compares is the one
    // the shell will run in.
    launch.directory = m_path;
    launch.columns = columns;
    launch.rows = rows;
    terminal.start(launch);
}

} // namespace marl
