// cu_approve: carries out an action the user approved, once, after checking that the
// application, the window and the approved control, field or point are still what was approved.
#include "Adapters/ComputerPolicy.h"
#include "Operations/OperationSteps.h"

namespace marl::operations {

namespace {

ComputerError changed(const char *message)
{
    return ComputerError::stale(QString::fromUtf8(message));
}

// The target as it reads now, with the approved action unchanged.
ApprovalTarget liveTarget(const QString &taskId, const RunningAppInfo &app, const AXWindowInfo &window, const QString &role,
                          const QString &label, const ApprovalTarget &approved, const std::optional<QString> &text)
{
    return ApprovalTarget::make(taskId, app.bundleId, app.pid, window.title, window.frame, role, label, approved.action, text);
}

// The lease steps of an approval: a paused lease of the task is resumed by it.
ComputerResult<ComputerLease> approvalLease(Op &op, const QString &taskId)
{
    ComputerBroker &broker = op.broker;
    broker.expireLease();
    const QDateTime now = op.now();
    const auto &current = broker.leases().current();
    if (!current || current->taskId != taskId) {
        if (const auto reason = broker.leases().endedReason(taskId, now))
            return fail(ComputerError::stopped(*reason));
    }
    if (!current)
        return fail(ComputerError::noLease(QStringLiteral("Start a lease with cu_lease_start first.")));
    if (current->taskId != taskId)
        return fail(ComputerError::leaseMismatch());
    if (current->state == LeaseState::paused) {
        MARL_CHECK(broker.resumeChecks());
        broker.leases().resume(op.now());
        broker.send(BrokerEvent::LeaseChanged{broker.leases().summary()});
    }
    return broker.activeLease(taskId, true);
}

struct Focus {
    QString role;
    QString label;
    std::optional<AXElementInfo> info;
};

Focus focusOf(Op &op, const RunningAppInfo &app)
{
    Focus focus;
    if (const auto element = op.ax().focusedElement(app.pid)) {
        focus.info = op.ax().info(*element);
        if (focus.info) {
            focus.role = focus.info->role;
            focus.label = focus.info->label;
        }
    }
    return focus;
}

Body approveElement(Op &op, QString taskId, ApprovalTarget approved, ApprovalPayload::Element payload, RunningAppInfo app,
                    AXWindowInfo window, ComputerLease lease)
{
    ComputerBroker &broker = op.broker;
    constexpr const char *moved = "The approved control changed or moved. Nothing was done. Observe again.";
    const AXTreeRead read = op.ax().readTree(window.handle, app.pid, op.configuration().treeLimits);
    std::vector<const AXTreeItem *> candidates;
    for (const AXTreeItem &item : read.items) {
        if (item.actionable && item.info.role == approved.role && item.info.label == approved.label)
            candidates.push_back(&item);
    }
    if (candidates.size() != 1)
        co_return fail(changed(moved));
    const AXHandle handle = candidates.front()->handle;
    AXElementInfo info = candidates.front()->info;
    if (!liveTarget(taskId, app, window, info.role, info.label, approved, payload.text).matches(approved))
        co_return fail(changed(moved));
    const bool select = payload.action == ElementAction::select;
    if (!info.enabled || !info.frame || (!select && !info.frame->intersects(window.frame)))
        co_return fail(changed(moved));

    broker.cueAction() = payload.action == ElementAction::focus || payload.action == ElementAction::setValue
                             ? CursorAction::Value(CursorAction::Write{})
                             : CursorAction::Value(CursorAction::Press{});
    if (const auto point = ComputerBroker::cursorPoint(payload.action, info.frame)) {
        broker.cueMoved() = true;
        broker.send(BrokerEvent::Cursor{CursorCue::Moving{*point, *broker.cueAction()}});
    }
    const bool led = co_await op.cursorLead();
    if (!led)
        co_return failCancelledOperation();
    if (broker.cueMoved()) {
        MARL_CO_CHECK(windowStill(op, window, app, lease));
        // A field named by the text beside it (an unnamed spin button) reads no label of its own.
        auto fresh = op.ax().info(handle);
        if (!fresh || fresh->role != approved.role || (fresh->label != approved.label && !fresh->label.isEmpty())
            || !fresh->enabled || !fresh->frame || !WindowMatch::close(*info.frame, *fresh->frame))
            co_return fail(changed(moved));
        fresh->label = info.label;
        info = *fresh;
    }
    // A password field is never operated, approved or not.
    MARL_CO_CHECK(decide(op, payload.action, info, payload.text, app.bundleId));
    MARL_CO_CHECK(broker.prepareInput(app, window, taskId, op.token));
    broker.snapshots().invalidateAll();
    if (broker.cueAction())
        broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});
    auto outcome = co_await perform(op, payload.action, handle, info, payload.text, app, window);
    if (!outcome)
        co_return std::unexpected(outcome.error());
    co_return co_await finishInput(op, taskId, app.bundleId, outcome->status, outcome->message, true);
}

