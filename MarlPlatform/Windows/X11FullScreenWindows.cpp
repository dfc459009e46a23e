#include "Windows/X11FullScreenWindows.h"

#include "Logging/Logging.h"

#include <QCoreApplication>

namespace marl {

namespace {

class NoFullScreenWindows final : public FullScreenWindows {
public:
    QList<QRectF> others() override { return {}; }
};

} // namespace

std::unique_ptr<FullScreenWindows> FullScreenWindows::system()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qCInfo(logApp, "no X display: other applications' full-screen windows are not looked at");
        return std::make_unique<NoFullScreenWindows>();
    }
    auto x11 = std::make_unique<X11FullScreenWindows>();
    if (!x11->connected()) {
        qCWarning(logApp, "could not reach the X display: full-screen windows are not looked at");
        return std::make_unique<NoFullScreenWindows>();
    }
    return x11;
}

X11FullScreenWindows::X11FullScreenWindows(const QByteArray &display, qint64 ownPid)
    : m_desktop(display), m_ownPid(ownPid ? ownPid : QCoreApplication::applicationPid())
{
}

QList<QRectF> X11FullScreenWindows::others()
{
    if (!m_desktop.connected())
        return {};
    const quint32 fullScreen = m_desktop.atom("_NET_WM_STATE_FULLSCREEN");
    const quint32 hidden = m_desktop.atom("_NET_WM_STATE_HIDDEN");
    QList<QRectF> out;
    for (const quint32 window : m_desktop.clients()) {
        bool isFull = false;
        bool isHidden = false;
        for (const quint32 state : m_desktop.atoms(window, "_NET_WM_STATE")) {
            isFull = isFull || state == fullScreen;
            isHidden = isHidden || state == hidden;
        }
        if (!isFull || isHidden || m_desktop.pid(window) == m_ownPid || !m_desktop.viewable(window))
            continue;
        if (const auto frame = m_desktop.frame(window))
            out.append(*frame);
    }
    return out;
}

} // namespace marl
