#pragma once

#include "Adapters/AXTypes.h"

#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace marl {

class X11Desktop;

// The X11 side of the adapters: one connection for the process (made on first use, thread-safe),
// and the windows of a process matched with the accessibility interface's windows.
namespace X11Windows {

// The shared connection; nothing outside an X11 session or when the display cannot be reached.
std::shared_ptr<X11Desktop> desktop();

struct Window {
    quint32 id = 0;
    QRectF frame;
    QString title;
    bool viewable = false;
    bool hidden = false;
    // With the window manager's decoration (_NET_FRAME_EXTENTS), which some toolkits include in
    // their window's extents.
    QRectF outer;
    // Where matched with an accessibility window: how many of these pixels one of its logical
    // pixels is (WindowMatch::Match).
    double scale = 1;
    // The process that shows it: the program's own, or one of its helpers (HelperWindows).
    qint64 pid = 0;
};

// The managed windows of the process, and those its helper processes show as part of it (a
// plug-in's dialog, HelperWindows::of), bottom to top; a splash screen is none of them.
std::vector<Window> of(X11Desktop &x11, qint64 pid);
// The parent of a process (/proc), where it can be read.
std::optional<qint64> parentOf(qint64 process);
// A splash screen (LibreOffice's launcher shows one for seconds before the program's window).
bool isSplash(X11Desktop &x11, quint32 window);
// Where the process's viewable unmanaged windows are (its open menus, each a popup of its own),
// bottom to top.
std::vector<QRectF> popups(X11Desktop &x11, qint64 pid);
// The one window of the process that the accessibility window is (frame and title).
std::optional<Window> matching(X11Desktop &x11, qint64 pid, const QRectF &frame, const QString &title);
// The window whose title an unnamed accessibility window takes: the matching one, else
// WindowMatch::titleSource among the process's viewable windows.
std::optional<Window> titled(X11Desktop &x11, qint64 pid, const QRectF &frame);
// The window input may be aimed at (WindowMatch::addressed among the process's windows).
std::optional<Window> addressed(X11Desktop &x11, qint64 pid, const QRectF &frame, const QString &title);
// Whether any viewable managed window above `window` in the stacking order overlaps `area` (in
// the X server's pixels).
bool covered(X11Desktop &x11, quint32 window, const QRectF &area);

} // namespace X11Windows

} // namespace marl
