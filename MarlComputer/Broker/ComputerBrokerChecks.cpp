// The checks the input and observation operations make before they read or act.
#include "Adapters/ComputerPolicy.h"
#include "Broker/ComputerBroker.h"

namespace marl {

ComputerResult<ComputerLease> ComputerBroker::activeLease(const QString &taskId, bool input)
{
    // Ownership is settled first because the checks below can end the lease, and a task that does
    // not hold it must not cause that.
    auto lease = m_leases.owned(taskId, m_adapters.clock->now(), true);
    if (!lease)
        return lease;
    // Reading needs only accessibility access; input also needs the right to post events. Either
    // loss ends the lease, whereas an unavailable desktop below only refuses this request and
    // leaves the lease in place.
    if (!m_adapters.ax->isTrusted() || (input && !m_adapters.input->canPost())) {
        endLease(StopReason::permissionLost);
        return fail(ComputerError::stopped(StopReason::permissionLost));
    }
    if (const DesktopCondition desktop = m_adapters.system->desktop(); desktop != DesktopCondition::available)
        return fail(ComputerError::unavailable(desktop));
    if (input) {
        if (auto secure = checkSecureInput(); !secure)
            return fail(secure.error());
    }
    // Only a request that passed every check counts as activity here. The lease is read again
    // afterwards, as the copy fetched above predates the touch.
    m_leases.touch(m_adapters.clock->now());
    return *m_leases.current();
}

ComputerResult<void> ComputerBroker::checkSecureInput()
{
    // More than a query: finding secure input on ends the lease for good, so later requests of the
    // task fail as well.
    if (m_adapters.system->secureInputEnabled()) {
        endLease(StopReason::secureInput);
        return fail(ComputerError::stopped(StopReason::secureInput));
    }
    return {};
}

ComputerResult<RunningAppInfo> ComputerBroker::resolveApp(const QString &bundleId, const ComputerLease &lease)
{
    // Asked on each call, so a change to the user's list takes effect with the next request.
    // Without a callback the set is empty, and checkApp() decides what that means.
    const std::set<QString> allowed = m_configuration.allowedApps ? m_configuration.allowedApps() : std::set<QString>{};
    if (auto checked = ComputerPolicy::checkApp(bundleId, allowed, lease.apps); !checked)
        return fail(checked.error());
    if (auto running = m_adapters.apps->running(bundleId)) {
        // Every call, and every key, could reach a program held inside an earlier action.
        if (m_adapters.ax->mayBeBlocked(running->pid))
            return fail(ComputerError::uncertain(
                running->name + QStringLiteral(" is not answering: an action Marl asked for may still be running inside it (a dialog "
                                               "it opened can hold it there). Marl sends it nothing until it answers again. Ask "
                                               "the user to finish or close what it shows, then observe again.")));
        return *running;
    }
    return fail(ComputerError::stale(ComputerPolicy::catalog()->displayName(bundleId)
                                     + QStringLiteral(" is not open. Open it with cu_open_app.")));
}

std::vector<AXWindowInfo> ComputerBroker::windowsOf(const RunningAppInfo &app)
{
    std::vector<AXWindowInfo> all = m_adapters.ax->windows(app.pid);
    const std::vector<std::optional<QString>> others = m_adapters.apps->otherOwners(app, all);
    std::vector<AXWindowInfo> own;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A missing or absent owner counts as the application's own. With three windows and the
        // owners [none, Calc], the first and third are kept, in their old order.
        if (i >= others.size() || !others[i])
            own.push_back(std::move(all[i]));
    }
    return own;
}

std::optional<QString> ComputerBroker::otherAppOf(const RunningAppInfo &app, const AXWindowInfo &window)
{
    const std::vector<std::optional<QString>> others = m_adapters.apps->otherOwners(app, {window});
    if (others.empty() || !others.front())
        return std::nullopt;
    // An owner can be present but empty: the window is known to be another application's, though
    // not whose. That must still differ from nullopt, hence the general wording.
    const QString name = others.front()->isEmpty() ? QString() : ComputerPolicy::catalog()->displayName(*others.front());
    return name.isEmpty() ? QStringLiteral("Another application") : name;
}

ComputerResult<void> ComputerBroker::checkFocusInApp(const RunningAppInfo &app, const QString &nothingSent)
{
    AXAccess &ax = *m_adapters.ax;
    const auto focused = ax.focusedWindow(app.pid);
    const auto window = focused ? ax.windowInfo(*focused) : std::nullopt;
    // No focus, or a focused window that cannot be read, passes. Only a window known to belong to
    // another application refuses the input.
    if (!window)
        return {};
    // nothingSent is set between two sentences of the message, so callers pass a complete one with
    // its full stop.
    if (const auto other = otherAppOf(app, *window))
        return fail(ComputerError::stale(*other + QStringLiteral(" is in front: the keyboard focus is in its window, not in a window of ")
                                         + app.name + u'.' + u' ' + nothingSent + QStringLiteral(" Focus an element of ") + app.name
                                         + QStringLiteral(" with cu_act first.")));
    return {};
}

