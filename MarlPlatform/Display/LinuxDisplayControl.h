#pragma once

#include "Display/DisplayControl.h"

#include <QByteArray>
#include <QDBusConnection>

#include <memory>

struct xcb_connection_t;

namespace marl {

// Displays from the kernel's DRM connectors (<root>/class/drm/card*-*: "connected" is online,
// eDP, LVDS and DSI are built in, "dpms" Off is asleep), put to sleep through the X server's
// DPMS, and woken through DPMS and the desktop's screen saver (SimulateUserActivity). Without an
// X11 display nothing can be put to sleep.
class LinuxDisplayControl final : public DisplayControl {
public:
    // `display` is the X11 display name (empty: none); `session` the session bus.
    LinuxDisplayControl(QString sysRoot, QByteArray display, QDBusConnection session);
    ~LinuxDisplayControl() override;
    LinuxDisplayControl(const LinuxDisplayControl &) = delete;
    LinuxDisplayControl &operator=(const LinuxDisplayControl &) = delete;

    // On /sys, $DISPLAY (unless the session is Wayland's) and the session bus.
    static std::unique_ptr<LinuxDisplayControl> forSession();

    QList<DisplayInfo> onlineDisplays() override;
    bool canSleepDisplays() override;
    void sleepNow() override;
    void wake() override;

    // Reads the DRM connectors below a /sys root.
    static QList<DisplayInfo> readConnectors(const QString &sysRoot);

private:
    bool connect();

    QString m_root;
    QByteArray m_display;
    QDBusConnection m_session;
    xcb_connection_t *m_x = nullptr;
    bool m_dpms = false;
    // DPMS was off and we turned it on to darken: turned off again on wake.
    bool m_enabledByUs = false;
};

} // namespace marl
