#include "Adapters/Linux/LiveAccessibility.h"

#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/AtspiFocus.h"
#include "Adapters/Linux/AtspiReader.h"
#include "Adapters/HelperWindows.h"
#include "Adapters/Linux/X11Windows.h"
#include "Adapters/ShownPage.h"
#include "Windows/X11Desktop.h"

#include <QDBusVariant>
#include <QMutexLocker>
#include <QThread>

#include <deque>

namespace marl {

namespace {

using Clock = AtspiReader::Clock;
using namespace std::chrono_literals;

const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// A window: a window role, or any top-level object of its application (a plain top-level
// widget reports itself as a filler).
bool windowRole(AtspiReader &reader, const AtspiRef &object)
{
    return reader.atspiRole(object) && reader.isWindow(object);
}

QString keyName(const QString &raw)
{
    static const std::map<QString, QString> names{
        {QStringLiteral("return"), QStringLiteral("return")},     {QStringLiteral("enter"), QStringLiteral("return")},
        {QStringLiteral("kp_enter"), QStringLiteral("return")},   {QStringLiteral("esc"), QStringLiteral("escape")},
        {QStringLiteral("escape"), QStringLiteral("escape")},     {QStringLiteral("tab"), QStringLiteral("tab")},
        {QStringLiteral("space"), QStringLiteral("space")},       {QStringLiteral("up"), QStringLiteral("up")},
        {QStringLiteral("down"), QStringLiteral("down")},         {QStringLiteral("left"), QStringLiteral("left")},
        {QStringLiteral("right"), QStringLiteral("right")},       {QStringLiteral("backspace"), QStringLiteral("delete")},
        {QStringLiteral("del"), QStringLiteral("forwarddelete")}, {QStringLiteral("delete"), QStringLiteral("forwarddelete")},
        {QStringLiteral("pgup"), QStringLiteral("pageup")},       {QStringLiteral("page_up"), QStringLiteral("pageup")},
        {QStringLiteral("pageup"), QStringLiteral("pageup")},     {QStringLiteral("prior"), QStringLiteral("pageup")},
        {QStringLiteral("pgdown"), QStringLiteral("pagedown")},   {QStringLiteral("pgdn"), QStringLiteral("pagedown")},
        {QStringLiteral("page_down"), QStringLiteral("pagedown")}, {QStringLiteral("pagedown"), QStringLiteral("pagedown")},
        {QStringLiteral("next"), QStringLiteral("pagedown")},     {QStringLiteral("home"), QStringLiteral("home")},
        {QStringLiteral("end"), QStringLiteral("end")},           {QStringLiteral("bracketleft"), QStringLiteral("[")},
        {QStringLiteral("bracketright"), QStringLiteral("]")},    {QStringLiteral("minus"), QStringLiteral("-")},
        {QStringLiteral("equal"), QStringLiteral("=")},           {QStringLiteral("slash"), QStringLiteral("/")},
    };
    const QString lower = raw.toLower();
    if (const auto it = names.find(lower); it != names.end())
        return it->second;
    return lower.size() == 1 ? lower : QString();
}

// The X11 window of a program that shows nothing to the accessibility bus; `owner` is the process
// that shows it, the program's own or one of its helpers (a plug-in's dialog).
class X11WindowElement final : public AXElementRef {
public:
    X11WindowElement(quint32 id, qint64 pid, qint64 owner, bool unplaced) : id(id), pid(pid), owner(owner), unplaced(unplaced) {}
    const quint32 id;
    const qint64 pid;
    const qint64 owner;
    // Its program is on the bus but tells no place for its windows.
    const bool unplaced;
};

const X11WindowElement *x11Of(const AXHandle &handle)
{
    return dynamic_cast<const X11WindowElement *>(handle.ref.get());
}

std::optional<AXWindowInfo> x11Info(X11Desktop &x11, quint32 id, qint64 pid, qint64 owner, bool unplaced = false)
{
    if (x11.pid(id) != owner)
        return std::nullopt;
    const auto frame = x11.frame(id);
    if (!frame)
        return std::nullopt;
    AXWindowInfo info{AXHandle{std::make_shared<X11WindowElement>(id, pid, owner, unplaced)}, x11.title(id).left(300), *frame, false};
    info.minimized = x11.hidden(id) || !x11.viewable(id);
    info.accessible = false;
    return info;
}

} // namespace

LiveAccessibility::LiveAccessibility() = default;

std::vector<AXWindowInfo> LiveAccessibility::x11Windows(qint32 pid, bool unplaced)
{
    // Only a process with no accessible application at all: one that registers late is not
    // taken for one without accessibility.
    const auto b = bus();
    if (!b || pid <= 0 || (!unplaced && b->application(pid)))
        return {};
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return {};
    std::vector<AXWindowInfo> out;
    const std::vector<X11Windows::Window> all = X11Windows::of(*x11, pid);
    // Top first, as the window manager stacks them.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!it->viewable || it->hidden || it->frame.isEmpty())
            continue;
        if (auto info = it->pid == pid ? x11Info(*x11, it->id, pid, pid, unplaced) : helperWindow(*x11, *it, pid))
            out.push_back(std::move(*info));
    }
    return out;
}

std::optional<AXWindowInfo> LiveAccessibility::helperWindow(X11Desktop &x11, const X11Windows::Window &window, qint32 pid)
{
    // Read through its own process's accessibility where that has any, else by picture.
    const auto b = bus();
    const auto helper = b ? b->application(window.pid) : std::nullopt;
    if (!helper)
        return x11Info(x11, window.id, pid, window.pid);
    AtspiReader reader(b);
    for (const AtspiRef &w : windowRefs(reader, *helper)) {
        auto info = describe(reader, w);
        if (!info || info->minimized || info->frame.isEmpty())
            continue;
        if (const auto match = X11Windows::matching(x11, window.pid, info->frame, info->title); match && match->id == window.id)
            return info;
    }
    return std::nullopt;
}

std::vector<AXWindowInfo> LiveAccessibility::helperWindows(qint32 pid)
{
    const auto x11 = X11Windows::desktop();
    if (!x11 || pid <= 0)
        return {};
    std::vector<AXWindowInfo> out;
    const std::vector<X11Windows::Window> all = X11Windows::of(*x11, pid);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->pid == pid || !it->viewable || it->hidden || it->frame.isEmpty())
            continue;
        if (auto info = helperWindow(*x11, *it, pid))
            out.push_back(std::move(*info));
    }
    return out;
}

std::optional<X11Windows::Window> LiveAccessibility::helperInFront(qint32 pid)
{
    // Asked often: the window manager's active window first, the process tree only when another
    // process shows it, its windows only when the program started that process.
    const auto x11 = X11Windows::desktop();
    const auto active = x11 ? x11->activeWindow() : std::nullopt;
    const auto owner = active ? x11->pid(*active) : std::nullopt;
    if (!owner || *owner == pid || !HelperWindows::descends(*owner, pid, X11Windows::parentOf))
        return std::nullopt;
    for (const X11Windows::Window &w : X11Windows::of(*x11, pid)) {
        if (w.id == *active && w.pid != pid && w.viewable && !w.hidden)
            return w;
    }
    return std::nullopt;
}

qint32 LiveAccessibility::keyboardProcess(qint32 pid)
{
    const auto helper = helperInFront(pid);
    return helper ? qint32(helper->pid) : pid;
}

