// cu_type: text into the focused field of the lease's application, in small chunks with every
// gate checked again before each one; a web address into a browser's address entry in one write.
#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/InputSynth.h"
#include "Operations/OperationSteps.h"
#include "Runtime/Text.h"

namespace marl::operations {

namespace {

// The longest field read back after every chunk, in UTF-16 units.
constexpr qsizetype strayCheckLimit = 4096;
// How often one chunk is typed again over a completion it left behind.
constexpr int strayRetypes = 2;

ComputerError focusMoved(const RunningAppInfo &app)
{
    return ComputerError::stale(QStringLiteral("The focus moved in ") + app.name + QStringLiteral(". Nothing was typed. Observe again."));
}

// A focus that could not be read in time is not a focus that moved, nor one that is missing.
ComputerError focusUnread(const RunningAppInfo &app)
{
    return ComputerError::stale(app.name + QStringLiteral(" did not answer in time, so Marl could not read where its keyboard focus "
                                                          "is. Nothing was typed. Observe again."));
}

bool takesText(const AXElementInfo &info)
{
    return AXElementInfo::textRoles().contains(info.role) || info.subrole == QStringLiteral("AXSearchField") || info.valueSettable
           || info.role == u"AXWebArea";
}

// Where the focus is in an area that exposes none of its content (gnumeric's sheet), the answer
// says so and names the text fields the window does expose, instead of sending the agent to focus
// a field inside the area that does not exist. No key the agent may send types text, so keys are
// not offered.
std::optional<ComputerError> opaqueFocus(Op &op, const RunningAppInfo &app, const AXWindowInfo &window)
{
    const AXTreeRead read = op.ax().readTree(window.handle, app.pid, op.configuration().treeLimits);
    if (!read.focusedOpaque)
        return std::nullopt;
    QStringList fields;
    for (const AXTreeItem &item : read.items) {
        if (!item.info.isTextInput() || item.info.secure || !item.info.enabled)
            continue;
        if (fields.size() == 4) {
            fields.append(QStringLiteral("more"));
            break;
        }
        const QString value = firstCharacters(item.info.value.value_or(QString()).trimmed(), 40);
        if (!item.info.label.isEmpty())
            fields.append(u'"' + firstCharacters(item.info.label, 60) + u'"');
        else if (!value.isEmpty())
            fields.append(QStringLiteral("a field showing \"") + value + u'"');
        else
            fields.append(QStringLiteral("an empty field"));
    }
    QString message = QStringLiteral("The focused area of ") + app.name
                      + QStringLiteral(" exposes none of its content to accessibility (such as a sheet's cells or a drawing), so "
                                       "Marl cannot read it or type into it. Nothing was typed.");
    if (fields.isEmpty())
        message += QStringLiteral(" This window exposes no text field; observe with a screenshot to see it.");
    else
        message += QStringLiteral(" The text fields this window exposes: ") + fields.join(QStringLiteral(", "))
                   + QStringLiteral(". Focus one with cu_act first.");
    return ComputerError::stale(message);
}

ComputerResult<void> fieldCheck(const AXElementInfo &info, const RunningAppInfo &app, const QString &text)
{
    if (info.secure)
        return fail(ComputerError::blocked(BlockReason::secureField, QStringLiteral("Marl does not type into password fields.")));
    if (!takesText(info))
        return fail(ComputerError::stale(QStringLiteral("The focused element in ") + app.name
                                         + QStringLiteral(" is not a text field. Focus one with cu_act first.")));
    // Where Return may send or submit, a line break is refused as well.
    const bool inCompose = ComputerPolicy::isComposeField(app.bundleId, info.role, info.subrole, info.label)
                           || ComputerPolicy::returnMaySubmit(app.bundleId, info.role, info.subrole, info.label, info.isTextInput());
    return ComputerPolicy::checkType(text, inCompose);
}

QString stoppedAfter(qsizetype typed, qsizetype total)
{
    return QString::number(typed) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" characters. Observe before you type again.");
}

// A chunk that failed after others went out: the failure's cause, then how much of the text is
// typed. The poster speaks of its own chunk only ("Nothing was typed."), which is no longer true
// of the text.
ComputerError chunkFailedAfter(const ComputerError &error, qsizetype typed, qsizetype total)
{
    QString cause = error.message;
    for (bool cut = true; cut;) {
        cut = false;
        for (const QLatin1String tail : {QLatin1String(" Observe again."), QLatin1String(" No key was sent."),
                                             QLatin1String(" Nothing was typed.")}) {
            if (cause.endsWith(tail) && cause.size() > tail.size()) {
                cause.chop(tail.size());
                cut = true;
            }
        }
    }
    return ComputerError::uncertain(cause + QStringLiteral(" Marl stopped after ") + stoppedAfter(typed, total));
}

// Once a chunk went out, a refusal counts what is typed; a lease that ended (the user's stop, a
// lock) keeps its stop, which the agent must see as it is.
ComputerError refusedAfter(const ComputerError &error, qsizetype typed, qsizetype total)
{
    if (typed == 0 || error.status() == ComputerStatus::stopped)
        return error;
    return chunkFailedAfter(error, typed, total);
}

// The gates every chunk passes again: the lease (an Escape from the user or a lock ends it, which
// shows here), secure input and the desktop.
ComputerResult<void> chunkGates(Op &op, const QString &taskId, qsizetype typed, qsizetype total)
{
    ComputerBroker &broker = op.broker;
    if (auto owned = broker.leases().owned(taskId, op.now(), true); !owned)
        return fail(refusedAfter(owned.error(), typed, total));
    if (op.adapters.system->secureInputEnabled()) {
        broker.endLease(StopReason::secureInput);
        return fail(ComputerError::stopped(StopReason::secureInput));
    }
    if (const DesktopCondition desktop = op.adapters.system->desktop(); desktop != DesktopCondition::available) {
        if (typed == 0)
            return fail(ComputerError::unavailable(desktop));
        return fail(ComputerError::uncertain(explanation(desktop) + QStringLiteral(" Marl stopped after ") + stoppedAfter(typed, total)));
    }
    return {};
}

// Whether the focus is still on the element typing goes to.
ComputerResult<void> focusStays(AXAccess &ax, const RunningAppInfo &app, const AXHandle &element, qsizetype typed, qsizetype total)
{
    const AXAccess::FocusRead now = ax.readFocus(app.pid);
    if (now.element && ax.same(*now.element, element))
        return {};
    if (!now.element && now.unread)
        return fail(refusedAfter(focusUnread(app), typed, total));
    if (typed == 0)
        return fail(focusMoved(app));
    return fail(ComputerError::uncertain(QStringLiteral("The focus moved after ") + stoppedAfter(typed, total)));
}

} // namespace

