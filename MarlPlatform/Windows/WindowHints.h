#pragma once

#include <QtGlobal>

namespace marl {

// Asks the X11 window manager to keep a mapped window above the others and on every desktop
// (_NET_WM_STATE_ABOVE and _NET_WM_STATE_STICKY, _NET_WM_DESKTOP 0xFFFFFFFF), the way EWMH asks
// for state changes of a shown window. Nothing happens without an X display or a window manager.
namespace WindowHints {

void keepAboveOnAllDesktops(quint32 window);

} // namespace WindowHints

} // namespace marl
