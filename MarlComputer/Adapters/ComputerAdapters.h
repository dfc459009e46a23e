#pragma once

#include "Adapters/AXTypes.h"
#include "Adapters/FinderTypes.h"
#include "Adapters/Keystroke.h"
#include "Adapters/PostedInputClock.h"
#include "Broker/DesktopCondition.h"
#include "Broker/OperationResult.h"
#include "Runtime/CancelToken.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointF>

#include <memory>

class QDBusConnection;

namespace marl {

// Reading the accessibility interface and acting on elements. Calls answer at once and never
// fail: what cannot be had is absent, empty, false or a non-success AXCallResult. Each call is
// bounded by the implementation, so an application that does not answer cannot hang the broker.
class AXAccess {
public:
    virtual ~AXAccess() = default;
    virtual bool isTrusted() = 0;
    virtual std::optional<AXWindowInfo> targetWindow(qint32 pid) = 0;
    virtual std::vector<AXWindowInfo> windows(qint32 pid);
    virtual std::optional<AXHandle> mainWindow(qint32 pid);
    virtual std::optional<AXHandle> focusedWindow(qint32 pid) = 0;
    // The window with the keyboard focus, or that it could not be read in time (see FocusRead).
    struct WindowRead {
        std::optional<AXHandle> window;
        bool unread = false;
    };
    virtual WindowRead readFocusedWindow(qint32 pid) { return {focusedWindow(pid), false}; }
    virtual std::optional<AXWindowInfo> windowInfo(const AXHandle &window) = 0;
    virtual AXTreeRead readTree(const AXHandle &window, qint32 pid, const AXTreeLimits &limits) = 0;
    virtual std::vector<AXTreeItem> browserAddressFields(const AXHandle &window, qint32 pid);
    virtual std::optional<QString> pageURL(const AXHandle &window) = 0;
    // Whether a browser's window shows any web page to accessibility (Chromium builds none until
    // it takes an assistive technology to be running, Qt WebEngine shows an empty document). Unknown
    // counts as shown.
    virtual bool exposesPage(const AXHandle &window);
    virtual std::optional<QString> documentURL(const AXHandle &window) = 0;
    virtual bool same(const AXHandle &a, const AXHandle &b) = 0;
    virtual std::optional<AXElementInfo> info(const AXHandle &element) = 0;
    virtual AXCallResult perform(const QString &action, const AXHandle &element) = 0;
    virtual AXCallResult setBool(const QString &attribute, bool value, const AXHandle &element) = 0;
    virtual AXCallResult setString(const QString &attribute, const QString &value, const AXHandle &element) = 0;
    virtual std::optional<QString> stringValue(const AXHandle &element) = 0;
    virtual std::optional<TextRange> selectedRange(const AXHandle &element) = 0;
    virtual AXCallResult setSelectedRange(const TextRange &range, const AXHandle &element) = 0;
    // Presses the enabled menu item whose shortcut is the keystroke; absent when none matches.
    virtual std::optional<AXCallResult> performShortcut(const Keystroke &keystroke, qint32 pid) = 0;
    virtual std::optional<AXHandle> focusedElement(qint32 pid) = 0;
    // Where the keyboard focus is, or that it could not be read in time: a program too busy to
    // answer every read has not said that nothing has the focus.
    struct FocusRead {
        std::optional<AXHandle> element;
        bool unread = false;
    };
    virtual FocusRead readFocus(qint32 pid) { return {focusedElement(pid), false}; }
    struct Hit {
        AXHandle handle;
        qint32 pid = 0;
    };
    virtual std::optional<Hit> element(const QPointF &at, qint32 pid) = 0;
    // The element at the point inside this window of the process, whatever covers it there (a
    // click raises a covered window first).
    virtual std::optional<Hit> elementIn(const AXHandle &window, const QPointF &at, qint32 pid)
    {
        (void)window;
        return element(at, pid);
    }
    virtual std::optional<AXHandle> parent(const AXHandle &element) = 0;
    virtual std::optional<AXHandle> window(const AXHandle &containing);
    virtual AXCallResult raise(const AXHandle &window) = 0;
    // Asks the application to expose its whole tree; repeating it must be harmless.
    virtual void prepare(qint32 pid, const QString &bundleId) = 0;
    // Change events (properties, text, children, states) as serials: one that grows with every
    // event of any application, and the serial of the process's last one. Absent where events
    // are not followed.
    virtual std::optional<quint64> changeSerial() { return std::nullopt; }
    virtual std::optional<quint64> lastChange(qint32) { return std::nullopt; }
    // Whether the process shows a window on screen that its accessibility does not list (yet): a
    // program still starting, or too busy to answer, rather than one without windows.
    virtual bool showsUnlistedWindow(qint32) { return false; }
    // Whether the element's program runs an action inside the call that asks for it, so a press
    // that opens a modal dialog would hold the program there: such a control is pressed only with
    // the pointer, never through its action.
    virtual bool actsInCall(const AXHandle &) { return false; }
    // Whether the element is an item showing in an open popup menu. A popup is above every window,
    // so the item is where it says, even where its window's own hit test finds the control under it.
    virtual bool inOpenMenu(const AXHandle &) { return false; }
    // Whether the menu item opens a menu of its own (a submenu's title), which leaves its menu open.
    virtual bool opensSubmenu(const AXHandle &) { return false; }
    // Whether the process left an action unanswered and has not answered since: nothing is asked
    // of it until it does.
    virtual bool mayBeBlocked(qint32) { return false; }
    // Whether the element lies in a browser page that is not shown (another tab, a preloaded page).
    virtual bool inHiddenPage(const AXHandle &) { return false; }

