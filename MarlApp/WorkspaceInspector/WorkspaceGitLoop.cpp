/*
 * Polls a worktree's Git status and passes actions on to the inspection. loadGit repeats a read, a
 * store and a pause, asking its hooks around each wait whether the request is still current;
 * perform puts a submit off to the event loop behind a gate.
 */
#include "WorkspaceInspector/WorkspaceGitLoop.h"

#include <QPointer>
#include <QTimer>

namespace marl::workspacepanel {

// The clock is held by reference across the pauses, so it must outlive the task.
QCoro::Task<void> loadGit(std::optional<GitRequest> request, WorkspaceAPI api, Clock &clock, GitLoopHooks hooks,
                          CancelToken token)
{
    const auto stillCurrent = [&] { return !token.isCancelled() && hooks.current() == request; };
    if (!request || !stillCurrent())
        co_return;
    while (stillCurrent()) {
        const Result<WorkspaceGitStatus> reply = co_await api.git(request->location, token);
        if (!stillCurrent())
            co_return;
        if (reply) {
            // Stored before the exit test, so the panel also receives the status that ends the
            // loop.
            hooks.store(Readback{*request, GitRead{*reply}});
            if (reply->canReview(request->checkpoint))
                co_return;
        } else {
            hooks.store(Readback{*request, GitRead{reply.error().message()}});
            const BackendError *backend = reply.error().backend();
            // Other errors, including those without a backend error, are retried after gitPause.
            if (backend && (backend->status == 401 || backend->status == 403))
                co_return;
        }
        if (!co_await sleepFor(clock, gitPause, token))
            co_return;
    }
}

void perform(WorkspaceInspection &inspection, WorkspaceAction action, std::function<bool()> gate, WorkspaceAPI api)
{
    if (!gate || !gate())
        return;
    QTimer::singleShot(0, &inspection,
                       [target = QPointer<WorkspaceInspection>(&inspection), action = std::move(action),
                        gate = std::move(gate), api = std::move(api)]() mutable {
                           if (!target || !gate())
                               return;
                           target->submit(std::move(action), std::move(api));
                       });
}

} // namespace marl::workspacepanel