Body typeKeysOnly(Op &op, QString taskId, RunningAppInfo app, AXWindowInfo window, QString text,
                  std::optional<ApprovalTarget> approved)
{
    ComputerBroker &broker = op.broker;
    // No field is known, so none counts as a compose field; password fields cannot be told apart.
    MARL_CO_CHECK(ComputerPolicy::checkType(text, false));
    ApprovalTarget target = ApprovalTarget::make(taskId, app.bundleId, app.pid, window.title, window.frame, QString(), QString(),
                                                 QStringLiteral("type"), text);
    if (!approved) {
        if (ComputerPolicy::requiresInputApproval(app.bundleId)) {
            MARL_CO_CHECK(ComputerPolicy::checkReviewedText(text));
            co_return broker.issueApproval(std::move(target), ApprovalPayload::TypedText{text}, QStringLiteral("Type: ") + text, app);
        }
    } else if (!approved->matches(target)) {
        co_return fail(ComputerError::stale(QStringLiteral("The approved text target changed. Nothing was typed.")));
    }
    broker.cueAction() = CursorAction::Write{};
    MARL_CO_CHECK(broker.prepareInput(app, window, taskId, op.token));
    broker.snapshots().invalidateAll();
    const std::vector<QString> chunks = InputSynth::chunks(text, InputSynth::chunkLimit);
    const qsizetype total = text::graphemeCount(text);
    qsizetype typed = 0;
    broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});
    for (const QString &chunk : chunks) {
        MARL_CO_ALIVE(op);
        MARL_CO_CHECK(chunkGates(op, taskId, typed, total));
        if (auto posted = op.adapters.input->type(chunk, app.pid, window); !posted)
            co_return fail(refusedAfter(posted.error(), typed, total));
        typed += text::graphemeCount(chunk);
        if (typed < total)
            MARL_CO_SLEEP(op, 4);
    }
    MARL_CO_CHECK(broker.leases().owned(taskId, op.now(), true));
    broker.leases().touch(taskId, op.now());
    co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::uncertain)},
                     {QStringLiteral("verified"), false},
                     {QStringLiteral("message"), app.name + QStringLiteral(" cannot be read through accessibility, so Marl typed the "
                                                                           "text as keys to its window and could not read it back. "
                                                                           "Observe with a screenshot before you type again.")}};
}

