// cu_open_url, cu_open_app, cu_wait and cu_capture, and the adoption of a window a key opened.
#include "Adapters/ComputerPolicy.h"
#include "Operations/OperationSteps.h"

namespace marl::operations {

namespace {

// The window found after an open becomes the application's window and the keyboard target;
// none found forgets both.
void adopt(Op &op, const QString &bundleId, qint32 pid, const std::optional<AXWindowInfo> &window)
{
    // The two records change together. An empty look resets the broker's one keyboard target even
    // when it belonged to another application, so later keys are not aimed at a window this look
    // did not confirm.
    if (window) {
        op.broker.keyboardTarget() = ComputerBroker::KeyboardTarget{pid, *window};
        op.broker.appWindows().insert_or_assign(bundleId, ComputerBroker::AppWindow{pid, *window});
    } else {
        op.broker.keyboardTarget().reset();
        op.broker.appWindows().erase(bundleId);
    }
}

// The window of the application asked for: where its process shows other applications' windows
// too (LibreOffice's Writer opened beside its Calc), the one in front may be another's, and its
// own is one the broker counts as the application's.
std::optional<AXWindowInfo> ownWindow(Op &op, const RunningAppInfo &app, bool &othersShown)
{
    // An empty target is returned as it is and leaves othersShown alone, so the caller can tell
    // "no window at all" from "only another application's window".
    const auto target = op.ax().targetWindow(app.pid);
    if (!target || !op.broker.otherAppOf(app, *target))
        return target;
    othersShown = true;
    // The first accessible window that is not minimized wins. One that accessibility cannot read
    // is passed over here, so in a shared process the caller sees no window rather than an
    // unreadable one.
    for (const AXWindowInfo &window : op.broker.windowsOf(app)) {
        if (window.accessible && !window.minimized)
            return window;
    }
    return std::nullopt;
}

// How long an application started into a process that shows another's windows is left to show
// its own before it is started again.
constexpr qint64 besideLaunchMilliseconds = 60000;

} // namespace

// Takes one of two routes after the shared checks: a file manager gets a folder URL and the result
// is verified, a browser gets a page address and the result is only reported as accepted. Both
// routes check the lease before the open and its ownership again afterwards, because the task can
// lose it during the wait.
Body openURL(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(app, requiredString(params, QStringLiteral("app"), 155));
    MARL_CO_TRY(text, requiredString(params, QStringLiteral("url"), 2000));
    MARL_CO_TRY(lease, broker.activeLease(*taskId, true));
    MARL_CO_CHECK(ComputerPolicy::checkApp(*app, op.allowedApps(), lease->apps));
    // Strict parsing leaves malformed text invalid instead of repairing it, and both routes below
    // refuse an invalid URL.
    const QUrl url(*text, QUrl::StrictMode);

    if (ComputerPolicy::isFileManager(*app)) {
        // A bare path such as /tmp/work parses as a URL but has no scheme, so it is refused here.
        // The adapter then decides whether the target is an ordinary folder.
        if (!url.isValid() || url.scheme().isEmpty() || !op.adapters.apps->isOrdinaryFolder(url))
            co_return fail(ComputerError::badRequest(
                QStringLiteral("The file manager needs a file URL for an existing folder, not an app or document package.")));
        MARL_CO_CHECK(broker.checkSecureInput());
        auto opened = co_await op.adapters.apps->openURL(url, *app);
        // Cancellation is tested before the result of the open, because the broker may be gone
        // after a cancelled wait and the lines below use it.
        MARL_CO_ALIVE(op);
        MARL_CO_CHECK(opened);
        MARL_CO_CHECK(broker.leases().owned(*taskId, op.now(), true));
        // Snapshots taken before the open are dropped even if the folder is not verified later,
        // since the desktop has already been asked to change.
        broker.snapshots().invalidateAll();
        broker.leases().setCurrentApp(*app);
        auto verified = co_await followFolder(op, url, *opened);
        // Three endings are kept apart: an error is passed on, true means the folder was
        // confirmed, and false becomes an uncertain status rather than a failure, because the open
        // itself went through.
        if (!verified)
            co_return std::unexpected(verified.error());
        if (*verified)
            co_return co_await finishInput(op, *taskId, *app, ComputerStatus::done,
                                           QStringLiteral("The file manager opened the requested folder. To move selected items, copy them "
                                                          "with cmd+c, open the destination in the file manager, then press cmd+alt+v."),
                                           true);
        co_return co_await finishInput(op, *taskId, *app, ComputerStatus::uncertain,
                                       QStringLiteral("The folder window is not verified. Observe the file manager before another action."),
                                       false);
    }

    if (!ComputerPolicy::isBrowser(*app) || !ComputerPolicy::normalizedOrigin(*text) || !url.isValid())
        co_return fail(ComputerError::badRequest(QStringLiteral("Use an installed browser and a full http or https URL.")));
    // The page is compared with the lease's origins before anything is opened, so a refusal leaves
    // the browser as it was.
    MARL_CO_CHECK(ComputerPolicy::checkPage(*text, lease->origins));
    MARL_CO_CHECK(broker.checkSecureInput());
    auto opened = co_await op.adapters.apps->openURL(url, *app);
    MARL_CO_ALIVE(op);
    MARL_CO_CHECK(opened);
    MARL_CO_CHECK(broker.leases().owned(*taskId, op.now(), true));
    broker.snapshots().invalidateAll();
    broker.leases().setCurrentApp(*app);
    // One look: the page's load is judged by the next observation.
    op.ax().prepare(opened->pid, *app);
    // If the browser has no window at this single look, adopt clears its old window and the
    // keyboard target, and the call still answers done.
    adopt(op, *app, opened->pid, op.ax().targetWindow(opened->pid));
    broker.leases().touch(op.now());
    co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)},
                     {QStringLiteral("app"), *app},
                     {QStringLiteral("message"), "The desktop accepted the URL. Observe the destination to verify it loaded."}};
}

