/*
 * Decides once, before any window exists, whether Qt Quick should draw with its software renderer,
 * from the render nodes in /dev/dri and the X server's extensions.
 */
#include "Shell/SceneRenderer.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace marl::SceneRenderer {

namespace {

bool hasExtension(xcb_connection_t *connection, const char *name)
{
    // The reply is allocated by xcb and must be freed here. A failed query gives null, which
    // counts as absent and which free() accepts.
    xcb_query_extension_reply_t *reply =
        xcb_query_extension_reply(connection, xcb_query_extension(connection, uint16_t(std::strlen(name)), name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

} // namespace

bool openGLDrawnByProcessor(bool hasRenderNode, bool serverRendersDirectly)
{
    return !hasRenderNode || !serverRendersDirectly;
}

void choose()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    // Null on platforms other than X11, such as Wayland, where Qt's default choice stays.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    // Device nodes are listed only with the System filter; without it the list would be empty.
    const bool renderNode = !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    const bool direct = hasExtension(x11->connection(), "DRI3") || hasExtension(x11->connection(), "DRI2");
    if (openGLDrawnByProcessor(renderNode, direct))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace marl::SceneRenderer
