#pragma once

#include "Chat/MarlChatMessage.h"
#include "Workspace/MarlComputerTaskReference.h"
#include "Workspace/WorkspaceInspection.h"
#include "Workspace/WorkspaceParticipant.h"
#include "Workspace/WorkspaceTask.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace marl {

struct MacSnapshot;

// A local terminal in the worktree of the inspected workspace task.
struct ChatTerminalTarget {
    WorkspaceInspection::Scope scope;
    QString deviceId;
    WorkspaceParticipant participant;
    QString project;
    QString folder;
    bool operator==(const ChatTerminalTarget &) const = default;
};

// What the inspection shows, as the page's rules read it.
struct ChatInspectionView {
    std::optional<WorkspaceInspection::Scope> scope;
    std::optional<WorkspaceInspection::Access> access;
    std::optional<WorkspaceTask> task;
    std::optional<QString> error;
    bool taskGone = false; // the service said the task is gone, not merely that a read failed

    static ChatInspectionView of(const WorkspaceInspection &inspection);
};

// The rules deciding when a terminal target exists and whether it still runs on this computer;
// the workspace terminal provides them.
class ChatTerminalTargets {
public:
    virtual ~ChatTerminalTargets() = default;
    virtual std::optional<ChatTerminalTarget> confirmed(const std::optional<WorkspaceInspection::Scope> &scope,
                                                        const ChatInspectionView &inspection,
                                                        const std::optional<QString> &localDevice,
                                                        const MacSnapshot &inventory) const = 0;
    virtual bool remainsLocal(const ChatTerminalTarget &target, const std::optional<WorkspaceInspection::Scope> &scope,
                              const std::optional<QString> &localDevice, const MacSnapshot &inventory) const = 0;
};

// The page's local shell. `open` evaluates `authorized` before it shows the terminal and again for
// every typed input; `hide` keeps the shell running, `stop` ends it.
class ChatTerminal {
public:
    virtual ~ChatTerminal() = default;
    virtual std::optional<ChatTerminalTarget> target() const = 0;
    virtual bool visible() const = 0;
    virtual void open(const ChatTerminalTarget &target, std::function<bool()> authorized) = 0;
    virtual void hide() = 0;
    virtual void stop() = 0;
};

// Until the workspace terminal exists: no target is ever confirmed and no shell is opened.
class NoTerminalTargets final : public ChatTerminalTargets {
public:
    std::optional<ChatTerminalTarget> confirmed(const std::optional<WorkspaceInspection::Scope> &,
                                                const ChatInspectionView &, const std::optional<QString> &,
                                                const MacSnapshot &) const override
    {
        return std::nullopt;
    }
    bool remainsLocal(const ChatTerminalTarget &, const std::optional<WorkspaceInspection::Scope> &,
                      const std::optional<QString> &, const MacSnapshot &) const override
    {
        return false;
    }
};

class NoTerminal final : public ChatTerminal {
public:
    std::optional<ChatTerminalTarget> target() const override { return std::nullopt; }
    bool visible() const override { return false; }
    void open(const ChatTerminalTarget &, std::function<bool()>) override {}
    void hide() override {}
    void stop() override {}
};

namespace chatWorkspace {

inline const QString provider = QStringLiteral("workspace");
inline const QString defaultLabel = QStringLiteral("Workspace");

// The workspace tasks of the chat, in message order.
QList<MarlComputerTaskReference> references(const QList<MarlChatMessage> &messages);
// The task the inspector shows: the user's choice while the chat still holds it, else the latest.
std::optional<MarlComputerTaskReference> reference(const QList<MarlChatMessage> &messages,
                                                   const std::optional<MarlComputerTaskReference> &choice);
std::optional<WorkspaceInspection::Scope> scope(const std::optional<QString> &userId, const QString &selectedID,
                                                const std::optional<MarlComputerTaskReference> &reference);
// The inspector button's label: the project folder's name once the task is confirmed for the
// page's scope on a usable computer, else "Workspace".
QString project(const ChatInspectionView &inspection, const std::optional<WorkspaceInspection::Scope> &pageScope,
                const MacSnapshot &snapshot);

// Whether the running terminal no longer belongs to what the page shows. `remainsLocal` is the
// target rule's answer for the page's scope now.
bool terminalMustStop(const std::optional<ChatTerminalTarget> &terminalTarget, const ChatInspectionView &inspection,
                      bool remainsLocal);

// The inputs of the terminal's authorisation, read again for every check.
struct Authorisation {
    std::optional<QString> userId;
    QString selectedID;
    QList<MarlChatMessage> messages;
    std::optional<ChatTerminalTarget> confirmedNow; // the target rule for the target's own scope
};
bool authorised(const ChatTerminalTarget &target, const Authorisation &now);

} // namespace chatWorkspace
} // namespace marl