Body type(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    co_return co_await typeText(op, std::move(params), std::nullopt);
}

Body typeText(Op &op, Params params, std::optional<ApprovalTarget> approved)
{
    ComputerBroker &broker = op.broker;
    AXAccess &ax = op.ax();
    MARL_CO_TRY(taskId, params.string(QStringLiteral("taskId"), 128));
    if (!BrokerProtocol::isRequestId(*taskId))
        co_return fail(ComputerError::badRequest(QStringLiteral("taskId is not valid.")));
    MARL_CO_TRY(textParam, params.optionalString(QStringLiteral("text"), 100000));
    if (!*textParam)
        co_return fail(ComputerError::badRequest(QStringLiteral("text is required.")));
    const QString text = **textParam;

    MARL_CO_TRY(lease, broker.activeLease(*taskId, true));
    MARL_CO_TRY(address, navigationAddress(op, *lease, text));
    MARL_CO_TRY(current, currentTarget(op, *lease, *address));
    const RunningAppInfo app = current->first;
    const AXWindowInfo window = current->second;
    // A window that shows nothing to accessibility has no field to find: its text goes as keys to
    // that X11 window, which the poster checks holds the input focus.
    if (!window.accessible && !*address)
        co_return co_await typeKeysOnly(op, *taskId, app, window, text, approved);
    // The focused field of another application of the process (Writer in front of the observed
    // Calc) is never typed into.
    MARL_CO_CHECK(broker.checkFocusInApp(app, QStringLiteral("Nothing was typed.")));
    const AXAccess::FocusRead focus = ax.readFocus(app.pid);
    const std::optional<AXHandle> element = focus.element;
    const std::optional<AXElementInfo> info = element ? ax.info(*element) : std::nullopt;
    // An element whose description cannot be read was not answered for in time either.
    if ((!element && focus.unread) || (element && !info))
        co_return fail(focusUnread(app));
    if (!element)
        co_return fail(ComputerError::stale(QStringLiteral("No text field has focus in ") + app.name
                                            + QStringLiteral(". Focus one with cu_act first.")));

    broker.cueAction() = CursorAction::Write{};
    const std::optional<QPointF> point = ComputerBroker::cursorPoint(ElementAction::focus, info->frame);
    if (point) {
        broker.cueMoved() = true;
        broker.send(BrokerEvent::Cursor{CursorCue::Moving{*point, CursorAction::Write{}}});
    }
    if (auto checked = fieldCheck(*info, app, text); !checked) {
        if (!info->secure && !takesText(*info)) {
            if (auto opaque = opaqueFocus(op, app, window))
                co_return fail(*opaque);
        }
        co_return std::unexpected(OperationError(checked.error()));
    }
    ApprovalTarget target = ApprovalTarget::make(*taskId, app.bundleId, app.pid, window.title, window.frame, info->role,
                                                 info->label, QStringLiteral("type"), text);
    if (!approved) {
        // Every input to such an application asks the user first, whatever the broker's setting.
        if (ComputerPolicy::requiresInputApproval(app.bundleId)) {
            MARL_CO_CHECK(ComputerPolicy::checkReviewedText(text));
            if (point)
                broker.send(BrokerEvent::Cursor{CursorCue::Asking{*point}});
            broker.cueAction().reset();
            co_return broker.issueApproval(std::move(target), ApprovalPayload::TypedText{text}, QStringLiteral("Type: ") + text, app);
        }
    } else if (!approved->matches(target)) {
        co_return fail(ComputerError::stale(QStringLiteral("The approved text target changed. Nothing was typed.")));
    }

    if (broker.cueMoved()) {
        const bool led = co_await op.cursorLead();
        if (!led)
            co_return failCancelledOperation();
        if (broker.cueMoved()) {
            if (*address) {
                MARL_CO_TRY(still, navigationAddress(op, *lease, text));
                if (!*still)
                    co_return fail(ComputerError::stale(QStringLiteral("The browser address field changed.")));
            } else {
                MARL_CO_CHECK(checkPage(op, app, window, *lease));
            }
            MARL_CO_CHECK(focusStays(ax, app, *element, 0, 0));
            const auto fresh = ax.info(*element);
            if (!fresh)
                co_return fail(focusUnread(app));
            MARL_CO_CHECK(fieldCheck(*fresh, app, text));
        }
    }
    MARL_CO_CHECK(broker.prepareInput(app, window, *taskId, op.token));
    MARL_CO_CHECK(focusStays(ax, app, *element, 0, 0));
    broker.snapshots().invalidateAll();

    if (*address) {
        MARL_CO_CHECK(checkKeyboardWindow(op, app, window));
        MARL_CO_CHECK(ComputerBroker::check(ax.setString(QStringLiteral("AXValue"), text, *element), app));
        auto matched = co_await waitForValue(op, text, *element);
        if (!matched)
            co_return std::unexpected(matched.error());
        MARL_CO_SLEEP(op, op.configuration().settleMilliseconds);
        MARL_CO_CHECK(broker.leases().owned(*taskId, op.now(), true));
        broker.leases().touch(*taskId, op.now());
        if (*matched)
            co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)}};
        co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::uncertain)},
                         {QStringLiteral("message"), "The browser address could not be verified."}};
    }

    const std::optional<QString> before = ax.stringValue(*element);
    const std::optional<TextRange> range = ax.selectedRange(*element);
    const std::optional<QString> expected = expectedValue(before, range, text);
    // A short field (a name, a path, a form's entry) is read after each chunk for a completion the
    // chunk left behind; that text is selected with the chunk, and the chunk typed over both, as keys
    // would have replaced it.
    const bool checked = expected && before->size() <= strayCheckLimit;
    QString sent = checked ? before->left(range->location) : QString();
    const QString tail = checked ? before->mid(range->location + range->length) : QString();
    const std::vector<QString> chunks = InputSynth::chunks(text, InputSynth::chunkLimit);
    const qsizetype total = text::graphemeCount(text);
    qsizetype typed = 0;
    if (broker.cueAction())
        broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});
    for (const QString &chunk : chunks) {
        for (int attempt = 0;; ++attempt) {
            MARL_CO_ALIVE(op);
            MARL_CO_CHECK(chunkGates(op, *taskId, typed, total));
            if (auto keyboard = checkKeyboardWindow(op, app, window); !keyboard)
                co_return fail(refusedAfter(keyboard.error(), typed, total));
            MARL_CO_CHECK(focusStays(ax, app, *element, typed, total));
            if (auto posted = op.adapters.input->type(chunk, app.pid, window); !posted)
                co_return fail(refusedAfter(posted.error(), typed, total));
            if (attempt == 0)
                typed += text::graphemeCount(chunk);
            if (!checked || attempt == strayRetypes)
                break;
            const auto stray = strayText(ax.stringValue(*element), ax.selectedRange(*element), sent + chunk, tail);
            if (!stray || ax.setSelectedRange(TextRange{sent.size(), chunk.size() + *stray}, *element) != AXCallResult::success)
                break;
            MARL_CO_SLEEP(op, 4);
        }
        sent += chunk;
        if (typed < total)
            MARL_CO_SLEEP(op, 4);
    }
    bool matched = false;
    if (expected) {
        auto read = co_await waitForValue(op, *expected, *element);
        if (!read)
            co_return std::unexpected(read.error());
        matched = *read;
    }
    MARL_CO_CHECK(broker.leases().owned(*taskId, op.now(), true));
    broker.leases().touch(*taskId, op.now());
    if (matched)
        co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)}, {QStringLiteral("verified"), true}};
    co_return Result{{QStringLiteral("status"), rawValue(ComputerStatus::uncertain)},
                     {QStringLiteral("verified"), false},
                     {QStringLiteral("message"), "Marl typed the text but could not read it back. Observe before you type again."}};
}

