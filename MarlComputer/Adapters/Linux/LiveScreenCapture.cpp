/*
 * Takes a picture of one window of a process and returns it as a JPEG with the window's place on
 * screen. The coroutine checks that an X desktop can be reached, then hands the blocking work to a
 * pool thread. There the window is matched, refused if hidden or covered, read through shared
 * memory or a plain request, overlaid with the process's open menus and encoded. Each step that
 * fails ends the capture with an error of its own, except the menus, which are left out when they
 * cannot be read.
 */
#include "Adapters/Linux/LiveScreenCapture.h"

#include "Adapters/JPEGEncoder.h"
#include "Adapters/Linux/X11Windows.h"
#include "Adapters/WindowMatch.h"
#include "Runtime/Worker.h"
#include "Windows/X11Desktop.h"

#include <QPainter>

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace marl {

namespace {

ComputerError failed(const QString &why)
{
    return ComputerError::uncertain(QStringLiteral("The screenshot failed: ") + why);
}

bool hasExtension(xcb_connection_t *c, xcb_extension_t *extension)
{
    // xcb keeps this answer with the connection and owns it, so it is not freed here.
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// 24- and 32-bit windows come as 32 bits per pixel, blue first on a little-endian server.
bool usableFormat(xcb_connection_t *c, quint8 depth)
{
    if (depth != 24 && depth != 32)
        return false;
    // QImage's RGB32 on a little-endian machine has the same byte order, so the server's bytes can
    // be used without swapping.
    const xcb_setup_t *setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    // A server may pack depth 24 into 24 bits per pixel. The readers assume rows of width * 4
    // bytes, so only 32 bits per pixel is accepted.
    for (; it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}

std::optional<QImage> sharedImage(xcb_connection_t *c, quint32 drawable, int width, int height)
{
    // Four bytes per pixel without row padding: a 1920 by 1080 window needs 8,294,400 bytes.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return std::nullopt;
    // Mapped here before the segment is marked for removal: while one mapping exists, Linux still
    // lets the server attach by id.
    void *memory = ::shmat(id, nullptr, 0);
    ::shmctl(id, IPC_RMID, nullptr); // gone once both sides detach
    if (memory == reinterpret_cast<void *>(-1))
        return std::nullopt;
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // The attach is not waited for. If the server refuses it, the image request that follows fails
    // too, its reply is null, and the caller falls back to plainImage.
    xcb_shm_attach(c, segment, quint32(id), 0);
    auto *reply = xcb_shm_get_image_reply(c,
                                          xcb_shm_get_image(c, drawable, 0, 0, quint16(width), quint16(height), ~0u,
                                                            XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                          nullptr);
    std::optional<QImage> image;
    if (reply) {
        // This QImage only wraps the segment, so the deep copy must be made before the memory is
        // detached below. RGB32 ignores the fourth byte, which makes the picture opaque whatever a
        // 32-bit window holds there.
        QImage copy(static_cast<const uchar *>(memory), width, height, width * 4, QImage::Format_RGB32);
        image = copy.copy();
        std::free(reply);
    }
    xcb_shm_detach(c, segment);
    ::shmdt(memory);
    return image;
}

std::optional<QImage> plainImage(xcb_connection_t *c, quint32 drawable, int width, int height)
{
    auto *reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, quint16(width), quint16(height), ~0u), nullptr);
    if (!reply)
        return std::nullopt;
    const int length = xcb_get_image_data_length(reply);
    std::optional<QImage> image;
    // Shorter data would make QImage read past the reply. The product fits an int because
    // windowImage limits both sides to 16384: 16384 * 16384 * 4 is 2^30.
    if (length >= width * height * 4) {
        QImage view(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32);
        image = view.copy();
    }
    std::free(reply);
    return image;
}

// The process's own popups over the window (an open menu is a window of its own, unmanaged, so
// the window's pixels alone hide it): drawn where they are, in their stacking order.
void addOpenMenus(X11Desktop &x11, qint32 pid, const QRectF &frame, QImage &image)
{
    xcb_connection_t *c = x11.connection();
    auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, x11.root()), nullptr);
    if (!tree)
        return;
    // The server lists the children from bottom to top. That order is kept through popups to the
    // drawing loop, so a submenu lands above its parent menu. The array belongs to tree and must
    // not be used after tree is freed.
    const xcb_window_t *children = xcb_query_tree_children(tree);
    std::vector<quint32> popups;
    const int count = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    // All the questions are sent before the first reply is read, so many top-level windows cost
    // about one round trip instead of one each.
    for (int i = 0; i < count; ++i)
        asked.push_back(xcb_get_window_attributes(c, children[i]));
    for (int i = 0; i < count; ++i) {
        auto *attributes = xcb_get_window_attributes_reply(c, asked[std::size_t(i)], nullptr);
        if (attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            popups.push_back(children[i]);
        std::free(attributes);
    }
    std::free(tree);
    if (popups.empty())
        return;
    const std::vector<std::optional<qint64>> owners = x11.pids(popups);
    QPainter painter(&image);
    for (std::size_t i = 0; i < popups.size(); ++i) {
        // A popup whose owner is unknown compares unequal to pid and is left out, so another
        // program's popup is not drawn on a guess.
        if (owners[i] != pid)
            continue;
        const auto where = x11.frame(popups[i]);
        if (!where || !where->intersects(frame))
            continue;
        // Moves from root to window coordinates: a menu at (120, 80) over a window at (100, 50) is
        // drawn at (20, 30). What reaches beyond the window is clipped, since the image keeps the
        // window's size.
        if (const auto menu = LiveScreenCapture::windowImage(x11, popups[i]))
            painter.drawImage(where->topLeft() - frame.topLeft(), *menu);
    }
}

} // namespace

// No consent is asked for here: permission means that an X desktop can be reached.
bool LiveScreenCapture::hasPermission()
{
    return X11Windows::desktop() != nullptr;
}

// Asks for the window's size and depth first, since both readers need the exact size and a fixed
// pixel layout. Empty, oversized or unsupported windows give nothing. Shared memory is only a
// faster path: when it is turned off, not offered or fails, the plain request is tried before
// giving up.
std::optional<QImage> LiveScreenCapture::windowImage(X11Desktop &x11, quint32 window, bool useSharedMemory)
{
    xcb_connection_t *c = x11.connection();
    auto *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
        return std::nullopt;
    const int width = geometry->width;
    const int height = geometry->height;
    const quint8 depth = geometry->depth;
    std::free(geometry);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !usableFormat(c, depth))
        return std::nullopt;
    std::optional<QImage> image;
    if (useSharedMemory && hasExtension(c, &xcb_shm_id))
        image = sharedImage(c, window, width, height);
    if (!image)
        image = plainImage(c, window, width, height);
    return image;
}

