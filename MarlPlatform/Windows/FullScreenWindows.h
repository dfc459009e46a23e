#pragma once

#include <QList>
#include <QRectF>

#include <memory>

namespace marl {

// Where other applications show full-screen windows, in the window system's global coordinates.
// The main window waits instead of appearing on top of such a display.
class FullScreenWindows {
public:
    virtual ~FullScreenWindows() = default;
    virtual QList<QRectF> others() = 0;

    // The X11 reader (the window manager's EWMH hints) when an X display is reachable; otherwise
    // one that reports none.
    static std::unique_ptr<FullScreenWindows> system();
};

class FakeFullScreenWindows final : public FullScreenWindows {
public:
    QList<QRectF> windows;
    QList<QRectF> others() override { return windows; }
};

} // namespace marl
