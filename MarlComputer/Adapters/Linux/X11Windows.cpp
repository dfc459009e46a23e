/*
 * Finds the X11 windows that belong to a process and picks one by frame and title. of builds the
 * list that matching, titled and addressed turn into candidates for WindowMatch, whose answer is
 * an index back into that list; popups and covered query the server themselves. They take the
 * connection as an argument, and desktop supplies a shared one. Results are snapshots, so a window
 * may move or close after it was read.
 */
#include "Adapters/Linux/X11Windows.h"

#include "Adapters/HelperWindows.h"
#include "Adapters/WindowMatch.h"
#include "Windows/X11Desktop.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace marl::X11Windows {

std::shared_ptr<X11Desktop> desktop()
{
    // The lock covers both the check and the replacement, so two threads cannot each make a
    // connection. Callers hold a shared_ptr, so a replaced connection lives until its last user
    // lets go.
    static QMutex lock;
    static std::shared_ptr<X11Desktop> shared;
    static QByteArray display;
    QMutexLocker locker(&lock);
    if (!isX11Session())
        return nullptr;
    const QByteArray current = qgetenv("DISPLAY");
    // A lost connection or a changed DISPLAY leads to a new one. A failed attempt is not stored,
    // so the next call tries again.
    if (shared && shared->connected() && display == current)
        return shared;
    auto made = std::make_shared<X11Desktop>(current);
    if (!made->connected())
        return nullptr;
    shared = made;
    display = current;
    return shared;
}

std::optional<qint64> parentOf(qint64 process)
{
    if (process <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid …": the name may hold spaces and parentheses.
    const QByteArray line = stat.read(1024);
    // The last parenthesis ends the name: "42 (a) b) S 7 1" leaves "S 7 1", whose field 1 is the
    // parent, 7.
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    bool ok = false;
    const qint64 parent = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
    return ok ? std::optional(parent) : std::nullopt;
}

std::vector<Window> of(X11Desktop &x11, qint64 pid)
{
    std::vector<Window> out;
    const std::vector<quint32> clients = x11.clients();
    const std::vector<std::optional<qint64>> owners = x11.pids(clients);
    // Only the windows of processes the program started are asked what they are transient for.
    std::vector<HelperWindows::Client> described;
    // Remembers the answer per process, so the ancestry of one with many windows is walked once.
    std::map<qint64, bool> started;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        HelperWindows::Client c{clients[i], owners[i], std::nullopt};
        if (owners[i] && *owners[i] != pid) {
            const auto [it, added] = started.try_emplace(*owners[i], false);
            if (added)
                it->second = HelperWindows::descends(*owners[i], pid, parentOf);
            if (it->second) {
                if (const auto named = x11.transientFor(clients[i])) {
                    // The hint may name a window that is not in the client list; its managed
                    // ancestor is looked up then, because HelperWindows is given client windows to
                    // compare with.
                    const bool managed = std::find(clients.begin(), clients.end(), *named) != clients.end();
                    c.transientFor = managed ? named : x11.managedAncestor(*named);
                }
            }
        }
        described.push_back(c);
    }
    std::vector<bool> shown(clients.size(), false);
    for (std::size_t i = 0; i < clients.size(); ++i)
        shown[i] = owners[i] == pid;
    // The helper search is skipped when no owner descends from this process; the program's own
    // windows are marked already.
    if (std::any_of(started.begin(), started.end(), [](const auto &process) { return process.second; })) {
        for (const std::size_t i : HelperWindows::of(described, pid, parentOf))
            shown[i] = true;
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!shown[i])
            continue;
        const quint32 id = clients[i];
        const auto frame = x11.frame(id);
        if (!frame || isSplash(x11, id))
            continue;
        QRectF outer = *frame;
        // The extents come as left, right, top, bottom: {2, 2, 30, 2} around a frame at (100, 100)
        // of 400 x 300 gives (98, 70) of 404 x 332. Without usable extents outer equals the frame.
        if (const std::vector<quint32> e = x11.cardinals(id, "_NET_FRAME_EXTENTS"); e.size() == 4 && e[0] + e[1] + e[2] + e[3] > 0)
            outer = frame->adjusted(-double(e[0]), -double(e[2]), double(e[1]), double(e[3]));
        out.push_back({id, *frame, x11.title(id), x11.viewable(id), x11.hidden(id), outer, 1, *owners[i]});
    }
    return out;
}