Body approveKey(Op &op, QString taskId, ApprovalTarget approved, ApprovalPayload::Value payload, Keystroke keystroke,
                RunningAppInfo app, AXWindowInfo window, ComputerLease lease)
{
    ComputerBroker &broker = op.broker;
    constexpr const char *moved = "The focused field changed. Nothing was done. Observe again.";
    Focus focus = focusOf(op, app);
    if (!liveTarget(taskId, app, window, focus.role, focus.label, approved, std::nullopt).matches(approved))
        co_return fail(changed(moved));
    broker.cueAction() = CursorAction::Key{};
    if (focus.info) {
        if (const auto point = focusCuePoint(*focus.info)) {
            broker.cueMoved() = true;
            broker.send(BrokerEvent::Cursor{CursorCue::Moving{*point, CursorAction::Key{}}});
        }
    }
    if (broker.cueMoved()) {
        const bool led = co_await op.cursorLead();
        if (!led)
            co_return failCancelledOperation();
        if (broker.cueMoved()) {
            MARL_CO_CHECK(windowStill(op, window, app, lease));
            focus = focusOf(op, app);
            if (!liveTarget(taskId, app, window, focus.role, focus.label, approved, std::nullopt).matches(approved))
                co_return fail(changed(moved));
        }
    }
    MARL_CO_CHECK(broker.prepareInput(app, window, taskId, op.token));
    broker.snapshots().invalidateAll();
    if (broker.cueAction())
        broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});
    auto outcome = co_await performKey(op, keystroke, app, window, lease, payload);
    if (!outcome)
        co_return std::unexpected(outcome.error());
    co_return co_await finishInput(op, taskId, app.bundleId, outcome->status, outcome->message, true);
}

Body approvePoint(Op &op, QString taskId, ApprovalTarget approved, ApprovalPayload::Point payload, RunningAppInfo app,
                  AXWindowInfo window, ComputerLease lease)
{
    ComputerBroker &broker = op.broker;
    constexpr const char *elsewhere = "The approved point shows something else now. Nothing was done. Observe again.";
    const QPointF point(payload.x, payload.y);
    if (!containsPoint(window.frame, point))
        co_return fail(changed("The approved point is outside the window now. Nothing was done. Observe again."));
    broker.cueAction() = CursorAction::PointClick{};
    broker.cueMoved() = true;
    broker.send(BrokerEvent::Cursor{CursorCue::Moving{point, CursorAction::PointClick{}}});
    const bool led = co_await op.cursorLead();
    if (!led)
        co_return failCancelledOperation();
    MARL_CO_CHECK(windowStill(op, window, app, lease));
    MARL_CO_TRY(first, controlAtPoint(op, point, app, window));
    if (!liveTarget(taskId, app, window, first->role, first->label, approved, std::nullopt).matches(approved))
        co_return fail(changed(elsewhere));
    MARL_CO_CHECK(broker.prepareInput(app, window, taskId, op.token));
    MARL_CO_TRY(target, controlAtPoint(op, point, app, window));
    if (!liveTarget(taskId, app, window, target->role, target->label, approved, std::nullopt).matches(approved))
        co_return fail(changed(elsewhere));
    broker.snapshots().invalidateAll();
    if (broker.cueAction())
        broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});

    auto outcome = co_await actAtPoint(op, *target, point, app, window);
    if (!outcome)
        co_return std::unexpected(outcome.error());
    co_return co_await finishInput(op, taskId, app.bundleId, outcome->status, outcome->message, true);
}

} // namespace

