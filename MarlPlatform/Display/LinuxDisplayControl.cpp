#include "Display/LinuxDisplayControl.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace marl {

namespace {

QByteArray readWord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64).trimmed();
}

bool builtInConnector(const QString &name)
{
    return name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS"))
        || name.startsWith(QLatin1String("DSI"));
}

} // namespace

LinuxDisplayControl::LinuxDisplayControl(QString sysRoot, QByteArray display, QDBusConnection session)
    : m_root(std::move(sysRoot)), m_display(std::move(display)), m_session(std::move(session))
{
}

LinuxDisplayControl::~LinuxDisplayControl()
{
    if (m_x)
        xcb_disconnect(m_x);
}

std::unique_ptr<LinuxDisplayControl> LinuxDisplayControl::forSession()
{
    // A Wayland session may still offer an X server for older programs; its DPMS reaches no real
    // display, so it does not count.
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    return std::make_unique<LinuxDisplayControl>(QStringLiteral("/sys"), wayland ? QByteArray() : qgetenv("DISPLAY"),
                                                 QDBusConnection::sessionBus());
}

QList<DisplayInfo> LinuxDisplayControl::readConnectors(const QString &sysRoot)
{
    static const QRegularExpression connector(QStringLiteral("^card\\d+-(.+)$"));
    const QDir drm(sysRoot + QStringLiteral("/class/drm"));
    QList<DisplayInfo> displays;
    for (const QString &entry : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const auto match = connector.match(entry);
        if (!match.hasMatch())
            continue;
        const QString dir = drm.filePath(entry);
        if (readWord(dir + QStringLiteral("/status")) != "connected")
            continue;
        const QString name = match.captured(1);
        displays.append(DisplayInfo{name, builtInConnector(name), readWord(dir + QStringLiteral("/dpms")) == "Off"});
    }
    return displays;
}

QList<DisplayInfo> LinuxDisplayControl::onlineDisplays()
{
    return readConnectors(m_root);
}

bool LinuxDisplayControl::connect()
{
    if (m_x && xcb_connection_has_error(m_x)) {
        xcb_disconnect(m_x);
        m_x = nullptr;
    }
    if (m_x)
        return m_dpms;
    if (m_display.isEmpty())
        return false;
    m_x = xcb_connect(m_display.constData(), nullptr);
    if (xcb_connection_has_error(m_x)) {
        xcb_disconnect(m_x);
        m_x = nullptr;
        return false;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_x, &xcb_dpms_id);
    m_dpms = false;
    if (extension && extension->present) {
        xcb_dpms_capable_reply_t *capable = xcb_dpms_capable_reply(m_x, xcb_dpms_capable(m_x), nullptr);
        m_dpms = capable && capable->capable;
        std::free(capable);
    }
    return m_dpms;
}

bool LinuxDisplayControl::canSleepDisplays()
{
    return connect();
}

void LinuxDisplayControl::sleepNow()
{
    if (!connect())
        return;
    // Forcing a power level needs DPMS on; the user's own choice comes back on wake.
    xcb_dpms_info_reply_t *info = xcb_dpms_info_reply(m_x, xcb_dpms_info(m_x), nullptr);
    if (info && !info->state) {
        xcb_dpms_enable(m_x);
        m_enabledByUs = true;
    }
    std::free(info);
    xcb_dpms_force_level(m_x, XCB_DPMS_DPMS_MODE_OFF);
    xcb_flush(m_x);
}

void LinuxDisplayControl::wake()
{
    if (connect()) {
        xcb_dpms_force_level(m_x, XCB_DPMS_DPMS_MODE_ON);
        if (m_enabledByUs) {
            xcb_dpms_disable(m_x);
            m_enabledByUs = false;
        }
        xcb_flush(m_x);
    }
    if (m_session.isConnected()) {
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                                 QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                                 QStringLiteral("org.freedesktop.ScreenSaver"),
                                                                 QStringLiteral("SimulateUserActivity"));
        // Nobody waits: a desktop without a screen saver simply does not answer.
        m_session.asyncCall(call);
    }
}

} // namespace marl