ComputerResult<CapturedImage> LiveScreenCapture::capture(X11Desktop &x11, qint32 pid, const QRectF &frame, const QString &title)
{
    // The match is made afresh at capture time, because the window may have moved, closed or
    // changed its title since the caller saw it.
    const auto match = X11Windows::matching(x11, pid, frame, title);
    if (!match)
        return fail(ComputerError::stale(QStringLiteral("Marl could not find that window for a screenshot. Observe again.")));
    if (!match->viewable || match->hidden)
        return fail(failed(QStringLiteral("the window is not on screen.")));
    // Without a compositing manager the screen holds only what is visible: a covered window's
    // pixels would be the covering window's.
    const bool composited = x11.compositing() && hasExtension(x11.connection(), &xcb_composite_id);
    if (!composited && X11Windows::covered(x11, match->id, match->frame))
        return fail(failed(QStringLiteral("another window covers this one.")));
    auto image = windowImage(x11, match->id);
    if (!image)
        return fail(failed(QStringLiteral("the window could not be read.")));
    // Painted before encoding and placed by the matched frame, not the caller's, because the image
    // holds the pixels of the window where it is now.
    addOpenMenus(x11, pid, match->frame, *image);
    const auto encoded = JPEGEncoder::encode(*image);
    if (!encoded)
        return fail(ComputerError::uncertain(QStringLiteral("Marl could not encode the screenshot.")));
    // The picture holds the X server's pixels; where it is, is said in the window's own points.
    return CapturedImage{encoded->jpeg, encoded->width, encoded->height, WindowMatch::fromScreen(match->frame, match->scale)};
}

namespace {

// Takes its arguments by value because it runs on another thread. It gets the desktop itself and
// holds it for the whole capture, checking again since the connection may have gone after the
// caller's check.
ComputerResult<CapturedImage> captureOnWorker(qint32 pid, QRectF frame, QString title)
{
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return fail(ComputerError::needsPermission(PermissionKind::screenRecording));
    return LiveScreenCapture::capture(*x11, pid, frame, title);
}

} // namespace

QCoro::Task<ComputerResult<CapturedImage>> LiveScreenCapture::captureWindow(qint32 pid, QRectF frame, QString title)
{
    if (!hasPermission())
        co_return fail(ComputerError::needsPermission(PermissionKind::screenRecording));
    // The X round trips and the encoding block, so they run in Qt's thread pool, and co_await
    // suspends this coroutine without holding up the calling thread.
    QFuture<ComputerResult<CapturedImage>> future = QtConcurrent::run(captureOnWorker, pid, frame, title);
    ComputerResult<CapturedImage> result = co_await future;
    co_return result;
}

} // namespace marl