std::shared_ptr<AtspiBus> LiveAccessibility::bus()
{
    if (!isX11Session())
        return nullptr;
    return AtspiBus::shared();
}

AXCallResult LiveAccessibility::mapped(const AtspiReply &reply)
{
    switch (reply.error) {
    case AtspiReply::Error::none:
        if (!reply.arguments.isEmpty()) {
            if (const auto ok = AtspiValue::boolean(reply.arguments.constFirst()))
                return *ok ? AXCallResult::success : AXCallResult::failure;
        }
        return AXCallResult::success;
    case AtspiReply::Error::timeout: return AXCallResult::timeout;
    case AtspiReply::Error::unsupported: return AXCallResult::unsupported;
    case AtspiReply::Error::failure: return AXCallResult::failure;
    }
    return AXCallResult::failure;
}

bool LiveAccessibility::isTrusted()
{
    return isX11Session() && AtspiBus::recentlyEnabled() && bus() != nullptr;
}

std::optional<AtspiRef> LiveAccessibility::app(qint32 pid)
{
    const auto b = bus();
    if (!b || pid <= 0)
        return std::nullopt;
    return b->application(pid);
}

std::vector<AtspiRef> LiveAccessibility::windowRefs(AtspiReader &reader, const AtspiRef &application)
{
    // The application's own children are its top-level windows.
    const std::vector<AtspiRef> children = reader.childrenOf(application);
    reader.fetch(children, AtspiReader::role | AtspiReader::states | AtspiReader::name | AtspiReader::extents);
    std::vector<AtspiRef> out;
    for (const AtspiRef &child : children) {
        if (reader.atspiRole(child))
            out.push_back(child);
    }
    return out;
}

std::optional<AXWindowInfo> LiveAccessibility::describe(AtspiReader &reader, const AtspiRef &window)
{
    const auto role = reader.atspiRole(window);
    if (!role || *role == AtspiRole::invalid || !reader.frameOf(window))
        return std::nullopt;
    const WindowMatch::Placement placed = reader.placement(window);
    AXWindowInfo info{handleOf(window), reader.nameOf(window).left(300), placed.frame, false};
    info.placed = placed.kind != WindowMatch::Placement::Kind::unknown;
    info.minimized = AtspiState::has(reader.stateBits(window), AtspiState::iconified);
    if (!info.minimized) {
        if (const auto x11 = X11Windows::desktop()) {
            if (const auto pid = reader.bus().pidOf(window.service)) {
                if (const auto match = X11Windows::matching(*x11, *pid, info.frame, info.title))
                    info.minimized = match->hidden || !match->viewable;
            }
        }
    }
    // KDE programs leave their windows unnamed on the bus: the window manager's title stands in,
    // also while the frame the program reports disagrees with its window's.
    if (info.title.isEmpty()) {
        const auto x11 = X11Windows::desktop();
        const auto pid = reader.bus().pidOf(window.service);
        if (const auto match = x11 && pid ? X11Windows::titled(*x11, *pid, info.frame) : std::nullopt)
            info.title = match->title.left(300);
    }
    return info;
}

std::optional<AXWindowInfo> LiveAccessibility::targetWindow(qint32 pid)
{
    const auto application = app(pid);
    if (!application) {
        auto plain = x11Windows(pid);
        if (plain.empty())
            return std::nullopt;
        return plain.front();
    }
    AtspiReader reader(bus());
    const std::vector<AtspiRef> all = windowRefs(reader, *application);
    std::vector<AtspiRef> candidates;
    for (const AtspiRef &w : all) {
        if (AtspiState::has(reader.stateBits(w), AtspiState::active))
            candidates.push_back(w);
    }
    for (const AtspiRef &w : all) {
        if (reader.atspiRole(w) == AtspiRole::frame)
            candidates.push_back(w);
    }
    candidates.insert(candidates.end(), all.begin(), all.end());
    bool unplaceable = false;
    for (const AtspiRef &w : candidates) {
        auto info = describe(reader, w);
        if (info && !info->frame.isEmpty() && !info->minimized)
            return info;
        unplaceable = unplaceable || reader.unplaceable(w);
    }
    // Windows it tells no place for are seen through their X11 windows.
    if (unplaceable) {
        auto plain = x11Windows(pid, true);
        if (!plain.empty())
            return plain.front();
    }
    return std::nullopt;
}

std::vector<AXWindowInfo> LiveAccessibility::windows(qint32 pid)
{
    const auto application = app(pid);
    if (!application)
        return x11Windows(pid);
    AtspiReader reader(bus());
    std::vector<AXWindowInfo> out;
    bool unplaceable = false;
    for (const AtspiRef &w : windowRefs(reader, *application)) {
        auto info = describe(reader, w);
        if (info && !info->minimized && !info->frame.isEmpty())
            out.push_back(std::move(*info));
        else
            unplaceable = unplaceable || reader.unplaceable(w);
    }
    // Windows it tells no place for are seen through their X11 windows (its helpers' with them).
    if (out.empty() && unplaceable)
        return x11Windows(pid, true);
    for (AXWindowInfo &helper : helperWindows(pid))
        out.push_back(std::move(helper));
    return out;
}

bool LiveAccessibility::showsUnlistedWindow(qint32 pid)
{
    // Asked only once no window was found; a program not on the bus is read through X11 instead.
    const auto b = bus();
    if (!b || pid <= 0 || !b->application(pid))
        return false;
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return false;
    for (const X11Windows::Window &w : X11Windows::of(*x11, pid)) {
        if (w.viewable && !w.hidden && !w.frame.isEmpty())
            return true;
    }
    return false;
}

bool LiveAccessibility::actsInCall(const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    return ref && b && b->actsInCall(ref->service);
}

bool LiveAccessibility::inOpenMenu(const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return false;
    AtspiReader reader(b);
    const auto item = reader.atspiRole(*ref);
    if (item != AtspiRole::menuItem && item != AtspiRole::checkMenuItem && item != AtspiRole::radioMenuItem && item != AtspiRole::menu)
        return false;
    const quint64 bits = reader.stateBits(*ref);
    if (reader.timedOut)
        return false;
    if (!AtspiState::has(bits, AtspiState::showing) || !AtspiState::has(bits, AtspiState::visible)) {
        // GTK 2 never sets showing on the items of an open menu: one shown in a popup window of
        // its process is there.
        if (!b->isGail(ref->service) || !AtspiState::has(bits, AtspiState::visible))
            return false;
        const auto x11 = X11Windows::desktop();
        const auto owner = b->pidOf(ref->service);
        const QRectF frame = reader.frameOf(*ref).value_or(QRectF());
        if (!x11 || !owner || frame.isEmpty())
            return false;
        const QPointF centre = frame.center();
        const std::vector<QRectF> shown = X11Windows::popups(*x11, *owner);
        if (std::none_of(shown.begin(), shown.end(), [centre](const QRectF &p) { return p.contains(centre); }))
            return false;
    }
    // An item of the menu bar is in its window; one whose parent is a menu (the bar's title of
    // its popup, or a popup menu itself) shows in that popup, which is mapped only while open.
    const auto up = reader.parentOf(*ref);
    if (!up)
        return false;
    const auto container = reader.atspiRole(*up);
    return !reader.timedOut && (container == AtspiRole::menu || container == AtspiRole::popupMenu);
}

