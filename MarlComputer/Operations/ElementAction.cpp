// cu_act: one action on a control of an earlier observation, found again live, checked again,
// acted on through the accessibility interface (a press falls back to a click), and verified.
#include "Adapters/ComputerPolicy.h"
#include "Operations/OperationSteps.h"
#include "Runtime/Text.h"

namespace marl::operations {

namespace {

bool contains(const std::vector<QString> &list, const QString &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

CursorAction::Value cueOf(ElementAction action)
{
    if (action == ElementAction::focus || action == ElementAction::setValue)
        return CursorAction::Write{};
    return CursorAction::Press{};
}

// The page rule: a snapshot of only the browser's address entry allows nothing but that entry,
// and only a full allowed address as its value; any other snapshot follows the page shown.
ComputerResult<void> pageRule(Op &op, const AXSnapshot &snapshot, const SnapshotElement &element, ElementAction action,
                              const std::optional<QString> &text, const RunningAppInfo &app, const AXWindowInfo &window,
                              const ComputerLease &lease)
{
    if (!snapshot.nativeAddressOnly) {
        MARL_CHECK(checkPage(op, app, window, lease));
        return {};
    }
    if ((action != ElementAction::focus && action != ElementAction::setValue) || !belongsToWindow(op, element.handle, window)
        || !op.ax().isBrowserAddressField(element.handle))
        return fail(ComputerError::blocked(BlockReason::originBlocked, QStringLiteral("Only the native browser address field is available.")));
    if (action == ElementAction::setValue) {
        if (!ComputerPolicy::normalizedOrigin(text.value_or(QString())))
            return fail(ComputerError::blocked(BlockReason::originBlocked,
                                               QStringLiteral("Enter a full allowed http or https URL in the address field.")));
        MARL_CHECK(ComputerPolicy::checkPage(text, lease.origins));
    }
    return {};
}

Result askApproval(Op &op, const QString &taskId, ElementAction action, const AXElementInfo &info,
                   const std::optional<QString> &text, const RunningAppInfo &app, const AXWindowInfo &window,
                   const std::optional<QPointF> &point)
{
    if (point)
        op.broker.send(BrokerEvent::Cursor{CursorCue::Asking{*point}});
    op.broker.cueAction().reset();
    ApprovalTarget target = ApprovalTarget::make(taskId, app.bundleId, app.pid, window.title, window.frame, info.role,
                                                 info.label, rawValue(action), text);
    const QString summary = action == ElementAction::setValue
                                ? QStringLiteral("Set value: ") + text.value_or(QString())
                                : rawValue(action) + QStringLiteral(" “") + info.label + QStringLiteral("” in ") + app.name;
    return op.broker.issueApproval(std::move(target), ApprovalPayload::Element{action, text}, summary, app);
}

Outcome done()
{
    return Outcome{};
}

// Whether a click at the point reaches the control: the hit test inside its window finds it (or a
// label inside it), else its tree's smallest control there is it. The click raises a covered
// window first, so what covers it is not asked. A hit test lost to a loaded machine's time-out is
// asked again.
bool pointReaches(Op &op, const QPointF &point, const AXHandle &handle, const RunningAppInfo &app, const AXWindowInfo &window)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const auto hit = op.ax().elementIn(window.handle, point, app.pid);
            hit && hit->pid == app.pid && belongsToWindow(op, hit->handle, window) && isInside(op, hit->handle, handle))
            return true;
        if (const auto inTree = treeElement(op, point, app, window); inTree && isInside(op, *inTree, handle))
            return true;
    }
    return false;
}