ComputerResult<bool> navigationAddress(Op &op, const ComputerLease &lease, const std::optional<QString> &destination)
{
    AXAccess &ax = op.ax();
    if (!lease.currentApp || !ComputerPolicy::isBrowser(*lease.currentApp))
        return false;
    const auto running = op.adapters.apps->running(*lease.currentApp);
    if (!running)
        return false;
    const auto &target = op.broker.keyboardTarget();
    if (!target || target->pid != running->pid)
        return false;
    const auto window = ax.windowInfo(target->window.handle);
    if (!window)
        return false;
    std::optional<AXHandle> field = ax.focusedElement(running->pid);
    if (!field) {
        std::vector<AXHandle> focused;
        for (const AXTreeItem &item : ax.browserAddressFields(window->handle, running->pid)) {
            if (item.info.focused)
                focused.push_back(item.handle);
        }
        if (focused.size() == 1)
            field = focused.front();
    }
    if (!field || !belongsToWindow(op, *field, *window) || !ax.isBrowserAddressField(*field))
        return false;
    const std::optional<QString> address = destination ? destination : ax.stringValue(*field);
    if (!address || !ComputerPolicy::normalizedOrigin(*address))
        return false;
    MARL_CHECK(ComputerPolicy::checkPage(address, lease.origins));
    return true;
}

