#pragma once

#include "Adapters/ComputerAdapters.h"
#include "Runtime/VirtualClock.h"

#include <map>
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

    bool trusted = true;
    std::map<qint32, AXWindowInfo> targetWindows;      // by pid
    std::map<int, AXWindowInfo> windowInfos;            // current state of each window element
    std::map<int, AXElementInfo> infos;                 // by element id
    std::map<int, int> parents;                         // element id to parent id
    std::map<qint32, AXTreeRead> trees;                 // by pid
    std::map<int, QString> pageURLs, documentURLs;      // by window id
    std::vector<std::pair<qint32, QString>> prepared;   // prepare() calls
    std::vector<std::pair<QString, int>> performed;     // perform() calls
    AXCallResult nextResult = AXCallResult::success;

    bool isTrusted() override { return trusted; }
    std::optional<AXWindowInfo> targetWindow(qint32 pid) override;
    std::optional<AXHandle> focusedWindow(qint32 pid) override;
    std::optional<AXWindowInfo> windowInfo(const AXHandle &window) override;
    AXTreeRead readTree(const AXHandle &window, qint32 pid, const AXTreeLimits &limits) override;
    std::optional<QString> pageURL(const AXHandle &window) override;
    std::optional<QString> documentURL(const AXHandle &window) override;
    bool same(const AXHandle &a, const AXHandle &b) override { return idOf(a) == idOf(b); }
    std::optional<AXElementInfo> info(const AXHandle &element) override;
    AXCallResult perform(const QString &action, const AXHandle &element) override;
    AXCallResult setBool(const QString &, bool, const AXHandle &) override { return nextResult; }
    AXCallResult setString(const QString &, const QString &, const AXHandle &) override { return nextResult; }
    std::optional<QString> stringValue(const AXHandle &element) override;
    std::optional<TextRange> selectedRange(const AXHandle &) override { return std::nullopt; }
    AXCallResult setSelectedRange(const TextRange &, const AXHandle &) override { return nextResult; }
    std::optional<AXCallResult> performShortcut(const Keystroke &, qint32) override { return std::nullopt; }
    std::optional<AXHandle> focusedElement(qint32) override { return std::nullopt; }
    std::optional<Hit> element(const QPointF &, qint32) override { return std::nullopt; }
    std::optional<AXHandle> parent(const AXHandle &element) override;
    AXCallResult raise(const AXHandle &) override { return nextResult; }
    void prepare(qint32 pid, const QString &bundleId) override { prepared.emplace_back(pid, bundleId); }
};

class FakeInput final : public InputPosting {
public:
    bool allowed = true;
    std::vector<QString> posted;

    bool canPost() override { return allowed; }
    ComputerResult<void> click(const QPointF &at, qint32 pid, const AXWindowInfo &window) override;
    QCoro::Task<ComputerResult<void>> press(Keystroke keystroke, qint32 pid) override;
    ComputerResult<void> type(const QString &chunk, qint32 pid) override;
    ComputerResult<void> scroll(qint32 dx, qint32 dy, const QPointF &at, qint32 pid, const AXWindowInfo &window) override;
};

class FakeCapture final : public ScreenCapturing {
public:
    bool permission = true;
    CapturedImage image;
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
    std::optional<RunningAppInfo> front;
    std::vector<QString> opened;

    std::optional<RunningAppInfo> running(const QString &bundleId) override;
    std::optional<RunningAppInfo> frontmost() override { return front; }
    QCoro::Task<ComputerResult<RunningAppInfo>> launch(QString bundleId) override;
    QCoro::Task<ComputerResult<RunningAppInfo>> openURL(QUrl url, QString bundleId) override;
    bool isOrdinaryFolder(const QUrl &url) override { return url.isLocalFile(); }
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