// A program whose actions run inside the call (GTK 2 and 3: a dialog the action opens runs its
// loop there, and the program stops answering for good once the user types into it) is never
// pressed through an action, whatever the control: it is clicked on its centre, where the hit
// test finds it, or where an open popup menu shows the item (the window's own hit test finds what
// lies under the popup). Where neither holds, nothing is done. Absent for other programs, whose
// actions are asked for.
std::optional<ComputerResult<void>> pressByPointer(Op &op, const AXHandle &handle, const AXElementInfo &info,
                                                   const RunningAppInfo &app, const AXWindowInfo &window)
{
    if (!op.ax().actsInCall(handle))
        return std::nullopt;
    if (auto placed = checkPointer(app, window); !placed)
        return placed;
    if (!info.frame || info.frame->isEmpty())
        return fail(ComputerError::stale(QStringLiteral("That control has no position. Observe again.")));
    const QPointF centre = info.frame->center();
    if (!op.ax().inOpenMenu(handle) && !pointReaches(op, centre, handle, app, window))
        return fail(ComputerError::stale(
            app.name + QStringLiteral(" runs a control's action inside Marl's call, where a dialog it opens would hold it, so Marl "
                                      "presses its controls only with the pointer, and something else is at this control's place "
                                      "now. Nothing was done. Observe again; if it stays so, use the control's keyboard shortcut "
                                      "with cu_key.")));
    return op.adapters.input->click(centre, app.pid, window);
}

// A click on an item of an open menu closes the menus up to the menu bar before the item's action
// runs; the action asked for through accessibility leaves them open (Qt), and the next look lists
// their items again. They are closed the same way first: the bar's title shows or hides its menu,
// and it is asked only while the item still shows in it.
void closeMenusFirst(Op &op, const AXHandle &item)
{
    AXAccess &ax = op.ax();
    if (!ax.inOpenMenu(item))
        return;
    std::optional<AXHandle> current = ax.parent(item);
    for (int depth = 0; depth < 8 && current; ++depth) {
        const auto up = ax.parent(*current);
        const auto above = up ? ax.info(*up) : std::nullopt;
        if (above && above->role == u"AXMenuBar") {
            if (const auto title = ax.info(*current); title && contains(title->actions, QStringLiteral("AXShowMenu")))
                (void)ax.perform(QStringLiteral("AXShowMenu"), *current);
            return;
        }
        current = up;
    }
}

} // namespace