bool LiveAccessibility::opensSubmenu(const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return false;
    AtspiReader reader(b);
    return reader.atspiRole(*ref) == AtspiRole::menu;
}

bool LiveAccessibility::mayBeBlocked(qint32 pid)
{
    const auto application = app(pid);
    const auto b = bus();
    return application && b && b->mayBeBlocked(application->service);
}

bool LiveAccessibility::inHiddenPage(const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return false;
    AtspiReader reader(b);
    // The page the element lies in is its outermost document (a frame's document lies in it).
    std::optional<AtspiRef> page;
    std::optional<AtspiRef> current = ref;
    for (int step = 0; step < 64 && current && !windowRole(reader, *current); ++step) {
        if (reader.axRole(*current).role == u"AXWebArea")
            page = current;
        current = reader.parentOf(*current);
    }
    if (!page || !current)
        return false;
    if (const auto shown = shownPage(reader, *current))
        return shown->document != *page;
    // Which page is shown cannot be told: only one that says it is not showing is hidden.
    return reader.statesRead(*page) && !AtspiState::has(reader.stateBits(*page), AtspiState::showing);
}

std::optional<AXHandle> LiveAccessibility::mainWindow(qint32 pid)
{
    const auto application = app(pid);
    if (!application)
        return std::nullopt;
    AtspiReader reader(bus());
    for (const AtspiRef &w : windowRefs(reader, *application)) {
        if (reader.atspiRole(w) == AtspiRole::frame)
            return handleOf(w);
    }
    return std::nullopt;
}

std::optional<AXHandle> LiveAccessibility::focusedWindow(qint32 pid)
{
    return readFocusedWindow(pid).window;
}

AXAccess::WindowRead LiveAccessibility::readFocusedWindow(qint32 pid)
{
    const auto application = app(pid);
    const auto b = bus();
    if (!b)
        return {};
    // A dialog one of its helper processes shows in front of it has the keyboard.
    if (const auto helper = helperInFront(pid)) {
        const auto x11 = X11Windows::desktop();
        if (const auto info = x11 ? helperWindow(*x11, *helper, pid) : std::nullopt)
            return {info->handle, false};
        return {std::nullopt, true};
    }
    // A program without accessibility: the window manager's active window, where it is one of the
    // process's own (a dialog it opened is followed as an accessible program's is).
    if (!application) {
        const auto x11 = X11Windows::desktop();
        const auto active = x11 ? x11->activeWindow() : std::nullopt;
        if (!active)
            return {};
        for (const AXWindowInfo &w : x11Windows(pid)) {
            if (const X11WindowElement *plain = x11Of(w.handle); plain && plain->id == *active)
                return {w.handle, false};
        }
        return {};
    }
    // A busy program loses reads: while any is lost, none active says nothing, so the window is
    // read again for as long as a look has.
    const auto deadline = Clock::now() + AXTreeLimits{}.budget;
    while (true) {
        AtspiReader reader(b);
        const std::vector<AtspiRef> all = windowRefs(reader, *application);
        for (const AtspiRef &w : all) {
            if (AtspiState::has(reader.stateBits(w), AtspiState::active))
                return {handleOf(w), false};
        }
        if (const auto active = activeByX11(reader, all, pid))
            return {handleOf(*active), false};
        if (!reader.timedOut)
            return {};
        if (Clock::now() >= deadline || b->mayBeBlocked(application->service))
            return {std::nullopt, true};
        QThread::msleep(20);
    }
}

std::optional<AtspiRef> LiveAccessibility::activeByX11(AtspiReader &reader, const std::vector<AtspiRef> &windows, qint32 pid)
{
    // GTK 4 marks no window active once one of its dialogs has the focus (the dialog's top object
    // is a filler); the window manager's active window tells which one it is.
    const auto x11 = X11Windows::desktop();
    const auto active = x11 ? x11->activeWindow() : std::nullopt;
    if (!active || x11->pid(*active) != pid)
        return std::nullopt;
    for (const AtspiRef &w : windows) {
        if (AtspiState::has(reader.stateBits(w), AtspiState::iconified))
            continue;
        const auto info = describe(reader, w);
        if (!info || info->frame.isEmpty())
            continue;
        if (const auto match = X11Windows::matching(*x11, pid, info->frame, info->title); match && match->id == *active)
            return w;
    }
    return std::nullopt;
}

std::optional<AXWindowInfo> LiveAccessibility::windowInfo(const AXHandle &window)
{
    if (const X11WindowElement *plain = x11Of(window)) {
        // Once the program shows itself on the bus, its accessible windows take over.
        const auto b = bus();
        const auto x11 = X11Windows::desktop();
        if (!b || !x11 || (b->application(plain->owner) && !plain->unplaced))
            return std::nullopt;
        return x11Info(*x11, plain->id, plain->pid, plain->owner, plain->unplaced);
    }
    const auto ref = refOf(window);
    const auto b = bus();
    if (!ref || !b)
        return std::nullopt;
    AtspiReader reader(b);
    reader.fetch({*ref}, AtspiReader::role | AtspiReader::states | AtspiReader::name | AtspiReader::extents);
    return describe(reader, *ref);
}

// A container that manages its descendants (a spreadsheet's table) reads focused itself; the cell
// that has the focus is the child it last named active, else a focused one of the few read by
// index (its whole list is never asked for).
static std::optional<AtspiRef> focusedDescendant(AtspiReader &reader, const AtspiRef &focused)
{
    if (!AtspiState::has(reader.stateBits(focused), AtspiState::managesDescendants))
        return focused;
    // The one it last named active, else one of the few children read by index.
    std::vector<AtspiRef> candidates;
    if (AtspiFocus *tracker = AtspiFocus::shared()) {
        if (const auto active = tracker->activeDescendantOf(focused))
            candidates.push_back(*active);
    }
    const auto &children = reader.childrenOf(focused);
    candidates.insert(candidates.end(), children.begin(), children.end());
    reader.fetch(candidates, AtspiReader::states);
    for (const AtspiRef &child : candidates) {
        if (AtspiState::has(reader.stateBits(child), AtspiState::focused))
            return child;
    }
    return focused;
}

bool LiveAccessibility::shown(AtspiReader &reader, const AtspiRef &object)
{
    const quint64 bits = reader.stateBits(object);
    if (!reader.statesRead(object) || AtspiState::has(bits, AtspiState::showing))
        return true;
    // GTK 4 on X11 sets showing on the window alone; its shown widgets are visible.
    return AtspiState::has(bits, AtspiState::visible) && reader.bus().isGtk4(object.service);
}

// What takes the keys: a text input reading focused comes before other objects that read focused
// with it (Qt 5 reports the editor's focus on the status bar buttons and panels that pass their
// focus on to it).
static bool takesText(AtspiReader &reader, const AtspiRef &object)
{
    const AtspiRoles::AXRole role = reader.axRole(object);
    return AXElementInfo::textRoles().contains(role.role) || role.subrole == u"AXSearchField";
}

