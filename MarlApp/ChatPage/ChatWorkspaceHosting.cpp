/*
 * Holds the rules that tie a chat page to a workspace task and its local terminal, as functions of
 * their arguments with no state of their own. The chat's messages yield task references, one of
 * them is picked, and with user and chat it forms the scope that an inspection is matched against.
 * The remaining functions compare an inspection or a terminal target with that scope to choose a
 * label, stop a shell or allow its use.
 */
#include "ChatPage/ChatWorkspaceHosting.h"

#include "Models/MacSnapshot.h"

#include <QDir>
#include <QFileInfo>

namespace marl {

// Values are passed in the order of the struct's fields, so reordering those means changing this
// line too.
ChatInspectionView ChatInspectionView::of(const WorkspaceInspection &inspection)
{
    return {inspection.scope(), inspection.access(), inspection.task(), inspection.error(), inspection.taskGone()};
}

namespace chatWorkspace {

// A task mentioned in two messages is listed twice; the last entry is thus the latest mention.
QList<MarlComputerTaskReference> references(const QList<MarlChatMessage> &messages)
{
    QList<MarlComputerTaskReference> out;
    for (const MarlChatMessage &message : messages)
        for (const MarlComputerTaskReference &reference : message.content.tasks())
            if (reference.provider == provider)
                out.append(reference);
    return out;
}

std::optional<MarlComputerTaskReference> reference(const QList<MarlChatMessage> &messages,
                                                   const std::optional<MarlComputerTaskReference> &choice)
{
    const QList<MarlComputerTaskReference> kept = references(messages);
    if (choice && kept.contains(*choice))
        return choice;
    if (kept.isEmpty())
        return std::nullopt;
    return kept.last();
}

std::optional<WorkspaceInspection::Scope> scope(const std::optional<QString> &userId, const QString &selectedID,
                                                const std::optional<MarlComputerTaskReference> &reference)
{
    if (!userId || !reference)
        return std::nullopt;
    return WorkspaceInspection::Scope{*userId, selectedID, reference->taskId};
}

QString project(const ChatInspectionView &inspection, const std::optional<WorkspaceInspection::Scope> &pageScope,
                const MacSnapshot &snapshot)
{
    // Two absent scopes compare equal and pass, but the label still needs an access and a task
    // below.
    if (inspection.scope != pageScope)
        return defaultLabel;
    const WorkspaceInspection::Access now(snapshot);
    // The access stored with the inspection must equal the one derived from the current snapshot,
    // so a label does not outlive a change in access.
    if (!inspection.access || *inspection.access != now || !inspection.task)
        return defaultLabel;
    if (!now.permits(inspection.task->deviceId))
        return defaultLabel;
    QString path = inspection.task->project;
    // fileName() is empty for a path ending in a slash. "/work/app/" becomes "/work/app" and gives
    // "app"; a lone "/" is kept by the size test, has no name and gives the default label.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? defaultLabel : name;
}

bool terminalMustStop(const std::optional<ChatTerminalTarget> &terminalTarget, const ChatInspectionView &inspection,
                      bool remainsLocal)
{
    if (!terminalTarget)
        return false;
    // Tested before the inspection, so a target that is no longer local stops even when the page
    // inspects another task.
    if (!remainsLocal)
        return true;
    // An inspection of another scope, or of none, says nothing about this shell, which keeps
    // running.
    if (!inspection.scope || *inspection.scope != terminalTarget->scope)
        return false;
    // Only the service's word that the task is gone stops the shell. A failed read (Wi-Fi coming
    // back, a server error) keeps it, also right after a restart of the observation, when no
    // task is shown yet.
    if (inspection.taskGone)
        return true;
    if (!inspection.task)
        return false;
    const WorkspaceTask &task = *inspection.task;
    if (task.id != terminalTarget->scope.taskId)
        return true;
    if (task.threadId != terminalTarget->scope.thread || task.deviceId != terminalTarget->deviceId
        || task.project != terminalTarget->project)
        return true;
    // A task that lost its workspace, or whose workspace has another provider or session, no
    // longer matches the participant the shell was opened for.
    if (!task.workspace || task.workspace->provider != terminalTarget->participant.provider
        || task.workspace->sessionId != terminalTarget->participant.sessionId)
        return true;
    return false;
}

// Denies unless user, chat, listed task and confirmed target all match.
bool authorised(const ChatTerminalTarget &target, const Authorisation &now)
{
    if (!now.userId || *now.userId != target.scope.owner)
        return false;
    if (now.selectedID != target.scope.thread)
        return false;
    bool listed = false;
    for (const MarlComputerTaskReference &reference : references(now.messages))
        listed = listed || reference.taskId == target.scope.taskId;
    if (!listed)
        return false;
    // Compares whole targets, so a different folder alone is enough to deny.
    return now.confirmedNow && *now.confirmedNow == target;
}

} // namespace chatWorkspace
} // namespace marl