Body act(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(snapshotId, requiredString(params, QStringLiteral("snapshotId"), 128));
    MARL_CO_TRY(ref, params.string(QStringLiteral("ref"), 16));
    MARL_CO_TRY(actionName, params.string(QStringLiteral("action"), 32));
    const std::optional<ElementAction> action = fromRaw<ElementAction>(*actionName);
    if (!action)
        co_return fail(ComputerError::badRequest(QStringLiteral("Use press, set_value, focus, select, show_menu or perform_action.")));
    MARL_CO_TRY(textParam, params.optionalString(QStringLiteral("text"), 100000));
    const std::optional<QString> text = *textParam;
    if (*action == ElementAction::setValue && !text)
        co_return fail(ComputerError::badRequest(QStringLiteral("set_value needs text.")));
    if (*action == ElementAction::performAction && !text)
        co_return fail(ComputerError::badRequest(QStringLiteral("perform_action needs the listed action name in text.")));

    MARL_CO_TRY(lease, broker.activeLease(*taskId, true));
    // Used up from here on, whatever happens next.
    MARL_CO_TRY(snapshot, broker.snapshots().take(*snapshotId, op.now()));
    const auto found = snapshot->elements.find(*ref);
    if (found == snapshot->elements.end())
        co_return fail(ComputerError::stale(*ref + QStringLiteral(" is not in that snapshot. Observe again.")));
    const SnapshotElement element = found->second;
    MARL_CO_TRY(app, broker.resolveApp(snapshot->app.bundleId, *lease));
    if (app->pid != snapshot->app.pid)
        co_return fail(ComputerError::stale(app->name + QStringLiteral(" restarted. Observe again.")));
    MARL_CO_TRY(window, broker.sameWindow(snapshot->window));
    MARL_CO_CHECK(pageRule(op, *snapshot, element, *action, text, *app, *window, *lease));
    const bool allowHidden = *action == ElementAction::select;
    MARL_CO_TRY(info, liveElement(op, element, *window, allowHidden));
    // The page checked is the one shown; a control of another tab is outside what was shared.
    if (ComputerPolicy::isBrowser(app->bundleId) && op.ax().inHiddenPage(element.handle))
        co_return fail(ComputerError::stale(QStringLiteral("That control is on a page the browser does not show now (another tab). "
                                                           "Nothing was done. Observe again.")));

    broker.cueAction() = cueOf(*action);
    const std::optional<QPointF> point = ComputerBroker::cursorPoint(*action, info->frame);
    if (point) {
        broker.cueMoved() = true;
        broker.send(BrokerEvent::Cursor{CursorCue::Moving{*point, *broker.cueAction()}});
    }
    MARL_CO_TRY(needsApproval, decide(op, *action, *info, text, app->bundleId));
    if (*needsApproval && op.asksApproval(app->bundleId))
        co_return askApproval(op, *taskId, *action, *info, text, *app, *window, point);

    AXWindowInfo liveWindow = *window;
    AXElementInfo liveInfo = *info;
    if (broker.cueMoved()) {
        const bool led = co_await op.cursorLead();
        if (!led)
            co_return failCancelledOperation();
        if (broker.cueMoved()) {
            // Time passed: everything again, on fresh readings.
            MARL_CO_TRY(again, broker.sameWindow(snapshot->window));
            MARL_CO_CHECK(pageRule(op, *snapshot, element, *action, text, *app, *again, *lease));
            MARL_CO_TRY(fresh, liveElement(op, element, *again, allowHidden));
            MARL_CO_TRY(needsNow, decide(op, *action, *fresh, text, app->bundleId));
            if (*needsNow && op.asksApproval(app->bundleId))
                co_return askApproval(op, *taskId, *action, *fresh, text, *app, *again, point);
            if (info->frame && fresh->frame && !WindowMatch::close(*info->frame, *fresh->frame))
                co_return fail(ComputerError::stale(QStringLiteral("That control moved. Nothing was done. Observe again.")));
            liveWindow = *again;
            liveInfo = *fresh;
        }
    }
    MARL_CO_CHECK(broker.prepareInput(*app, liveWindow, *taskId, op.token));
    broker.snapshots().invalidateAll();
    if (broker.cueAction())
        broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});
    auto outcome = co_await perform(op, *action, element.handle, liveInfo, text, *app, liveWindow);
    if (!outcome)
        co_return std::unexpected(outcome.error());
    co_return co_await finishInput(op, *taskId, app->bundleId, outcome->status, outcome->message, true);
}

ComputerResult<bool> decide(Op &op, ElementAction action, const AXElementInfo &info, const std::optional<QString> &text,
                            const QString &bundleId)
{
    if (info.secure)
        return fail(ComputerError::blocked(BlockReason::secureField, QStringLiteral("Marl does not operate password fields.")));
    const bool inputApproval = ComputerPolicy::requiresInputApproval(bundleId);
    switch (action) {
    case ElementAction::setValue:
        if (ComputerPolicy::isFileManager(bundleId) && info.url && info.url->startsWith(u"file:"))
            return fail(ComputerError::stale(QStringLiteral(
                "File manager labels do not save a rename through set_value. Select the item, press Return to edit its "
                "name, type the new name, then press Return and verify the file URL.")));
        MARL_CHECK(ComputerPolicy::checkType(text.value_or(QString()), inputApproval));
        // Such an application asks for every input, so the text must fit in the approval.
        if (inputApproval)
            MARL_CHECK(ComputerPolicy::checkReviewedText(text.value_or(QString())));
        return inputApproval;
    case ElementAction::performAction: {
        if (!text || !contains(info.actions, *text) || *text == u"AXRaise")
            return fail(ComputerError::stale(QStringLiteral("That action is not listed for this control.")));
        if (folderToOpen(op, info, *text, bundleId))
            return false;
        if (inputApproval)
            return true;
        return ComputerPolicy::nativeActionNeedsApproval(*text, info.role, info.label);
    }
    default:
        break;
    }
    if (inputApproval)
        return true;
    switch (action) {
    case ElementAction::press: {
        const bool focusesText =
            (AXElementInfo::textRoles().contains(info.role) || info.subrole == QStringLiteral("AXSearchField")) && info.focusSettable;
        const bool selectsItem = info.selectedSettable && !contains(info.actions, QStringLiteral("AXPress"));
        return ComputerPolicy::activationNeedsApproval(info.role, info.label, focusesText, selectsItem);
    }
    case ElementAction::select:
        if (ComputerPolicy::isFileManager(bundleId)) {
            if (!info.selectedSettable)
                return ComputerPolicy::activationNeedsApproval(info.role, info.label, false, false);
            static const std::set<QString> itemRoles{QStringLiteral("AXImage"), QStringLiteral("AXRow"), QStringLiteral("AXCell")};
            // Selecting a file of the shown folder is how a copy begins.
            if (itemRoles.contains(info.role) && info.url && QUrl(*info.url, QUrl::StrictMode).isLocalFile())
                return false;
            return ComputerPolicy::activationNeedsApproval(info.role, info.label, false, true);
        }
        return ComputerPolicy::activationNeedsApproval(info.role, info.label, false, info.selectedSettable);
    default:
        return false;
    }
}

