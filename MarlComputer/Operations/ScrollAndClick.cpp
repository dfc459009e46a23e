// cu_scroll turns the wheel over an element of a snapshot or the middle of its window;
// cu_click_point clicks the control under a point picked on a screenshot.
#include "Adapters/ComputerPolicy.h"
#include "Operations/OperationSteps.h"

#include <cmath>

namespace marl::operations {

namespace {

ComputerError noControl()
{
    return ComputerError::stale(QStringLiteral("No accessible control matches that point in the addressed window. Observe again."));
}

// A missing value is refused like one out of range. The isfinite test is needed because NaN
// compares false with both bounds and would pass them. Both ends count: 0 and 1 are the edges of
// the image.
ComputerResult<double> fraction(const Params &params, const QString &key)
{
    MARL_TRY(value, params.number(key));
    if (!*value || !std::isfinite(**value) || **value < 0 || **value > 1)
        return fail(ComputerError::badRequest(QStringLiteral("x and y must be fractions of the screenshot from 0 to 1.")));
    return **value;
}

// An element whose info cannot be read counts as no document, so controlAtPoint keeps the hit and
// lets its own read of the info refuse it.
bool isDocument(Op &op, const AXHandle &element)
{
    const auto info = op.ax().info(element);
    return info && (info->role == u"AXWindow" || info->role == u"AXWebArea");
}

} // namespace

// Checks run twice: once before the cursor cue travels to the point, and again after that wait,
// since the window or page may have changed meanwhile. Only then does the wheel event go out.
// Unlike clickPoint, the result carries just the status, so the agent has to observe for itself
// what came into view.
Body scroll(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(snapshotId, requiredString(params, QStringLiteral("snapshotId"), 128));
    MARL_CO_TRY(ref, params.optionalString(QStringLiteral("ref"), 16));
    MARL_CO_TRY(directionName, requiredString(params, QStringLiteral("direction"), 8));
    const std::optional<ScrollDirection> direction = fromRaw<ScrollDirection>(*directionName);
    if (!direction)
        co_return fail(ComputerError::badRequest(QStringLiteral("direction must be up, down, left or right.")));
    MARL_CO_TRY(amount, params.integer(QStringLiteral("amount")));
    if (!*amount || **amount < 1 || **amount > 10)
        co_return fail(ComputerError::badRequest(QStringLiteral("amount must be 1 to 10.")));

    MARL_CO_TRY(lease, broker.activeLease(*taskId, true));
    MARL_CO_TRY(snapshot, broker.snapshots().take(*snapshotId, op.now()));
    MARL_CO_TRY(app, broker.resolveApp(snapshot->app.bundleId, *lease));
    // The snapshot's handles belong to the process it was taken from; the same bundle id under
    // another pid is a new process.
    if (app->pid != snapshot->app.pid)
        co_return fail(ComputerError::stale(app->name + QStringLiteral(" restarted. Observe again.")));
    MARL_CO_TRY(window, broker.sameWindow(snapshot->window));
    MARL_CO_CHECK(checkPage(op, *app, *window, *lease));
    MARL_CO_CHECK(checkPointer(*app, *window));
    // This point also stands when the element has no frame or its frame does not overlap the
    // window.
    QPointF point = window->frame.center();
    if (*ref) {
        const auto found = snapshot->elements.find(**ref);
        if (found == snapshot->elements.end())
            co_return fail(ComputerError::stale(**ref + QStringLiteral(" is not in that snapshot. Observe again.")));
        MARL_CO_TRY(info, liveElement(op, found->second, *window, false));
        // Over the part of the element that is in the window.
        if (info->frame) {
            // A list from y 500 to 1500 in a window from 0 to 800 is visible from 500 to 800, so
            // the wheel turns at y 650. The list's own centre, 1000, would be outside the window.
            const QRectF visible = info->frame->intersected(window->frame);
            if (!visible.isEmpty())
                point = visible.center();
        }
    }
    const CursorAction::Value cue = CursorAction::Scroll{*direction};
    broker.cueAction() = cue;
    broker.cueMoved() = true;
    broker.send(BrokerEvent::Cursor{CursorCue::Moving{point, cue}});
    // The operation is suspended here while the cursor travels. Nothing has been sent to the
    // application yet, so a cancellation at this point leaves it untouched.
    const bool led = co_await op.cursorLead();
    if (!led)
        co_return failCancelledOperation();
    MARL_CO_TRY(again, broker.sameWindow(snapshot->window));
    MARL_CO_CHECK(checkPage(op, *app, *again, *lease));
    // The wheel goes to whatever is at the point, so the element there must belong to this process
    // and this window. The test is for the window only: another element of the same window at the
    // point is accepted.
    const auto hit = op.ax().element(point, app->pid);
    if (!hit || hit->pid != app->pid || !belongsToWindow(op, hit->handle, *again))
        co_return fail(ComputerError::stale(QStringLiteral("Something covers that part of the window. Observe again.")));
    MARL_CO_CHECK(broker.prepareInput(*app, *again, *taskId, op.token));
    // Scrolling moves what the snapshots describe. They are dropped before the event, so they are
    // gone as well when the scroll call reports a failure.
    broker.snapshots().invalidateAll();
    if (broker.cueAction())
        broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});
    // One event carries the whole distance, 100 per step.
    const qint32 n = qint32(**amount * 100);
    qint32 dx = 0;
    qint32 dy = 0;
    // Up and left are positive, down and right negative, and one axis stays 0. An amount of 3 with
    // direction down gives dy = -300 and dx = 0; the largest amount, 10, gives 1000.
    switch (*direction) {
    case ScrollDirection::up: dy = n; break;
    case ScrollDirection::down: dy = -n; break;
    case ScrollDirection::left: dx = n; break;
    case ScrollDirection::right: dx = -n; break;
    }
    MARL_CO_CHECK(op.adapters.input->scroll(dx, dy, point, app->pid, *again));
    MARL_CO_SLEEP(op, op.configuration().settleMilliseconds);
    // The lease may have ended during the settle time. The agent then gets that error instead of
    // "done", although the wheel event already went out.
    MARL_CO_CHECK(broker.leases().owned(*taskId, op.now(), true));
    broker.leases().touch(op.now());
    co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)}};
}

