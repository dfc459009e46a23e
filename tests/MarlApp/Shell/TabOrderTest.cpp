// Tab walks a page in reading order: the rail, the page's sidebar, its header, then its content,
// and round to the rail again.
#include "ShellFixture.h"
#include "TabWalk.h"
#include "Timeline/TimelineTime.h"
#include "TimelineStore/TimelineStore.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace

TEST_F(ShellFixture, TabFollowsTheReadingOrderOfHomeAndTimeline)
{
    model.signInReady();
    ASSERT_TRUE(loadRoot());
    const QStringList rail{"Chats", "Timeline", "Meetings", "Sessions", "Projects", "Lid-closed mode", "Profile"};
    struct Page {
        const char *name;
        QStringList rest; // after the rail: sidebar, header, content
        const char *grabAt;
    };
    // The timeline opens on today, whatever day the test runs.
    const QString day = marl::TimelineTime::fullDate(model.timeline().selectedDate()) + QStringLiteral(". Choose day");
    const QByteArray dayName = day.toUtf8();
    const Page pages[] = {
        // The welcome screen: the chat list's controls, the header's, the composer, then the
        // overview's cards below it.
        {"home",
         {"Search chats", "New chat", "Refresh chats", "Hide chat history", "Lid-closed mode", "About Marl Chat",
          "Ask Marl\u2026", "Check again", "Check again"},
         "Hide chat history"},
        // An empty day: the header's day button is the page's one control.
        {"timeline", {day}, dayName.constData()},
    };
    for (const Page &page : pages) {
        SCOPED_TRACE(page.name);
        model.setPageName(QString::fromLatin1(page.name));
        ui().settle();
        // From the rail's first button, once round.
        QQuickItem *first = ui().item(QStringLiteral("navigation.home"));
        ASSERT_NE(first, nullptr);
        first->forceActiveFocus(Qt::TabFocusReason);
        const marl::test::TabWalk walk = marl::test::walkTabStops(ui());
        QStringList names{accessibleName(first)};
        for (QQuickItem *stop : walk.stops)
            names.append(accessibleName(stop));
        ASSERT_EQ(names.last(), accessibleName(first)) << "the walk did not come round to the rail: " << names.join(QStringLiteral(", ")).toStdString();
        names.removeLast();
        EXPECT_EQ(names, rail + page.rest);
        EXPECT_TRUE(walk.outOfView.isEmpty()) << walk.outOfView.join(QStringLiteral("; ")).toStdString();

        for (QQuickItem *stop : walk.stops) {
            if (accessibleName(stop) == QString::fromUtf8(page.grabAt)) {
                stop->forceActiveFocus(Qt::TabFocusReason);
                ui().settle();
                ui().grab(QStringLiteral("tab-order-") + QString::fromLatin1(page.name));
                break;
            }
        }
    }
}
