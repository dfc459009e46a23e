/*
 * Supplies the fallback behaviour of the adapter interfaces and the live clock. The accessibility
 * defaults build on the calls an implementation must provide, such as the target window, element
 * info and parent, and find an element's surroundings by climbing its parents. The file defaults
 * copy without a receipt and refuse moves.
 */
#include "Adapters/ComputerAdapters.h"

#include "Runtime/Waker.h"

#include <QTimer>

namespace marl {

std::vector<AXWindowInfo> AXAccess::windows(qint32 pid)
{
    if (auto window = targetWindow(pid))
        return {*window};
    return {};
}

std::optional<AXHandle> AXAccess::mainWindow(qint32 pid)
{
    if (auto window = targetWindow(pid))
        return window->handle;
    return std::nullopt;
}

std::vector<AXTreeItem> AXAccess::browserAddressFields(const AXHandle &, qint32)
{
    return {};
}

bool AXAccess::exposesPage(const AXHandle &)
{
    return true;
}

std::optional<AXHandle> AXAccess::window(const AXHandle &containing)
{
    // The climb starts at the element itself, so a window handle yields itself. An element whose
    // info can't be read is stepped over, and the limit of 64 ends the climb even if the parents
    // form a loop.
    std::optional<AXHandle> current = containing;
    for (int step = 0; step < 64 && current; ++step) {
        const auto described = info(*current);
        if (described && described->role == u"AXWindow")
            return current;
        current = parent(*current);
    }
    return std::nullopt;
}

// Passes an element through role, then label, then position. A field labelled "Search or enter
// address" qualifies if its climb meets the window first; a page's own search box meets the
// AXWebArea first and doesn't.
bool AXAccess::isBrowserAddressField(const AXHandle &element)
{
    const auto described = info(element);
    if (!described || described->secure)
        return false;
    if (!AXElementInfo::textRoles().contains(described->role) && described->subrole != u"AXSearchField")
        return false;
    const QString label = described->label.toLower();
    if (!label.contains(u"search") && !label.contains(u"address") && !label.contains(u"location"))
        return false;
    std::optional<AXHandle> current = element;
    for (int step = 0; step < 40; ++step) {
        if (!current)
            return false;
        const auto here = info(*current);
        // Unlike the window climb, an unreadable ancestor ends this one with false, since it might
        // have been the web area.
        if (!here)
            return false;
        if (here->role == u"AXWindow")
            return true;
        if (here->role == u"AXWebArea")
            return false;
        current = parent(*current);
    }
    return false;
}

QCoro::Task<FinderFileAccess::Copy> FinderFileAccess::copyWithReceipt(std::vector<QUrl> items)
{
    // Callers must read the copied flag: the missing receipt says nothing about success.
    const bool copied = co_await copyToClipboard(std::move(items));
    co_return Copy{copied, std::nullopt};
}

QCoro::Task<FinderFileAccess::Result<std::vector<QUrl>>> FinderFileAccess::move(FinderMoveReceipt, QUrl,
                                                                               FinderItemIdentity)
{
    co_return std::unexpected(FinderClipboardError{FinderClipboardError::Kind::notPermitted, {}});
}

QDateTime SystemClock::now()
{
    return QDateTime::currentDateTimeUtc();
}

QCoro::Task<bool> SystemClock::sleep(qint64 milliseconds, CancelToken token)
{
    if (token.isCancelled())
        co_return false;
    auto waker = Waker::make();
    // The timer lives in the coroutine frame across the wait, and its timeout needs the calling
    // thread's event loop.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, waker.get(), [w = waker.get()] { w->fire(1); });
    // A negative duration becomes 0, so the wait ends on the next pass of the event loop.
    timer.start(std::chrono::milliseconds(std::max<qint64>(milliseconds, 0)));
    // The waker's code tells the two endings apart: 1 for the timeout, 0 for a cancel.
    const int registration = token.onCancel([waker] { Waker::fireQueued(waker, 0); });
    const int code = co_await wait(waker);
    // Otherwise a long-lived token would keep the callback, and the waker it captures, after each
    // sleep.
    token.removeOnCancel(registration);
    // The token is asked again because a cancel can come after the timeout fired but before this
    // coroutine resumed.
    co_return code == 1 && !token.isCancelled();
}

} // namespace marl
