/*
 * In-memory versions of the accessibility, input, capture, app, clock and file-manager adapters,
 * answering from tables and queues that the caller fills. Accessibility tables are keyed by small
 * integer ids; idOf turns a handle into its id and handle() goes the other way. Actions are
 * logged, then announced through callbacks such as onAction, onPosted and onOpen, which may change
 * the tables to play out the reaction of an app. FakeFolderFinder goes further and passes moves
 * and copies to LiveFinder, guarded by a clipboard change count.
 */
#include "Adapters/Fakes/FakeAdapters.h"

#include "Adapters/Linux/LiveFinder.h"

#include <QFileInfo>

namespace marl {

// Gives -1 for a null handle or one that is not a FakeElement, since dynamic_cast then yields
// null. Callers look that id up like any other and normally find nothing.
int FakeAccessibility::idOf(const AXHandle &h)
{
    const auto *element = dynamic_cast<const FakeElement *>(h.ref.get());
    return element ? element->id : -1;
}

std::optional<AXWindowInfo> FakeAccessibility::targetWindow(qint32 pid)
{
    const auto it = targetWindows.find(pid);
    if (it == targetWindows.end())
        return std::nullopt;
    // The current windowInfos record wins over the stored one, so a moved or renamed window needs
    // changing only there.
    return windowInfo(it->second.handle).value_or(it->second);
}

// A pid without a list falls back to the base class, while a pid with an empty list has no
// windows. Ids that lack a windowInfos record are left out, so the result can be shorter than the
// list.
std::vector<AXWindowInfo> FakeAccessibility::windows(qint32 pid)
{
    const auto it = windowLists.find(pid);
    if (it == windowLists.end())
        return AXAccess::windows(pid);
    std::vector<AXWindowInfo> out;
    for (const int id : it->second) {
        if (auto window = windowInfo(handle(id)))
            out.push_back(*window);
    }
    return out;
}

std::optional<AXHandle> FakeAccessibility::mainWindow(qint32 pid)
{
    if (const auto it = mainWindows.find(pid); it != mainWindows.end())
        return handle(it->second);
    return AXAccess::mainWindow(pid);
}

// Asks three sources in turn: the one-shot queue, the fixed entry, then the main window. A
// negative id means that no window has focus, which differs from a missing entry. With -1 and 7
// queued, the first call returns nothing, the second returns window 7, and the third uses the
// fixed entry.
std::optional<AXHandle> FakeAccessibility::focusedWindow(qint32 pid)
{
    if (auto next = nextFocusedWindows.find(pid); next != nextFocusedWindows.end() && !next->second.empty()) {
        const int window = next->second.front();
        next->second.pop_front();
        return window < 0 ? std::nullopt : std::optional<AXHandle>(handle(window));
    }
    if (const auto it = focusedWindows.find(pid); it != focusedWindows.end())
        return it->second < 0 ? std::nullopt : std::optional<AXHandle>(handle(it->second));
    return mainWindow(pid);
}

AXAccess::WindowRead FakeAccessibility::readFocusedWindow(qint32 pid)
{
    // Each lost read uses up one count and sets the second field, which tells a failed read from a
    // successful one that found no window. The queue in focusedWindow is not advanced by a lost
    // read.
    if (focusedWindowReadsLost > 0) {
        --focusedWindowReadsLost;
        return {std::nullopt, true};
    }
    return {focusedWindow(pid), false};
}

std::optional<AXWindowInfo> FakeAccessibility::windowInfo(const AXHandle &window)
{
    const auto it = windowInfos.find(idOf(window));
    if (it == windowInfos.end())
        return std::nullopt;
    return it->second;
}

// Overwrites each item's info with the current infos record, so that values changed by setBool and
// setString show up in trees stored earlier. Items without a record keep the info they came with.
void FakeAccessibility::refresh(std::vector<AXTreeItem> &items)
{
    for (AXTreeItem &item : items) {
        if (const auto it = infos.find(idOf(item.handle)); it != infos.end())
            item.info = it->second;
    }
}

AXTreeRead FakeAccessibility::readTree(const AXHandle &, qint32 pid, const AXTreeLimits &)
{
    AXTreeRead read;
    // Queued trees are handed out once each, in order. After that the standing tree is copied on
    // every call, and a pid with neither gets a default read.
    if (auto next = nextTrees.find(pid); next != nextTrees.end() && !next->second.empty()) {
        read = std::move(next->second.front());
        next->second.pop_front();
    } else if (const auto it = trees.find(pid); it != trees.end()) {
        read = it->second;
    }
    refresh(read.items);
    return read;
}

std::vector<AXTreeItem> FakeAccessibility::browserAddressFields(const AXHandle &window, qint32)
{
    const auto it = addressFields.find(idOf(window));
    std::vector<AXTreeItem> items = it == addressFields.end() ? std::vector<AXTreeItem>{} : it->second;
    refresh(items);
    return items;
}

std::optional<QString> FakeAccessibility::pageURL(const AXHandle &window)
{
    // Simulates an address that cannot be read for the next few calls, whichever window is asked
    // about.
    if (pageURLMisses > 0) {
        --pageURLMisses;
        return std::nullopt;
    }
    const auto it = pageURLs.find(idOf(window));
    return it == pageURLs.end() ? std::nullopt : std::optional<QString>(it->second);
}

std::optional<QString> FakeAccessibility::documentURL(const AXHandle &window)
{
    const auto it = documentURLs.find(idOf(window));
    return it == documentURLs.end() ? std::nullopt : std::optional<QString>(it->second);
}

std::optional<AXElementInfo> FakeAccessibility::info(const AXHandle &element)
{
    const auto it = infos.find(idOf(element));
    return it == infos.end() ? std::nullopt : std::optional<AXElementInfo>(it->second);
}

void FakeAccessibility::acted(const QString &what, int element)
{
    if (onAction)
        onAction(what, element);
}

AXCallResult FakeAccessibility::perform(const QString &action, const AXHandle &element)
{
    performed.emplace_back(action, idOf(element));
    // Taken before the callback runs, so a callback that sets nextResult affects the next call and
    // not this one. The value is not used up: it holds until someone changes it.
    const AXCallResult result = nextResult;
    acted(action, idOf(element));
    return result;
}

// Logs the attempt even when the result is a failure, and changes the tables only when applyWrites
// is set and the result is success. Setting AXFocused to false is logged but alters nothing.
AXCallResult FakeAccessibility::setBool(const QString &attribute, bool value, const AXHandle &element)
{
    const int id = idOf(element);
    writes.push_back({attribute, value ? QStringLiteral("true") : QStringLiteral("false"), id});
    const AXCallResult result = nextResult;
    if (applyWrites && result == AXCallResult::success) {
        if (const auto it = infos.find(id); it != infos.end()) {
            if (attribute == u"AXFocused" && value) {
                // Focus is exclusive within one owner: the element that had it loses its flag
                // before the new one gets it. If both are the same element, the flag is cleared
                // here and set again below. An element without an owner only gets its own flag.
                if (const auto owner = owners.find(id); owner != owners.end()) {
                    if (const auto old = focusedElements.find(owner->second); old != focusedElements.end() && infos.contains(old->second))
                        infos[old->second].focused = false;
                    focusedElements[owner->second] = id;
                }
                it->second.focused = true;
            } else if (attribute == u"AXSelected") {
                it->second.selected = value;
            }
        }
    }
    // Runs after the tables are updated, so the callback sees the new state and can still override
    // it.
    acted(attribute, id);
    return result;
}

AXCallResult FakeAccessibility::setString(const QString &attribute, const QString &value, const AXHandle &element)
{
    const int id = idOf(element);
    writes.push_back({attribute, value, id});
    const AXCallResult result = nextResult;
    // The contains test keeps operator[] from creating a record for an unknown element.
    if (applyWrites && result == AXCallResult::success && attribute == u"AXValue" && infos.contains(id))
        infos[id].value = value;
    acted(attribute, id);
    return result;
}

std::optional<TextRange> FakeAccessibility::selectedRange(const AXHandle &element)
{
    const auto it = selections.find(idOf(element));
    return it == selections.end() ? std::nullopt : std::optional<TextRange>(it->second);
}

AXCallResult FakeAccessibility::setSelectedRange(const TextRange &range, const AXHandle &element)
{
    const int id = idOf(element);
    // The range is logged as location then length: location 3 with length 5 gives "3,5".
    writes.push_back({QStringLiteral("AXSelectedTextRange"), QStringLiteral("%1,%2").arg(range.location).arg(range.length), id});
    const AXCallResult result = nextResult;
    // Unlike the value in setString, a selection is stored even for an element that had none.
    if (applyWrites && result == AXCallResult::success)
        selections[id] = range;
    acted(QStringLiteral("AXSelectedTextRange"), id);
    return result;
}

std::optional<AXCallResult> FakeAccessibility::performShortcut(const Keystroke &keystroke, qint32)
{
    // An unlisted shortcut returns nullopt and leaves no trace in the log. A listed one returns
    // its own result from the table, not nextResult, and reports element 0 because no element is
    // involved.
    const auto it = shortcuts.find(keystroke.canonical);
    if (it == shortcuts.end())
        return std::nullopt;
    shortcutsPressed.push_back(keystroke.canonical);
    acted(QStringLiteral("shortcut ") + keystroke.canonical, 0);
    return it->second;
}

std::optional<AXHandle> FakeAccessibility::focusedElement(qint32 pid)
{
    const auto it = focusedElements.find(pid);
    return it == focusedElements.end() ? std::nullopt : std::optional<AXHandle>(handle(it->second));
}

AXAccess::FocusRead FakeAccessibility::readFocus(qint32 pid)
{
    // Works like the counter in readFocusedWindow, but is counted separately.
    if (focusReadsLost > 0) {
        --focusReadsLost;
        return {std::nullopt, true};
    }
    return {focusedElement(pid), false};
}

std::optional<AXAccess::Hit> FakeAccessibility::element(const QPointF &at, qint32)
{
    // Searched from the back, so where areas overlap the hit added last counts as the topmost.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (it->area.contains(at))
            return AXAccess::Hit{handle(it->element), it->pid};
    }
    return std::nullopt;
}

