#pragma once

#include "Unlock/DisplayHold.h"

#include <QDBusConnection>

namespace marl {

// The desktop's org.freedesktop.ScreenSaver Inhibit and UnInhibit on the session bus. The desktop
// also ends a hold when our bus connection closes, so a crash leaves none behind.
class ScreenSaverDisplayHold final : public DisplayHold {
public:
    explicit ScreenSaverDisplayHold(QDBusConnection session);

    std::optional<quint32> hold(const QString &reason) override;
    void release(quint32 cookie) override;

private:
    QDBusConnection m_bus;
};

} // namespace marl