// Brings up an application and waits for its window. A running application that already shows its
// own window is not launched again; it goes straight to the polling loop, which then usually ends
// at its first look.
Body openApp(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(app, requiredString(params, QStringLiteral("app"), 155));
    MARL_CO_TRY(lease, broker.activeLease(*taskId, true));
    MARL_CO_CHECK(ComputerPolicy::checkApp(*app, op.allowedApps(), lease->apps));
    MARL_CO_CHECK(broker.checkSecureInput());

    std::optional<RunningAppInfo> info = op.adapters.apps->running(*app);
    // An application that is not running, or runs without a window, leaves this empty and is
    // launched below in the ordinary way, with beside false.
    const auto shown = info ? op.ax().targetWindow(info->pid) : std::nullopt;
    // A process that shows only other applications' windows (Calc's, of the LibreOffice that
    // Writer runs in) is not showing this one: its entry is started again, and hands it on.
    // Once only: its window may take many seconds to come.
    bool beside = shown && op.broker.otherAppOf(*info, *shown) && op.broker.windowsOf(*info).empty();
    if (beside) {
        const auto last = broker.launchedBeside().find(*app);
        // The minute counts from the last start, since a skipped start does not renew the entry.
        // With a start 10 seconds ago, 10000 is below 60000, so beside turns false, nothing is
        // launched and the loop below just keeps looking. After 60 seconds or more the entry is
        // overwritten and the launch is repeated.
        if (last != broker.launchedBeside().end() && last->second.msecsTo(op.now()) < besideLaunchMilliseconds)
            beside = false;
        else
            broker.launchedBeside().insert_or_assign(*app, op.now());
    }
    if (!shown || beside) {
        auto launched = co_await op.adapters.apps->launch(*app, beside);
        MARL_CO_ALIVE(op);
        MARL_CO_CHECK(launched);
        // The launched process replaces what was read before, since its pid may differ. Past this
        // block info is always set: skipping the launch requires a shown window, which requires a
        // running application.
        info = *launched;
    }
    MARL_CO_CHECK(broker.leases().owned(*taskId, op.now(), true));
    broker.snapshots().invalidateAll();
    broker.leases().setCurrentApp(*app);

    std::optional<AXWindowInfo> window;
    bool othersShown = false;
    // An accessible window ends the loop at once, an unreadable one from the eleventh look, after
    // ten sleeps of 100 ms. With no window there are 30 looks, and the loop gives up after the
    // thirtieth sleep, about three seconds in all.
    for (int sleeps = 0;;) {
        op.ax().prepare(info->pid, *app);
        window = ownWindow(op, *info, othersShown);
        // A program that shows nothing to accessibility yet may still register: a second, then
        // its plain window stands.
        if ((window && (window->accessible || sleeps >= 10)) || sleeps == 30)
            break;
        MARL_CO_SLEEP(op, 100);
        ++sleeps;
        if (sleeps == 30)
            break;
    }
    broker.leases().touch(op.now());
    // Runs before the failures below, so an open that found no window also forgets the
    // application's earlier one.
    adopt(op, *app, info->pid, window);
    // othersShown stays true once any look has set it. It separates a slow start inside a shared
    // process, which is uncertain and worth waiting for, from an application that showed nothing,
    // which is stale.
    if (!window && othersShown)
        co_return fail(ComputerError::uncertain(info->name + QStringLiteral(" has not shown its window yet; its program shows "
                                                                          "another application's. No input was sent. Wait, then "
                                                                          "observe it.")));
    if (!window)
        co_return fail(ComputerError::stale(info->name + QStringLiteral(" did not open a window. No input was sent.")));
    broker.send(BrokerEvent::Target{info->name, window->frame});
    Result result{{QStringLiteral("status"), rawValue(ComputerStatus::done)},
                  {QStringLiteral("app"), *app},
                  {QStringLiteral("window"), ComputerJSON::object({{QStringLiteral("title"), window->title},
                                                                   {QStringLiteral("frame"), ComputerJSON::frame(window->frame)}})}};
    // An unreadable window still counts as opened. The accessible field is added just in this
    // case, so its absence means the window can be read.
    if (!window->accessible) {
        result.insert_or_assign(QStringLiteral("accessible"), false);
        result.insert_or_assign(QStringLiteral("message"),
                                info->name + QStringLiteral(" cannot be read through accessibility. Observe it with a "
                                                            "screenshot and use cu_click_point."));
    }
    co_return result;
}

