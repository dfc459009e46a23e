#include "Adapters/HelperWindows.h"

#include <gtest/gtest.h>

#include <map>

using namespace marl;

namespace {

// A process tree: 100 is the program, 200 a plug-in it started, 300 a grandchild (a plug-in's
// own helper), 400 a program started from the program's shell (a child, standing alone), 500 a
// process the program did not start.
const std::map<qint64, qint64> parents{{100, 50}, {200, 100}, {300, 200}, {400, 100}, {500, 50}, {50, 1}};

std::optional<qint64> parentOf(qint64 process)
{
    const auto it = parents.find(process);
    return it == parents.end() ? std::nullopt : std::optional(it->second);
}

} // namespace

TEST(HelperWindows, DescendsFollowsTheParentsUpAndStopsAtTheRootOrALoop)
{
    EXPECT_TRUE(HelperWindows::descends(200, 100, parentOf));
    EXPECT_TRUE(HelperWindows::descends(300, 100, parentOf));
    EXPECT_FALSE(HelperWindows::descends(100, 100, parentOf));
    EXPECT_FALSE(HelperWindows::descends(100, 200, parentOf));
    EXPECT_FALSE(HelperWindows::descends(500, 100, parentOf));
    EXPECT_FALSE(HelperWindows::descends(999, 100, parentOf)); // gone: no parent read
    EXPECT_FALSE(HelperWindows::descends(200, 1, parentOf));   // everything descends from init
    const auto loop = [](qint64 p) { return std::optional<qint64>(p == 7 ? 8 : 7); };
    EXPECT_FALSE(HelperWindows::descends(7, 100, loop));
}

TEST(HelperWindows, OnlyDialogsOfStartedProcessesTransientForTheProgramsWindowsAreItsOwn)
{
    using C = HelperWindows::Client;
    struct Case {
        const char *what;
        std::vector<C> clients;
        std::vector<std::size_t> helpers;
    };
    const std::vector<Case> cases{
        {"a plug-in's dialog over the program's dialog", {{1, 100, {}}, {2, 100, 1}, {3, 200, 2}}, {2}},
        {"its grandchild's dialog over that one, listed before it", {{4, 300, 3}, {1, 100, {}}, {3, 200, 1}}, {0, 2}},
        {"a child's window that stands alone", {{1, 100, {}}, {5, 400, {}}}, {}},
        {"a child's window transient for another program's", {{1, 100, {}}, {6, 500, {}}, {5, 400, 6}}, {}},
        {"another program's window transient for the program's", {{1, 100, {}}, {6, 500, 1}}, {}},
        {"a window without a process", {{1, 100, {}}, {7, std::nullopt, 1}}, {}},
        {"no window of the program shown", {{3, 200, 9}}, {}},
        {"the program's own windows are none of them", {{1, 100, {}}, {2, 100, 1}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HelperWindows::of(c.clients, 100, parentOf), c.helpers) << c.what;
}
