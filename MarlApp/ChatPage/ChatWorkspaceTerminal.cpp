/*
 * Connects the chat page's terminal interfaces to the workspace terminal by converting between two
 * target types and forwarding calls. The rules consult an inspection and the terminal a session;
 * both are held weakly, so once either is destroyed the calls that need it answer with nothing or
 * do nothing.
 */
#include "ChatPage/ChatWorkspaceTerminal.h"

#include "Workspace/WorkspaceTerminalSession.h"
#include "Workspace/WorkspaceTerminalTarget.h"

namespace marl {

// Fields are matched by position. Several are strings, so a swapped pair would still compile.
ChatTerminalTarget chatTarget(const WorkspaceTerminalTarget &target)
{
    return {target.scope, target.device, target.participant, target.project, target.folder};
}

WorkspaceTerminalTarget workspaceTarget(const ChatTerminalTarget &target)
{
    return {target.scope, target.deviceId, target.participant, target.project, target.folder};
}

// The view argument goes unused: the rule reads the live inspection instead of the copied fields.
std::optional<ChatTerminalTarget> WorkspaceTerminalTargets::confirmed(
    const std::optional<WorkspaceInspection::Scope> &scope, const ChatInspectionView &,
    const std::optional<QString> &localDevice, const MacSnapshot &inventory) const
{
    if (!m_inspection)
        return std::nullopt;
    const auto target = WorkspaceTerminalTarget::confirmed(scope, *m_inspection, localDevice, inventory);
    return target ? std::optional(chatTarget(*target)) : std::nullopt;
}

// Needs no inspection, so it still answers after that is gone.
bool WorkspaceTerminalTargets::remainsLocal(const ChatTerminalTarget &target,
                                            const std::optional<WorkspaceInspection::Scope> &scope,
                                            const std::optional<QString> &localDevice, const MacSnapshot &inventory) const
{
    return workspaceTarget(target).remainsLocal(scope, localDevice, inventory);
}

std::optional<ChatTerminalTarget> WorkspaceTerminal::target() const
{
    if (!m_session || !m_session->target())
        return std::nullopt;
    return chatTarget(*m_session->target());
}

bool WorkspaceTerminal::visible() const
{
    return m_session && m_session->visible();
}

void WorkspaceTerminal::open(const ChatTerminalTarget &target, std::function<bool()> authorized)
{
    // Without a session the request is dropped, along with its authorisation callback.
    if (m_session)
        m_session->open(workspaceTarget(target), std::nullopt, std::move(authorized));
}

void WorkspaceTerminal::hide()
{
    if (m_session)
        m_session->hide();
}

void WorkspaceTerminal::stop()
{
    if (m_session)
        m_session->stop();
}

} // namespace marl
