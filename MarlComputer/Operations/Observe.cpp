// cu_observe: one window of an application as elements under short references, stored as a
// snapshot that later operations act on, with a screenshot when asked.
#include "Adapters/ComputerPolicy.h"
#include "Adapters/FinderClipboard.h"
#include "Operations/OperationSteps.h"
#include "Runtime/Text.h"

namespace marl::operations {

namespace {

ComputerError appRestarted()
{
    return ComputerError::stale(QStringLiteral("The app restarted during capture. Observe again."));
}

// Nothing changed while the observation was read: the lease, the application, its process, the
// window and the page.
ComputerResult<void> closingChecks(Op &op, const QString &taskId, const RunningAppInfo &app, const AXWindowInfo &window)
{
    // Judges by the lease as it stands now, not by the copy the observation began with, so a
    // change to its applications or origins counts.
    MARL_TRY(lease, op.broker.activeLease(taskId, false));
    MARL_CHECK(ComputerPolicy::checkApp(app.bundleId, op.allowedApps(), lease->apps));
    // A restarted application keeps its bundle id but gets a new process, and the handles read
    // before belong to the old one. Comparing the pid catches this.
    const auto running = op.adapters.apps->running(app.bundleId);
    if (!running || running->pid != app.pid)
        return fail(appRestarted());
    // The page is read through the window as just found again, not through the one captured at the
    // start.
    MARL_TRY(fresh, op.broker.sameWindow(window));
    MARL_CHECK(checkPage(op, app, *fresh, *lease));
    return {};
}

// Callers hold copies of a lease, and a copy says nothing about whether that lease still holds;
// the id settles it.
bool isCurrent(Op &op, const ComputerLease &lease)
{
    const auto &current = op.broker.leases().current();
    return current && current->leaseId == lease.leaseId;
}

} // namespace

// Describes one element for the agent. Facts that are not known are left out rather than given as
// false or empty, so a missing "selected" means that the element reported no such state.
ComputerJSON elementObject(const QString &ref, const AXElementInfo &info)
{
    Result element{{QStringLiteral("ref"), ref},
                   {QStringLiteral("role"), info.role},
                   {QStringLiteral("label"), info.label},
                   {QStringLiteral("enabled"), info.enabled},
                   {QStringLiteral("focused"), info.focused}};
    // A password field shows neither its value nor a link.
    if (info.secure)
        element.insert_or_assign(QStringLiteral("secure"), true);
    else if (info.value)
        element.insert_or_assign(QStringLiteral("value"), *info.value);
    if (info.selected)
        element.insert_or_assign(QStringLiteral("selected"), *info.selected);
    if (!info.secure && info.url)
        element.insert_or_assign(QStringLiteral("url"), firstCharacters(*info.url, 2000));
    ComputerJSON::Array actions;
    // AXRaise is passed over before the limit is tested, so it takes none of the 12 places: of 15
    // names that include it once, 14 remain and the first 12 are listed.
    for (const QString &name : info.actions) {
        if (name == u"AXRaise")
            continue;
        if (actions.size() == 12)
            break;
        // An action without a description is described by its own name.
        const auto described = info.actionDescriptions.find(name);
        const QString &description = described != info.actionDescriptions.end() ? described->second : name;
        actions.push_back(ComputerJSON::object(
            {{QStringLiteral("name"), name}, {QStringLiteral("description"), firstCharacters(description, 120)}}));
    }
    if (!actions.empty())
        element.insert_or_assign(QStringLiteral("actions"), std::move(actions));
    return element;
}

// Has three outcomes: an empty optional for an application that is no browser, the address of an
// allowed page, or an error. A caller must therefore test both the result and the optional inside
// it.
ComputerResult<std::optional<QString>> checkPage(Op &op, const RunningAppInfo &app, const AXWindowInfo &window,
                                                 const ComputerLease &lease)
{
    if (!ComputerPolicy::isBrowser(app.bundleId))
        return std::optional<QString>();
    std::optional<QString> url = op.ax().pageURL(window.handle);
    // A busy browser may miss a read on the way to its page; once more before refusing.
    if (!url)
        url = op.ax().pageURL(window.handle);
    // An address that neither read delivered goes to the policy as an empty optional; the policy
    // decides what that means.
    MARL_CHECK(ComputerPolicy::checkPage(url, lease.origins));
    return url;
}

// Handles the agent's request and leaves the reading to observeApp. A given window id first
// becomes the application's chosen window, so the choice has to be stored before observeApp asks
// the broker for its target.
Body observe(ComputerBroker &broker, Params params, CancelToken token)
{
    Op op(broker, std::move(token));
    MARL_CO_TRY(taskId, readTaskId(params));
    MARL_CO_TRY(app, requiredString(params, QStringLiteral("app"), 155));
    MARL_CO_TRY(screenshot, params.boolean(QStringLiteral("screenshot")));
    MARL_CO_TRY(lease, broker.activeLease(*taskId, false));
    MARL_CO_TRY(windowId, params.optionalString(QStringLiteral("windowId"), 128));
    if (*windowId) {
        MARL_CO_TRY(running, broker.resolveApp(*app, *lease));
        std::optional<AXWindowInfo> fresh;
        // The id must belong to this application and to its present process. An id from another
        // application or from before a restart leaves `fresh` empty and gets the same answer as a
        // closed window.
        if (const auto it = broker.windowRefs().find(**windowId);
            it != broker.windowRefs().end() && it->second.app == *app && it->second.pid == running->pid) {
            // Copied out of the map, because the sleeps below suspend this operation and the entry
            // could change meanwhile.
            const AXHandle listed = it->second.window.handle;
            // A busy program may miss one read of a window it still shows: a few tries, briefly.
            for (int tries = 0; tries < 3; ++tries) {
                fresh = op.ax().windowInfo(listed);
                if (fresh)
                    break;
                // Each failed read is followed by a sleep, so a window that never answers costs
                // about 150 ms before it is given up.
                MARL_CO_SLEEP(op, 50);
            }
        }
        // A minimized window is refused like a missing one, even though it was found.
        if (!fresh || fresh->minimized)
            co_return fail(ComputerError::stale(QStringLiteral("That window is no longer available. Observe to list the app's windows.")));
        broker.appWindows().insert_or_assign(*app, ComputerBroker::AppWindow{running->pid, *fresh});
        broker.keepWindowChoice(*running);
    }
    // Keys go to a window of the application being observed, never one left from another.
    if (lease->currentApp != *app)
        broker.keyboardTarget().reset();
    // The last argument asks for the reading cue on the window; finishInput passes false there and
    // for the screenshot.
    co_return co_await observeApp(op, *app, *lease, screenshot->value_or(false), true);
}

// Serves both cu_observe and the observation after an input. It settles the page first, then reads
// the tree, stores the snapshot and adds windows, folder, message and screenshot. The parameters
// are values because the coroutine suspends several times and must own them.
Body observeApp(Op &op, QString appId, ComputerLease lease, bool screenshot, bool reading)
{
    ComputerBroker &broker = op.broker;
    AXAccess &ax = op.ax();
    MARL_CO_TRY(app, broker.resolveApp(appId, lease));
    MARL_CO_TRY(window, broker.targetWindow(*app));
    // Not taken through MARL_CO_TRY, because a refused page does not always end the observation:
    // the browser's own address field may still be offered.
    auto page = checkPage(op, *app, *window, lease);
    if (!page) {
        if (!hasReason(page.error(), BlockReason::originBlocked))
            co_return std::unexpected(OperationError(page.error()));
        // A page refused for its origin is either known to be outside the lease or has an address
        // that cannot be read. `told` separates the two, since they lead to different answers.
        const auto shown = ax.pageURL(window->handle);
        const bool told = shown && !text::trimmed(*shown).isEmpty();
        // Opening or typing an address would show no more of it, and typing the one its address
        // field shows reloads the page, losing what the user typed into it.
        if (!told && !ax.exposesPage(window->handle))
            co_return fail(ComputerError::stale(app->name + QStringLiteral(
                                                    " shows no web page to accessibility, so Marl cannot read its address "
                                                    "or its page. The current page is hidden.")));
        MARL_CO_TRY(native, observeNativeAddress(op, *app, *window, lease));
        if (*native) {
            // Returned before the tree is read, so nothing of the refused page's elements gets
            // into the result.
            Result reduced = **native;
            co_return reduced;
        }
        // No usable address field either: a known address gives the policy's own error, an
        // unreadable one gives advice on how to get to a readable page.
        if (told)
            co_return std::unexpected(OperationError(page.error()));
        co_return fail(ComputerError::stale(QStringLiteral(
            "Marl cannot read this browser's current address. Use open_url with an allowed full http or https URL, then "
            "observe the destination. The current page is hidden.")));
    }

    const AXTreeRead read = ax.readTree(window->handle, app->pid, op.configuration().treeLimits);
    // The inner max keeps a negative limit from turning into a huge unsigned number. With a limit
    // of 200, 350 items give 200; with -1 the result is 0.
    const std::size_t kept = std::min(read.items.size(), std::size_t(std::max(op.configuration().treeLimits.elements, 0)));
    // Records the window and page beside the elements, so that the references are tied to what was
    // on show when they were read.
    AXSnapshot snapshot{ComputerBroker::newLowerUUID(), op.now(), *app, *window, *page, {}, false};
    ComputerJSON::Array elements;
    std::optional<QString> focused;
    for (std::size_t i = 0; i < kept; ++i) {
        const AXTreeItem &item = read.items[i];
        // References count from 1, so the first item is e1. Every snapshot starts again there, so
        // a reference means something only together with its snapshot id. The handle stays in the
        // snapshot; the agent gets just the reference.
        const QString ref = u'e' + QString::number(i + 1);
        snapshot.elements.emplace(ref, SnapshotElement{ref, item.handle, item.info});
        elements.push_back(elementObject(ref, item.info));
        if (!focused && item.info.focused)
            focused = ref;
    }
    // When no listed element calls itself focused, the focus the tree read reports is looked up by
    // handle. One that lies beyond the kept elements is left unreported.
    if (!focused && read.focused) {
        for (std::size_t i = 0; i < kept; ++i) {
            if (ax.same(read.items[i].handle, *read.focused)) {
                focused = u'e' + QString::number(i + 1);
                break;
            }
        }
    }
    // Copied before the snapshot is moved into the store, because the result needs the id
    // afterwards.
    const QString snapshotId = snapshot.id;
    broker.snapshots().insert(std::move(snapshot), op.now());
    // The lease passed in may have been replaced; its application must not then become the current
    // one of another lease.
    if (isCurrent(op, lease))
        broker.leases().setCurrentApp(appId);
    // Later keys go to the window just observed, which is why observing again is enough to
    // redirect them.
    broker.keyboardTarget() = ComputerBroker::KeyboardTarget{app->pid, *window};
    broker.send(BrokerEvent::Target{app->name, window->frame});
    if (reading)
        broker.send(BrokerEvent::Cursor{CursorCue::Reading{window->frame}});

    Result result{{QStringLiteral("status"), rawValue(ComputerStatus::done)},
                  {QStringLiteral("snapshotId"), snapshotId},
                  {QStringLiteral("app"), appId},
                  {QStringLiteral("window"), ComputerJSON::object({{QStringLiteral("title"), window->title},
                                                                   {QStringLiteral("frame"), ComputerJSON::frame(window->frame)}})},
                  {QStringLiteral("elements"), std::move(elements)},
                  {QStringLiteral("truncated"), read.truncated}};

    ComputerJSON::Array windows;
    // Lists at most 20 windows. One already known keeps its id, matched by application, process
    // and handle, so an id the agent holds stays good over repeated observations.
    const std::vector<AXWindowInfo> appWindows = broker.windowsOf(*app);
    for (std::size_t i = 0; i < appWindows.size() && i < 20; ++i) {
        const AXWindowInfo &w = appWindows[i];
        QString id;
        for (const auto &[known, ref] : broker.windowRefs()) {
            if (ref.app == appId && ref.pid == app->pid && ax.same(ref.window.handle, w.handle)) {
                id = known;
                break;
            }
        }
        if (id.isEmpty())
            id = ComputerBroker::newLowerUUID();
        // Stored for known windows too, which refreshes the title and frame under the old id. It
        // comes after the search loop, so the map is not changed while it is being walked.
        broker.windowRefs().insert_or_assign(id, ComputerBroker::WindowRef{appId, app->pid, w});
        windows.push_back(ComputerJSON::object({{QStringLiteral("id"), id},
                                                {QStringLiteral("title"), w.title},
                                                {QStringLiteral("selected"), ax.same(w.handle, window->handle)}}));
    }
    result.insert_or_assign(QStringLiteral("windows"), std::move(windows));
    // Empty for an application that is no browser, which then gets no "url".
    if (*page)
        result.insert_or_assign(QStringLiteral("url"), **page);

    if (ComputerPolicy::isFileManager(appId)) {
        // Cleared first, so that when no folder can be found this time, the one from an earlier
        // observation does not remain in force.
        broker.observedFinderFolder().reset();
        std::optional<QUrl> folder;
        // The window's own document address is preferred, as it needs no suspension. Text that is
        // no strictly valid URL counts as none.
        if (const auto document = ax.documentURL(window->handle)) {
            if (const QUrl url(*document, QUrl::StrictMode); url.isValid())
                folder = url;
        }
        const auto &copy = broker.finderCopy();
        // The slower listing is asked only while a copy made under this lease is pending.
        if (!folder && copy && copy->leaseId == lease.leaseId) {
            const auto listed = co_await op.adapters.finder->windowFolders();
            MARL_CO_ALIVE(op);
            // A failure to list them counts as no folders.
            const std::vector<FinderWindowFolder> folders = listed ? *listed : std::vector<FinderWindowFolder>{};
            // The listing suspended the operation, so the lease and the window are checked again.
            // A changed title can mean that the window has gone to another folder; the match is
            // then skipped and no folder is reported.
            MARL_CO_CHECK(broker.leases().owned(lease.taskId, op.now(), true));
            MARL_CO_TRY(now, broker.sameWindow(*window));
            if (now->title == window->title)
                folder = FinderClipboard::folder(*now, folders);
        }
        // Only a local folder is bound for later and shown to the agent; a remote address leaves
        // both out.
        if (folder && folder->isLocalFile()) {
            bindFinderFolder(op, *folder, *window);
            result.insert_or_assign(QStringLiteral("documentURL"), folder->toString(QUrl::FullyEncoded));
        }
    }
    if (focused)
        result.insert_or_assign(QStringLiteral("focused"), *focused);

    // A window that shows nothing to the accessibility bus is not an empty window: the agent has
    // to see it and click by point.
    if (read.inaccessible) {
        // Heads a chain in which the first condition that holds gives the message. Without
        // permission to capture the screen, the message must not send the agent to a screenshot.
        const bool capture = op.adapters.capture->hasPermission();
        result.insert_or_assign(QStringLiteral("accessible"), false);
        // A program on the bus that tells no place for its windows: its elements could not be aimed at.
        const QString why = read.unplaced ? QStringLiteral(" does not tell accessibility where its window is on the screen, so its "
                                                           "elements cannot be used")
                                          : QStringLiteral(" cannot be read through accessibility: it shows no elements");
        result.insert_or_assign(QStringLiteral("message"),
                                app->name + (capture ? why + QStringLiteral(". Use the screenshot and cu_click_point.")
                                                     : QStringLiteral(" cannot be read through accessibility, and screen "
                                                                      "capture is not permitted, so Marl cannot see this window.")));
        // Overrides the request in both directions: with permission a picture is taken even if
        // none was asked for, and without it none is tried, because the message already says so.
        screenshot = capture;
    } else if (read.items.empty() && read.truncated) {
        // A walk cut by its budget before it read anything: the program was slow, not empty.
        result.insert_or_assign(QStringLiteral("message"),
                                app->name + QStringLiteral(" did not answer in time. Observe again."));
    } else if (read.items.empty()) {
        result.insert_or_assign(QStringLiteral("message"),
                                app->name + QStringLiteral(" shows no accessible controls in this window. Observe with a "
                                                           "screenshot and use cu_click_point."));
        // Only ever switches the screenshot on. One that was asked for without permission stays
        // asked for and is answered with the permission failure below.
        if (op.adapters.capture->hasPermission())
            screenshot = true;
    } else if (read.timedOut) {
        result.insert_or_assign(QStringLiteral("message"),
                                app->name + QStringLiteral(" did not answer some reads in time, so this list may miss "
                                                           "elements. Observe again for the whole window."));
    } else if (read.unlistedContent) {
        result.insert_or_assign(QStringLiteral("message"),
                                app->name + QStringLiteral(" shows a document page whose text it does not expose to accessibility, "
                                                           "so its content is not listed. Observe with a screenshot to see it."));
    } else if (read.largestOpaque) {
        result.insert_or_assign(QStringLiteral("message"),
                                app->name + QStringLiteral("'s main area exposes none of its content to accessibility (such as a "
                                                           "document page it draws itself), so its content is not listed. Only "
                                                           "the controls listed can be read; observe with a screenshot to see it."));
    } else if (read.focusedOpaque) {
        // The agent would otherwise look for the cells among the elements, or type into nothing.
        result.insert_or_assign(QStringLiteral("message"),
                                app->name + QStringLiteral("'s focused area exposes none of its content to accessibility (such as "
                                                           "a sheet's cells or a drawing), so Marl cannot read it or type into it. "
                                                           "Only the controls and text fields listed can be read; observe with a "
                                                           "screenshot to see the rest."));
    }

    // A failed picture does not end the observation: the reason is kept in `failure` and the
    // elements are still returned.
    if (screenshot) {
        std::optional<ComputerError> failure;
        if (!op.adapters.capture->hasPermission()) {
            failure = ComputerError::needsPermission(PermissionKind::screenRecording);
        } else if (auto secure = broker.checkSecureInput(); !secure) {
            // Tested before the capture, so no picture is taken while the secure input check
            // fails.
            failure = secure.error();
        } else {
            auto image = co_await op.adapters.capture->captureWindow(app->pid, window->frame, window->title);
            MARL_CO_ALIVE(op);
            if (!image) {
                failure = image.error();
            } else if (auto checked = closingChecks(op, lease.taskId, *app, *window); !checked) {
                // The window or page may have changed during the capture. The checks run before
                // the picture is stored or returned, so one taken across such a change is dropped.
                failure = checked.error();
            } else {
                const QString id = ComputerBroker::newLowerUUID();
                // Kept under an id of its own, apart from the element snapshot, with the rectangle
                // the picture covers.
                broker.snapshots().insertVisual(VisualSnapshot{id, op.now(), *app, *window, image->rect}, op.now());
                result.insert_or_assign(QStringLiteral("screenshot"),
                                        ComputerJSON::object({{QStringLiteral("id"), id},
                                                              {QStringLiteral("mediaType"), "image/jpeg"},
                                                              {QStringLiteral("data"), QString::fromLatin1(image->jpeg.toBase64())},
                                                              {QStringLiteral("width"), image->width},
                                                              {QStringLiteral("height"), image->height}}));
            }
        }
        if (failure) {
            // A missing permission becomes the status of the whole result, because the user has to
            // act; other failures only add "screenshotError" and leave the status as it was. The
            // elements stay in both cases.
            if (failure->status() == ComputerStatus::needsLocalPermission) {
                for (const auto &[name, value] : failure->fields)
                    result.insert_or_assign(name, value);
                // Written after the failure's own fields, so this status and message win over
                // fields of the same name and over a message set earlier.
                result.insert_or_assign(QStringLiteral("status"), rawValue(ComputerStatus::needsLocalPermission));
                result.insert_or_assign(QStringLiteral("message"),
                                        failure->message + QStringLiteral(" The elements came from Accessibility only."));
            } else {
                result.insert_or_assign(QStringLiteral("screenshotError"), failure->message);
            }
        }
    }

    // Runs with or without a screenshot, and a second time after a successful one. An error here
    // replaces the whole result, so the agent does not get a list read across a change.
    MARL_CO_CHECK(closingChecks(op, lease.taskId, *app, *window));
    co_return result;
}

// The reduced observation for a browser whose page may not be shown. An empty optional means there
// is no usable address field, or no browser, and leaves the answer to the caller; an error means
// that the lease, the application or the window no longer holds.
ComputerResult<std::optional<Result>> observeNativeAddress(Op &op, const RunningAppInfo &app, const AXWindowInfo &window,
                                                           const ComputerLease &lease)
{
    if (!ComputerPolicy::isBrowser(app.bundleId))
        return std::optional<Result>();
    AXAccess &ax = op.ax();
    std::vector<AXTreeItem> fields;
    // A field counts only if it is enabled, overlaps the window, belongs to it and still proves to
    // be an address field. Since && stops at the first failure, the frame is known to exist before
    // it is used, and fields ruled out by it cost no further question.
    for (const AXTreeItem &item : ax.browserAddressFields(window.handle, app.pid)) {
        const auto &frame = item.info.frame;
        if (item.info.enabled && frame && !frame->isEmpty() && frame->intersects(window.frame)
            && belongsToWindow(op, item.handle, window) && ax.isBrowserAddressField(item.handle))
            fields.push_back(item);
    }
    if (fields.empty())
        return std::optional<Result>();
    // Holds no page, and its last value is true where observeApp stores false, which marks a
    // snapshot of address fields alone.
    AXSnapshot snapshot{ComputerBroker::newLowerUUID(), op.now(), app, window, std::nullopt, {}, true};
    ComputerJSON::Array elements;
    std::optional<QString> allowedShown;
    // At most four fields get a reference, numbered from e1 as in a full observation.
    for (std::size_t i = 0; i < fields.size() && i < 4; ++i) {
        const AXTreeItem &field = fields[i];
        const QString ref = u'e' + QString::number(i + 1);
        snapshot.elements.emplace(ref, SnapshotElement{ref, field.handle, field.info});
        // The label is fixed, whatever the browser calls its field, because the message tells the
        // agent to focus "Browser address". "enabled" can be true outright, as disabled fields
        // were left out above.
        Result element{{QStringLiteral("ref"), ref},
                       {QStringLiteral("role"), field.info.role},
                       {QStringLiteral("label"), "Browser address"},
                       {QStringLiteral("enabled"), true},
                       {QStringLiteral("focused"), field.info.focused}};
        // Only an address inside the task shows; the page behind it stays hidden.
        if (field.info.value && ComputerPolicy::normalizedOrigin(*field.info.value)
            && ComputerPolicy::checkPage(field.info.value, lease.origins)) {
            // Reached only by text that yields an origin and passes the lease's check. Otherwise
            // the field is listed without its value, so the agent can type into it but does not
            // learn what it holds.
            element.insert_or_assign(QStringLiteral("value"), *field.info.value);
            if (!allowedShown)
                allowedShown = field.info.value;
        }
        elements.push_back(std::move(element));
    }
    // A page that cannot be told (a covered window whose tabs say nothing) is not called outside
    // the task: it may be an allowed one.
    const std::optional<QString> shown = ax.pageURL(window.handle);
    // Selects the wording together with allowedShown. A known page is called outside the task,
    // followed by advice to type an address. An unknown page with an allowed address in the field
    // gets the advice not to retype it. An unknown page without one gets the advice to type.
    const bool told = shown && !text::trimmed(*shown).isEmpty();
    const QString hidden = told ? QStringLiteral("The previous page is outside this task and is hidden.")
                               : QStringLiteral("Marl cannot tell which page this window shows, so it is hidden.");
    // An allowed address the field already shows, where the page cannot be told, is not to be
    // typed again: that reloads the page and loses what the user typed into it.
    const QString advice =
        allowedShown && !told ? QStringLiteral(" Its address field already shows ") + firstCharacters(*allowedShown, 300)
                           + QStringLiteral(", but the page is not exposed as that address. Do not type it again, which "
                                            "would reload the page; observe again once the page has loaded.")
                     : QStringLiteral(" After New Tab, ") + app.name
                           + QStringLiteral(" can show this address overlay above the old page. Focus Browser address, type the "
                                            "full allowed URL, then press Return. Do not repeat New Tab if its address entry is "
                                            "already open.");
    // All three checks come before anything is stored, so a failure leaves the snapshots, the
    // current application and the keyboard target as they were. closingChecks would not do here:
    // it also checks the page, which has just been refused.
    MARL_TRY(fresh, op.broker.activeLease(lease.taskId, false));
    MARL_CHECK(op.broker.resolveApp(app.bundleId, *fresh));
    MARL_CHECK(op.broker.sameWindow(window));
    const QString snapshotId = snapshot.id;
    op.broker.snapshots().insert(std::move(snapshot), op.now());
    op.broker.leases().setCurrentApp(app.bundleId);
    // Lets the keys that follow, the address and Return, go to this window although its page is
    // hidden.
    op.broker.keyboardTarget() = ComputerBroker::KeyboardTarget{app.pid, window};
    // The window's title is replaced by a fixed one, since a browser's title usually names the
    // page that is being hidden.
    return std::optional<Result>(Result{
        {QStringLiteral("status"), rawValue(ComputerStatus::done)},
        {QStringLiteral("snapshotId"), snapshotId},
        {QStringLiteral("app"), app.bundleId},
        {QStringLiteral("window"), ComputerJSON::object({{QStringLiteral("title"), "Browser address entry"},
                                                         {QStringLiteral("frame"), ComputerJSON::frame(window.frame)}})},
        {QStringLiteral("elements"), std::move(elements)},
        {QStringLiteral("truncated"), false},
        {QStringLiteral("nativeAddressOnly"), true},
        {QStringLiteral("message"),
         // The browser it is about, by its own name.
         QStringLiteral("Only the native browser address field is available. ") + hidden + advice},
    });
}

} // namespace marl::operations
