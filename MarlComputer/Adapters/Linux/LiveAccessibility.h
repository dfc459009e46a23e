#pragma once

#include "Adapters/ComputerAdapters.h"
#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/X11Windows.h"

#include <QMutex>

#include <functional>
#include <set>

namespace marl {

class AtspiReader;

// The live AXAccess on Linux: AT-SPI over D-Bus on the accessibility bus, every call bounded by
// its time-out, windows matched with the window manager's where X11 must act (raising). Holds
// only the set of browser processes it prepared, behind its lock.
class LiveAccessibility final : public AXAccess {
public:
    LiveAccessibility();

    // Whether the process runs a web browser of the catalog (its accessibility is asked for fully).
    std::function<bool(qint32 pid)> isBrowserProcess;
    // The document a window shows, where the platform knows it (the file manager's folders).
    std::function<std::optional<QString>(qint32 pid, const AXWindowInfo &window)> documentOf;

    bool isTrusted() override;
    std::optional<AXWindowInfo> targetWindow(qint32 pid) override;
    std::vector<AXWindowInfo> windows(qint32 pid) override;
    std::optional<AXHandle> mainWindow(qint32 pid) override;
    std::optional<AXHandle> focusedWindow(qint32 pid) override;
    WindowRead readFocusedWindow(qint32 pid) override;
    std::optional<AXWindowInfo> windowInfo(const AXHandle &window) override;
    AXTreeRead readTree(const AXHandle &window, qint32 pid, const AXTreeLimits &limits) override;
    std::vector<AXTreeItem> browserAddressFields(const AXHandle &window, qint32 pid) override;
    bool exposesPage(const AXHandle &window) override;
    std::optional<QString> pageURL(const AXHandle &window) override;
    std::optional<QString> documentURL(const AXHandle &window) override;
    bool showsUnlistedWindow(qint32 pid) override;
    bool actsInCall(const AXHandle &element) override;
    bool inOpenMenu(const AXHandle &element) override;
    bool opensSubmenu(const AXHandle &element) override;
    bool mayBeBlocked(qint32 pid) override;
    bool inHiddenPage(const AXHandle &element) override;
    bool same(const AXHandle &a, const AXHandle &b) override;
    std::optional<AXElementInfo> info(const AXHandle &element) override;
    AXCallResult perform(const QString &action, const AXHandle &element) override;
    AXCallResult setBool(const QString &attribute, bool value, const AXHandle &element) override;
    AXCallResult setString(const QString &attribute, const QString &value, const AXHandle &element) override;
    std::optional<QString> stringValue(const AXHandle &element) override;
    std::optional<TextRange> selectedRange(const AXHandle &element) override;
    AXCallResult setSelectedRange(const TextRange &range, const AXHandle &element) override;
    std::optional<AXCallResult> performShortcut(const Keystroke &keystroke, qint32 pid) override;
    std::optional<AXHandle> focusedElement(qint32 pid) override;
    FocusRead readFocus(qint32 pid) override;
    std::optional<Hit> element(const QPointF &at, qint32 pid) override;
    std::optional<Hit> elementIn(const AXHandle &window, const QPointF &at, qint32 pid) override;
    std::optional<AXHandle> parent(const AXHandle &element) override;
    std::optional<AXHandle> window(const AXHandle &containing) override;
    AXCallResult raise(const AXHandle &window) override;
    void prepare(qint32 pid, const QString &bundleId) override;
    std::optional<quint64> changeSerial() override;
    std::optional<quint64> lastChange(qint32 pid) override;

    // The processes prepared so far.
    std::set<qint32> preparedProcesses() const;

    // A key binding as toolkits write it ("<Control>s", "<Primary><Shift>k", "Ctrl+S",
    // "Ctrl+Shift+K") as modifiers and the key's canonical name; nothing when it is not one.
    struct Accelerator {
        std::set<KeyModifier> modifiers; // command stands for Control
        QString key;
        bool operator==(const Accelerator &) const = default;
    };
    static std::optional<Accelerator> parseAccelerator(const QString &text);
    // Whether a keystroke is that accelerator ("cmd" and "ctrl" are both Control here).
    static bool matches(const Keystroke &keystroke, const Accelerator &accelerator);

private:
    std::shared_ptr<AtspiBus> bus();
    std::optional<AtspiRef> app(qint32 pid);
    std::vector<AtspiRef> windowRefs(AtspiReader &reader, const AtspiRef &app);
    std::optional<AXWindowInfo> describe(AtspiReader &reader, const AtspiRef &window);
    // The focused element of the process, searched for at most `budget`; `unread` when the
    // search was cut by its time or lost a read, so that finding none says nothing.
    struct FocusFound {
        std::optional<AtspiRef> element;
        bool unread = false;
    };
    FocusFound focusedOf(AtspiReader &reader, qint32 pid, std::chrono::milliseconds budget);
    // On screen as its toolkit reports it.
    static bool shown(AtspiReader &reader, const AtspiRef &object);
    // The top document of a browser window that the user sees (ShownPage::choose), when it can be
    // told, with its address.
    struct Page {
        AtspiRef document;
        std::optional<QString> url;
    };
    std::optional<Page> shownPage(AtspiReader &reader, const AtspiRef &window);
    // The window of the process that the window manager has active, when its toolkit marks none.
    std::optional<AtspiRef> activeByX11(AtspiReader &reader, const std::vector<AtspiRef> &windows, qint32 pid);
    // The viewable X11 windows of a process that has no accessible application, top first.
    // `unplaced`: the program is on the bus but tells no place for its windows.
    std::vector<AXWindowInfo> x11Windows(qint32 pid, bool unplaced = false);
    // A window a helper process of the program shows (X11Windows::of), as its own process's
    // accessibility reads it, else as a window without accessibility.
    std::optional<AXWindowInfo> helperWindow(X11Desktop &x11, const X11Windows::Window &window, qint32 pid);
    // The viewable windows of the program's helpers, top first.
    std::vector<AXWindowInfo> helperWindows(qint32 pid);
    // The helper's window that the window manager has active, where one has.
    std::optional<X11Windows::Window> helperInFront(qint32 pid);
    // The process the program's keys go to: a helper whose window is in front, else its own.
    qint32 keyboardProcess(qint32 pid);
    static AXCallResult mapped(const AtspiReply &reply);
    // The top one of the process's own windows at the point, for a process without accessibility.
    std::optional<Hit> plainWindowAt(const QPointF &at, qint32 pid);
    // The element at the point, asked down from the window.
    std::optional<Hit> hitIn(AtspiReader &reader, const AtspiRef &window, const QPointF &at, qint32 pid);

    mutable QMutex m_lock;
    std::set<qint32> m_prepared;
};

} // namespace marl
