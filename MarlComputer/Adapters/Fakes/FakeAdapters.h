#pragma once

#include "Adapters/ComputerAdapters.h"
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace marl {

// Stand-ins for the desktop, for tests and benchmarks: every answer is a field to set, and
// every action is recorded.

// An element of the fake accessibility tree, known by its number.
class FakeElement final : public AXElementRef {
public:
    explicit FakeElement(int id) : id(id) {}
    const int id;
};

class FakeAccessibility final : public AXAccess {
public:
    static AXHandle handle(int id) { return AXHandle{std::make_shared<FakeElement>(id)}; }
    static int idOf(const AXHandle &h);

    struct HitArea {
        QRectF area;
        int element = 0;
        qint32 pid = 0;
    };
    struct Write {
        QString attribute;
        QString value;
        int element = 0;
        bool operator==(const Write &) const = default;
    };

    bool trusted = true;
    std::map<qint32, AXWindowInfo> targetWindows;      // by pid
    std::map<int, AXWindowInfo> windowInfos;            // current state of each window element
    std::map<int, AXElementInfo> infos;                 // by element id
    std::map<int, int> parents;                         // element id to parent id
    std::map<qint32, AXTreeRead> trees;                 // by pid; items read with their current infos
    std::map<qint32, std::deque<AXTreeRead>> nextTrees; // by pid, each read once before `trees`
    std::map<int, QString> pageURLs, documentURLs;      // by window id
    int pageURLMisses = 0;                              // reads of pageURL answered empty first, as a busy browser's
    std::map<qint32, std::vector<int>> windowLists;     // windows(pid), by window id in order
    std::map<qint32, int> mainWindows, focusedWindows;  // by pid
    std::map<qint32, std::deque<int>> nextFocusedWindows; // by pid, each answered once before `focusedWindows`
    std::map<qint32, int> focusedElements;              // by pid
    std::map<int, qint32> owners;                       // element id to its process, for focus
    std::vector<HitArea> hits;                              // element(at:): the last area holding the point
    std::map<int, TextRange> selections;                // by element id
    std::map<int, std::vector<AXTreeItem>> addressFields; // by window id
    std::map<QString, AXCallResult> shortcuts;          // menu items by canonical form
    std::vector<std::pair<qint32, QString>> prepared;   // prepare() calls
    std::vector<std::pair<QString, int>> performed;     // perform() calls
    std::vector<Write> writes;                          // setBool, setString and setSelectedRange calls
    std::vector<QString> shortcutsPressed;
    AXCallResult nextResult = AXCallResult::success;
    // Whether writes change what is read back (focus, selection, value).
    bool applyWrites = true;
    // Runs after each action or write: the application reacting.
    std::function<void(const QString &what, int element)> onAction;

    bool isTrusted() override { return trusted; }
    std::optional<AXWindowInfo> targetWindow(qint32 pid) override;
    std::vector<AXWindowInfo> windows(qint32 pid) override;
    std::optional<AXHandle> mainWindow(qint32 pid) override;
    std::optional<AXHandle> focusedWindow(qint32 pid) override;
    int focusedWindowReadsLost = 0; // reads of the focused window answered as not read in time first
    WindowRead readFocusedWindow(qint32 pid) override;
    std::optional<AXWindowInfo> windowInfo(const AXHandle &window) override;
    AXTreeRead readTree(const AXHandle &window, qint32 pid, const AXTreeLimits &limits) override;
    std::vector<AXTreeItem> browserAddressFields(const AXHandle &window, qint32 pid) override;
    std::optional<QString> pageURL(const AXHandle &window) override;
    std::optional<QString> documentURL(const AXHandle &window) override;
    bool same(const AXHandle &a, const AXHandle &b) override { return idOf(a) == idOf(b); }
    std::optional<AXElementInfo> info(const AXHandle &element) override;
    AXCallResult perform(const QString &action, const AXHandle &element) override;
    AXCallResult setBool(const QString &attribute, bool value, const AXHandle &element) override;
    AXCallResult setString(const QString &attribute, const QString &value, const AXHandle &element) override;
    std::optional<QString> stringValue(const AXHandle &element) override;
    std::optional<TextRange> selectedRange(const AXHandle &element) override;
    AXCallResult setSelectedRange(const TextRange &range, const AXHandle &element) override;
    std::optional<AXCallResult> performShortcut(const Keystroke &keystroke, qint32 pid) override;
    std::optional<AXHandle> focusedElement(qint32 pid) override;
    int focusReadsLost = 0; // reads of the focus answered as not read in time first, as a busy program's
    FocusRead readFocus(qint32 pid) override;
    std::optional<Hit> element(const QPointF &at, qint32 pid) override;
    // The last area holding the point among the window's own elements, whatever covers it.
    std::optional<Hit> elementIn(const AXHandle &window, const QPointF &at, qint32 pid) override;
    std::optional<AXHandle> parent(const AXHandle &element) override;
    AXCallResult raise(const AXHandle &) override { return nextResult; }
    void prepare(qint32 pid, const QString &bundleId) override { prepared.emplace_back(pid, bundleId); }
    // Change events, followed once `serial` is set: `changed(pid)` is an application's event.
    std::optional<quint64> serial;
    std::map<qint32, quint64> lastChanges;
    void changed(qint32 pid)
    {
        serial = serial.value_or(0) + 1;
        lastChanges[pid] = *serial;
    }
    std::set<qint32> unlistedWindows; // pids showing a window their accessibility does not list
    bool showsUnlistedWindow(qint32 pid) override { return unlistedWindows.contains(pid); }
    bool actionsInCall = false; // every element's actions run inside the call (GTK 3)
    bool actsInCall(const AXHandle &) override { return actionsInCall; }
    std::set<int> openMenuItems; // items showing in an open popup menu
    bool inOpenMenu(const AXHandle &h) override { return openMenuItems.contains(idOf(h)); }
    std::set<int> submenuTitles; // menu items that open a submenu
    bool opensSubmenu(const AXHandle &h) override { return submenuTitles.contains(idOf(h)); }
    std::set<int> unexposedPages; // browser windows (by id) whose page shows nothing to accessibility
    bool exposesPage(const AXHandle &window) override { return !unexposedPages.contains(idOf(window)); }
    std::set<qint32> blocked; // pids that left an action unanswered
    bool mayBeBlocked(qint32 pid) override { return blocked.contains(pid); }
    std::optional<quint64> changeSerial() override { return serial; }
    std::optional<quint64> lastChange(qint32 pid) override
    {
        if (!serial)
            return std::nullopt;
        const auto it = lastChanges.find(pid);
        return it == lastChanges.end() ? std::optional<quint64>(0) : std::optional(it->second);
    }

private:
    void acted(const QString &what, int element);
    // Items read now show the elements' current state.
    void refresh(std::vector<AXTreeItem> &items);
};

class FakeInput final : public InputPosting {
public:
    bool allowed = true;
    std::vector<QString> posted;
    // Fails the next post with this error (then clears it).
    std::optional<ComputerError> failure;
    // Runs after each post: the desktop reacting, or the user stepping in.
    std::function<void(const QString &posted)> onPosted;

    bool canPost() override { return allowed; }
    ComputerResult<void> click(const QPointF &at, qint32 pid, const AXWindowInfo &window) override;
    QCoro::Task<ComputerResult<void>> press(Keystroke keystroke, qint32 pid, AXWindowInfo window) override;
    ComputerResult<void> type(const QString &chunk, qint32 pid, const AXWindowInfo &window) override;
    ComputerResult<void> scroll(qint32 dx, qint32 dy, const QPointF &at, qint32 pid, const AXWindowInfo &window) override;

private:
    ComputerResult<void> post(QString event);
};

class FakeCapture final : public ScreenCapturing {
public:
    bool permission = true;
    CapturedImage image;
    std::optional<ComputerError> failure;
    int captures = 0;
    // Runs while the capture is under way.
    std::function<void()> onCapture;
    bool hasPermission() override { return permission; }
    QCoro::Task<ComputerResult<CapturedImage>> captureWindow(qint32 pid, QRectF frame, QString title) override;
};

class FakeSystemState final : public SystemStateReading {
public:
    DesktopCondition condition = DesktopCondition::available;
    bool secureInput = false;
    DesktopCondition desktop() override { return condition; }
    bool secureInputEnabled() override { return secureInput; }
};

class FakeApps final : public AppControlling {
public:
    std::map<QString, RunningAppInfo> runningApps;
    // What launching starts, for applications not running yet.
    std::map<QString, RunningAppInfo> installed;
    std::optional<RunningAppInfo> front;
    std::vector<QString> opened;
    std::vector<QString> launched;
    // Runs when a URL is opened or an application launched (a window appearing, say).
    std::function<void(const QUrl &url, const QString &bundleId)> onOpen;
    // When set, launching waits for it: an application that takes its time.
    std::shared_ptr<Waker> launchHold;
    // The application a window belongs to (by window element id), where its process shows several.
    std::map<int, QString> windowApps;

    std::optional<RunningAppInfo> running(const QString &bundleId) override;
    std::optional<RunningAppInfo> frontmost() override { return front; }
    QCoro::Task<ComputerResult<RunningAppInfo>> launch(QString bundleId, bool beside) override;
    QCoro::Task<ComputerResult<RunningAppInfo>> openURL(QUrl url, QString bundleId) override;
    // An existing folder, not a link to one.
    bool isOrdinaryFolder(const QUrl &url) override;
    std::vector<std::optional<QString>> otherOwners(const RunningAppInfo &app, const std::vector<AXWindowInfo> &windows) override;
};

// The broker's clock on a VirtualClock: time moves only when the test advances it.
class FakeComputerClock final : public ComputerClock {
public:
    VirtualClock virtualClock;
    QDateTime now() override { return virtualClock.now(); }
    QCoro::Task<bool> sleep(qint64 milliseconds, CancelToken token = {}) override;
};

class FakeFinder final : public FinderFileAccess {
public:
    std::vector<FinderWindowFolder> folders;
    std::vector<QUrl> clipboard;

    QCoro::Task<Result<std::vector<FinderWindowFolder>>> windowFolders() override;
    std::vector<QUrl> selectedItems(const AXWindowInfo &) override { return {}; }
    QCoro::Task<std::vector<QUrl>> clipboardItems() override;
    QCoro::Task<bool> copyToClipboard(std::vector<QUrl> items) override;
    QCoro::Task<Result<std::vector<QUrl>>> duplicate(std::vector<QUrl> items, QUrl into) override;
};

// The file manager over real folders: window folders and selections are set by the test; copies
// pin their items, and moves and pastes are real file operations that never replace anything.
class FakeFolderFinder final : public FinderFileAccess {
public:
    std::vector<FinderWindowFolder> folders;
    std::map<int, std::vector<QUrl>> selections; // by window element id
    std::vector<QUrl> clipboard;
    qint64 changeCount = 0;
    std::optional<FinderClipboardError> foldersFailure;

    // Someone else put something on the clipboard.
    void replaceClipboard(std::vector<QUrl> items);

    QCoro::Task<Result<std::vector<FinderWindowFolder>>> windowFolders() override;
    std::vector<QUrl> selectedItems(const AXWindowInfo &window) override;
    QCoro::Task<std::vector<QUrl>> clipboardItems() override;
    QCoro::Task<bool> copyToClipboard(std::vector<QUrl> items) override;
    QCoro::Task<Copy> copyWithReceipt(std::vector<QUrl> items) override;
    QCoro::Task<Result<std::vector<QUrl>>> move(FinderMoveReceipt receipt, QUrl into, FinderItemIdentity expectedDirectory) override;
    QCoro::Task<Result<std::vector<QUrl>>> duplicate(std::vector<QUrl> items, QUrl into) override;
};

// One set of fakes, kept typed for the test and handed to the broker as ComputerAdapters.
struct FakeComputer {
    std::shared_ptr<FakeAccessibility> ax = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<FakeSystemState> system = std::make_shared<FakeSystemState>();
    std::shared_ptr<FakeApps> apps = std::make_shared<FakeApps>();
    std::shared_ptr<FakeComputerClock> clock = std::make_shared<FakeComputerClock>();
    std::shared_ptr<FakeFinder> finder = std::make_shared<FakeFinder>();

    ComputerAdapters adapters() const { return {ax, input, capture, system, apps, clock, finder}; }
};

} // namespace marl