LiveAccessibility::FocusFound LiveAccessibility::focusedOf(AtspiReader &reader, qint32 program, std::chrono::milliseconds budget)
{
    // While a helper's dialog is in front, the keys go to its process.
    const qint32 pid = keyboardProcess(program);
    const auto application = app(pid);
    if (!application)
        return {};
    const auto deadline = Clock::now() + budget;
    AtspiFocus *tracker = AtspiFocus::shared();
    // A hidden object that still reads focused (a panel's cell in Kate, after its editor took the
    // keys) is taken only when no shown one reads focused.
    std::optional<AtspiRef> stale;
    bool lost = false;
    if (tracker) {
        // The elements that last took the focus, as they read now. A focus event the program sent
        // before it answered these reads (a click's, still on its way) is heard before they are
        // judged: its element is read as well. Reads lost to their time-out are asked again, by a
        // reader of their own, while the search has time.
        std::vector<AtspiRef> recent = tracker->recentOf(application->service);
        reader.fetch(recent.empty() ? std::vector<AtspiRef>{*application} : recent, AtspiReader::role | AtspiReader::states);
        if (tracker->catchUp()) {
            recent = tracker->recentOf(application->service);
            reader.fetch(recent, AtspiReader::role | AtspiReader::states);
        }
        std::optional<AtspiReader> again;
        for (int round = 0;; ++round) {
            AtspiReader &read = again ? *again : reader;
            bool unread = false;
            std::optional<AtspiRef> shownFocus;
            for (const AtspiRef &candidate : recent) {
                if (!read.statesRead(candidate)) {
                    unread = true;
                    continue;
                }
                if (!AtspiState::has(read.stateBits(candidate), AtspiState::focused))
                    continue;
                if (!shown(read, candidate)) {
                    stale = stale ? stale : std::optional(candidate);
                    continue;
                }
                if (takesText(read, candidate))
                    return {focusedDescendant(read, candidate), false};
                shownFocus = shownFocus ? shownFocus : std::optional(candidate);
            }
            if (shownFocus)
                return {focusedDescendant(read, *shownFocus), false};
            // An element that is gone answers with an error at once: only reads that ran out count.
            const auto b = bus();
            if (!unread || !read.timedOut || round == 3 || Clock::now() >= deadline || !b) {
                lost = unread && read.timedOut;
                break;
            }
            again.emplace(b);
            again->fetch(recent, AtspiReader::role | AtspiReader::states);
        }
    }
    // No element the events named reads focused: look for it in the active window, level by
    // level. A search cut by its time, or missing a read, knows nothing of where the focus is.
    std::vector<AtspiRef> level;
    bool unreadStates = false;
    const std::vector<AtspiRef> all = windowRefs(reader, *application);
    for (const AtspiRef &w : all) {
        unreadStates = unreadStates || !reader.statesRead(w);
        if (AtspiState::has(reader.stateBits(w), AtspiState::active))
            level.push_back(w);
    }
    if (level.empty()) {
        if (const auto active = activeByX11(reader, all, pid))
            level.push_back(*active);
    }
    std::optional<AtspiRef> found;
    int examined = 0;
    while (!level.empty()) {
        if (examined >= 1500 || Clock::now() >= deadline) {
            lost = true;
            break;
        }
        reader.fetch(level, AtspiReader::states | AtspiReader::children);
        std::vector<AtspiRef> next;
        for (const AtspiRef &object : level) {
            ++examined;
            unreadStates = unreadStates || !reader.statesRead(object);
            const quint64 bits = reader.stateBits(object);
            if (AtspiState::has(bits, AtspiState::focused) && !windowRole(reader, object) && shown(reader, object)) {
                // A text input is what takes the keys; another object reading focused is kept
                // while the search goes on for one.
                if (takesText(reader, object)) {
                    found = object;
                    break;
                }
                found = found ? found : std::optional(object);
            }
            for (const AtspiRef &child : reader.childrenOf(object))
                next.push_back(child);
        }
        if (found && takesText(reader, *found))
            break;
        level = std::move(next);
    }
    if (found) {
        // Remembered, so the next reader checks it with one call.
        if (tracker)
            tracker->focused(*found);
        return {focusedDescendant(reader, *found), false};
    }
    if (lost || (unreadStates && reader.timedOut))
        return {std::nullopt, true};
    return {stale, false};
}

AXTreeRead LiveAccessibility::readTree(const AXHandle &window, qint32 pid, const AXTreeLimits &limits)
{
    if (const X11WindowElement *plain = x11Of(window)) {
        AXTreeRead read;
        read.inaccessible = true;
        read.unplaced = plain->unplaced;
        return read;
    }
    const auto ref = refOf(window);
    const auto b = bus();
    if (!ref || !b)
        return {{}, true, false, std::nullopt};
    AtspiReader reader(b);
    // A look reads every element's focus itself: the search before it gets a short time only.
    const std::optional<AtspiRef> focused = focusedOf(reader, pid, 300ms).element;
    const bool browser = isBrowserProcess && isBrowserProcess(pid);
    AtspiTreeWalker walker{reader, *ref, pid, limits, focused, browser};
    if (browser) {
        if (const auto page = shownPage(reader, *ref))
            walker.page = page->document;
    }
    AXTreeRead read = walker.walk();
    // A text input the look saw focused and shown is remembered as the focus, so typing right
    // after the look finds it with one read, as the look's own answer said.
    if (!focused) {
        for (const AXTreeItem &item : read.items) {
            const auto itemRef = item.info.focused && item.info.isTextInput() ? refOf(item.handle) : std::nullopt;
            if (itemRef && shown(reader, *itemRef)) {
                if (AtspiFocus *tracker = AtspiFocus::shared())
                    tracker->focused(*itemRef);
                break;
            }
        }
    }
    return read;
}

std::vector<AXTreeItem> LiveAccessibility::browserAddressFields(const AXHandle &window, qint32)
{
    const auto ref = refOf(window);
    const auto b = bus();
    if (!ref || !b)
        return {};
    AtspiReader reader(b);
    const auto deadline = Clock::now() + 600ms;
    std::deque<AtspiRef> queue{*ref};
    std::vector<AXTreeItem> out;
    int examined = 0;
    while (!queue.empty() && examined < 300 && Clock::now() < deadline) {
        const AtspiRef object = queue.front();
        queue.pop_front();
        ++examined;
        const QString role = reader.axRole(object).role;
        if (role == u"AXWebArea")
            continue;
        if (AXElementInfo::textRoles().contains(role)) {
            const AXHandle handle = handleOf(object);
            if (isBrowserAddressField(handle)) {
                const auto described = info(handle);
                if (described && described->enabled && described->frame && !described->frame->isEmpty())
                    out.push_back({handle, *described, true});
            }
        }
        const auto &children = reader.childrenOf(object);
        for (std::size_t i = 0; i < children.size() && i < 100; ++i)
            queue.push_back(children[i]);
    }
    return out;
}