Body wait(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(ms, params.integer(QStringLiteral("ms")));
    // The outer value is the parse result and the inner one the optional number, so a missing ms
    // is refused like one out of range. Both 0 and 3000 pass; 3001 does not.
    if (!*ms || **ms < 0 || **ms > 3000)
        co_return fail(ComputerError::badRequest(QStringLiteral("ms must be 0 to 3000.")));
    MARL_CO_CHECK(broker.activeLease(*taskId, false));
    MARL_CO_SLEEP(op, **ms);
    // The lease may have ended during the sleep, so ownership is checked again before it is
    // touched with the time at the end of the wait.
    MARL_CO_CHECK(broker.leases().owned(*taskId, op.now(), true));
    broker.leases().touch(op.now());
    co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)}};
}

// Captures the window of whichever application is in front, not one the caller names. The checks
// on lease, application and page are made before the image is taken and repeated after it, and the
// image is returned only when both rounds pass.
Body capture(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(target, requiredString(params, QStringLiteral("target"), 16));
    if (*target != u"screen" && *target != u"front_window")
        co_return fail(ComputerError::badRequest(QStringLiteral("target must be screen or front_window.")));
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(lease, broker.activeLease(*taskId, false));
    // Refused after the lease check, so a request without an active lease gets that failure first.
    if (*target == u"screen")
        co_return fail(ComputerError::blocked(BlockReason::appNotAllowed,
                                              QStringLiteral("Full-screen capture is not available. Observe an enabled app "
                                                             "within this task to capture its window.")));
    MARL_CO_CHECK(broker.checkSecureInput());
    if (!op.adapters.capture->hasPermission())
        co_return fail(ComputerError::needsPermission(PermissionKind::screenRecording));
    const QString id = ComputerBroker::newLowerUUID();
    const auto front = op.adapters.apps->frontmost();
    if (!front)
        co_return fail(ComputerError::stale(QStringLiteral("No app is in front.")));
    // Only an application of the task's lease can be captured, and only when it is in front.
    MARL_CO_CHECK(ComputerPolicy::checkApp(front->bundleId, op.allowedApps(), lease->apps));
    const auto window = op.ax().targetWindow(front->pid);
    // Where the process shows several applications, only the one in front's own window.
    if (!window || broker.otherAppOf(*front, *window))
        co_return fail(ComputerError::stale(front->name + QStringLiteral(" has no open window.")));
    MARL_CO_CHECK(checkPage(op, *front, *window, *lease));
    auto image = co_await op.adapters.capture->captureWindow(front->pid, window->frame, window->title);
    MARL_CO_ALIVE(op);
    MARL_CO_CHECK(image);
    // The lease is read afresh, because its applications and origins may have changed while the
    // image was being made.
    MARL_CO_TRY(still, broker.activeLease(*taskId, false));
    MARL_CO_CHECK(ComputerPolicy::checkApp(front->bundleId, op.allowedApps(), still->apps));
    // The same bundle id under another pid means a new process: captured as pid 400 and now
    // running as 412, the image is discarded.
    if (const auto running = op.adapters.apps->running(front->bundleId); !running || running->pid != front->pid)
        co_return fail(ComputerError::stale(QStringLiteral("The app restarted during capture. Observe again.")));
    // The page check uses the window as it is now, so an image is also withheld when the window
    // moved to a page outside the lease during the capture.
    MARL_CO_TRY(now, broker.sameWindow(*window));
    MARL_CO_CHECK(checkPage(op, *front, *now, *still));
    co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)},
                     {QStringLiteral("screenshot"), ComputerJSON::object({{QStringLiteral("id"), id},
                                                                          {QStringLiteral("mediaType"), "image/jpeg"},
                                                                          {QStringLiteral("data"), QString::fromLatin1(image->jpeg.toBase64())},
                                                                          {QStringLiteral("width"), image->width},
                                                                          {QStringLiteral("height"), image->height}})},
                     {QStringLiteral("app"), front->name},
                     {QStringLiteral("bundleId"), front->bundleId},
                     {QStringLiteral("title"), window->title}};
}