    // Whether the element is a browser's own address or search entry, outside the web content.
    bool isBrowserAddressField(const AXHandle &element);
};

// Synthetic keyboard and mouse events, posted to one process.
class InputPosting {
public:
    virtual ~InputPosting() = default;
    virtual bool canPost() = 0;
    virtual ComputerResult<void> click(const QPointF &at, qint32 pid, const AXWindowInfo &window) = 0;
    // Keys and typed text go to `window` of the process (the window the operation checked) and
    // to no other window of it.
    virtual QCoro::Task<ComputerResult<void>> press(Keystroke keystroke, qint32 pid, AXWindowInfo window) = 0;
    virtual ComputerResult<void> type(const QString &chunk, qint32 pid, const AXWindowInfo &window) = 0;
    virtual ComputerResult<void> scroll(qint32 dx, qint32 dy, const QPointF &at, qint32 pid,
                                        const AXWindowInfo &window) = 0;
};

// Screenshots of single windows.
class ScreenCapturing {
public:
    virtual ~ScreenCapturing() = default;
    virtual bool hasPermission() = 0;
    virtual QCoro::Task<ComputerResult<CapturedImage>> captureWindow(qint32 pid, QRectF frame, QString title) = 0;
};

// The state of the desktop.
class SystemStateReading {
public:
    virtual ~SystemStateReading() = default;
    virtual DesktopCondition desktop() = 0;
    virtual bool secureInputEnabled() = 0;
};

// Running, launching and opening applications.
class AppControlling {
public:
    virtual ~AppControlling() = default;
    virtual std::optional<RunningAppInfo> running(const QString &bundleId) = 0;
    virtual std::optional<RunningAppInfo> frontmost() = 0;
    // Starts the application from its entry. One that runs already is answered as it is, unless
    // `beside` asks for its window: its process shows only another application's (Writer asked
    // for while only Calc's window of their one LibreOffice shows), and the entry hands it on.
    virtual QCoro::Task<ComputerResult<RunningAppInfo>> launch(QString bundleId, bool beside) = 0;
    virtual QCoro::Task<ComputerResult<RunningAppInfo>> openURL(QUrl url, QString bundleId) = 0;
    virtual bool isOrdinaryFolder(const QUrl &url) = 0;
    // Where one process shows the windows of several applications (LibreOffice's Writer and Calc
    // in one soffice), the application each of these windows of `app`'s process belongs to when it
    // is another's: its id, or an empty one where no application claims the window. Absent for
    // the application's own, as every window of a process that shows one application is.
    virtual std::vector<std::optional<QString>> otherOwners(const RunningAppInfo &app, const std::vector<AXWindowInfo> &windows)
    {
        (void)app;
        return std::vector<std::optional<QString>>(windows.size());
    }
};

// Time. The broker's clock for dates, sleeps and its time limits.
class ComputerClock {
public:
    virtual ~ComputerClock() = default;
    virtual QDateTime now() = 0;
    // Suspends on the monotonic clock; false when the token was cancelled first.
    virtual QCoro::Task<bool> sleep(qint64 milliseconds, CancelToken token = {}) = 0;
};

// File-manager windows, selection, clipboard and moves.
class FinderFileAccess {
public:
    template<typename T>
    using Result = std::expected<T, FinderClipboardError>;
    struct Copy {
        bool copied = false;
        std::optional<FinderMoveReceipt> receipt;
    };

    virtual ~FinderFileAccess() = default;
    virtual QCoro::Task<Result<std::vector<FinderWindowFolder>>> windowFolders() = 0;
    virtual std::vector<QUrl> selectedItems(const AXWindowInfo &window) = 0;
    virtual QCoro::Task<std::vector<QUrl>> clipboardItems() = 0;
    virtual QCoro::Task<bool> copyToClipboard(std::vector<QUrl> items) = 0;
    // Without a way to pin items: the plain copy, no receipt.
    virtual QCoro::Task<Copy> copyWithReceipt(std::vector<QUrl> items);
    // Without a way to move pinned items: refused as not permitted.
    virtual QCoro::Task<Result<std::vector<QUrl>>> move(FinderMoveReceipt receipt, QUrl into,
                                                        FinderItemIdentity expectedDirectory);
    virtual QCoro::Task<Result<std::vector<QUrl>>> duplicate(std::vector<QUrl> items, QUrl into) = 0;
};

// The adapters one broker uses, its only way to the desktop.
struct ComputerAdapters {
    std::shared_ptr<AXAccess> ax;
    std::shared_ptr<InputPosting> input;
    std::shared_ptr<ScreenCapturing> capture;
    std::shared_ptr<SystemStateReading> system;
    std::shared_ptr<AppControlling> apps;
    std::shared_ptr<ComputerClock> clock;
    std::shared_ptr<FinderFileAccess> finder;

    // The live set of this platform (fresh objects each call), posting through the given clock
    // that the user-input guard reads too. logind is on the system bus unless given.
    static ComputerAdapters live(std::shared_ptr<PostedInputClock> posted);
    static ComputerAdapters live(std::shared_ptr<PostedInputClock> posted, const QDBusConnection &logind);
};

// The live clock: wall time, and sleeps on a timer of the calling thread.
class SystemClock final : public ComputerClock {
public:
    QDateTime now() override;
    QCoro::Task<bool> sleep(qint64 milliseconds, CancelToken token = {}) override;
};

} // namespace marl