std::optional<LiveAccessibility::Page> LiveAccessibility::shownPage(AtspiReader &reader, const AtspiRef &window)
{
    AtspiBus &b = reader.bus();
    // A walk cut short finds no address and the action is refused: on a busy machine a browser
    // answers each call slowly, so the bound is there for a browser that no longer answers.
    const auto deadline = Clock::now() + 3000ms;
    struct Entry {
        AtspiRef object;
        int depth;
    };
    const auto urlOf = [&](const AtspiRef &document) -> std::optional<QString> {
        // Gecko names the address DocURL, Chromium URI; a busy browser is given longer than a read,
        // since the page check rests on this answer.
        for (const char *name : {"DocURL", "URI"}) {
            const AtspiReply reply = b.call(document, QStringLiteral("org.a11y.atspi.Document"), QStringLiteral("GetAttributeValue"),
                                            {QString::fromLatin1(name)}, AtspiTimeout::action);
            if (!reply.ok() || reply.arguments.isEmpty())
                continue;
            const QString url = AtspiValue::string(reply.arguments.constFirst()).value_or(QString());
            if (!url.isEmpty())
                return std::optional(url.left(4096));
        }
        return std::nullopt;
    };
    // A browser keeps the document of every tab in the tree (and a preloaded New Tab page). The
    // selected tab labels the panel that holds its page.
    std::vector<AtspiRef> documents;
    std::vector<AtspiRef> selectedPanels;
    std::deque<Entry> queue{{window, 0}};
    int examined = 0;
    while (!queue.empty() && examined < 500 && Clock::now() < deadline) {
        const Entry entry = queue.front();
        queue.pop_front();
        ++examined;
        const auto role = reader.atspiRole(entry.object);
        if (reader.axRole(entry.object).role == u"AXWebArea") {
            documents.push_back(entry.object);
            continue;
        }
        if (role == AtspiRole::pageTab && AtspiState::has(reader.stateBits(entry.object), AtspiState::selected)) {
            const auto panels = reader.labelFor(entry.object);
            selectedPanels.insert(selectedPanels.end(), panels.begin(), panels.end());
        }
        if (entry.depth <= 29) {
            for (const AtspiRef &child : reader.childrenOf(entry.object))
                queue.push_back({child, entry.depth + 1});
        }
    }
    if (documents.empty())
        return std::nullopt;
    // The documents inside the selected tabs' panels, a few levels down.
    std::set<AtspiRef> inSelected;
    for (const AtspiRef &panel : selectedPanels) {
        std::deque<Entry> below{{panel, 0}};
        int looked = 0;
        while (!below.empty() && looked < 64 && Clock::now() < deadline) {
            const Entry entry = below.front();
            below.pop_front();
            ++looked;
            if (std::find(documents.begin(), documents.end(), entry.object) != documents.end()) {
                inSelected.insert(entry.object);
                continue;
            }
            if (entry.depth < 6) {
                for (const AtspiRef &child : reader.childrenOf(entry.object))
                    below.push_back({child, entry.depth + 1});
            }
        }
    }
    std::vector<ShownPage::Document> described;
    std::vector<std::optional<QString>> urls(documents.size());
    bool urlsRead = false;
    for (const AtspiRef &d : documents)
        described.push_back({AtspiState::has(reader.stateBits(d), AtspiState::showing), inSelected.contains(d), std::nullopt});
    auto chosen = ShownPage::choose(described, std::nullopt);
    if (!chosen && documents.size() > 1) {
        // Neither the tabs nor the states tell (a covered window): the address field does.
        std::optional<QString> address;
        for (const AXTreeItem &field : browserAddressFields(handleOf(window), 0)) {
            if (field.info.value && !field.info.value->trimmed().isEmpty()) {
                address = field.info.value;
                break;
            }
        }
        if (address) {
            for (std::size_t i = 0; i < documents.size(); ++i) {
                urls[i] = urlOf(documents[i]);
                described[i].url = urls[i];
            }
            urlsRead = true;
            chosen = ShownPage::choose(described, address);
        }
    }
    if (!chosen)
        return std::nullopt;
    return Page{documents[*chosen], urlsRead ? urls[*chosen] : urlOf(documents[*chosen])};
}

std::optional<QString> LiveAccessibility::pageURL(const AXHandle &window)
{
    const auto ref = refOf(window);
    const auto b = bus();
    if (!ref || !b)
        return std::nullopt;
    AtspiReader reader(b);
    if (const auto page = shownPage(reader, *ref); page && page->url)
        return page->url;
    return documentURL(window);
}

bool LiveAccessibility::exposesPage(const AXHandle &window)
{
    const auto ref = refOf(window);
    const auto b = bus();
    if (!ref || !b)
        return true;
    AtspiReader reader(b);
    const auto deadline = Clock::now() + 600ms;
    std::deque<AtspiRef> queue{*ref};
    int examined = 0;
    while (!queue.empty()) {
        if (examined >= 500 || Clock::now() >= deadline)
            return true;
        const AtspiRef object = queue.front();
        queue.pop_front();
        ++examined;
        const bool document = reader.axRole(object).role == u"AXWebArea";
        const auto &children = reader.childrenOf(object);
        if (reader.timedOut)
            return true;
        // A document without children or text is a page the browser does not expose (Qt
        // WebEngine's, while its engine builds no tree): nothing below it to look at.
        if (document) {
            if (!children.empty())
                return true;
            if (reader.interfacesOf(object).contains(QStringLiteral("org.a11y.atspi.Text"))) {
                const AtspiReply count = b->property(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount"));
                const auto n = count.ok() && !count.arguments.isEmpty() ? AtspiValue::integer(count.arguments.constFirst()) : std::nullopt;
                if (!count.ok() || n.value_or(0) > 0)
                    return true;
            }
            if (reader.timedOut)
                return true;
            continue;
        }
        for (std::size_t i = 0; i < children.size() && i < 100; ++i)
            queue.push_back(children[i]);
    }
    return false;
}

std::optional<QString> LiveAccessibility::documentURL(const AXHandle &window)
{
    const auto ref = refOf(window);
    const auto b = bus();
    if (!ref || !b || !documentOf)
        return std::nullopt;
    const auto described = windowInfo(window);
    const auto pid = b->pidOf(ref->service);
    if (!described || !pid)
        return std::nullopt;
    auto url = documentOf(qint32(*pid), *described);
    if (url && url->isEmpty())
        return std::nullopt;
    return url;
}

bool LiveAccessibility::same(const AXHandle &a, const AXHandle &b)
{
    const X11WindowElement *p = x11Of(a);
    const X11WindowElement *q = x11Of(b);
    if (p || q)
        return p && q && p->id == q->id && p->pid == q->pid && p->owner == q->owner;
    const auto x = refOf(a);
    const auto y = refOf(b);
    return x && y && *x == *y;
}

std::optional<AXElementInfo> LiveAccessibility::info(const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return std::nullopt;
    AtspiReader reader(b);
    std::optional<AtspiRef> focused;
    if (AtspiFocus *tracker = AtspiFocus::shared())
        focused = tracker->lastOf(ref->service);
    if (focused && !AtspiState::has(reader.stateBits(*focused), AtspiState::focused))
        focused.reset();
    // Several objects may read focused at once (Qt 5 reports a focused state on many of Kate's,
    // shown or hidden): the element asked about counts when it is itself focused and shown, and a
    // text input found so is remembered as the focus, since it is what takes the keys.
    const bool itself = AtspiState::has(reader.stateBits(*ref), AtspiState::focused) && shown(reader, *ref);
    if (itself)
        focused = ref;
    auto described = reader.info(*ref, focused, Clock::now() + 300ms);
    if (itself && described && described->isTextInput()) {
        if (AtspiFocus *tracker = AtspiFocus::shared())
            tracker->focused(*ref);
    }
    return described;
}

AXCallResult LiveAccessibility::perform(const QString &action, const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return AXCallResult::failure;
    if (action == u"AXRaise")
        return raise(element);
    AtspiReader reader(b);
    const auto list = reader.axActions(*ref);
    if (reader.timedOut)
        return AXCallResult::timeout;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &a) { return a.first == action; });
    if (it == list.end())
        return AXCallResult::unsupported;
    return mapped(b->call(*ref, actionInterface, QStringLiteral("DoAction"), {QVariant::fromValue(it->second)},
                          AtspiTimeout::action));
}

