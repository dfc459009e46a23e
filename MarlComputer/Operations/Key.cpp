// cu_key: one key combination in the lease's application, decided by the key policy; the file
// manager's copy, paste and move keys go to the broker's own clipboard handling, other
// combinations with modifiers to the application's menu first.
#include "Adapters/ComputerPolicy.h"
#include "Adapters/FinderClipboard.h"
#include "Operations/OperationSteps.h"

namespace marl::operations {

namespace {

// Keeps the focused element together with the decision made from it, so an approval request
// describes the same element the policy judged. The default `allowed` is what Return in an address
// entry leaves with.
struct KeyReading {
    std::optional<AXElementInfo> info;
    ComputerPolicy::KeyDecision decision = ComputerPolicy::KeyDecision::allowed;
};

// Reads the focus afresh on each call, which lets key() run it once before the cursor lead and
// once after it. A blocked key comes back as an error, so callers only have to look for
// needsApproval.
ComputerResult<KeyReading> keyDecision(Op &op, const RunningAppInfo &app, const QString &canonical, const ComputerLease &lease)
{
    KeyReading reading;
    if (const auto element = op.ax().focusedElement(app.pid))
        reading.info = op.ax().info(*element);
    if (canonical == u"return") {
        // Return in the address entry opens an address the lease allows; the policy is not asked.
        MARL_TRY(address, navigationAddress(op, lease, std::nullopt));
        if (*address)
            return reading;
    }
    // With no focused element, role, subrole and label all go to the policy as empty optionals,
    // and the element counts as no text input.
    const auto &info = reading.info;
    const std::optional<QString> role = info ? std::optional(info->role) : std::nullopt;
    const std::optional<QString> subrole = info ? info->subrole : std::nullopt;
    const std::optional<QString> label = info ? std::optional(info->label) : std::nullopt;
    const bool inCompose = ComputerPolicy::isComposeField(app.bundleId, role, subrole, label);
    const bool submits = ComputerPolicy::returnMaySubmit(app.bundleId, role, subrole, label, info && info->isTextInput());
    reading.decision = ComputerPolicy::decideKey(canonical, app.bundleId, inCompose, submits);
    if (reading.decision == ComputerPolicy::KeyDecision::blocked)
        return fail(ComputerError::blocked(BlockReason::keyNotAllowed, QStringLiteral("Marl does not press ") + canonical + u'.'));
    return reading;
}

// Sends no key: it ends key() with an approval request in place of a press. Everything but `op` is
// taken by value, because the coroutine can suspend in finderFolder and its frame must own what it
// reads afterwards; `op` lives in the frame of key(), which awaits this call.
Body askKeyApproval(Op &op, QString taskId, Keystroke keystroke, RunningAppInfo app, AXWindowInfo window, ComputerLease lease,
                    std::optional<AXElementInfo> info, std::optional<QPointF> point)
{
    ComputerBroker &broker = op.broker;
    // Without a point for the focused element, the asking cue goes to the middle of the window.
    broker.send(BrokerEvent::Cursor{CursorCue::Asking{point.value_or(window.frame.center())}});
    broker.cueAction().reset();
    ApprovalTarget target = ApprovalTarget::make(taskId, app.bundleId, app.pid, window.title, window.frame,
                                                 info ? info->role : QString(), info ? info->label : QString(),
                                                 QStringLiteral("key:") + keystroke.canonical, std::nullopt);
    // A move in the file manager is approved for particular files and one destination, not for a
    // keystroke alone. The payload therefore carries the receipt, the destination and its
    // identity, and the sentence names the items and the path. An error in any of these lookups
    // ends the request before an approval is issued.
    if (ComputerPolicy::isFileManager(app.bundleId) && keystroke.canonical == u"cmd+alt+v") {
        auto folder = co_await finderFolder(op, window, app, lease, true);
        if (!folder)
            co_return std::unexpected(folder.error());
        MARL_CO_TRY(receipt, moveReceipt(op, lease));
        const QString path = FinderClipboard::resolvedPath(*folder);
        const QUrl destination = directoryURL(path);
        MARL_CO_TRY(identity, moveDestination(op, destination, window, app));
        co_return broker.issueApproval(std::move(target), ApprovalPayload::FinderMove{keystroke, *receipt, destination, *identity},
                                       QStringLiteral("Move ") + FinderClipboard::names(receipt->items) + QStringLiteral(" to ") + path,
                                       app);
    }
    co_return broker.issueApproval(std::move(target), ApprovalPayload::Key{keystroke},
                                   QStringLiteral("Press ") + keyName(keystroke.canonical) + QStringLiteral(" in ") + app.name, app);
}

} // namespace

// Turns a canonical combination into the text shown to the user: "cmd+shift+t" becomes
// "Ctrl+Shift+T". A piece without a case of its own is put in capitals, so "f5" reads "F5".
QString keyName(const QString &canonical)
{
    QStringList shown;
    for (const QString &piece : canonical.split(u'+', Qt::SkipEmptyParts)) {
        QString name;
        // On this desktop cmd and ctrl both press Control.
        if (piece == u"cmd" || piece == u"ctrl")
            name = QStringLiteral("Ctrl");
        else if (piece == u"alt")
            name = QStringLiteral("Alt");
        else if (piece == u"shift")
            name = QStringLiteral("Shift");
        else if (piece == u"return")
            name = QStringLiteral("Return");
        else if (piece == u"delete")
            name = QStringLiteral("Delete");
        else
            name = piece.toUpper();
        // Two pieces can share one name: "cmd+ctrl+c" gives Ctrl, Ctrl and C, and reads "Ctrl+C".
        if (!shown.contains(name))
            shown.append(name);
    }
    return shown.join(u'+');
}

// Decides, leads the cursor, decides again, and only then presses. Each MARL_CO_TRY and
// MARL_CO_CHECK ends the operation on an error, so the order of the steps is what keeps a refused
// key from being sent.
Body key(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    AXAccess &ax = op.ax();
    // Reading the parameters, parsing the keys and finding the lease come before the first change
    // to the broker's state, so a malformed request leaves the pending copy and the cues alone.
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(keys, requiredString(params, QStringLiteral("keys"), Keystroke::maxLength));
    MARL_CO_TRY(keystroke, Keystroke::parse(*keys));
    MARL_CO_TRY(lease, broker.activeLease(*taskId, true));
    const QString canonical = keystroke->canonical;
    // A new copy anywhere ends the file manager's pending one.
    if (canonical == u"cmd+c")
        broker.finderCopy().reset();
    // Keys that lead away from the page now shown, in a browser only. `newPage` goes into the
    // choice of the target and later skips the page check after the cursor lead.
    static const std::set<QString> newPageKeys{QStringLiteral("cmd+t"), QStringLiteral("cmd+n"), QStringLiteral("cmd+l")};
    bool newPage = false;
    if (newPageKeys.contains(canonical)) {
        newPage = lease->currentApp && ComputerPolicy::isBrowser(*lease->currentApp);
    } else if (canonical == u"return") {
        // Return counts as leading to a new page only where navigationAddress says so; elsewhere
        // it is an ordinary key and the page is checked as usual.
        MARL_CO_TRY(address, navigationAddress(op, *lease, std::nullopt));
        newPage = *address;
    }
    MARL_CO_TRY(current, currentTarget(op, *lease, newPage));
    const RunningAppInfo app = current->first;
    const AXWindowInfo window = current->second;
    std::optional<AXElementInfo> focused;
    if (const auto element = ax.focusedElement(app.pid))
        focused = ax.info(*element);

    // Set before either decision, because askKeyApproval clears it and the Acting cue further down
    // reads it.
    broker.cueAction() = CursorAction::Key{};
    const std::optional<QPointF> point = focused ? focusCuePoint(*focused) : std::nullopt;
    // Without a point, cueMoved keeps the value it had, so a move begun earlier can still make
    // this key wait for the cursor.
    if (point) {
        broker.cueMoved() = true;
        broker.send(BrokerEvent::Cursor{CursorCue::Moving{*point, CursorAction::Key{}}});
    }
    // The first decision comes before the cursor lead, so a blocked key, or one that needs
    // approval, does not wait for it. Where asksApproval says no, a key that needs approval goes
    // on to be pressed.
    MARL_CO_TRY(reading, keyDecision(op, app, canonical, *lease));
    if (reading->decision == ComputerPolicy::KeyDecision::needsApproval && op.asksApproval(app.bundleId))
        co_return co_await askKeyApproval(op, *taskId, *keystroke, app, window, *lease, reading->info, point);

    if (broker.cueMoved()) {
        // This wait suspends the operation, and the application can change meanwhile. What was
        // established before it is therefore checked again below.
        const bool led = co_await op.cursorLead();
        if (!led)
            co_return failCancelledOperation();
        if (broker.cueMoved()) {
            // Return must still be on an allowed address, or it would land in something else. Keys
            // that stay on the page need the page to be allowed still. The other new page keys
            // need neither check, since they leave the page.
            if (newPage && canonical == u"return") {
                MARL_CO_TRY(still, navigationAddress(op, *lease, std::nullopt));
                if (!*still)
                    co_return fail(ComputerError::stale(QStringLiteral("The browser address field changed.")));
            } else if (!newPage) {
                MARL_CO_CHECK(checkPage(op, app, window, *lease));
            }
            // The focus may have moved during the lead, for instance into a compose field, where
            // the same key can get another decision. The approval then describes the element found
            // now, `again->info`, not the earlier one.
            MARL_CO_TRY(again, keyDecision(op, app, canonical, *lease));
            if (again->decision == ComputerPolicy::KeyDecision::needsApproval && op.asksApproval(app.bundleId))
                co_return co_await askKeyApproval(op, *taskId, *keystroke, app, window, *lease, again->info, point);
        }
    }
    MARL_CO_CHECK(broker.prepareInput(app, window, *taskId, op.token));
    // The key may change what any window shows, so references from earlier observations must not
    // be acted on afterwards. They go before the press, and so are gone even when the press fails.
    broker.snapshots().invalidateAll();
    if (broker.cueAction())
        broker.send(BrokerEvent::Cursor{CursorCue::Acting{*broker.cueAction()}});
    // This path carries no approval; the argument matters only to the file manager's clipboard
    // handling.
    auto outcome = co_await performKey(op, *keystroke, app, window, *lease, std::nullopt);
    if (!outcome)
        co_return std::unexpected(outcome.error());
    MARL_CO_SLEEP(op, op.configuration().settleMilliseconds);
    // The lease may have ended during the settle. The caller then gets that error, although the
    // key has been sent.
    MARL_CO_CHECK(broker.leases().owned(*taskId, op.now(), true));
    broker.leases().touch(*taskId, op.now());
    co_return resultOf(*outcome);
}

// Tries up to three routes in order: the broker's clipboard handling for the file manager, the
// application's menu for combinations with modifiers, and a plain key press. Each route that acts
// returns, so one request does not press twice.
QCoro::Task<OperationResult<Outcome>> performKey(Op &op, Keystroke keystroke, RunningAppInfo app, AXWindowInfo window,
                                                 ComputerLease lease, std::optional<ApprovalPayload::Value> approval)
{
    ComputerBroker &broker = op.broker;
    AXAccess &ax = op.ax();
    const QString &canonical = keystroke.canonical;
    if (ComputerPolicy::isFileManager(app.bundleId) && isFinderClipboardKey(canonical))
        co_return co_await finderClipboard(op, keystroke, window, app, lease, approval);
    // Taken before anything is sent, so that followNewWindow can tell a window opened by the key
    // from those already there.
    const std::vector<AXWindowInfo> before = ax.windows(app.pid);
    // No key, and no menu item, of another application of the process that has the focus.
    MARL_CO_CHECK(broker.checkFocusInApp(app, QStringLiteral("No key was sent.")));
    MARL_CO_CHECK(windowTakesKeys(op, app, window));

    if (!keystroke.modifiers.empty()) {
        const auto front = op.adapters.apps->frontmost();
        // performShortcut is given a process and no window, so a background application must first
        // have the target as its main window. A toolkit that cannot set this is tolerated here;
        // other results go through the broker's check.
        if (!front || front->pid != app.pid) {
            if (const auto main = ax.mainWindow(app.pid); !main || !ax.same(*main, window.handle)) {
                const AXCallResult made = ax.setBool(QStringLiteral("AXMain"), true, window.handle);
                if (made != AXCallResult::unsupported)
                    MARL_CO_CHECK(ComputerBroker::check(made, app));
            }
        }
        // The main window is read again rather than assumed. If it is not the target, the shortcut
        // could act on another window, so the menu is left out and the plain press follows.
        if (const auto main = ax.mainWindow(app.pid); main && ax.same(*main, window.handle)) {
            const std::optional<AXCallResult> pressed = ax.performShortcut(keystroke, app.pid);
            // No result, or `unsupported`, falls through to the plain press. Any other result ends
            // here, as an error or as a finished shortcut.
            if (pressed && *pressed != AXCallResult::unsupported) {
                MARL_CO_CHECK(ComputerBroker::check(*pressed, app));
                // These keys open or close a window, so the window remembered for the application
                // no longer stands.
                if (canonical == u"cmd+n" || canonical == u"cmd+w")
                    broker.appWindows().erase(app.bundleId);
                auto followed = co_await followNewWindow(op, app, before);
                if (!followed)
                    co_return std::unexpected(followed.error());
                co_return Outcome{};
            }
        }
    }
    MARL_CO_CHECK(checkKeyboardWindow(op, app, window));

    if (canonical == u"cmd+a") {
        // A text field selects its whole text through the accessibility interface.
        if (const auto element = ax.focusedElement(app.pid)) {
            const auto info = ax.info(*element);
            // A secure field's text is not read: `value` stays empty and the plain key is used, as
            // for anything that is not a text input.
            const auto value = info && info->isTextInput() && !info->secure ? ax.stringValue(*element) : std::nullopt;
            if (value) {
                // The length counts QString's UTF-16 units: "hello" gives {0, 5}, and an empty
                // field {0, 0}.
                const TextRange all{0, value->size()};
                const AXCallResult selected = ax.setSelectedRange(all, *element);
                // A toolkit too slow to select this way gets the plain key below.
                if (selected != AXCallResult::unsupported && selected != AXCallResult::timeout) {
                    MARL_CO_CHECK(ComputerBroker::check(selected, app));
                    // The selection is read at least once, then about every 30 ms until the
                    // deadline. With a limit of 100 ms that means reads near 0, 30, 60 and 90; the
                    // sleep to 120 passes the deadline and ends the loop.
                    const QDateTime deadline = op.now().addMSecs(op.configuration().verifyMilliseconds);
                    while (true) {
                        if (ax.selectedRange(*element) == all)
                            co_return Outcome{};
                        MARL_CO_SLEEP(op, 30);
                        if (!(op.now() < deadline))
                            break;
                    }
                    // The selection was accepted but never read back. The plain key is not sent on
                    // top of it; the agent is told to look first.
                    co_return Outcome{ComputerStatus::uncertain,
                                      QStringLiteral("The text selection did not read back. Observe before you type.")};
                }
            }
        }
    }

    // Keys to the application in front reach it; only a background target may ignore them.
    const auto frontBefore = op.adapters.apps->frontmost();
    // Noted before the press, since the key itself may bring another window to the front. No
    // frontmost application counts as background.
    const bool background = !frontBefore || frontBefore->pid != app.pid;
    auto pressed = co_await op.adapters.input->press(keystroke, app.pid, window);
    // A cancellation during the press is reported ahead of the press's own result.
    MARL_CO_ALIVE(op);
    MARL_CO_CHECK(pressed);
    auto followed = co_await followNewWindow(op, app, before);
    if (!followed)
        co_return std::unexpected(followed.error());
    const QString ignored =
        QStringLiteral("Marl sent the shortcut, but this app may ignore background shortcuts. Observe its effect before the next action.");
    // This shortcut has an effect that can be checked: the focus should now be in the address
    // field. Focus on another element gives `uncertain` even for an application in front; no
    // focused element at all leaves it to the general rule below.
    if (canonical == u"cmd+l" && ComputerPolicy::isBrowser(app.bundleId)) {
        if (const auto element = ax.focusedElement(app.pid)) {
            if (ax.isBrowserAddressField(*element))
                co_return Outcome{};
            co_return Outcome{ComputerStatus::uncertain, ignored};
        }
    }
    // Only combinations with modifiers are doubted in the background; a plain key there counts as
    // delivered.
    if (!keystroke.modifiers.empty() && background)
        co_return Outcome{ComputerStatus::uncertain, ignored};
    co_return Outcome{};
}

} // namespace marl::operations