ComputerResult<AXElementInfo> liveElement(Op &op, const SnapshotElement &element, const AXWindowInfo &window, bool allowHidden)
{
    const auto info = op.ax().info(element.handle);
    if (!info || info->role != element.info.role)
        return fail(ComputerError::stale(QStringLiteral("That control changed. Observe again.")));
    if (!info->enabled)
        return fail(ComputerError::stale(QStringLiteral("That control is turned off now. Observe again.")));
    if (!allowHidden && (!info->frame || info->frame->isEmpty() || !info->frame->intersects(window.frame)))
        return fail(ComputerError::stale(QStringLiteral("That control is no longer on screen. Observe again.")));
    return *info;
}

QCoro::Task<OperationResult<Outcome>> perform(Op &op, ElementAction action, AXHandle handle, AXElementInfo info,
                                              std::optional<QString> text, RunningAppInfo app, AXWindowInfo window)
{
    AXAccess &ax = op.ax();
    switch (action) {
    case ElementAction::press: {
        // A text field is pressed by giving it the keyboard.
        if (info.isTextInput() && info.focusSettable)
            co_return co_await giveFocus(op, handle, info, app, window);
        if (contains(info.actions, QStringLiteral("AXPress"))) {
            if (auto clicked = pressByPointer(op, handle, info, app, window)) {
                MARL_CO_CHECK(*clicked);
                co_return done();
            }
            closeMenusFirst(op, handle);
            MARL_CO_CHECK(ComputerBroker::check(ax.perform(QStringLiteral("AXPress"), handle), app));
            co_return done();
        }
        if ((info.role == u"AXRow" || info.role == u"AXCell") && info.selectedSettable) {
            MARL_CO_CHECK(ComputerBroker::check(ax.setBool(QStringLiteral("AXSelected"), true, handle), app));
            co_return done();
        }
        MARL_CO_CHECK(checkPointer(app, window));
        if (!info.frame || info.frame->isEmpty())
            co_return fail(ComputerError::stale(QStringLiteral("That control has no position. Observe again.")));
        // A click lands only where the control really is.
        const QPointF centre = info.frame->center();
        bool there = false;
        if (const auto hit = ax.element(centre, app.pid);
            hit && hit->pid == app.pid && belongsToWindow(op, hit->handle, window) && isInside(op, hit->handle, handle))
            there = true;
        else if (const auto inTree = treeElement(op, centre, app, window); inTree && isInside(op, *inTree, handle))
            there = true;
        if (!there)
            co_return fail(ComputerError::stale(QStringLiteral("That control is not at this point in the addressed window. Observe again.")));
        MARL_CO_ALIVE(op);
        MARL_CO_CHECK(op.adapters.input->click(centre, app.pid, window));
        co_return done();
    }
    case ElementAction::focus:
        co_return co_await giveFocus(op, handle, info, app, window);
    case ElementAction::select:
        if (info.selectedSettable) {
            MARL_CO_CHECK(ComputerBroker::check(ax.setBool(QStringLiteral("AXSelected"), true, handle), app));
            co_return done();
        }
        if (contains(info.actions, QStringLiteral("AXPick"))) {
            MARL_CO_CHECK(ComputerBroker::check(ax.perform(QStringLiteral("AXPick"), handle), app));
            co_return done();
        }
        if (info.role == u"AXMenuItem" && contains(info.actions, QStringLiteral("AXPress"))) {
            if (auto clicked = pressByPointer(op, handle, info, app, window)) {
                MARL_CO_CHECK(*clicked);
                co_return done();
            }
            closeMenusFirst(op, handle);
            MARL_CO_CHECK(ComputerBroker::check(ax.perform(QStringLiteral("AXPress"), handle), app));
            co_return done();
        }
        co_return fail(ComputerError::stale(QStringLiteral("That element cannot be selected. Observe again and choose another action.")));
    case ElementAction::setValue: {
        if (!info.valueSettable || !text)
            co_return fail(ComputerError::stale(QStringLiteral("That field does not take a value directly. Focus it, then use cu_type.")));
        // A browser takes an address only while its entry has the keyboard.
        if (ComputerPolicy::isBrowser(app.bundleId) && ax.isBrowserAddressField(handle)) {
            MARL_CO_CHECK(ComputerBroker::check(ax.setBool(QStringLiteral("AXFocused"), true, handle), app));
            auto focused = co_await focusOutcome(op, handle, info, app);
            if (!focused || focused->status != ComputerStatus::done)
                co_return focused;
        }
        MARL_CO_CHECK(ComputerBroker::check(ax.setString(QStringLiteral("AXValue"), *text, handle), app));
        auto matched = co_await waitForValue(op, *text, handle);
        if (!matched)
            co_return std::unexpected(matched.error());
        if (*matched)
            co_return done();
        co_return Outcome{ComputerStatus::uncertain, QStringLiteral("The value did not read back. Observe before you try again.")};
    }
    case ElementAction::showMenu:
        if (!contains(info.actions, QStringLiteral("AXShowMenu")))
            co_return fail(ComputerError::stale(QStringLiteral("That element has no menu.")));
        MARL_CO_CHECK(ComputerBroker::check(ax.perform(QStringLiteral("AXShowMenu"), handle), app));
        co_return done();
    case ElementAction::performAction: {
        if (!text || !contains(info.actions, *text) || *text == u"AXRaise")
            co_return fail(ComputerError::stale(QStringLiteral("That action is no longer available.")));
        const std::optional<QUrl> folder = folderToOpen(op, info, *text, app.bundleId);
        if (!folder && *text == u"AXPress") {
            if (auto clicked = pressByPointer(op, handle, info, app, window)) {
                MARL_CO_CHECK(*clicked);
                co_return done();
            }
        }
        if (!folder) {
            if (*text == u"AXPress")
                closeMenusFirst(op, handle);
            MARL_CO_CHECK(ComputerBroker::check(ax.perform(*text, handle), app));
            co_return done();
        }
        // A folder opens as a folder, never as whatever its item's action does.
        auto opened = co_await op.adapters.apps->openURL(*folder, app.bundleId);
        MARL_CO_ALIVE(op);
        MARL_CO_CHECK(opened);
        auto followed = co_await followFolder(op, *folder, app);
        if (!followed)
            co_return std::unexpected(followed.error());
        if (*followed)
            co_return Outcome{ComputerStatus::done,
                              QStringLiteral("The file manager opened the requested folder. To move selected items, copy them with "
                                             "cmd+c, open the destination in the file manager, then press cmd+alt+v.")};
        co_return Outcome{ComputerStatus::uncertain, QStringLiteral("The file manager accepted the folder URL, but its window is not "
                                                                    "verified. Observe the file manager before another action.")};
    }
    }
    co_return done();
}

