#include "Windows/X11WindowTitles.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace marl;

namespace {

// Another client on the display, playing the browsers and the window manager.
struct Desktop {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~Desktop() { xcb_disconnect(c); }

    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    }
    xcb_window_t window(quint32 pid, const char *title)
    {
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            quint32(std::strlen(title)), title);
        return id;
    }
    void stacking(const QList<xcb_window_t> &windows)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                            quint32(windows.size()), windows.constData());
        sync();
    }
    void active(xcb_window_t w)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &w);
        sync();
    }
    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

} // namespace

TEST(X11WindowTitles, TheActiveWindowOfTheProcessesElseTheirTopMost)
{
    Desktop desktop;
    ASSERT_FALSE(xcb_connection_has_error(desktop.c));
    const xcb_window_t inbox = desktop.window(100, "Inbox – Browser");
    const xcb_window_t call = desktop.window(101, "Weekly sync – Zoom – Browser");
    const xcb_window_t editor = desktop.window(200, "notes.txt");
    const xcb_window_t docs = desktop.window(100, "Docs – Browser");

    X11WindowTitles titles;
    ASSERT_TRUE(titles.available());
    EXPECT_FALSE(titles.frontTitle({100, 101})); // no window manager hints yet

    desktop.stacking({call, inbox, editor, docs});
    EXPECT_EQ(titles.frontTitle({100, 101}), QStringLiteral("Docs – Browser")); // top-most of theirs
    desktop.active(call);
    EXPECT_EQ(titles.frontTitle({100, 101}), QStringLiteral("Weekly sync – Zoom – Browser"));
    desktop.active(editor);
    EXPECT_EQ(titles.frontTitle({100, 101}), QStringLiteral("Docs – Browser"));
    EXPECT_EQ(titles.frontTitle({200}), QStringLiteral("notes.txt"));
    EXPECT_FALSE(titles.frontTitle({300}));
    EXPECT_FALSE(titles.frontTitle({}));
}

TEST(X11WindowTitles, NoDisplayReadsNothing)
{
    X11WindowTitles titles(QByteArrayLiteral(":987"));
    EXPECT_FALSE(titles.available());
    EXPECT_FALSE(titles.frontTitle({1}));
}
