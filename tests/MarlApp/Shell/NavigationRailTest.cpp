/*
 * Checks the navigation rail against the model: the badge for waiting decisions, the dots for
 * recording and lid-closed mode, and the page each button selects. Model setters change the state,
 * settle() lets the QML follow, and a helper then gathers what one button shows and what a screen
 * reader hears. Visible and spoken forms are compared separately because they differ on purpose,
 * as with a capped badge beside an exact spoken count.
 */
#include "ShellFixture.h"

#include <QAccessible>
#include <QQuickItem>

namespace {

// Holds copies of the values at one moment, so it has to be read again after each change to the
// model.
struct RailState
{
    QString accessibleName;
    QString accessibleValue;
    QString tooltip;
    bool dot = false;
    QString badge; // empty: no badge
};

RailState railState(marl::test::QmlHarness &ui, const QString &page)
{
    const QString id = QStringLiteral("navigation.") + page;
    QObject *button = ui.object(id);
    // The function returns a value, and the fatal ASSERT macros work only in functions returning
    // void. A missing button is therefore recorded as a failure and an empty state is returned,
    // which keeps the lines below off a null pointer.
    EXPECT_NE(button, nullptr) << id.toStdString();
    if (!button)
        return {};
    RailState state;
    state.accessibleName = QAccessible::queryAccessibleInterface(button)
        ? QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name) : QString();
    state.accessibleValue = button->property("accessibilityValue").toString();
    state.tooltip = button->property("tooltipText").toString();
    QQuickItem *dot = ui.item(id + QStringLiteral(".dot"));
    state.dot = dot && dot->isVisible();
    QQuickItem *badge = ui.item(id + QStringLiteral(".badge"));
    // The text is taken only from a visible badge, so a label left in a hidden one does not count.
    if (badge && badge->isVisible())
        state.badge = ui.property(id + QStringLiteral(".badgeText"), "text").toString();
    return state;
}

} // namespace

TEST_F(ShellFixture, RailBadgeCountsPendingDecisions)
{
    model.signInReady();
    ASSERT_TRUE(loadRoot());
    struct Case { int count; const char *badge; const char *name; };
    // The badge stops at one digit while the spoken name keeps the exact number: 9 gives "9", and
    // 10 gives "9+" with "10 waiting". Zero gives no badge and the plain name.
    const Case cases[] = {
        {0, "", "Sessions"},
        {1, "1", "Sessions, 1 waiting"},
        {9, "9", "Sessions, 9 waiting"},
        {10, "9+", "Sessions, 10 waiting"},
        {12, "9+", "Sessions, 12 waiting"},
    };
    for (const Case &c : cases) {
        model.setPendingDecisionCount(c.count);
        ui().settle();
        const RailState state = railState(ui(), QStringLiteral("sessions"));
        EXPECT_EQ(state.badge, QString::fromLatin1(c.badge)) << c.count;
        EXPECT_EQ(state.accessibleName, QString::fromLatin1(c.name)) << c.count;
        EXPECT_EQ(state.tooltip, QStringLiteral("Sessions")) << c.count;
    }
}

TEST_F(ShellFixture, RailDotsShowRecordingAndLidClosedMode)
{
    model.signInReady();
    ASSERT_TRUE(loadRoot());

    RailState meetings = railState(ui(), QStringLiteral("meetings"));
    EXPECT_FALSE(meetings.dot);
    EXPECT_EQ(meetings.accessibleValue, QString());
    EXPECT_EQ(meetings.tooltip, QStringLiteral("Meetings"));
    RailState awake = railState(ui(), QStringLiteral("awake"));
    EXPECT_FALSE(awake.dot);
    // Lid-closed mode speaks its state even when off, while meetings has an empty value when idle.
    // The tooltips add a state only when it is on.
    EXPECT_EQ(awake.accessibleValue, QStringLiteral("Off"));
    EXPECT_EQ(awake.accessibleName, QStringLiteral("Lid-closed mode"));
    EXPECT_EQ(awake.tooltip, QStringLiteral("Lid-closed mode"));

    model.setMeetingsRecording(true);
    model.setAwakeActive(true);
    ui().settle();
    meetings = railState(ui(), QStringLiteral("meetings"));
    EXPECT_TRUE(meetings.dot);
    EXPECT_EQ(meetings.accessibleValue, QStringLiteral("Recording"));
    EXPECT_EQ(meetings.tooltip, QStringLiteral("Meetings · Recording"));
    // The expected colour is the palette's light one, so the test relies on the window being drawn
    // in the light appearance.
    EXPECT_EQ(ui().property(QStringLiteral("navigation.meetings.dot"), "color").value<QColor>(),
              marl::palette::danger.resolve(marl::Appearance::light));
    awake = railState(ui(), QStringLiteral("awake"));
    EXPECT_TRUE(awake.dot);
    EXPECT_EQ(awake.accessibleValue, QStringLiteral("On"));
    EXPECT_EQ(awake.tooltip, QStringLiteral("Lid-closed mode · On"));
    EXPECT_EQ(ui().property(QStringLiteral("navigation.awake.dot"), "color").value<QColor>(),
              marl::palette::success.resolve(marl::Appearance::light));
}

TEST_F(ShellFixture, RailButtonsSelectTheirPages)
{
    model.signInReady();
    ASSERT_TRUE(loadRoot());
    // Profile has to stay last, because the checks after the loop look for the profile page.
    const std::pair<const char *, const char *> buttons[] = {
        {"home", "Chats"}, {"timeline", "Timeline"}, {"meetings", "Meetings"}, {"sessions", "Sessions"},
        {"projects", "Projects"}, {"awake", "Lid closed"}, {"profile", "Profile"},
    };
    for (const auto &[page, label] : buttons) {
        const QString id = QStringLiteral("navigation.") + QString::fromLatin1(page);
        ASSERT_TRUE(ui().click(id)) << page;
        EXPECT_EQ(model.pageName(), QString::fromLatin1(page));
        EXPECT_TRUE(ui().property(id, "selected").toBool()) << page;
        // This button's spoken name is "Lid-closed mode", not the label "Lid closed" listed here,
        // so it is left out of the name check.
        if (QString::fromLatin1(page) != QLatin1String("awake")) {
            auto *iface = QAccessible::queryAccessibleInterface(ui().object(id));
            ASSERT_NE(iface, nullptr);
            EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(label)) << page;
        }
    }
    // The page view is made anew for the selected page: the profile page itself.
    ASSERT_NE(ui().item(QStringLiteral("profilePage")), nullptr);
    EXPECT_TRUE(ui().item(QStringLiteral("profilePage"))->isVisible());
}