// The control at the point is looked up twice. The first lookup decides whether the user must
// approve; the second, after prepareInput, confirms that the same control is still there. Only the
// second one is handed to actAtPoint.
Body clickPoint(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(screenshotId, requiredString(params, QStringLiteral("screenshotId"), 128));
    MARL_CO_TRY(x, fraction(params, QStringLiteral("x")));
    MARL_CO_TRY(y, fraction(params, QStringLiteral("y")));

    MARL_CO_TRY(lease, broker.activeLease(*taskId, true));
    MARL_CO_TRY(visual, broker.snapshots().takeVisual(*screenshotId, op.now()));
    MARL_CO_TRY(app, broker.resolveApp(visual->app.bundleId, *lease));
    if (app->pid != visual->app.pid)
        co_return fail(ComputerError::stale(app->name + QStringLiteral(" restarted. Observe again.")));
    MARL_CO_TRY(window, broker.sameWindow(visual->window));
    MARL_CO_CHECK(checkPage(op, *app, *window, *lease));
    MARL_CO_CHECK(checkPointer(*app, *window));
    // normalized() makes a negative width or height positive, so that the fractions run from the
    // left and top edges. With left 100 and width 800, x = 0.25 gives 300.
    const QRectF shown = visual->imageRect.normalized();
    const QPointF point(shown.left() + shown.width() * *x, shown.top() + shown.height() * *y);
    // The point comes from the rectangle stored with the screenshot, the frame from the window as
    // just looked up. Both must agree before the cursor moves.
    if (!containsPoint(window->frame, point))
        co_return fail(ComputerError::stale(QStringLiteral("That point is outside the ") + app->name + QStringLiteral(" window.")));

    broker.cueAction() = CursorAction::PointClick{};
    broker.cueMoved() = true;
    broker.send(BrokerEvent::Cursor{CursorCue::Moving{point, CursorAction::PointClick{}}});
    const bool led = co_await op.cursorLead();
    if (!led)
        co_return failCancelledOperation();
    MARL_CO_TRY(again, broker.sameWindow(visual->window));
    MARL_CO_CHECK(checkPage(op, *app, *again, *lease));
    MARL_CO_TRY(target, controlAtPoint(op, point, *app, *again));
    const bool asks = op.asksApproval(app->bundleId);
    // Nothing is clicked on this path. The approval is tied to the window's title and frame and to
    // the control's role and label, and its payload holds the exact point. The cue action is
    // cleared because no action follows here.
    if (target->consequential && asks) {
        broker.send(BrokerEvent::Cursor{CursorCue::Asking{point}});
        broker.cueAction().reset();
        ApprovalTarget approval = ApprovalTarget::make(*taskId, app->bundleId, app->pid, again->title, again->frame, target->role,
                                                       target->label, QStringLiteral("click_point"), std::nullopt);
        const QString quoted = target->label.isEmpty() ? QStringLiteral("that point") : QStringLiteral("“") + target->label + QStringLiteral("”");
        co_return broker.issueApproval(std::move(approval), ApprovalPayload::Point{point.x(), point.y()},
                                       QStringLiteral("Click ") + quoted + QStringLiteral(" in ") + app->name, *app);
    }
    MARL_CO_CHECK(broker.prepareInput(*app, *again, *taskId, op.token));
    MARL_CO_TRY(second, controlAtPoint(op, point, *app, *again));
    // The same handle is not enough: a button may keep it while its label changes from "Next" to
    // "Delete". A control that needs approval only since the first lookup is refused too, because
    // the user was not asked about it.
    if (!op.ax().same(second->handle, target->handle) || second->role != target->role || second->label != target->label
        || (second->consequential && asks))
        co_return fail(ComputerError::stale(QStringLiteral("Something else is at that point now. Nothing was done. Observe again.")));
    broker.snapshots().invalidateAll();
    if (broker.cueAction())
        broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});
    auto outcome = co_await actAtPoint(op, *second, point, *app, *again);
    if (!outcome)
        co_return std::unexpected(outcome.error());
    // As for an element action: the click's effect, once the program has shown it.
    co_return co_await finishInput(op, *taskId, app->bundleId, outcome->status, outcome->message, true);
}

