#include "Adapters/Fakes/FakeAdapters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace marl;

namespace {

AXElementInfo element(const char *role, const char *label = "", bool secure = false)
{
    AXElementInfo info;
    info.role = QString::fromLatin1(role);
    info.label = QString::fromLatin1(label);
    info.secure = secure;
    return info;
}

// A chain of elements: 1 is the field, each one's parent the next, the last of `depth` a window.
void chain(FakeAccessibility &ax, int depth, const char *between = "AXGroup")
{
    ax.infos[1] = element("AXTextField", "Address and Search");
    for (int i = 2; i <= depth; ++i) {
        ax.infos[i] = element(i == depth ? "AXWindow" : between);
        ax.parents[i - 1] = i;
    }
}

} // namespace

TEST(ComputerAdapters, ValueTypes)
{
    EXPECT_EQ(fromRaw<ElementAction>(QStringLiteral("set_value")), ElementAction::setValue);
    for (const char *bad : {"Set_Value", "set-value", ""})
        EXPECT_FALSE(fromRaw<ElementAction>(QString::fromLatin1(bad)).has_value()) << bad;
    for (const ElementAction a : allElementActions)
        EXPECT_EQ(fromRaw<ElementAction>(rawValue(a)), a);

    EXPECT_TRUE(element("AXButton", "", true).isTextInput());
    EXPECT_TRUE(element("AXComboBox").isTextInput());
    AXElementInfo search = element("AXGroup");
    search.subrole = QStringLiteral("AXSearchField");
    EXPECT_TRUE(search.isTextInput());
    EXPECT_FALSE(element("AXButton").isTextInput());

    const AXTreeLimits limits;
    EXPECT_EQ(limits, (AXTreeLimits{1200, 100, 64, std::chrono::milliseconds(2000)}));
}

TEST(ComputerAdapters, SharedWindowDefaults)
{
    FakeAccessibility ax;
    EXPECT_TRUE(ax.windows(5).empty());
    EXPECT_FALSE(ax.mainWindow(5).has_value());
    ax.targetWindows[5] = AXWindowInfo{FakeAccessibility::handle(9), QStringLiteral("W"), QRectF(0, 0, 10, 10), false};
    ASSERT_EQ(ax.windows(5).size(), 1u);
    EXPECT_EQ(FakeAccessibility::idOf(*ax.mainWindow(5)), 9);
    EXPECT_TRUE(ax.browserAddressFields(FakeAccessibility::handle(9), 5).empty());

    ax.infos[1] = element("AXWindow");
    EXPECT_EQ(FakeAccessibility::idOf(*ax.window(FakeAccessibility::handle(1))), 1);
    FakeAccessibility deep;
    chain(deep, 65);
    EXPECT_FALSE(deep.window(FakeAccessibility::handle(1)).has_value());
    FakeAccessibility shallow;
    chain(shallow, 64);
    EXPECT_EQ(FakeAccessibility::idOf(*shallow.window(FakeAccessibility::handle(1))), 64);
}

TEST(ComputerAdapters, BrowserAddressField)
{
    const AXHandle field = FakeAccessibility::handle(1);
    {
        FakeAccessibility ax;
        chain(ax, 3);
        EXPECT_TRUE(ax.isBrowserAddressField(field));
        ax.infos[1].secure = true;
        EXPECT_FALSE(ax.isBrowserAddressField(field));
        ax.infos[1].secure = false;
        ax.infos[1].label = QStringLiteral("Name");
        EXPECT_FALSE(ax.isBrowserAddressField(field));
        ax.infos[1].label = QStringLiteral("LOCATION");
        EXPECT_TRUE(ax.isBrowserAddressField(field));
    }
    {
        FakeAccessibility ax;
        chain(ax, 3, "AXWebArea");
        EXPECT_FALSE(ax.isBrowserAddressField(field));
    }
    {
        // The window 39 levels above is found; 40 levels above is too far.
        FakeAccessibility near;
        chain(near, 40);
        EXPECT_TRUE(near.isBrowserAddressField(field));
        FakeAccessibility far;
        chain(far, 41);
        EXPECT_FALSE(far.isBrowserAddressField(field));
    }
}

TEST(ComputerAdapters, SystemClockSleeps)
{
    SystemClock clock;
    CancelSource cancelled;
    cancelled.cancel();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(QCoro::waitFor(clock.sleep(5000, cancelled.token())));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(QCoro::waitFor(clock.sleep(5)));
}

TEST(ComputerAdapters, FinderSharedDefaults)
{
    FakeFinder finder;
    const std::vector<QUrl> items{QUrl::fromLocalFile(QStringLiteral("/tmp/a"))};
    const auto copy = QCoro::waitFor(finder.copyWithReceipt(items));
    EXPECT_TRUE(copy.copied);
    EXPECT_FALSE(copy.receipt.has_value());
    EXPECT_EQ(QCoro::waitFor(finder.clipboardItems()), items);
    EXPECT_EQ(QCoro::waitFor(finder.clipboardItems()), items);
    const auto moved = QCoro::waitFor(finder.move({}, QUrl(), {}));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().kind, FinderClipboardError::Kind::notPermitted);
}
