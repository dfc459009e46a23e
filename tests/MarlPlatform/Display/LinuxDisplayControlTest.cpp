#include "Display/LinuxDisplayControl.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

using namespace marl;

namespace {

void write(const QString &path, const QByteArray &value)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(value + '\n');
}

void connector(const QTemporaryDir &sys, const QString &name, const QByteArray &status, const QByteArray &dpms)
{
    const QString dir = sys.filePath(QStringLiteral("class/drm/") + name);
    write(dir + QStringLiteral("/status"), status);
    write(dir + QStringLiteral("/dpms"), dpms);
}

// Whether the test's X server offers DPMS, asked on a connection of the test.
bool serverHasDpms()
{
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    const xcb_query_extension_reply_t *extension = xcb_connection_has_error(x) ? nullptr : xcb_get_extension_data(x, &xcb_dpms_id);
    const bool present = extension && extension->present;
    xcb_disconnect(x);
    return present;
}

} // namespace

TEST(LinuxDisplayControl, ReadsTheConnectedDrmConnectors)
{
    QTemporaryDir sys;
    connector(sys, QStringLiteral("card0-eDP-1"), "connected", "On");
    connector(sys, QStringLiteral("card0-HDMI-A-1"), "connected", "Off");
    connector(sys, QStringLiteral("card0-DP-1"), "disconnected", "Off");
    connector(sys, QStringLiteral("card1-LVDS-1"), "connected", "Off");
    write(sys.filePath(QStringLiteral("class/drm/card0/dev")), "226:0");
    write(sys.filePath(QStringLiteral("class/drm/version")), "drm 1.1.0");
    EXPECT_EQ(LinuxDisplayControl::readConnectors(sys.path()),
              (QList<DisplayInfo>{{QStringLiteral("HDMI-A-1"), false, true},
                                  {QStringLiteral("eDP-1"), true, false},
                                  {QStringLiteral("LVDS-1"), true, true}}));
    EXPECT_TRUE(LinuxDisplayControl::readConnectors(sys.filePath(QStringLiteral("none"))).isEmpty());
}

TEST(LinuxDisplayControl, AServerWithoutDpmsCannotSleepItsDisplays)
{
    // Xvfb offers no DPMS: the darkening is reported as unavailable and the calls do nothing.
    ASSERT_FALSE(serverHasDpms());
    QTemporaryDir sys;
    LinuxDisplayControl displays(sys.path(), qgetenv("DISPLAY"), QDBusConnection::sessionBus());
    EXPECT_FALSE(displays.canSleepDisplays());
    displays.sleepNow();
    displays.wake();
    EXPECT_FALSE(displays.canSleepDisplays());
}

TEST(LinuxDisplayControl, WithoutAnX11DisplayNothingSleeps)
{
    QTemporaryDir sys;
    LinuxDisplayControl displays(sys.path(), QByteArray(), QDBusConnection::sessionBus());
    EXPECT_FALSE(displays.canSleepDisplays());
    displays.sleepNow();
    displays.wake();
    LinuxDisplayControl unreachable(sys.path(), QByteArrayLiteral(":4711"), QDBusConnection::sessionBus());
    EXPECT_FALSE(unreachable.canSleepDisplays());
}