std::optional<QString> FakeAccessibility::stringValue(const AXHandle &element)
{
    const auto described = info(element);
    return described ? described->value : std::nullopt;
}

std::optional<AXAccess::Hit> FakeAccessibility::elementIn(const AXHandle &window, const QPointF &at, qint32)
{
    const int windowId = idOf(window);
    // Climbs the parents table from the hit element until it meets the window, which counts as
    // being inside itself. The limit of 64 steps ends the climb if the table contains a loop.
    const auto inWindow = [&](int id) {
        for (int depth = 0; depth < 64; ++depth) {
            if (id == windowId)
                return true;
            const auto up = parents.find(id);
            if (up == parents.end())
                return false;
            id = up->second;
        }
        return false;
    };
    // A topmost hit outside the window is skipped, so an element covered by another window can
    // still be found, which element() would not do.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (it->area.contains(at) && inWindow(it->element))
            return AXAccess::Hit{handle(it->element), it->pid};
    }
    return std::nullopt;
}

std::optional<AXHandle> FakeAccessibility::parent(const AXHandle &element)
{
    const auto it = parents.find(idOf(element));
    return it == parents.end() ? std::nullopt : std::optional<AXHandle>(handle(it->second));
}

ComputerResult<void> FakeInput::post(QString event)
{
    // A failure is used once. It is copied out before reset destroys it, and the event that met it
    // is neither logged nor announced.
    if (failure) {
        const ComputerError error = *failure;
        failure.reset();
        return fail(error);
    }
    posted.push_back(event);
    if (onPosted)
        onPosted(event);
    return {};
}