QCoro::Task<OperationResult<bool>> waitForValue(Op &op, QString value, AXHandle handle)
{
    const QDateTime deadline = op.now().addMSecs(op.configuration().verifyMilliseconds);
    const auto equal = [&op, &value, &handle] {
        const auto now = op.ax().stringValue(handle);
        return now && text::equalNFC(*now, value);
    };
    if (equal())
        co_return true;
    MARL_CO_SLEEP(op, 30);
    while (op.now() < deadline) {
        if (equal())
            co_return true;
        MARL_CO_SLEEP(op, 30);
    }
    co_return equal();
}

QCoro::Task<OperationResult<Outcome>> giveFocus(Op &op, AXHandle handle, AXElementInfo info, RunningAppInfo app, AXWindowInfo window)
{
    AXAccess &ax = op.ax();
    // The call's reply says little: some toolkits refuse it and still move the focus, others accept
    // it and do nothing. Where the focus is decides; a refused call gets a short look only.
    const AXCallResult asked = ax.setBool(QStringLiteral("AXFocused"), true, handle);
    const int firstLook = asked == AXCallResult::success || asked == AXCallResult::timeout ? op.configuration().focusMilliseconds / 2 : 120;
    auto focused = co_await focusOutcome(op, handle, info, app, firstLook);
    if (!focused || focused->status == ComputerStatus::done)
        co_return focused;
    // Then a click on its centre, as a person gives a field the keyboard, and only where the
    // control really is.
    if (!checkPointer(app, window) || !info.frame || info.frame->isEmpty())
        co_return focused;
    const QPointF centre = info.frame->center();
    const auto hit = ax.elementIn(window.handle, centre, app.pid);
    const bool there = (hit && hit->pid == app.pid && belongsToWindow(op, hit->handle, window) && isInside(op, hit->handle, handle))
                       || [&] {
                              const auto inTree = treeElement(op, centre, app, window);
                              return inTree && isInside(op, *inTree, handle);
                          }();
    if (!there)
        co_return focused;
    MARL_CO_ALIVE(op);
    MARL_CO_CHECK(op.adapters.input->click(centre, app.pid, window));
    auto clicked = co_await focusOutcome(op, handle, info, app, op.configuration().focusMilliseconds);
    // The click landed on the field itself, so the program keeps where its focus is to itself; say
    // so, or the agent retries the same focus.
    if (clicked && clicked->status != ComputerStatus::done)
        clicked->message = QStringLiteral("That control did not take keyboard focus. ") + app.name
                           + QStringLiteral(" does not report the keyboard focus of this control to accessibility, so Marl "
                                            "cannot confirm it or type into it as text.");
    co_return clicked;
}