// Neither the lease nor the need for approval is checked here, so callers settle both first. An
// empty Outcome from a press or a click means that the call was accepted, not that its effect was
// seen.
QCoro::Task<OperationResult<Outcome>> actAtPoint(Op &op, PointTarget target, QPointF point, RunningAppInfo app,
                                                 AXWindowInfo window)
{
    AXAccess &ax = op.ax();
    // A text field is focused rather than pressed. If setting the focus fails, the error is
    // returned and no click is tried in its place.
    if (target.info.isTextInput() && target.info.focusSettable) {
        MARL_CO_CHECK(ComputerBroker::check(ax.setBool(QStringLiteral("AXFocused"), true, target.handle), app));
        co_return co_await focusOutcome(op, target.handle, target.info, app);
    }
    const auto &actions = target.info.actions;
    // A program that runs actions inside the call gets the click itself (see pressByPointer).
    if (!ax.actsInCall(target.handle) && std::find(actions.begin(), actions.end(), QStringLiteral("AXPress")) != actions.end()) {
        const AXCallResult pressed = ax.perform(QStringLiteral("AXPress"), target.handle);
        // Only "unsupported" leads on to the pointer. Any other failure ends the action, so a
        // press that may have reached the control is not followed by a click that would activate
        // it again.
        if (pressed != AXCallResult::unsupported) {
            MARL_CO_CHECK(ComputerBroker::check(pressed, app));
            co_return Outcome{};
        }
    }
    MARL_CO_CHECK(checkPointer(app, window));
    // A click in the application in front reaches it; only a background target may ignore it.
    const auto front = op.adapters.apps->frontmost();
    // Read before the click, which may itself bring the application to the front. When the
    // application in front is not known, the target counts as a background one and the result is
    // uncertain.
    const bool background = !front || front->pid != app.pid;
    MARL_CO_CHECK(op.adapters.input->click(point, app.pid, window));
    if (!background)
        co_return Outcome{};
    co_return Outcome{ComputerStatus::uncertain,
                      QStringLiteral("Marl sent the click, but this app may ignore background input. Observe its effect before another action.")};
}