ComputerResult<void> FakeInput::click(const QPointF &at, qint32 pid, const AXWindowInfo &window)
{
    // A point outside the frame is refused before post is reached, so a pending failure stays in
    // place for the next event.
    if (!window.frame.contains(at))
        return fail(ComputerError::stale(QStringLiteral("The point is outside the window. Observe again.")));
    return post(QStringLiteral("click %1,%2 pid %3").arg(at.x()).arg(at.y()).arg(pid));
}

QCoro::Task<ComputerResult<void>> FakeInput::press(Keystroke keystroke, qint32 pid, AXWindowInfo)
{
    co_return post(QStringLiteral("press ") + keystroke.canonical + QStringLiteral(" pid ") + QString::number(pid));
}

ComputerResult<void> FakeInput::type(const QString &chunk, qint32 pid, const AXWindowInfo &)
{
    return post(QStringLiteral("type ") + chunk + QStringLiteral(" pid ") + QString::number(pid));
}

ComputerResult<void> FakeInput::scroll(qint32 dx, qint32 dy, const QPointF &at, qint32 pid, const AXWindowInfo &)
{
    return post(QStringLiteral("scroll %1,%2 at %3,%4 pid %5").arg(dx).arg(dy).arg(at.x()).arg(at.y()).arg(pid));
}

