#include "Windows/X11Desktop.h"

#include <QMutexLocker>
#include <QStringDecoder>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace marl {

namespace {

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

std::optional<QString> utf8(const QByteArray &bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

} // namespace

bool isX11Session()
{
    const QByteArray type = qgetenv("XDG_SESSION_TYPE");
    if (type == "x11")
        return true;
    if (!type.isEmpty() && type != "tty" && type != "unspecified")
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

X11Desktop::X11Desktop(const QByteArray &display)
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_root = it.data->root;
    m_screen = screen;
    m_screenRect = QRectF(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
}

X11Desktop::~X11Desktop()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 X11Desktop::atom(const char *name)
{
    if (!m_connection)
        return XCB_ATOM_NONE;
    QMutexLocker lock(&m_atomsLock);
    const QByteArray key(name);
    if (const auto it = m_atoms.find(key); it != m_atoms.end())
        return it->second;
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, quint16(key.size()), name), nullptr));
    const quint32 value = reply ? quint32(reply->atom) : quint32(XCB_ATOM_NONE);
    if (value != XCB_ATOM_NONE)
        m_atoms.emplace(key, value);
    return value;
}

std::optional<QByteArray> X11Desktop::property(quint32 window, quint32 property, quint32 type, int limitBytes, int *format,
                                               quint32 *actualType)
{
    if (!m_connection || property == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, quint32((limitBytes + 3) / 4)), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    if (type != XCB_ATOM_ANY && reply->type != type)
        return std::nullopt;
    if (format)
        *format = reply->format;
    if (actualType)
        *actualType = reply->type;
    const int length = xcb_get_property_value_length(reply.value);
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.value)), std::min(length, limitBytes));
}

std::vector<quint32> X11Desktop::clients()
{
    for (const char *name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
        int format = 0;
        const auto bytes = property(m_root, atom(name), XCB_ATOM_WINDOW, 4 * 4096, &format);
        if (!bytes || format != 32 || bytes->isEmpty())
            continue;
        std::vector<quint32> windows(std::size_t(bytes->size() / 4));
        std::memcpy(windows.data(), bytes->constData(), windows.size() * 4);
        return windows;
    }
    return {};
}

std::optional<quint32> X11Desktop::cardinal(quint32 window, const char *name)
{
    int format = 0;
    const auto bytes = property(window, atom(name), XCB_ATOM_CARDINAL, 4, &format);
    if (!bytes || format != 32 || bytes->size() != 4)
        return std::nullopt;
    quint32 value = 0;
    std::memcpy(&value, bytes->constData(), 4);
    return value;
}

std::vector<quint32> X11Desktop::cardinals(quint32 window, const char *name)
{
    int format = 0;
    const auto bytes = property(window, atom(name), XCB_ATOM_CARDINAL, 4 * 16, &format);
    if (!bytes || format != 32)
        return {};
    std::vector<quint32> out(std::size_t(bytes->size() / 4));
    if (!out.empty())
        std::memcpy(out.data(), bytes->constData(), out.size() * 4);
    return out;
}

std::optional<qint64> X11Desktop::pid(quint32 window)
{
    return pids({window}).front();
}

std::vector<std::optional<qint64>> X11Desktop::pids(const std::vector<quint32> &windows)
{
    std::vector<std::optional<qint64>> out(windows.size());
    const quint32 property = m_connection ? atom("_NET_WM_PID") : quint32(XCB_ATOM_NONE);
    if (property == XCB_ATOM_NONE)
        return out;
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const quint32 window : windows)
        cookies.push_back(xcb_get_property(m_connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1));
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookies[i], nullptr));
        if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.value) != 4)
            continue;
        quint32 value = 0;
        std::memcpy(&value, xcb_get_property_value(reply.value), 4);
        if (value != 0)
            out[i] = qint64(value);
    }
    // Some toolkits (Tk, plain Xlib programs) set no _NET_WM_PID: the X server knows which local
    // process made the window. A window that names another machine is a remote program's, whose
    // connection the server sees only as the forwarding process's.
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(m_connection, &xcb_res_id);
    if (!res || !res->present)
        return out;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    const QByteArray here(host);
    std::vector<std::size_t> asked;
    std::vector<xcb_get_property_cookie_t> machines;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (out[i])
            continue;
        asked.push_back(i);
        machines.push_back(xcb_get_property(m_connection, 0, windows[i], XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64));
    }
    std::vector<std::pair<std::size_t, xcb_res_query_client_ids_cookie_t>> owners;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, machines[k], nullptr));
        if (reply && reply->format == 8 && xcb_get_property_value_length(reply.value) > 0) {
            QByteArray machine(static_cast<const char *>(xcb_get_property_value(reply.value)), xcb_get_property_value_length(reply.value));
            if (const qsizetype nul = machine.indexOf('\0'); nul >= 0)
                machine.truncate(nul);
            if (here.isEmpty() || machine != here)
                continue;
        }
        const xcb_res_client_id_spec_t spec{windows[asked[k]], XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        owners.emplace_back(asked[k], xcb_res_query_client_ids(m_connection, 1, &spec));
    }
    for (const auto &[i, cookie] : owners) {
        Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(m_connection, cookie, nullptr));
        if (!reply)
            continue;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.value); it.rem; xcb_res_client_id_value_next(&it)) {
            if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || xcb_res_client_id_value_value_length(it.data) != 1)
                continue;
            const quint32 value = *xcb_res_client_id_value_value(it.data);
            if (value != 0 && value != quint32(-1))
                out[i] = qint64(value);
        }
    }
    return out;
}