// After the settle time, adopts the focused window if it is not among those in previous; with an
// empty list, any focused window counts as new. Finding nothing to adopt is a success, and only a
// cancelled sleep fails. The application and the list are taken by value so that the coroutine
// keeps its own copies across the sleep.
QCoro::Task<OperationResult<void>> followNewWindow(Op &op, RunningAppInfo app, std::vector<AXWindowInfo> previous)
{
    MARL_CO_SLEEP(op, op.configuration().settleMilliseconds);
    AXAccess &ax = op.ax();
    const auto focused = ax.focusedWindow(app.pid);
    if (!focused)
        co_return OperationResult<void>{};
    for (const AXWindowInfo &window : previous) {
        if (ax.same(window.handle, *focused))
            co_return OperationResult<void>{};
    }
    const auto info = ax.windowInfo(*focused);
    // Unlike adopt, a window that does not qualify leaves the existing keyboard target and
    // application window in place.
    if (!info || info->minimized || op.broker.otherAppOf(app, *info))
        co_return OperationResult<void>{};
    op.broker.appWindows().insert_or_assign(app.bundleId, ComputerBroker::AppWindow{app.pid, *info});
    op.broker.keyboardTarget() = ComputerBroker::KeyboardTarget{app.pid, *info};
    co_return OperationResult<void>{};
}

} // namespace marl::operations