QCoro::Task<ComputerResult<CapturedImage>> FakeCapture::captureWindow(qint32, QRectF frame, QString)
{
    // Counted before the failure test, so failed captures are included. The callback also comes
    // first and can set the failure or the image for this very capture. A failure here stays set,
    // unlike the one in FakeInput.
    ++captures;
    if (onCapture)
        onCapture();
    if (failure)
        co_return fail(*failure);
    // Works on a copy so that the configured image keeps its own rect.
    CapturedImage shot = image;
    shot.rect = frame;
    co_return shot;
}

std::optional<RunningAppInfo> FakeApps::running(const QString &bundleId)
{
    const auto it = runningApps.find(bundleId);
    return it == runningApps.end() ? std::nullopt : std::optional<RunningAppInfo>(it->second);
}

QCoro::Task<ComputerResult<RunningAppInfo>> FakeApps::launch(QString bundleId, bool)
{
    // Logged before the wait, so a caller holding the launch can already see that it was
    // requested.
    opened.push_back(bundleId);
    launched.push_back(bundleId);
    // The local shared_ptr keeps the waker alive while this coroutine is suspended, even if
    // launchHold is replaced meanwhile.
    if (const std::shared_ptr<Waker> hold = launchHold)
        co_await wait(hold);
    // An app that is already running keeps its present record instead of getting the installed
    // one.
    if (const auto it = installed.find(bundleId); it != installed.end() && !runningApps.contains(bundleId))
        runningApps[bundleId] = it->second;
    if (onOpen)
        onOpen(QUrl(), bundleId);
    // Looked up after onOpen, so the callback can add or remove the app and thereby decide the
    // outcome.
    if (auto app = running(bundleId))
        co_return *app;
    co_return fail(ComputerError::stale(bundleId + QStringLiteral(" is not installed.")));
}

QCoro::Task<ComputerResult<RunningAppInfo>> FakeApps::openURL(QUrl url, QString bundleId)
{
    // Logs the address rather than the bundle id, and neither adds to launched nor waits on
    // launchHold.
    opened.push_back(url.toString());
    if (const auto it = installed.find(bundleId); it != installed.end() && !runningApps.contains(bundleId))
        runningApps[bundleId] = it->second;
    if (onOpen)
        onOpen(url, bundleId);
    if (auto app = running(bundleId))
        co_return *app;
    co_return fail(ComputerError::stale(bundleId + QStringLiteral(" is not installed.")));
}

bool FakeApps::isOrdinaryFolder(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    // Looks at the real file system. isDir follows links, so a link to a folder needs the second
    // test to be turned away.
    return info.isDir() && !info.isSymLink();
}

// Returns one entry per window in the same order, so callers can pair them by index. An entry is
// empty when the window belongs to the given app or has no known owner.
std::vector<std::optional<QString>> FakeApps::otherOwners(const RunningAppInfo &app, const std::vector<AXWindowInfo> &windows)
{
    std::vector<std::optional<QString>> out;
    for (const AXWindowInfo &window : windows) {
        const auto it = windowApps.find(FakeAccessibility::idOf(window.handle));
        out.push_back(it != windowApps.end() && it->second != app.bundleId ? std::optional(it->second) : std::nullopt);
    }
    return out;
}

QCoro::Task<bool> FakeComputerClock::sleep(qint64 milliseconds, CancelToken token)
{
    co_return co_await sleepFor(virtualClock, std::chrono::milliseconds(milliseconds), token);
}