QCoro::Task<OperationResult<Outcome>> focusOutcome(Op &op, AXHandle handle, AXElementInfo info, RunningAppInfo app, int milliseconds)
{
    const QDateTime deadline = op.now().addMSecs(milliseconds < 0 ? op.configuration().focusMilliseconds : milliseconds);
    AXAccess &ax = op.ax();
    while (true) {
        MARL_CO_ALIVE(op);
        if (const auto now = ax.info(handle); now && now->focused)
            co_return done();
        if (const auto focused = ax.focusedElement(app.pid)) {
            if (ax.same(*focused, handle))
                co_return done();
            // The application moved the focus to a text field inside or over the control.
            if (const auto inner = ax.info(*focused);
                inner && inner->isTextInput() && inner->frame && info.frame && inner->frame->intersects(*info.frame))
                co_return done();
        }
        MARL_CO_SLEEP(op, 40);
        if (!(op.now() < deadline))
            break;
    }
    co_return Outcome{ComputerStatus::uncertain, QStringLiteral("That control did not take keyboard focus. Observe before you type.")};
}

std::optional<QUrl> folderToOpen(Op &op, const AXElementInfo &info, const QString &action, const QString &bundleId)
{
    if (!ComputerPolicy::isFileManager(bundleId) || !contains(info.actions, action))
        return std::nullopt;
    const QString lower = action.toLower();
    const auto described = info.actionDescriptions.find(action);
    const bool opens = lower == u"axopen" || lower == u"open"
                       || (described != info.actionDescriptions.end() && described->second.toLower() == u"open");
    if (!opens || !info.url)
        return std::nullopt;
    const QUrl url(*info.url, QUrl::StrictMode);
    if (!url.isValid() || !op.adapters.apps->isOrdinaryFolder(url))
        return std::nullopt;
    return url;
}

} // namespace marl::operations