AXCallResult LiveAccessibility::setBool(const QString &attribute, bool value, const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return AXCallResult::failure;
    AtspiReader reader(b);
    if (attribute == u"AXFocused") {
        if (!value)
            return AXCallResult::unsupported;
        return mapped(b->call(*ref, componentInterface, QStringLiteral("GrabFocus"), {}, AtspiTimeout::action));
    }
    if (attribute != u"AXSelected")
        return AXCallResult::unsupported;
    const quint64 bits = reader.stateBits(*ref);
    if (reader.timedOut)
        return AXCallResult::timeout;
    if (!AtspiState::has(bits, AtspiState::selectable))
        return AXCallResult::unsupported;
    if (AtspiState::has(bits, AtspiState::selected) == value)
        return AXCallResult::success;
    // The container's selection when it offers one, else the element's own toggle.
    if (const auto container = reader.parentOf(*ref);
        container && reader.interfacesOf(*container).contains(QStringLiteral("org.a11y.atspi.Selection"))) {
        const AtspiReply index = b->call(*ref, accessibleInterface, QStringLiteral("GetIndexInParent"));
        const auto i = index.ok() && !index.arguments.isEmpty() ? AtspiValue::integer(index.arguments.constFirst()) : std::nullopt;
        if (!i)
            return mapped(index);
        return mapped(b->call(*container, QStringLiteral("org.a11y.atspi.Selection"),
                              value ? QStringLiteral("SelectChild") : QStringLiteral("DeselectChild"),
                              {QVariant::fromValue(int(*i))}, AtspiTimeout::action));
    }
    const auto &actions = reader.actionsOf(*ref);
    for (int i = 0; i < int(actions.size()); ++i) {
        const QString name = actions[std::size_t(i)].name.toLower();
        if (name == u"toggle" || name == u"select")
            return mapped(b->call(*ref, actionInterface, QStringLiteral("DoAction"), {QVariant::fromValue(i)}, AtspiTimeout::action));
    }
    return AXCallResult::unsupported;
}

AXCallResult LiveAccessibility::setString(const QString &attribute, const QString &value, const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return AXCallResult::failure;
    if (attribute != u"AXValue")
        return AXCallResult::unsupported;
    AtspiReader reader(b);
    const QStringList &interfaces = reader.interfacesOf(*ref);
    if (reader.timedOut)
        return AXCallResult::timeout;
    // A spin button takes a number as its value, which the program keeps; the same text typed into
    // its entry counts only once the program reads it back (on Return or when the focus leaves).
    bool numeric = false;
    const double number = value.trimmed().toDouble(&numeric);
    const bool spin = numeric && interfaces.contains(QStringLiteral("org.a11y.atspi.Value"))
                      && reader.atspiRole(*ref) == AtspiRole::spinButton;
    if (spin)
        return mapped(b->call(*ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                              {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"),
                               QVariant::fromValue(QDBusVariant(number))},
                              AtspiTimeout::action));
    if (interfaces.contains(QStringLiteral("org.a11y.atspi.EditableText"))) {
        if (!AtspiState::has(reader.stateBits(*ref), AtspiState::editable))
            return AXCallResult::unsupported;
        return mapped(b->call(*ref, QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"), {value},
                              AtspiTimeout::action));
    }
    if (interfaces.contains(QStringLiteral("org.a11y.atspi.Value"))) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return AXCallResult::failure;
        return mapped(b->call(*ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                              {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"),
                               QVariant::fromValue(QDBusVariant(number))},
                              AtspiTimeout::action));
    }
    return AXCallResult::unsupported;
}

std::optional<QString> LiveAccessibility::stringValue(const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return std::nullopt;
    AtspiReader reader(b);
    if (reader.atspiRole(*ref) == AtspiRole::passwordText)
        return std::nullopt;
    return reader.textOf(*ref);
}

std::optional<TextRange> LiveAccessibility::selectedRange(const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return std::nullopt;
    AtspiReader reader(b);
    const auto text = reader.textOf(*ref);
    if (!text)
        return std::nullopt;
    const AtspiReply count = b->call(*ref, textInterface, QStringLiteral("GetNSelections"));
    const auto n = count.ok() && !count.arguments.isEmpty() ? AtspiValue::integer(count.arguments.constFirst()) : std::nullopt;
    if (n && *n > 0) {
        const AtspiReply selection = b->call(*ref, textInterface, QStringLiteral("GetSelection"), {QVariant::fromValue(0)});
        if (selection.ok() && selection.arguments.size() >= 2) {
            const auto start = AtspiValue::integer(selection.arguments[0]);
            const auto end = AtspiValue::integer(selection.arguments[1]);
            if (start && end && *start >= 0 && *end >= *start) {
                if (b->countsUtf16(ref->service))
                    return TextRange{*start, *end - *start};
                const qint64 from = AtspiText::toUtf16(*text, *start);
                return TextRange{from, AtspiText::toUtf16(*text, *end) - from};
            }
        }
        return std::nullopt;
    }
    const AtspiReply caret = b->property(*ref, textInterface, QStringLiteral("CaretOffset"));
    const auto offset = caret.ok() && !caret.arguments.isEmpty() ? AtspiValue::integer(caret.arguments.constFirst()) : std::nullopt;
    if (!offset || *offset < 0)
        return std::nullopt;
    return TextRange{b->countsUtf16(ref->service) ? *offset : AtspiText::toUtf16(*text, *offset), 0};
}

AXCallResult LiveAccessibility::setSelectedRange(const TextRange &range, const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b || range.location < 0 || range.length < 0)
        return AXCallResult::failure;
    // GTK 4 lets a selection call run to its time-out and may not select; its text views take
    // the plain keys.
    if (b->isGtk4(ref->service))
        return AXCallResult::unsupported;
    AtspiReader reader(b);
    const auto text = reader.textOf(*ref);
    if (!text)
        return reader.timedOut ? AXCallResult::timeout : AXCallResult::unsupported;
    const bool utf16 = b->countsUtf16(ref->service);
    const int start = int(utf16 ? range.location : AtspiText::toCharacters(*text, range.location));
    const int end = int(utf16 ? range.location + range.length : AtspiText::toCharacters(*text, range.location + range.length));
    if (range.length == 0) {
        const AtspiReply count = b->call(*ref, textInterface, QStringLiteral("GetNSelections"));
        const auto n = count.ok() && !count.arguments.isEmpty() ? AtspiValue::integer(count.arguments.constFirst()) : std::nullopt;
        for (qint64 i = n.value_or(0) - 1; i >= 0; --i)
            b->call(*ref, textInterface, QStringLiteral("RemoveSelection"), {QVariant::fromValue(int(i))}, AtspiTimeout::action);
        return mapped(b->call(*ref, textInterface, QStringLiteral("SetCaretOffset"), {QVariant::fromValue(start)},
                              AtspiTimeout::action));
    }
    const AtspiReply count = b->call(*ref, textInterface, QStringLiteral("GetNSelections"));
    const auto n = count.ok() && !count.arguments.isEmpty() ? AtspiValue::integer(count.arguments.constFirst()) : std::nullopt;
    if (n && *n > 0)
        return mapped(b->call(*ref, textInterface, QStringLiteral("SetSelection"),
                              {QVariant::fromValue(0), QVariant::fromValue(start), QVariant::fromValue(end)}, AtspiTimeout::action));
    return mapped(b->call(*ref, textInterface, QStringLiteral("AddSelection"),
                          {QVariant::fromValue(start), QVariant::fromValue(end)}, AtspiTimeout::action));
}

