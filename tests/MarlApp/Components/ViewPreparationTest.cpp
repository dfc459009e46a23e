// Views are compiled ahead of their first visit only once the window has idled, and nothing of
// them is made.
#include "Components/ViewClock.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

using marl::VirtualClock;
using marl::ViewClock;
using marl::test::QmlHarness;
using namespace std::chrono_literals;

namespace {

class ViewPreparationTest : public ::testing::Test
{
protected:
    ViewPreparationTest() { ViewClock::use(&clock); }
    ~ViewPreparationTest() override
    {
        harness.reset();
        ViewClock::use(nullptr);
    }

    int prepared() const { return harness->property("preparation", "prepared").toInt(); }

    // Moves the clock on in small steps until `count` views are prepared.
    bool preparedAfterSteps(int count)
    {
        return harness->waitFor([&] {
            clock.advance(1ms);
            return prepared() >= count;
        }, 20s);
    }

    VirtualClock clock;
    std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();
};

const QByteArray scene = R"(
import QtQuick
import Marl
Item {
    id: window
    width: 200; height: 100
    property bool idle: false
    ViewPreparation {
        objectName: "preparation"
        delay: 1500
        running: window.idle
        views: ["TimelinePage", "NoSuchView", "SessionsPage"]
    }
}
)";

TEST_F(ViewPreparationTest, CompilesEachFoundViewOnceTheWindowHasIdledAndMakesNone)
{
    ASSERT_TRUE(harness->loadData(scene));
    // Not while the window is busy, however long.
    clock.advance(10s);
    harness->settle();
    EXPECT_EQ(prepared(), 0);

    harness->root()->setProperty("idle", true);
    clock.advance(1000ms);
    harness->settle();
    EXPECT_EQ(prepared(), 0);
    // Busy again before the delay ran out: the wait starts over.
    harness->root()->setProperty("idle", false);
    harness->root()->setProperty("idle", true);
    clock.advance(1000ms);
    harness->settle();
    EXPECT_EQ(prepared(), 0);

    clock.advance(500ms);
    ASSERT_TRUE(preparedAfterSteps(2));
    clock.advance(10s);
    harness->settle();
    // The view no folder has is passed over.
    EXPECT_EQ(prepared(), 2);
    EXPECT_EQ(harness->object("timelinePage"), nullptr);
    EXPECT_EQ(harness->object("sessionsPage"), nullptr);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

} // namespace
