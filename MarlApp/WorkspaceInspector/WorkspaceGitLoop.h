#pragma once

#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Workspace/WorkspaceAPI.h"
#include "WorkspaceInspector/WorkspacePanelRules.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace marl::workspacepanel {

// What the Git read loop asks of the panel: the request current now, and where to store a read.
struct GitLoopHooks {
    std::function<std::optional<GitRequest>()> current;
    std::function<void(Readback)> store;
};

// Reads the worktree's status for `request`, again every 15 seconds until it can be reviewed
// against the request's checkpoint; stops on a 401 or 403, when the request stops being current
// or the token is cancelled. A reply for a request that is no longer current is dropped unseen.
QCoro::Task<void> loadGit(std::optional<GitRequest> request, WorkspaceAPI api, Clock &clock, GitLoopHooks hooks,
                          CancelToken token);

inline constexpr std::chrono::seconds gitPause{15};

// Hands one action to the inspection: only while `gate` (authorised, computer ready) holds at the
// call and again when the job runs on the next turn of the event loop. A kept unconfirmed action
// passes although acting is otherwise off, so "Retry same action" resends it unchanged.
void perform(WorkspaceInspection &inspection, WorkspaceAction action, std::function<bool()> gate, WorkspaceAPI api);

} // namespace marl::workspacepanel
