// cu_act: one action on a control of an earlier observation, found again live, checked again,
// acted on through the accessibility interface (a press falls back to a click), and verified.
#include "Adapters/ComputerPolicy.h"
#include "Operations/OperationSteps.h"
#include "Runtime/Text.h"

namespace marl::operations {

namespace {

QString notTaken()
{
    return QStringLiteral("That control did not take keyboard focus. Observe before you type.");
}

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

// What a menu command shows once it ran: the process's windows, the one with the keyboard, the
// focused element and the addressed window's title. A read that was lost tells nothing.
struct MenuSigns {
    std::vector<AXHandle> windows;
    std::optional<AXHandle> focusedWindow;
    bool focusedWindowRead = false;
    std::optional<AXHandle> focus;
    bool focusRead = false;
    std::optional<QString> title;
    bool running = true;
};

MenuSigns menuSigns(Op &op, const RunningAppInfo &app, const AXWindowInfo &window)
{
    AXAccess &ax = op.ax();
    MenuSigns signs;
    const auto running = op.adapters.apps->running(app.bundleId);
    signs.running = running && running->pid == app.pid;
    if (!signs.running)
        return signs;
    for (const AXWindowInfo &w : ax.windows(app.pid))
        signs.windows.push_back(w.handle);
    const AXAccess::WindowRead focusedWindow = ax.readFocusedWindow(app.pid);
    signs.focusedWindow = focusedWindow.window;
    signs.focusedWindowRead = !focusedWindow.unread;
    const AXAccess::FocusRead focus = ax.readFocus(app.pid);
    signs.focus = focus.element;
    signs.focusRead = !focus.unread;
    if (const auto now = ax.windowInfo(window.handle))
        signs.title = now->title;
    return signs;
}

bool sameHandle(AXAccess &ax, const std::optional<AXHandle> &a, const std::optional<AXHandle> &b)
{
    return a.has_value() == b.has_value() && (!a || ax.same(*a, *b));
}

// Whether something followed the click: the program ended, a window came or went, the keyboard
// moved to another window or element, or the window's title changed.
bool followed(AXAccess &ax, const MenuSigns &before, const MenuSigns &after)
{
    if (before.running && !after.running)
        return true;
    const auto listed = [&ax](const std::vector<AXHandle> &in, const AXHandle &w) {
        return std::any_of(in.begin(), in.end(), [&](const AXHandle &h) { return ax.same(h, w); });
    };
    if (!after.windows.empty()) {
        if (after.windows.size() != before.windows.size())
            return true;
        for (const AXHandle &w : after.windows) {
            if (!listed(before.windows, w))
                return true;
        }
    }
    if (before.focusedWindowRead && after.focusedWindowRead && after.focusedWindow
        && !sameHandle(ax, before.focusedWindow, after.focusedWindow))
        return true;
    if (before.focusRead && after.focusRead && after.focus && !sameHandle(ax, before.focus, after.focus))
        return true;
    return before.title && after.title && *before.title != *after.title;
}

// How long a clicked menu item's menu is given to close, and then its command to show.
constexpr int menuCloseMilliseconds = 1000;
constexpr int menuFollowMilliseconds = 1500;
constexpr int menuPollMilliseconds = 100;

// A menu item clicked while its menu is still mapping is ignored by the toolkit (the release of
// the click that opens a menu must not choose from it), and the menu stays open. The click is
// done once the menu closed and something followed; a menu that stayed open gets one more click.
QCoro::Task<OperationResult<Outcome>> confirmMenuClick(Op &op, AXHandle handle, RunningAppInfo app, AXWindowInfo window,
                                                       MenuSigns before)
{
    AXAccess &ax = op.ax();
    const auto named = ax.info(handle);
    const QString label = named && !named->label.isEmpty() ? QStringLiteral("“") + named->label + QStringLiteral("”")
                                                           : QStringLiteral("the menu item");
    for (int click = 1;; ++click) {
        bool closed = false;
        for (int waited = 0; waited < menuCloseMilliseconds; waited += menuPollMilliseconds) {
            MARL_CO_SLEEP(op, menuPollMilliseconds);
            if (!ax.inOpenMenu(handle)) {
                closed = true;
                break;
            }
        }
        if (closed) {
            for (int waited = 0;; waited += menuPollMilliseconds) {
                if (followed(ax, before, menuSigns(op, app, window)))
                    co_return Outcome{};
                if (waited >= menuFollowMilliseconds)
                    break;
                MARL_CO_SLEEP(op, menuPollMilliseconds);
            }
            co_return Outcome{ComputerStatus::uncertain,
                              QStringLiteral("Marl clicked ") + label
                                  + QStringLiteral(" and its menu closed, but no window, keyboard focus or title changed after it, "
                                                   "so Marl cannot tell whether it ran. Observe before you choose it again.")};
        }
        // Still open and showing the item: the click did not reach it.
        const auto now = ax.info(handle);
        if (click == 2 || !now || !now->frame || now->frame->isEmpty())
            break;
        MARL_CO_ALIVE(op);
        MARL_CO_CHECK(op.adapters.input->click(now->frame->center(), app.pid, window));
    }
    co_return Outcome{ComputerStatus::uncertain,
                      QStringLiteral("Marl clicked ") + label
                          + QStringLiteral(" twice and its menu stayed open, so it may not have run. Observe before you choose it again.")};
}

// Qt runs a modal dialog that an action opens inside the call and answers it only once the dialog
// closes, while it answers everything else: a press that ran out of time, after which the program
// shows a window it did not show before (and is not held), opened that window.
QCoro::Task<OperationResult<Outcome>> pressAnswered(Op &op, QString action, AXHandle handle, RunningAppInfo app)
{
    AXAccess &ax = op.ax();
    const std::vector<AXWindowInfo> before = ax.windows(app.pid);
    const AXCallResult result = ax.perform(action, handle);
    if (result != AXCallResult::timeout) {
        MARL_CO_CHECK(ComputerBroker::check(result, app));
        co_return Outcome{};
    }
    const auto known = [&](const AXHandle &w) {
        return std::any_of(before.begin(), before.end(), [&](const AXWindowInfo &b) { return ax.same(b.handle, w); });
    };
    for (int waited = 0; !ax.mayBeBlocked(app.pid); waited += 100) {
        std::optional<AXWindowInfo> opened;
        if (const auto focused = ax.readFocusedWindow(app.pid).window; focused && !known(*focused))
            opened = ax.windowInfo(*focused);
        for (const AXWindowInfo &w : opened ? std::vector<AXWindowInfo>{} : ax.windows(app.pid)) {
            if (!known(w.handle) && !w.minimized) {
                opened = w;
                break;
            }
        }
        if (opened && !op.broker.otherAppOf(app, *opened))
            co_return Outcome{ComputerStatus::done,
                              app.name + QStringLiteral(" opened “") + firstCharacters(opened->title, 120)
                                  + QStringLiteral("”.")};
        // A loaded machine's program takes seconds to lay out a file dialog.
        if (waited >= 3000)
            break;
        MARL_CO_SLEEP(op, 100);
    }
    MARL_CO_CHECK(ComputerBroker::check(result, app));
    co_return Outcome{};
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
    auto info = op.ax().info(element.handle);
    if (!info || info->role != element.info.role)
        return fail(ComputerError::stale(QStringLiteral("That control changed. Observe again.")));
    // A field the look named by the text beside it (an unnamed spin button) keeps that name, which
    // the approval shows and checks again.
    if (info->label.isEmpty())
        info->label = element.info.label;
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
            const bool inMenu = ax.actsInCall(handle) && ax.inOpenMenu(handle) && !ax.opensSubmenu(handle);
            const MenuSigns before = inMenu ? menuSigns(op, app, window) : MenuSigns{};
            if (auto clicked = pressByPointer(op, handle, info, app, window)) {
                MARL_CO_CHECK(*clicked);
                if (inMenu)
                    co_return co_await confirmMenuClick(op, handle, app, window, before);
                co_return done();
            }
            closeMenusFirst(op, handle);
            co_return co_await pressAnswered(op, QStringLiteral("AXPress"), handle, app);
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
            const bool inMenu = ax.actsInCall(handle) && ax.inOpenMenu(handle) && !ax.opensSubmenu(handle);
            const MenuSigns before = inMenu ? menuSigns(op, app, window) : MenuSigns{};
            if (auto clicked = pressByPointer(op, handle, info, app, window)) {
                MARL_CO_CHECK(*clicked);
                if (inMenu)
                    co_return co_await confirmMenuClick(op, handle, app, window, before);
                co_return done();
            }
            closeMenusFirst(op, handle);
            co_return co_await pressAnswered(op, QStringLiteral("AXPress"), handle, app);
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
            const bool inMenu = ax.actsInCall(handle) && ax.inOpenMenu(handle) && !ax.opensSubmenu(handle);
            const MenuSigns before = inMenu ? menuSigns(op, app, window) : MenuSigns{};
            if (auto clicked = pressByPointer(op, handle, info, app, window)) {
                MARL_CO_CHECK(*clicked);
                if (inMenu)
                    co_return co_await confirmMenuClick(op, handle, app, window, before);
                co_return done();
            }
        }
        if (!folder) {
            if (*text == u"AXPress") {
                closeMenusFirst(op, handle);
                co_return co_await pressAnswered(op, *text, handle, app);
            }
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
    // A spin button shows its number in its own format ("7" as "7.00").
    const auto info = op.ax().info(handle);
    const bool number = info && info->role == u"AXIncrementor";
    const auto equal = [&op, &value, &handle, number] {
        const auto now = op.ax().stringValue(handle);
        if (now && number) {
            bool read = false, given = false;
            const double shown = now->trimmed().toDouble(&read), asked = value.trimmed().toDouble(&given);
            if (read && given)
                return shown == asked;
        }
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
    // so, or the agent retries the same focus. A focus that could not be read says that instead.
    if (clicked && clicked->status != ComputerStatus::done && clicked->message == notTaken())
        clicked->message = QStringLiteral("That control did not take keyboard focus. ") + app.name
                           + QStringLiteral(" does not report the keyboard focus of this control to accessibility, so Marl "
                                            "cannot confirm it or type into it as text.");
    co_return clicked;
}

QCoro::Task<OperationResult<Outcome>> focusOutcome(Op &op, AXHandle handle, AXElementInfo info, RunningAppInfo app, int milliseconds)
{
    const QDateTime deadline = op.now().addMSecs(milliseconds < 0 ? op.configuration().focusMilliseconds : milliseconds);
    AXAccess &ax = op.ax();
    bool unread = false;
    while (true) {
        MARL_CO_ALIVE(op);
        if (const auto now = ax.info(handle); now && now->focused)
            co_return done();
        const AXAccess::FocusRead read = ax.readFocus(app.pid);
        unread = read.unread && !read.element;
        if (const auto &focused = read.element) {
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
    // Where the focus is was not answered in time, which is not a focus that stayed elsewhere.
    if (unread)
        co_return Outcome{ComputerStatus::uncertain, app.name + QStringLiteral(" did not answer in time, so Marl could not read whether "
                                                                                "that control took the keyboard focus. Observe before you type.")};
    co_return Outcome{ComputerStatus::uncertain, notTaken()};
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
