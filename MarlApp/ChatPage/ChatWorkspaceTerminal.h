/*
 * Declares the workspace-backed versions of the page's two terminal interfaces and the conversions
 * between their target types. One class answers whether a target is confirmed or still local, the
 * other drives the shell; they share no state, so the caller passes a confirmed target from the
 * first to the second.
 */
#pragma once

#include "ChatPage/ChatWorkspaceHosting.h"

#include <QPointer>

namespace marl {

// Declarations are enough for the signatures here, which keeps the workspace terminal's headers
// out of files that include this one.
class WorkspaceTerminalSession;
struct WorkspaceTerminalTarget;

ChatTerminalTarget chatTarget(const WorkspaceTerminalTarget &target);
WorkspaceTerminalTarget workspaceTarget(const ChatTerminalTarget &target);

// The page's terminal pieces on the workspace terminal: its target rules over the page's own
// inspection, and its session.
class WorkspaceTerminalTargets final : public ChatTerminalTargets {
public:
    explicit WorkspaceTerminalTargets(WorkspaceInspection *inspection) : m_inspection(inspection) {}
    std::optional<ChatTerminalTarget> confirmed(const std::optional<WorkspaceInspection::Scope> &scope,
                                                const ChatInspectionView &inspection,
                                                const std::optional<QString> &localDevice,
                                                const MacSnapshot &inventory) const override;
    bool remainsLocal(const ChatTerminalTarget &target, const std::optional<WorkspaceInspection::Scope> &scope,
                      const std::optional<QString> &localDevice, const MacSnapshot &inventory) const override;

private:
    // Does not keep the inspection alive; confirmed() checks it for null on each call.
    QPointer<WorkspaceInspection> m_inspection;
};

class WorkspaceTerminal final : public ChatTerminal {
public:
    explicit WorkspaceTerminal(WorkspaceTerminalSession *session) : m_session(session) {}
    std::optional<ChatTerminalTarget> target() const override;
    bool visible() const override;
    void open(const ChatTerminalTarget &target, std::function<bool()> authorized) override;
    void hide() override;
    void stop() override;
    // Null once the session has been destroyed, so callers must check.
    WorkspaceTerminalSession *session() const { return m_session; }

private:
    QPointer<WorkspaceTerminalSession> m_session;
};

} // namespace marl
