#include "Windows/X11FullScreenWindows.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace marl;

namespace {

// Another client on the same display, playing the applications and the window manager.
struct Client {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~Client() { xcb_disconnect(c); }

    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    }
    xcb_window_t window(int x, int y, int w, int h, quint32 pid, QList<const char *> states, bool map = true)
    {
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, qint16(x), qint16(y), quint16(w), quint16(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        QList<xcb_atom_t> atoms;
        for (const char *s : states)
            atoms.append(atom(s));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, quint32(atoms.size()),
                            atoms.constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (map)
            xcb_map_window(c, id);
        return id;
    }
    void stacking(const QList<xcb_window_t> &windows)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                            quint32(windows.size()), windows.constData());
        xcb_aux_sync();
    }
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

} // namespace

TEST(X11FullScreenWindows, ReportsOtherProcessesFullScreenWindowsFromTheHints)
{
    Client client;
    ASSERT_FALSE(xcb_connection_has_error(client.c));
    const quint32 me = 4242;
    const xcb_window_t video = client.window(0, 0, 1600, 1000, 777, {"_NET_WM_STATE_FULLSCREEN"});
    const xcb_window_t mine = client.window(0, 0, 1600, 1000, me, {"_NET_WM_STATE_FULLSCREEN"});
    const xcb_window_t minimised = client.window(0, 0, 1600, 1000, 778, {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN"});
    const xcb_window_t plain = client.window(10, 20, 300, 200, 779, {"_NET_WM_STATE_ABOVE"});
    const xcb_window_t unmapped = client.window(0, 0, 800, 600, 780, {"_NET_WM_STATE_FULLSCREEN"}, false);

    X11FullScreenWindows reader({}, me);
    ASSERT_TRUE(reader.connected());
    EXPECT_TRUE(reader.others().isEmpty()); // no window manager list yet

    client.stacking({video, mine, minimised, plain, unmapped});
    EXPECT_EQ(reader.others(), QList<QRectF>{QRectF(0, 0, 1600, 1000)});
}

TEST(X11FullScreenWindows, AnUnreachableDisplayReportsNothing)
{
    X11FullScreenWindows reader(QByteArrayLiteral(":987"), 1);
    EXPECT_FALSE(reader.connected());
    EXPECT_TRUE(reader.others().isEmpty());
}
