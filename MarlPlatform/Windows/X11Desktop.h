#pragma once

#include <QByteArray>
#include <QMutex>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace marl {

// Whether this is an X11 session: XDG_SESSION_TYPE says x11, or there is a DISPLAY and no
// WAYLAND_DISPLAY. Computer control and dictation need one.
bool isX11Session();

// The desktop as an X11 client sees it: the window manager's client list and each client's
// EWMH and ICCCM properties, on a private connection. Properties are other programs' text, so
// strings are checked (UTF-8, length) and a property of the wrong type reads as absent. The
// connection is thread-safe; the atom cache has its own lock.
class X11Desktop {
public:
    // Connects to `display` (the environment's when empty).
    explicit X11Desktop(const QByteArray &display = {});
    ~X11Desktop();
    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;

    bool connected() const { return m_connection != nullptr; }
    xcb_connection_t *connection() const { return m_connection; }
    quint32 root() const { return m_root; }
    int screen() const { return m_screen; }
    QRectF screenRect() const { return m_screenRect; }

    quint32 atom(const char *name);

    // The managed windows from bottom to top (_NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST).
    std::vector<quint32> clients();
    std::optional<qint64> pid(quint32 window);
    // The same for each window, asked all at once: one round trip however many windows.
    std::vector<std::optional<qint64>> pids(const std::vector<quint32> &windows);
    // _NET_WM_NAME, else WM_NAME, cut to 300 characters.
    QString title(quint32 window);
    // The window's area in root coordinates.
    std::optional<QRectF> frame(quint32 window);
    bool viewable(quint32 window);
    // _NET_WM_STATE contains _NET_WM_STATE_HIDDEN (minimised).
    bool hidden(quint32 window);
    std::vector<quint32> atoms(quint32 window, const char *property);
    // WM_CLASS: instance, then class.
    QStringList wmClass(quint32 window);
    // WM_TRANSIENT_FOR: the window a dialog belongs to.
    std::optional<quint32> transientFor(quint32 window);
    // A text property (UTF-8 or Latin-1 strings), at most `limit` bytes; absent when not text.
    std::optional<QString> text(quint32 window, const char *property, int limit = 4096);
    std::optional<quint32> cardinal(quint32 window, const char *property);
    // A list of CARDINALs (at most 16), empty when absent.
    std::vector<quint32> cardinals(quint32 window, const char *property);

    std::optional<quint32> activeWindow();
    // Asks the window manager to activate the window (_NET_ACTIVE_WINDOW, as a pager would).
    bool activate(quint32 window, quint32 timestamp = 0);
    // The managed window that holds the input focus (the focus window or its nearest managed
    // ancestor).
    std::optional<quint32> focusClient();
    // The managed window that contains `window` (itself or an ancestor).
    std::optional<quint32> managedAncestor(quint32 window);
    // Whether a compositing manager runs on this screen (_NET_WM_CM_Sn has an owner).
    bool compositing();
    // Round trip: everything sent before has been handled by the server.
    void sync();

private:
    std::optional<QByteArray> property(quint32 window, quint32 property, quint32 type, int limitBytes, int *format = nullptr,
                                       quint32 *actualType = nullptr);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    int m_screen = 0;
    QRectF m_screenRect;
    QMutex m_atomsLock;
    std::map<QByteArray, quint32> m_atoms;
};

} // namespace marl
