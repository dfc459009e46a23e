#include "Dictation/DictationKeys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

using namespace marl;
using namespace std::chrono_literals;

namespace {

std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Another client on the display, pressing keys the way Marl's paste (or a test tool) does.
struct Poster {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ~Poster() { xcb_disconnect(c); }
    void key(quint8 keycode, bool press)
    {
        xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void sync()
    {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
};

bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(3000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

TEST(X11DictationKeys, ReadsRawPressesAndReleasesOfAnotherClientWithoutAGrab)
{
    auto keys = DictationKeys::x11(steadyNow);
    std::vector<DictationRawKey> received;
    keys->onKey = [&](const DictationRawKey &key) { received.push_back(key); };
    ASSERT_TRUE(keys->start());
    EXPECT_TRUE(keys->start()) << "twice is once";
    Poster poster;
    ASSERT_FALSE(xcb_connection_has_error(poster.c));

    const auto before = steadyNow();
    poster.key(108, true); // Right Alt
    ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].keycode, 108);
    EXPECT_TRUE(received[0].pressed);
    EXPECT_TRUE(received[0].synthetic) << "XTest posts come from the XTEST device";
    EXPECT_GE(received[0].at, before);
    EXPECT_TRUE(keys->isDown(108));

    poster.key(108, false);
    ASSERT_TRUE(waitFor([&] { return received.size() >= 2; }));
    EXPECT_FALSE(received[1].pressed);
    EXPECT_FALSE(keys->isDown(108));

    poster.key(9, true); // Escape
    poster.key(9, false);
    ASSERT_TRUE(waitFor([&] { return received.size() >= 4; }));
    EXPECT_EQ(received[2].keycode, 9);

    keys->stop();
    EXPECT_FALSE(keys->isRunning());
    EXPECT_FALSE(keys->isDown(108));
}

} // namespace