std::optional<LiveAccessibility::Accelerator> LiveAccessibility::parseAccelerator(const QString &raw)
{
    QString text = raw.trimmed();
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    Accelerator out;
    const auto modifier = [](const QString &name) -> std::optional<KeyModifier> {
        const QString lower = name.toLower();
        if (lower == u"control" || lower == u"ctrl" || lower == u"primary" || lower == u"ctl")
            return KeyModifier::control;
        if (lower == u"shift")
            return KeyModifier::shift;
        if (lower == u"alt" || lower == u"mod1" || lower == u"meta")
            return KeyModifier::option;
        return std::nullopt;
    };
    if (text.startsWith(u'<')) {
        // GTK: <Control><Shift>k
        while (text.startsWith(u'<')) {
            const qsizetype close = text.indexOf(u'>');
            if (close < 0)
                return std::nullopt;
            const auto m = modifier(text.mid(1, close - 1));
            if (!m)
                return std::nullopt;
            out.modifiers.insert(*m);
            text = text.mid(close + 1);
        }
    } else {
        // Qt: Ctrl+Shift+K (a lone "+" is the plus key)
        QStringList parts = text.split(u'+');
        if (text.endsWith(QStringLiteral("++")) || text == u"+") {
            parts = text.chopped(1).split(u'+', Qt::SkipEmptyParts);
            parts.append(QStringLiteral("+"));
        }
        text = parts.takeLast();
        for (const QString &part : parts) {
            const auto m = modifier(part.trimmed());
            if (!m)
                return std::nullopt;
            out.modifiers.insert(*m);
        }
    }
    out.key = keyName(text.trimmed());
    if (out.key.isEmpty())
        return std::nullopt;
    return out;
}

bool LiveAccessibility::matches(const Keystroke &keystroke, const Accelerator &accelerator)
{
    std::set<KeyModifier> wanted;
    for (const KeyModifier m : keystroke.modifiers)
        wanted.insert(m == KeyModifier::command ? KeyModifier::control : m);
    const QStringList parts = keystroke.canonical.split(u'+', Qt::SkipEmptyParts);
    const QString key = parts.isEmpty() ? QString() : parts.constLast();
    return wanted == accelerator.modifiers && key == accelerator.key;
}

std::optional<AXCallResult> LiveAccessibility::performShortcut(const Keystroke &keystroke, qint32 pid)
{
    if (keystroke.modifiers.empty())
        return std::nullopt;
    const auto window = targetWindow(pid);
    const auto windowRef = window ? refOf(window->handle) : std::nullopt;
    const auto b = bus();
    if (!windowRef || !b)
        return std::nullopt;
    // Its item's action would run inside the call (Save As opens a dialog there): the real key.
    if (b->actsInCall(windowRef->service))
        return std::nullopt;
    AtspiReader reader(b);
    const auto deadline = Clock::now() + 800ms;
    // The window's own menu bar, near the top of its tree.
    std::optional<AtspiRef> menuBar;
    {
        std::vector<AtspiRef> level{*windowRef};
        for (int depth = 0; depth < 4 && !menuBar && !level.empty(); ++depth) {
            reader.fetch(level, AtspiReader::role | AtspiReader::children);
            std::vector<AtspiRef> next;
            for (const AtspiRef &object : level) {
                if (reader.atspiRole(object) == AtspiRole::menuBar) {
                    menuBar = object;
                    break;
                }
                const auto &kids = reader.childrenOf(object);
                next.insert(next.end(), kids.begin(), kids.end());
            }
            level = std::move(next);
        }
    }
    if (!menuBar)
        return std::nullopt;
    std::deque<AtspiRef> queue{*menuBar};
    int examined = 0;
    while (!queue.empty() && examined < 600 && Clock::now() < deadline) {
        std::vector<AtspiRef> batch(queue.begin(), queue.end());
        reader.fetch(batch, AtspiReader::role | AtspiReader::states | AtspiReader::name | AtspiReader::actions | AtspiReader::children);
        const AtspiRef object = queue.front();
        queue.pop_front();
        ++examined;
        const auto role = reader.atspiRole(object);
        const bool item = role == AtspiRole::menuItem || role == AtspiRole::checkMenuItem || role == AtspiRole::radioMenuItem;
        if (item) {
            QStringList bindings;
            for (const auto &action : reader.actionsOf(object)) {
                for (const QString &part : action.keyBinding.split(u';', Qt::SkipEmptyParts))
                    bindings.append(part);
            }
            // Qt writes the shortcut after a tab in the item's text when it shows one.
            const QString name = reader.nameOf(object);
            if (const qsizetype tab = name.indexOf(u'\t'); tab >= 0)
                bindings.append(name.mid(tab + 1));
            bool match = false;
            for (const QString &binding : bindings) {
                const auto accelerator = parseAccelerator(binding);
                match = match || (accelerator && matches(keystroke, *accelerator));
            }
            if (match) {
                const quint64 bits = reader.stateBits(object);
                if (reader.statesRead(object) && !AtspiState::has(bits, AtspiState::enabled)
                    && !AtspiState::has(bits, AtspiState::sensitive))
                    return AXCallResult::unsupported;
                const auto actions = reader.axActions(object);
                const auto press = std::find_if(actions.begin(), actions.end(), [](const auto &a) { return a.first == u"AXPress"; });
                if (press == actions.end())
                    return AXCallResult::unsupported;
                return mapped(b->call(object, actionInterface, QStringLiteral("DoAction"), {QVariant::fromValue(press->second)},
                                      AtspiTimeout::action));
            }
        }
        for (const AtspiRef &child : reader.childrenOf(object))
            queue.push_back(child);
    }
    return std::nullopt;
}

std::optional<AXHandle> LiveAccessibility::focusedElement(qint32 pid)
{
    return readFocus(pid).element;
}

AXAccess::FocusRead LiveAccessibility::readFocus(qint32 pid)
{
    const auto b = bus();
    if (!b)
        return {};
    AtspiReader reader(b);
    // As long as a look has: a search cut short would answer that nothing has the focus.
    const FocusFound found = focusedOf(reader, pid, AXTreeLimits{}.budget);
    return {found.element ? std::optional(handleOf(*found.element)) : std::nullopt, found.unread};
}