// The hit test is asked first, then the window's tree, then the hit again even if it is only the
// window or document. clickTarget then climbs from that element to the control around it. Each
// failure to find an enabled control gives the same stale error.
ComputerResult<PointTarget> controlAtPoint(Op &op, const QPointF &point, const RunningAppInfo &app, const AXWindowInfo &window)
{
    AXAccess &ax = op.ax();
    if (!window.accessible) {
        // Nothing to read: the point of the window itself is the target.
        if (!containsPoint(window.frame, point))
            return fail(noControl());
        // This info lists no actions, so actAtPoint finds no AXPress to use. The label stays
        // empty, and approval depends on the application alone.
        AXElementInfo info;
        info.role = QStringLiteral("AXWindow");
        info.enabled = true;
        info.frame = window.frame;
        return PointTarget{window.handle, info, info.role, QString(), ComputerPolicy::requiresInputApproval(app.bundleId)};
    }
    // A hit test that stops at the window or its document found no control there, which the
    // tree may still show: Gecko's, asked while it updates its page after typed text, answered
    // its window at a button's centre and the button a moment later.
    std::optional<AXHandle> element;
    std::optional<AXHandle> hitHere;
    // An element of another process or window is not kept, so the fallback below cannot choose it.
    if (const auto hit = ax.element(point, app.pid); hit && hit->pid == app.pid && belongsToWindow(op, hit->handle, window))
        hitHere = hit->handle;
    if (hitHere && !ax.same(*hitHere, window.handle) && !isDocument(op, *hitHere))
        element = hitHere;
    else
        element = treeElement(op, point, app, window);
    // Where the tree has no control either, the window itself is at the point.
    if (!element)
        element = hitHere;
    if (!element)
        return fail(noControl());
    const auto info = ax.info(*element);
    if (!info || !info->enabled)
        return fail(noControl());
    auto target = clickTarget(op, *element);
    // The control may be a parent of the element that was hit, so it is checked in its own right.
    // Its frame must hold the point, since a label can reach beyond the control it belongs to.
    if (!target || !target->info.enabled || !target->info.frame || !containsPoint(*target->info.frame, point)
        || !belongsToWindow(op, target->handle, window))
        return fail(noControl());
    // Either of the two may be the password field, as the climb can start inside one or end on
    // one.
    if (info->secure || target->info.secure)
        return fail(ComputerError::blocked(BlockReason::secureField, QStringLiteral("Marl does not operate password fields.")));
    // This can only add the need for approval; what clickTarget decided is not cleared.
    if (ComputerPolicy::requiresInputApproval(app.bundleId))
        target->consequential = true;
    return *target;
}

// Climbs at most five parents and settles on the nearest control: for a text in a button in a
// group, the button. If no parent has a control role, the element itself stays the target.
std::optional<PointTarget> clickTarget(Op &op, const AXHandle &element)
{
    AXAccess &ax = op.ax();
    const auto info = ax.info(element);
    if (!info)
        return std::nullopt;
    QString label = !info->label.isEmpty() ? info->label : ax.stringValue(element).value_or(QString());
    AXHandle target = element;
    AXElementInfo targetInfo = *info;
    AXHandle current = element;
    // A click on a label, image or group inside a button is a click on the button.
    for (int step = 0; step < 5; ++step) {
        const auto parent = ax.parent(current);
        if (!parent)
            break;
        const auto parentInfo = ax.info(*parent);
        if (!parentInfo)
            break;
        // Once the target is a control this no longer holds, so a control further out cannot
        // replace it. The label moves with the target, even when the control's own label is empty.
        if (controlRoles().contains(parentInfo->role) && !controlRoles().contains(targetInfo.role)) {
            target = *parent;
            targetInfo = *parentInfo;
            label = parentInfo->label;
        }
        if (parentInfo->role == u"AXWindow")
            break;
        current = *parent;
    }
    // The policy gets the whole label; only the returned copy is cut to 160 characters.
    const bool consequential = ComputerPolicy::activationNeedsApproval(targetInfo.role, label, false, false);
    return PointTarget{target, targetInfo, targetInfo.role, firstCharacters(label, 160), consequential};
}

} // namespace marl::operations
