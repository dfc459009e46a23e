#include "Windows/X11FullScreenWindows.h"

#include "Logging/Logging.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace marl {

namespace {

// A reply xcb allocated, freed with free().
template<typename T>
struct Reply {
    T *value = nullptr;
    explicit Reply(T *v) : value(v) {}
    ~Reply() { std::free(value); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    T *operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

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
    if (!x11->connected())
        return std::make_unique<NoFullScreenWindows>();
    return x11;
}

X11FullScreenWindows::X11FullScreenWindows(const QByteArray &display, qint64 ownPid)
    : m_ownPid(ownPid ? ownPid : QCoreApplication::applicationPid())
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        qCWarning(logApp, "could not reach the X display: full-screen windows are not looked at");
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = it.data->root;
}

X11FullScreenWindows::~X11FullScreenWindows()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 X11FullScreenWindows::atom(const char *name) const
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, quint16(qstrlen(name)), name), nullptr));
    return reply ? quint32(reply->atom) : quint32(XCB_ATOM_NONE);
}

QList<QRectF> X11FullScreenWindows::others()
{
    if (!m_connection)
        return {};
    const quint32 stateAtom = atom("_NET_WM_STATE");
    const quint32 fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
    const quint32 hidden = atom("_NET_WM_STATE_HIDDEN");
    const quint32 pidAtom = atom("_NET_WM_PID");
    if (stateAtom == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE)
        return {};

    const auto windowList = [this](quint32 listAtom) {
        std::vector<xcb_window_t> windows;
        if (listAtom == XCB_ATOM_NONE)
            return windows;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, listAtom, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!reply || reply->format != 32)
            return windows;
        const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.value));
        windows.assign(values, values + xcb_get_property_value_length(reply.value) / 4);
        return windows;
    };
    std::vector<xcb_window_t> windows = windowList(atom("_NET_CLIENT_LIST_STACKING"));
    if (windows.empty())
        windows = windowList(atom("_NET_CLIENT_LIST"));

    QList<QRectF> out;
    for (xcb_window_t window : windows) {
        Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr));
        if (!state || state->format != 32)
            continue;
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(state.value));
        const int count = xcb_get_property_value_length(state.value) / 4;
        bool isFull = false;
        bool isHidden = false;
        for (int i = 0; i < count; ++i) {
            isFull = isFull || atoms[i] == fullScreen;
            isHidden = isHidden || (hidden != XCB_ATOM_NONE && atoms[i] == hidden);
        }
        if (!isFull || isHidden)
            continue;
        if (pidAtom != XCB_ATOM_NONE) {
            Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (pid && pid->format == 32 && xcb_get_property_value_length(pid.value) == 4
                && qint64(*static_cast<const quint32 *>(xcb_get_property_value(pid.value))) == m_ownPid)
                continue;
        }
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        if (!geometry)
            continue;
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
        if (!origin)
            continue;
        out.append(QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height));
    }
    return out;
}

} // namespace marl
