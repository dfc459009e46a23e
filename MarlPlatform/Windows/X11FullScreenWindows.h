#pragma once

#include "Windows/FullScreenWindows.h"
#include "Windows/X11Desktop.h"

#include <QByteArray>

namespace marl {

// Reads the window manager's stacking list (_NET_CLIENT_LIST_STACKING, or _NET_CLIENT_LIST) and
// reports the mapped windows of other processes whose _NET_WM_STATE says full screen and not hidden.
class X11FullScreenWindows final : public FullScreenWindows {
public:
    // Connects to `display` (the environment's when empty); ownPid's windows are left out.
    explicit X11FullScreenWindows(const QByteArray &display = {}, qint64 ownPid = 0);

    bool connected() const { return m_desktop.connected(); }
    QList<QRectF> others() override;

private:
    X11Desktop m_desktop;
    qint64 m_ownPid = 0;
};

} // namespace marl