ComputerResult<std::pair<RunningAppInfo, AXWindowInfo>> currentTarget(Op &op, const ComputerLease &lease, bool newBrowserTab)
{
    if (!lease.currentApp)
        return fail(ComputerError::stale(QStringLiteral("Observe or open an app first.")));
    MARL_TRY(app, op.broker.resolveApp(*lease.currentApp, lease));
    const auto &target = op.broker.keyboardTarget();
    const auto window = target && target->pid == app->pid ? op.ax().windowInfo(target->window.handle) : std::nullopt;
    if (!window || window->minimized)
        return fail(ComputerError::stale(QStringLiteral("The last observed window is no longer available. Observe again.")));
    if (!newBrowserTab)
        MARL_CHECK(checkPage(op, *app, *window, lease));
    return std::pair(*app, *window);
}

ComputerResult<void> windowTakesKeys(Op &op, const RunningAppInfo &app, const AXWindowInfo &window)
{
    // A window turned off under a modal dialog (one that another process of the program shows,
    // say) takes no keys: raising it to send one takes the keyboard from the dialog the user sees.
    if (const auto described = op.ax().info(window.handle); described && !described->enabled)
        return fail(ComputerError::stale(QStringLiteral("The ") + app.name + QStringLiteral(" window “") + firstCharacters(window.title, 120)
                                         + QStringLiteral("” is turned off while a dialog is open over it. No key was sent. Observe "
                                                          "the window in front, or ask the user to close that dialog.")));
    return {};
}

ComputerResult<void> checkKeyboardWindow(Op &op, const RunningAppInfo &app, const AXWindowInfo &window)
{
    AXAccess &ax = op.ax();
    MARL_CHECK(op.broker.checkFocusInApp(app, QStringLiteral("No key was sent.")));
    MARL_CHECK(windowTakesKeys(op, app, window));
    const AXAccess::WindowRead focusedWindow = ax.readFocusedWindow(app.pid);
    if (focusedWindow.window) {
        if (belongsToWindow(op, *focusedWindow.window, window))
            return {};
        return fail(ComputerError::stale(QStringLiteral("The focused window in ") + app.name
                                         + QStringLiteral(" differs from the observed window. Select the intended window from "
                                                          "a fresh observation. No key was sent.")));
    }
    const auto isTargetWindow = [&] {
        const auto target = ax.targetWindow(app.pid);
        return target && ax.same(target->handle, window.handle);
    };
    bool passes = false;
    const AXAccess::FocusRead focus = ax.readFocus(app.pid);
    if (const auto &focused = focus.element) {
        if (belongsToWindow(op, *focused, window)) {
            passes = true;
        } else if (!ax.window(*focused)) {
            const auto info = ax.info(*focused);
            passes = info && info->frame && !info->frame->isEmpty() && window.frame.contains(*info->frame) && isTargetWindow();
        }
    } else {
        passes = isTargetWindow();
    }
    if (passes)
        return {};
    // Reads the program did not answer in time say nothing of where its keys go.
    if (focusedWindow.unread || focus.unread)
        return fail(ComputerError::stale(app.name + QStringLiteral(" did not answer in time, so Marl could not read which of its "
                                                                  "windows has the keyboard focus. No key was sent. Observe again.")));
    return fail(ComputerError::stale(app.name + QStringLiteral(" exposes no focused window for background keys. No key was sent.")));
}

std::optional<QString> expectedValue(const std::optional<QString> &before, const std::optional<TextRange> &range,
                                     const QString &inserting)
{
    if (!before || !range || range->location < 0 || range->length < 0 || range->location + range->length > before->size())
        return std::nullopt;
    QString value = *before;
    value.replace(qsizetype(range->location), qsizetype(range->length), inserting);
    return value;
}

std::optional<qsizetype> strayText(const std::optional<QString> &value, const std::optional<TextRange> &selection,
                                   const QString &typed, const QString &tail)
{
    if (!value || value->size() <= typed.size() + tail.size() || !value->startsWith(typed) || !value->endsWith(tail))
        return std::nullopt;
    const qsizetype stray = value->size() - typed.size() - tail.size();
    if (selection && selection->location == typed.size() && selection->length == stray)
        return std::nullopt;
    return stray;
}

} // namespace marl::operations