QCoro::Task<FinderFileAccess::Result<std::vector<FinderWindowFolder>>> FakeFinder::windowFolders()
{
    // A copy: co_return of a member would move it out.
    std::vector<FinderWindowFolder> copy = folders;
    co_return copy;
}

QCoro::Task<std::vector<QUrl>> FakeFinder::clipboardItems()
{
    std::vector<QUrl> copy = clipboard;
    co_return copy;
}

QCoro::Task<bool> FakeFinder::copyToClipboard(std::vector<QUrl> items)
{
    clipboard = std::move(items);
    co_return true;
}

QCoro::Task<FinderFileAccess::Result<std::vector<QUrl>>> FakeFinder::duplicate(std::vector<QUrl>, QUrl)
{
    // Refuses whatever it is given and leaves the clipboard as it was.
    co_return std::unexpected(FinderClipboardError{FinderClipboardError::Kind::notPermitted, {}});
}

// The count rises on every replacement, even when the items are the same, so a receipt from an
// earlier copy no longer matches in move.
void FakeFolderFinder::replaceClipboard(std::vector<QUrl> items)
{
    clipboard = std::move(items);
    ++changeCount;
}

QCoro::Task<FinderFileAccess::Result<std::vector<FinderWindowFolder>>> FakeFolderFinder::windowFolders()
{
    // The failure is not cleared, so it repeats on each call until the caller removes it.
    if (foldersFailure)
        co_return std::unexpected(*foldersFailure);
    std::vector<FinderWindowFolder> copy = folders;
    co_return copy;
}

std::vector<QUrl> FakeFolderFinder::selectedItems(const AXWindowInfo &window)
{
    const auto it = selections.find(FakeAccessibility::idOf(window.handle));
    return it == selections.end() ? std::vector<QUrl>{} : it->second;
}

QCoro::Task<std::vector<QUrl>> FakeFolderFinder::clipboardItems()
{
    std::vector<QUrl> copy = clipboard;
    co_return copy;
}

QCoro::Task<bool> FakeFolderFinder::copyToClipboard(std::vector<QUrl> items)
{
    replaceClipboard(std::move(items));
    co_return true;
}

QCoro::Task<FinderFileAccess::Copy> FakeFolderFinder::copyWithReceipt(std::vector<QUrl> items)
{
    // Must come before the capture, so that the receipt carries the new count: a copy made at
    // count 4 yields a receipt for 5. The items are passed by copy because the capture needs them
    // too.
    replaceClipboard(items);
    co_return Copy{true, FinderMoveReceipt::capture(items, changeCount)};
}

QCoro::Task<FinderFileAccess::Result<std::vector<QUrl>>> FakeFolderFinder::move(FinderMoveReceipt receipt, QUrl into,
                                                                                FinderItemIdentity expectedDirectory)
{
    // The clipboard must still hold exactly what was copied.
    if (changeCount != receipt.changeCount || clipboard != receipt.items)
        co_return std::unexpected(FinderClipboardError::of(FinderClipboardError::Kind::changedSelection));
    // Settled before anything is moved, so an error at this point means moveItems has not been
    // called. The same destinations are then used to check the outcome.
    const auto destinations = receipt.destinations(into, expectedDirectory);
    if (!destinations)
        co_return std::unexpected(destinations.error());
    // The deadline is 20 seconds from now on the steady clock, which changes to the system time do
    // not affect.
    auto moved = LiveFinder::moveItems(receipt.items, into, std::chrono::steady_clock::now() + std::chrono::seconds(20));
    if (!moved)
        co_return std::unexpected(moved.error());
    // An error from here arrives after moveItems has succeeded, so it does not mean that the items
    // are still in their old place.
    if (auto verified = receipt.verify(*moved, *destinations); !verified)
        co_return std::unexpected(verified.error());
    co_return *moved;
}

// Needs no receipt and does not consult the clipboard; the result of copyItems, success or error,
// is passed on unchanged.
QCoro::Task<FinderFileAccess::Result<std::vector<QUrl>>> FakeFolderFinder::duplicate(std::vector<QUrl> items, QUrl into)
{
    co_return LiveFinder::copyItems(items, into, std::chrono::steady_clock::now() + std::chrono::seconds(20));
}

} // namespace marl