bool isSplash(X11Desktop &x11, quint32 window)
{
    const quint32 splash = x11.atom("_NET_WM_WINDOW_TYPE_SPLASH");
    const std::vector<quint32> types = x11.atoms(window, "_NET_WM_WINDOW_TYPE");
    return std::find(types.begin(), types.end(), splash) != types.end();
}

namespace {

// Keeps the order and length of the list, since a match comes back as an index into it. An empty
// title is passed as no title.
std::vector<WindowMatch::Candidate> candidatesOf(const std::vector<Window> &windows)
{
    std::vector<WindowMatch::Candidate> out;
    for (const Window &w : windows)
        out.push_back({w.frame, w.title.isEmpty() ? std::nullopt : std::optional(w.title), w.outer});
    return out;
}

// The list must be the one the candidates were made from, or the index names another window.
std::optional<Window> chosen(const std::vector<Window> &windows, const std::optional<WindowMatch::Match> &match)
{
    if (!match)
        return std::nullopt;
    Window out = windows[match->index];
    out.scale = match->scale;
    return out;
}

} // namespace

std::vector<QRectF> popups(X11Desktop &x11, qint64 pid)
{
    std::vector<QRectF> out;
    xcb_connection_t *c = x11.connection();
    auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, x11.root()), nullptr);
    if (!tree)
        return out;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    // All requests go out before the first reply is read, so the batch costs about one round trip
    // instead of one per window.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_get_window_attributes(c, children[i]));
    std::vector<quint32> shown;
    for (int i = 0; i < count; ++i) {
        auto *attributes = xcb_get_window_attributes_reply(c, asked[std::size_t(i)], nullptr);
        // Override-redirect windows, such as menus, bypass the window manager. The reply is null
        // when the window has closed since the tree was read, and free accepts null.
        if (attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            shown.push_back(children[i]);
        std::free(attributes);
    }
    std::free(tree);
    if (shown.empty())
        return out;
    const std::vector<std::optional<qint64>> owners = x11.pids(shown);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (owners[i] != pid)
            continue;
        if (const auto where = x11.frame(shown[i]); where && !where->isEmpty())
            out.push_back(*where);
    }
    return out;
}

std::optional<Window> matching(X11Desktop &x11, qint64 pid, const QRectF &frame, const QString &title)
{
    const std::vector<Window> windows = of(x11, pid);
    return chosen(windows, WindowMatch::best(candidatesOf(windows), frame, title));
}

std::optional<Window> titled(X11Desktop &x11, qint64 pid, const QRectF &frame)
{
    if (auto match = matching(x11, pid, frame, {}))
        return match;
    std::vector<Window> shown;
    for (const Window &w : of(x11, pid)) {
        if (w.viewable && !w.hidden)
            shown.push_back(w);
    }
    // The index counts within the filtered list, not the one that of returned.
    const auto index = WindowMatch::titleSource(candidatesOf(shown), frame);
    if (!index)
        return std::nullopt;
    return shown[*index];
}

std::optional<Window> addressed(X11Desktop &x11, qint64 pid, const QRectF &frame, const QString &title)
{
    const std::vector<Window> windows = of(x11, pid);
    return chosen(windows, WindowMatch::addressed(candidatesOf(windows), frame, title));
}

bool covered(X11Desktop &x11, quint32 window, const QRectF &area)
{
    const std::vector<quint32> stack = x11.clients();
    const auto at = std::find(stack.begin(), stack.end(), window);
    // A window missing from the list has no known place in the stack, so it is reported as
    // covered.
    if (at == stack.end())
        return true;
    // The list runs bottom to top, so the windows after this one are those above it.
    for (auto it = at + 1; it != stack.end(); ++it) {
        if (!x11.viewable(*it) || x11.hidden(*it))
            continue;
        const auto frame = x11.frame(*it);
        if (frame && frame->intersects(area))
            return true;
    }
    return false;
}

} // namespace marl::X11Windows