std::optional<AXAccess::Hit> LiveAccessibility::element(const QPointF &at, qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto application = app(pid);
    if (!application)
        return plainWindowAt(at, pid);
    // A helper's dialog in front is above the program's windows.
    if (const auto helper = helperInFront(pid)) {
        const auto x11 = X11Windows::desktop();
        if (const auto info = x11 ? helperWindow(*x11, *helper, pid) : std::nullopt; info && info->frame.contains(at)) {
            if (const auto ref = refOf(info->handle)) {
                AtspiReader reader(bus());
                return hitIn(reader, *ref, at, pid);
            }
            return Hit{info->handle, pid};
        }
    }
    AtspiReader reader(bus());
    std::optional<AtspiRef> current;
    for (const AtspiRef &w : windowRefs(reader, *application)) {
        const auto frame = reader.frameOf(w);
        if (frame && frame->contains(at) && !AtspiState::has(reader.stateBits(w), AtspiState::iconified)) {
            if (!current || AtspiState::has(reader.stateBits(w), AtspiState::active))
                current = w;
        }
    }
    if (!current)
        return std::nullopt;
    return hitIn(reader, *current, at, pid);
}

std::optional<AXAccess::Hit> LiveAccessibility::plainWindowAt(const QPointF &at, qint32 pid)
{
    // Only the process's top-level windows count: the inner X11 windows a toolkit makes inside its
    // window (xterm's text area) are the window, while a dialog of the process over it, being a
    // top-level of its own, is not. An open popup of the process there covers it.
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return std::nullopt;
    for (const QRectF &popup : X11Windows::popups(*x11, pid)) {
        if (popup.contains(at))
            return std::nullopt;
    }
    for (const AXWindowInfo &w : x11Windows(pid)) {
        if (w.frame.contains(at))
            return Hit{w.handle, pid};
    }
    return std::nullopt;
}

std::optional<AXAccess::Hit> LiveAccessibility::elementIn(const AXHandle &window, const QPointF &at, qint32 pid)
{
    const auto ref = refOf(window);
    const auto b = bus();
    if (pid <= 0 || !ref || !b)
        return element(at, pid);
    AtspiReader reader(b);
    const auto frame = reader.frameOf(*ref);
    if (!frame || !frame->contains(at))
        return std::nullopt;
    return hitIn(reader, *ref, at, pid);
}

std::optional<AXAccess::Hit> LiveAccessibility::hitIn(AtspiReader &reader, const AtspiRef &window, const QPointF &at, qint32 pid)
{
    // As long as a look has: a descent cut short answers a container of the element at the point,
    // which callers take for something else there.
    const auto deadline = Clock::now() + AXTreeLimits{}.budget;
    std::optional<AtspiRef> current = window;
    // A toolkit whose extents are relative to its window is asked in window coordinates.
    const WindowMatch::Placement placed = reader.placement(*current);
    if (placed.kind == WindowMatch::Placement::Kind::unknown)
        return std::nullopt;
    const bool relative = placed.kind == WindowMatch::Placement::Kind::relative;
    QPointF asked = relative ? at - placed.origin : at;
    const auto b = bus();
    // Gecko in a scaled window reads its extents in points and hit-tests in the X server's pixels.
    if (!relative && b->hitTestsInScreenPixels(window.service)) {
        const auto x11 = X11Windows::desktop();
        const auto owner = b->pidOf(window.service);
        const auto frame = reader.frameOf(window);
        if (const auto match = x11 && owner && frame ? X11Windows::matching(*x11, *owner, *frame, reader.nameOf(window).left(300)) : std::nullopt)
            asked = WindowMatch::toScreen(asked, match->scale);
    }
    for (int depth = 0; depth < 48 && Clock::now() < deadline; ++depth) {
        const auto ask = [&] {
            return b->call(*current, componentInterface, QStringLiteral("GetAccessibleAtPoint"),
                           {QVariant::fromValue(int(asked.x())), QVariant::fromValue(int(asked.y())),
                            QVariant::fromValue(uint(relative ? 1 : 0))},
                           AtspiTimeout::hitTest);
        };
        AtspiReply reply = ask();
        // A busy program's answer lost to its time-out is asked for again, while the time lasts.
        while (reply.error == AtspiReply::Error::timeout && Clock::now() < deadline && !b->mayBeBlocked(current->service))
            reply = ask();
        const auto next = reply.ok() && !reply.arguments.isEmpty() ? AtspiValue::ref(reply.arguments.constFirst()) : std::nullopt;
        if (!next || *next == *current)
            break;
        current = next;
    }
    // Inside a helper's window (listed only as one) the element is the program's.
    const auto owner = b->pidOf(current->service);
    if (!owner || (*owner != pid && (current->service != window.service || !HelperWindows::descends(*owner, pid, X11Windows::parentOf))))
        return std::nullopt;
    return Hit{handleOf(*current), pid};
}

std::optional<AXHandle> LiveAccessibility::parent(const AXHandle &element)
{
    const auto ref = refOf(element);
    const auto b = bus();
    if (!ref || !b)
        return std::nullopt;
    AtspiReader reader(b);
    const auto up = reader.parentOf(*ref);
    if (!up || reader.atspiRole(*up) == AtspiRole::application)
        return std::nullopt;
    return handleOf(*up);
}

std::optional<AXHandle> LiveAccessibility::window(const AXHandle &containing)
{
    const auto ref = refOf(containing);
    const auto b = bus();
    if (!ref || !b)
        return std::nullopt;
    AtspiReader reader(b);
    std::optional<AtspiRef> current = ref;
    for (int step = 0; step < 64 && current; ++step) {
        if (windowRole(reader, *current))
            return handleOf(*current);
        current = reader.parentOf(*current);
    }
    return std::nullopt;
}

AXCallResult LiveAccessibility::raise(const AXHandle &window)
{
    if (const X11WindowElement *plain = x11Of(window)) {
        const auto x11 = X11Windows::desktop();
        if (!x11 || x11->pid(plain->id) != plain->owner)
            return AXCallResult::unsupported;
        return x11->activate(plain->id) ? AXCallResult::success : AXCallResult::failure;
    }
    const auto ref = refOf(window);
    const auto b = bus();
    if (!ref || !b)
        return AXCallResult::failure;
    const auto described = windowInfo(window);
    const auto pid = b->pidOf(ref->service);
    const auto x11 = X11Windows::desktop();
    if (!described || !pid || !x11)
        return AXCallResult::unsupported;
    const auto match = X11Windows::matching(*x11, *pid, described->frame, described->title);
    if (!match)
        return AXCallResult::unsupported;
    return x11->activate(match->id) ? AXCallResult::success : AXCallResult::failure;
}

void LiveAccessibility::prepare(qint32 pid, const QString &bundleId)
{
    if (!ComputerPolicy::catalog()->browsers.contains(bundleId))
        return;
    {
        QMutexLocker lock(&m_lock);
        if (!m_prepared.insert(pid).second)
            return;
    }
    // Browsers built on Chromium expose their pages only to a screen reader.
    AtspiBus::enable();
}

std::optional<quint64> LiveAccessibility::changeSerial()
{
    if (!bus())
        return std::nullopt;
    if (AtspiFocus *tracker = AtspiFocus::shared())
        return tracker->changeSerial();
    return std::nullopt;
}

std::optional<quint64> LiveAccessibility::lastChange(qint32 pid)
{
    const auto application = app(pid);
    AtspiFocus *tracker = application ? AtspiFocus::shared() : nullptr;
    if (!tracker)
        return std::nullopt;
    return tracker->lastChangeOf(application->service);
}

std::set<qint32> LiveAccessibility::preparedProcesses() const
{
    QMutexLocker lock(&m_lock);
    return m_prepared;
}

} // namespace marl