std::optional<QString> X11Desktop::text(quint32 window, const char *name, int limit)
{
    int format = 0;
    quint32 type = 0;
    const auto bytes = property(window, atom(name), XCB_ATOM_ANY, limit, &format, &type);
    if (!bytes || format != 8)
        return std::nullopt;
    if (type == atom("UTF8_STRING"))
        return utf8(*bytes);
    if (type == XCB_ATOM_STRING)
        return QString::fromLatin1(*bytes);
    return std::nullopt;
}

QString X11Desktop::title(quint32 window)
{
    std::optional<QString> name = text(window, "_NET_WM_NAME", 2048);
    if (!name)
        name = text(window, "WM_NAME", 2048);
    QString title = name.value_or(QString());
    title.remove(QChar(0));
    return title.left(300);
}

QStringList X11Desktop::wmClass(quint32 window)
{
    const auto value = text(window, "WM_CLASS", 1024);
    if (!value)
        return {};
    return value->split(QChar(0), Qt::SkipEmptyParts);
}

std::optional<quint32> X11Desktop::transientFor(quint32 window)
{
    int format = 0;
    const auto bytes = property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 4, &format);
    if (!bytes || format != 32 || bytes->size() != 4)
        return std::nullopt;
    quint32 owner = 0;
    std::memcpy(&owner, bytes->constData(), 4);
    return owner ? std::optional(owner) : std::nullopt;
}

std::optional<QRectF> X11Desktop::frame(quint32 window)
{
    if (!m_connection)
        return std::nullopt;
    const auto geometryCookie = xcb_get_geometry(m_connection, window);
    const auto originCookie = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(m_connection, originCookie, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool X11Desktop::viewable(quint32 window)
{
    if (!m_connection)
        return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<quint32> X11Desktop::atoms(quint32 window, const char *name)
{
    int format = 0;
    const auto bytes = property(window, atom(name), XCB_ATOM_ATOM, 4 * 64, &format);
    if (!bytes || format != 32)
        return {};
    std::vector<quint32> out(std::size_t(bytes->size() / 4));
    if (!out.empty()) // an empty list has no buffer to copy into
        std::memcpy(out.data(), bytes->constData(), out.size() * 4);
    return out;
}

bool X11Desktop::hidden(quint32 window)
{
    const quint32 hiddenAtom = atom("_NET_WM_STATE_HIDDEN");
    for (const quint32 a : atoms(window, "_NET_WM_STATE")) {
        if (a == hiddenAtom)
            return true;
    }
    return false;
}

std::optional<quint32> X11Desktop::activeWindow()
{
    int format = 0;
    const auto bytes = property(m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 4, &format);
    if (!bytes || format != 32 || bytes->size() != 4)
        return std::nullopt;
    quint32 window = 0;
    std::memcpy(&window, bytes->constData(), 4);
    return window ? std::optional(window) : std::nullopt;
}

bool X11Desktop::activate(quint32 window, quint32 timestamp)
{
    if (!m_connection)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // a pager: the user asked for it
    event.data.data32[1] = timestamp;
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    return xcb_flush(m_connection) > 0;
}

std::optional<quint32> X11Desktop::managedAncestor(quint32 window)
{
    if (!m_connection)
        return std::nullopt;
    const std::vector<quint32> managed = clients();
    quint32 current = window;
    for (int step = 0; step < 64 && current && current != m_root; ++step) {
        if (std::find(managed.begin(), managed.end(), current) != managed.end())
            return current;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr));
        if (!tree)
            return std::nullopt;
        // Openbox and others put the client inside a frame: look at the children too.
        const xcb_window_t *children = xcb_query_tree_children(tree.value);
        const int count = xcb_query_tree_children_length(tree.value);
        for (int i = 0; i < count; ++i) {
            if (step == 0 && std::find(managed.begin(), managed.end(), children[i]) != managed.end())
                return children[i];
        }
        current = tree->parent;
    }
    return std::nullopt;
}

std::optional<quint32> X11Desktop::focusClient()
{
    if (!m_connection)
        return std::nullopt;
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return std::nullopt;
    return managedAncestor(focus->focus);
}

bool X11Desktop::compositing()
{
    if (!m_connection)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screen);
    const quint32 selection = atom(name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

void X11Desktop::sync()
{
    if (m_connection)
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

} // namespace marl
