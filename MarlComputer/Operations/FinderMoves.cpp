// The file manager's copy, paste and move keys, done by the broker through the file-manager
// adapter: a move needs a verified copy of this lease and a destination an observation verified.
#include "Adapters/ComputerPolicy.h"
#include "Adapters/FinderClipboard.h"
#include "Operations/OperationSteps.h"

#include <QFileInfo>

namespace marl::operations {

namespace {

// Used for the place name in the result messages. The name is the text after the last slash of the
// path, so /tmp/reports gives "reports"; a path that ends in a slash would give an empty name.
QString lastComponent(const QUrl &folder)
{
    return QFileInfo(FinderClipboard::standardizedPath(folder)).fileName();
}

// Turns a list of URLs into a set of paths, so two lists compare equal whatever their order.
// Duplicates collapse too, which is why the move check below also compares the list sizes.
std::set<QString> standardizedPaths(const std::vector<QUrl> &urls)
{
    std::set<QString> paths;
    for (const QUrl &url : urls)
        paths.insert(FinderClipboard::standardizedPath(url));
    return paths;
}

} // namespace

// Matches the exact canonical spelling, modifiers in this order. Keep the list in step with
// finderClipboard, which handles cmd+c and cmd+alt+v by name and treats every other key as a
// paste: a new key added here without a branch there would paste.
bool isFinderClipboardKey(const QString &canonical)
{
    return canonical == u"cmd+c" || canonical == u"cmd+v" || canonical == u"cmd+alt+v";
}

// Sorts adapter errors into two classes. Stale is for cases whose text says nothing happened or
// the selection must be made again; uncertain is for cases where files may already have been
// touched, so the text asks for a look at the folders before a retry. The moving flag picks the
// wording, since a doubtful move concerns both source and destination.
ComputerError finderError(const FinderClipboardError &error, bool moving)
{
    using Kind = FinderClipboardError::Kind;
    switch (error.kind) {
    case Kind::notPermitted:
        return ComputerError::stale(QStringLiteral("Marl may not control the file manager. Ask the user to open the file manager in this "
                                                   "session. Nothing changed."));
    case Kind::askingPermission:
        return ComputerError::stale(QStringLiteral("The desktop now asks the user whether Marl may control the file manager. "
                                                   "When the user chooses Allow on this computer, try again. Nothing changed."));
    case Kind::alreadyExists:
        return ComputerError::stale(QStringLiteral("An item with the same name is already in this folder. Marl does not replace "
                                                   "items. Nothing was ")
                                    + (moving ? QStringLiteral("moved") : QStringLiteral("pasted")) + u'.');
    case Kind::changedSelection:
        return ComputerError::stale(QStringLiteral("The file manager's selection or clipboard changed. Select the intended items in their "
                                                   "source folder and copy again."));
    case Kind::timedOut:
        return ComputerError::uncertain(moving ? QStringLiteral("The file manager may still be moving items. Check the source and "
                                                                "destination before another action.")
                                               : QStringLiteral("The file manager is still copying. Observe the folder before you paste again."));
    // Leaves the switch so that the general text below, which carries the adapter's own message,
    // is used.
    case Kind::failed:
        break;
    }
    if (moving)
        return ComputerError::uncertain(QStringLiteral("The file manager could not confirm the whole move. ") + error.message
                                        + QStringLiteral(" Check the source and destination before another action."));
    return ComputerError::uncertain(QStringLiteral("The file manager did not finish: ") + error.message
                                    + QStringLiteral(" Observe the folder before you try again."));
}

// Finds the folder a window shows and yields it only if the lease, the app, the window and the
// listed folder still agree. The window, app and lease are taken by value, so the coroutine keeps
// its own copies while it is suspended.
QCoro::Task<OperationResult<QUrl>> finderFolder(Op &op, AXWindowInfo window, RunningAppInfo app, ComputerLease lease, bool moving)
{
    auto listed = co_await op.adapters.finder->windowFolders();
    MARL_CO_ALIVE(op);
    if (!listed)
        co_return fail(finderError(listed.error(), moving));
    // The wait above gave other work a chance to run, so the lease, the app policy, the process
    // and the window are all read again here. What the caller knew before the wait no longer
    // counts.
    MARL_CO_TRY(current, op.broker.activeLease(lease.taskId, true));
    MARL_CO_CHECK(ComputerPolicy::checkApp(app.bundleId, op.allowedApps(), current->apps));
    const auto running = op.adapters.apps->running(app.bundleId);
    // The same task may by now hold a newer lease, and a restarted app has the same bundle ID but
    // another pid. Either one ends the attempt.
    if (current->leaseId != lease.leaseId || !running || running->pid != app.pid)
        co_return fail(ComputerError::stale(QStringLiteral("The file manager session changed. Observe again.")));
    MARL_CO_TRY(now, op.broker.sameWindow(window));
    // A changed title means the window may have moved on to another folder, so it counts as no
    // match, just like a window that is not in the list.
    const std::optional<QUrl> folder = now->title == window.title ? FinderClipboard::folder(*now, *listed) : std::nullopt;
    if (!folder || !folder->isLocalFile())
        co_return fail(ComputerError::stale(QStringLiteral("Marl could not verify the folder of ") + window.title
                                            + QStringLiteral(" in the file manager. Open the folder and observe it again.")));
    // A second source for the same fact. If the window offers no document URL, the match from the
    // list stands alone; if it offers one, the two must agree.
    const auto document = op.ax().documentURL(now->handle);
    if (!document)
        co_return *folder;
    // Strict parsing makes malformed text an invalid URL instead of a repaired guess, and an
    // invalid URL is refused below. Resolved paths are compared so that two spellings of one
    // folder can still match.
    const QUrl shown(*document, QUrl::StrictMode);
    if (shown.isValid() && shown.isLocalFile() && FinderClipboard::resolvedPath(shown) == FinderClipboard::resolvedPath(*folder))
        co_return *folder;
    co_return fail(ComputerError::stale(QStringLiteral("The file manager is showing a different folder. Observe it again.")));
}

// Returns the receipt by value. A receipt recorded under another lease is treated like none at
// all.
ComputerResult<FinderMoveReceipt> moveReceipt(Op &op, const ComputerLease &lease)
{
    const auto &copy = op.broker.finderCopy();
    if (copy && copy->leaseId == lease.leaseId)
        return copy->receipt;
    return fail(ComputerError::stale(QStringLiteral("This task has no verified file manager selection to move. To move selected items, "
                                                    "copy them with cmd+c, open the destination in the file manager, then press cmd+alt+v.")));
}

// Ties the destination to what was seen earlier: the keyboard target must be this window, and the
// last observed folder must belong to it and have the same path. Returns the identity read from
// disk now, which the move then uses.
ComputerResult<FinderItemIdentity> moveDestination(Op &op, const QUrl &folder, const AXWindowInfo &window, const RunningAppInfo &app)
{
    AXAccess &ax = op.ax();
    const ComputerError unmatched = ComputerError::stale(QStringLiteral(
        "Marl could not match the destination to the observed file manager folder. Open its folder URL in the file manager "
        "and observe it again."));
    const auto &target = op.broker.keyboardTarget();
    // The frame only has to be close, not equal, while the process, window handle and title must
    // match exactly.
    if (!target || target->pid != app.pid || !ax.same(target->window.handle, window.handle)
        || target->window.title != window.title || !WindowMatch::close(target->window.frame, window.frame))
        return fail(unmatched);
    const auto &observed = op.broker.observedFinderFolder();
    if (!observed || !ax.same(observed->window, window.handle)
        || FinderClipboard::standardizedPath(observed->folder) != FinderClipboard::resolvedPath(folder))
        return fail(unmatched);
    // The folder is still the very one observed, not another of the same name.
    const auto identity = FinderItemIdentity::read(observed->folder);
    // Two levels can be empty: the read itself may fail, or it may succeed without an identity.
    // Both are refused, as is an identity that differs from the observed one.
    if (!identity || !*identity || **identity != observed->identity)
        return fail(unmatched);
    return **identity;
}

// Runs one of the three keys. The folder is verified first for all of them, so no branch touches
// the clipboard or files before that has passed.
QCoro::Task<OperationResult<Outcome>> finderClipboard(Op &op, Keystroke keystroke, AXWindowInfo window, RunningAppInfo app,
                                                      ComputerLease lease, std::optional<ApprovalPayload::Value> approval)
{
    ComputerBroker &broker = op.broker;
    FinderFileAccess &finder = *op.adapters.finder;
    const bool moving = keystroke.canonical == u"cmd+alt+v";
    auto found = co_await finderFolder(op, window, app, lease, moving);
    if (!found)
        co_return std::unexpected(found.error());
    const QUrl folder = *found;

    if (keystroke.canonical == u"cmd+c") {
        const std::vector<QUrl> selection = finder.selectedItems(window);
        // The empty check comes before the clipboard is written, which is what lets the message
        // say that it did not change.
        const std::vector<QUrl> items = FinderClipboard::copyable(selection, folder);
        if (items.empty())
            co_return fail(ComputerError::stale(QStringLiteral("Nothing is selected in ") + window.title
                                                + QStringLiteral(". Select the items, then copy. The clipboard did not change.")));
        // Judged on the raw selection, not on the filtered items, and before the wait, so it
        // describes the same selection that is copied.
        const bool movable = FinderClipboard::canMoveSelection(selection, folder);
        const FinderFileAccess::Copy copy = co_await finder.copyWithReceipt(items);
        MARL_CO_ALIVE(op);
        MARL_CO_CHECK(broker.leases().owned(lease.taskId, op.now(), true));
        if (!copy.copied)
            co_return fail(ComputerError::uncertain(QStringLiteral("The desktop did not confirm the clipboard. Copy again before you paste.")));
        const QString copied = QStringLiteral("Copied ") + FinderClipboard::names(items) + QStringLiteral(" from ") + lastComponent(folder);
        const auto &current = broker.leases().current();
        // A receipt is kept only if the selection can be moved, the adapter supplied one and the
        // lease is still the one the key was pressed under. Otherwise the copy still counts as
        // done, but only for pasting.
        if (movable && copy.receipt && current && current->leaseId == lease.leaseId) {
            broker.finderCopy() = ComputerBroker::FinderCopy{lease.leaseId, *copy.receipt};
            co_return Outcome{ComputerStatus::done,
                              copied + QStringLiteral(". To move them, open the destination in the file manager and press cmd+alt+v.")};
        }
        co_return Outcome{ComputerStatus::done,
                          copied + QStringLiteral(". Paste is available. Marl could not verify this selection for a move.")};
    }

    if (moving) {
        // This is a copy of the stored receipt, so clearing the broker's slot further down leaves
        // it intact for the move and for the check of its result.
        MARL_CO_TRY(receipt, moveReceipt(op, lease));
        MARL_CO_TRY(directory, moveDestination(op, folder, window, app));
        if (approval) {
            // An approval covers one exact move: these items, this path and this very directory. A
            // folder swapped for another at the same path passes the path test but fails on
            // directoryID.
            if (const auto *approved = std::get_if<ApprovalPayload::FinderMove>(&*approval);
                approved
                && (approved->receipt != *receipt
                    || FinderClipboard::standardizedPath(approved->destination) != FinderClipboard::resolvedPath(folder)
                    || approved->directoryID != *directory))
                co_return fail(ComputerError::stale(
                    QStringLiteral("The approved selection or destination changed. Observe the file manager and request a new move.")));
        }
        // A receipt serves one attempt: a failed or doubtful move needs a new copy.
        broker.finderCopy().reset();
        auto moved = co_await finder.move(*receipt, folder, *directory);
        MARL_CO_ALIVE(op);
        if (!moved)
            co_return fail(finderError(moved.error(), true));
        // Works out where each item should have landed: /tmp/a.txt moved into /data/in is expected
        // at /data/in/a.txt.
        std::vector<QUrl> expected;
        const QString base = FinderClipboard::standardizedPath(folder);
        for (const QUrl &item : receipt->items)
            expected.push_back(QUrl::fromLocalFile(base + u'/' + QFileInfo(FinderClipboard::standardizedPath(item)).fileName()));
        // Both tests are needed. A reply of a, a, b against an expected a, b gives equal sets but
        // sizes 3 and 2; a reply of a, c has the right size but the wrong set. A mismatch is
        // uncertain, since some items may have moved.
        if (moved->size() != expected.size() || standardizedPaths(*moved) != standardizedPaths(expected))
            co_return fail(ComputerError::uncertain(
                QStringLiteral("The file manager did not confirm every moved item. Check the source and destination before another action.")));
        co_return Outcome{ComputerStatus::done, QStringLiteral("Moved ") + FinderClipboard::names(*moved) + QStringLiteral(" into ")
                                                    + lastComponent(folder) + u'.'};
    }

    // Pasting reads the clipboard as it is now and needs no receipt, so a copy that could not be
    // verified for a move still pastes.
    const std::vector<QUrl> clip = co_await finder.clipboardItems();
    MARL_CO_ALIVE(op);
    if (clip.empty())
        co_return fail(ComputerError::stale(
            QStringLiteral("The clipboard holds no file manager items. Select them and copy first. Nothing was pasted.")));
    auto pasted = co_await finder.duplicate(clip, folder);
    MARL_CO_ALIVE(op);
    if (!pasted)
        co_return fail(finderError(pasted.error(), false));
    // The names come from what the adapter reports as pasted, not from the clipboard list.
    co_return Outcome{ComputerStatus::done,
                      QStringLiteral("Pasted ") + FinderClipboard::names(*pasted) + QStringLiteral(" into ") + lastComponent(folder) + u'.'};
}

} // namespace marl::operations