ComputerResult<AXWindowInfo> ComputerBroker::targetWindow(const RunningAppInfo &app)
{
    AXAccess &ax = *m_adapters.ax;
    ax.prepare(app.pid, app.bundleId);
    // A window of the application that took the focus since the last look (a dialog it opened)
    // is the one to follow; before the first look, since it was opened. Another application's
    // window of the same process is never followed.
    std::optional<AXHandle> focused = ax.focusedWindow(app.pid);
    // Another application's window counts as no focus at all, so it is neither followed nor
    // remembered as seen.
    if (focused) {
        if (const auto info = ax.windowInfo(*focused); info && otherAppOf(app, *info))
            focused.reset();
    }
    const auto seen = m_focusSeen.find(app.bundleId);
    // A window the agent named for this look stays chosen even if a dialog takes the focus meanwhile.
    const bool chosen = m_chosenWindows.erase(app.bundleId) > 0;
    // True on the first look, or when the same process now has a different window in focus. Say A
    // was seen: if dialog D has the focus now, D is followed; when D closes and A gets it back, A
    // counts as new again. After a restart the pid differs and the focus alone decides nothing.
    const bool tookFocus = !chosen && focused
                        && (seen == m_focusSeen.end()
                            || (seen->second.pid == app.pid && !(seen->second.window && ax.same(*seen->second.window, *focused))));
    // Must come after tookFocus: seen points into this map, and the assignment overwrites the very
    // entry it was compared with.
    m_focusSeen.insert_or_assign(app.bundleId, FocusSeen{app.pid, focused});
    const auto stored = m_appWindows.find(app.bundleId);
    const bool storedHere = stored != m_appWindows.end() && stored->second.pid == app.pid;
    // If the focus went to the window already stored, the branch below handles it. A minimized or
    // empty window is not followed, and the stored one remains the target.
    if (tookFocus && !(storedHere && ax.same(stored->second.window.handle, *focused))) {
        if (auto dialog = ax.windowInfo(*focused); dialog && !dialog->minimized && !dialog->frame.isEmpty()) {
            m_appWindows.insert_or_assign(app.bundleId, AppWindow{app.pid, *dialog});
            return *dialog;
        }
    }
    if (storedHere) {
        // Read anew on each look, since the stored copy may be out of date: the window can have
        // closed, been minimized or come to belong to another application.
        if (auto fresh = ax.windowInfo(stored->second.window.handle); fresh && !fresh->minimized && !otherAppOf(app, *fresh))
            return *fresh;
    }
    std::optional<AXWindowInfo> window = m_adapters.ax->targetWindow(app.pid);
    // The adapter picks by process alone, so in a shared process its choice can be another
    // application's window; the first of the application's own replaces it.
    if (window && otherAppOf(app, *window)) {
        const std::vector<AXWindowInfo> own = windowsOf(app);
        if (own.empty())
            return fail(ComputerError::stale(app.name + QStringLiteral(" has no open window. Open one, then observe again.")));
        window = own.front();
    }
    if (window) {
        m_appWindows.insert_or_assign(app.bundleId, AppWindow{app.pid, *window});
        return *window;
    }
    // Separates a window that exists but could not be listed, where observing again can help, from
    // having no window, where one must be opened first.
    if (m_adapters.ax->showsUnlistedWindow(app.pid))
        return fail(ComputerError::stale(app.name + QStringLiteral(" did not answer in time. Observe again.")));
    return fail(ComputerError::stale(app.name + QStringLiteral(" has no open window. Open one, then observe again.")));
}

void ComputerBroker::keepWindowChoice(const RunningAppInfo &app)
{
    std::optional<AXHandle> focused = m_adapters.ax->focusedWindow(app.pid);
    if (focused) {
        if (const auto info = m_adapters.ax->windowInfo(*focused); info && otherAppOf(app, *info))
            focused.reset();
    }
    // Two guards: recording the focus keeps the present one from looking new, and the mark below
    // covers a focus that moves before the next targetWindow(), which uses the mark up. The chosen
    // window itself is not stored here; it has to be in appWindows() by then.
    m_focusSeen.insert_or_assign(app.bundleId, FocusSeen{app.pid, focused});
    m_chosenWindows.insert(app.bundleId);
}

ComputerResult<AXWindowInfo> ComputerBroker::sameWindow(const AXWindowInfo &window)
{
    // A valid handle is not enough: coordinates worked out from the old frame would miss in a
    // window that has moved. The fresh information is returned, not the caller's copy.
    if (auto fresh = m_adapters.ax->windowInfo(window.handle);
        fresh && !fresh->minimized && WindowMatch::close(fresh->frame, window.frame))
        return *fresh;
    return fail(ComputerError::stale(QStringLiteral("The window moved, closed or changed. Observe again.")));
}

OperationResult<void> ComputerBroker::prepareInput(const RunningAppInfo &app, const AXWindowInfo &window,
                                                   const QString &taskId, const CancelToken &token)
{
    // Comes before the checks that can end the lease, so an operation that has already timed out
    // changes nothing.
    if (token.isCancelled())
        return failCancelledOperation();
    const auto lease = activeLease(taskId, true);
    if (!lease)
        return fail(lease.error());
    const std::set<QString> allowed = m_configuration.allowedApps ? m_configuration.allowedApps() : std::set<QString>{};
    if (auto checked = ComputerPolicy::checkApp(app.bundleId, allowed, lease->apps); !checked)
        return fail(checked.error());
    // activeLease() has already asked this and the next question, but both can change from outside
    // at any moment, so they are asked again closer to the input.
    if (const DesktopCondition desktop = m_adapters.system->desktop(); desktop != DesktopCondition::available)
        return fail(ComputerError::unavailable(desktop));
    if (auto secure = checkSecureInput(); !secure)
        return fail(secure.error());
    const auto running = m_adapters.apps->running(app.bundleId);
    // The same application under a new pid is a new process, and windows observed in the old one
    // no longer mean anything.
    if (!running || running->pid != app.pid)
        return fail(ComputerError::stale(app.name + QStringLiteral(" restarted. Observe again.")));
    if (auto same = sameWindow(window); !same)
        return fail(same.error());
    // Sent only once every check has passed, so a refused input never shows a target. The frame is
    // the one observed earlier, which sameWindow() has just found to be close to the present one.
    send(BrokerEvent::Target{app.name, window.frame});
    return {};
}

} // namespace marl