ComputerResult<void> windowStill(Op &op, const AXWindowInfo &window, const RunningAppInfo &app, const ComputerLease &lease)
{
    const auto now = op.ax().windowInfo(window.handle);
    if (!now || !WindowMatch::close(now->frame, window.frame))
        return fail(ComputerError::stale(QStringLiteral("The window moved or closed. Nothing was done. Observe again.")));
    MARL_CHECK(checkPage(op, app, window, lease));
    return {};
}

std::optional<QPointF> focusCuePoint(const AXElementInfo &info)
{
    if (!info.frame)
        return std::nullopt;
    const QRectF frame = info.frame->normalized();
    if (info.isTextInput())
        return QPointF(frame.left() + std::min(frame.width() * 0.25, 12.0), frame.center().y());
    return frame.center();
}

Body approve(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(taskId, params.string(QStringLiteral("taskId"), 128));
    if (!BrokerProtocol::isRequestId(*taskId))
        co_return fail(ComputerError::badRequest(QStringLiteral("taskId is not valid.")));
    MARL_CO_TRY(approvalId, params.string(QStringLiteral("approvalId"), 128));
    MARL_CO_TRY(lease, approvalLease(op, *taskId));
    // Used up before anything is compared, so one approval can never act twice.
    MARL_CO_TRY(record, broker.approvals().take(*approvalId, *taskId, op.now()));
    const ApprovalTarget &approved = record->target;
    MARL_CO_TRY(app, broker.resolveApp(approved.bundleId, *lease));
    if (app->pid != approved.pid)
        co_return fail(ComputerError::stale(app->name + QStringLiteral(" restarted. Observe again.")));
    MARL_CO_TRY(window, broker.targetWindow(*app));
    MARL_CO_CHECK(checkPage(op, *app, *window, *lease));

    if (const auto *element = std::get_if<ApprovalPayload::Element>(&record->payload))
        co_return co_await approveElement(op, *taskId, approved, *element, *app, *window, *lease);
    if (const auto *key = std::get_if<ApprovalPayload::Key>(&record->payload))
        co_return co_await approveKey(op, *taskId, approved, record->payload, key->keystroke, *app, *window, *lease);
    if (const auto *move = std::get_if<ApprovalPayload::FinderMove>(&record->payload))
        co_return co_await approveKey(op, *taskId, approved, record->payload, move->keystroke, *app, *window, *lease);
    if (const auto *typed = std::get_if<ApprovalPayload::TypedText>(&record->payload)) {
        constexpr const char *moved = "The approved text field changed. Nothing was typed. Observe again.";
        const Focus focus = focusOf(op, *app);
        // A window without accessibility has no field: its text was approved for the window.
        const bool keysOnly = !window->accessible;
        if ((!focus.info && !keysOnly) || !liveTarget(*taskId, *app, *window, focus.role, focus.label, approved, typed->text).matches(approved))
            co_return fail(changed(moved));
        Params typing(ComputerJSON::Object{{QStringLiteral("taskId"), *taskId}, {QStringLiteral("text"), typed->text}});
        co_return co_await typeText(op, std::move(typing), approved);
    }
    const auto point = std::get<ApprovalPayload::Point>(record->payload);
    co_return co_await approvePoint(op, *taskId, approved, point, *app, *window, *lease);
}

} // namespace marl::operations
