// Tab reaches the kit's controls and each shows it has the focus; the account menu and the
// tray panel answer the keyboard.
#include "AccessibleTree.h"
#include "ShellFixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace {

QQuickItem *controlOf(QQuickItem *ring)
{
    return ring->property("control").value<QQuickItem *>();
}

// The one focus ring shown, or nullptr when none or several are.
QQuickItem *shownRing(marl::test::QmlHarness &ui)
{
    QQuickItem *shown = nullptr;
    for (QObject *object : ui.objects(QStringLiteral("focusRing"))) {
        auto *ring = qobject_cast<QQuickItem *>(object);
        if (!ring || !ring->isVisible())
            continue;
        if (shown && shown != ring)
            return nullptr;
        shown = ring;
    }
    return shown;
}

const QByteArray kit = R"(
import QtQuick
import Marl
Rectangle {
    width: 600
    height: 190
    color: Theme.panel
    Column {
        x: 24
        y: 24
        spacing: 18
        Row {
            spacing: 16
            PrimaryButton { objectName: "primary"; text: "Continue" }
            SecondaryButton { objectName: "secondary"; text: "Not Now" }
            QuietButton { objectName: "quiet"; text: "Details" }
            DestructiveButton { objectName: "destructive"; text: "Remove" }
            PanelButton { objectName: "panel"; text: "Open Marl" }
        }
        Row {
            spacing: 16
            GetStartedButton { objectName: "getStarted" }
            SignInProviderButton { objectName: "signIn"; width: 220; provider: "apple" }
        }
        SettingToggle { width: 300; title: "Open at login" }
    }
}
)";

} // namespace

class KeyboardFocusTest : public ShellFixture
{
};

TEST_F(KeyboardFocusTest, TabShowsWhichControlOfTheKitHasTheFocus)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appearance.set(dark ? marl::Appearance::dark : marl::Appearance::light);
        harness = std::make_unique<marl::test::QmlHarness>();
        ASSERT_TRUE(ui().loadData(kit));
        EXPECT_EQ(shownRing(ui()), nullptr);
        const QStringList order{"primary", "secondary", "quiet", "destructive", "panel", "getStarted", "signIn",
                                "settingToggle.switch"};
        for (const QString &name : order) {
            SCOPED_TRACE(name.toStdString());
            ui().keyClick(Qt::Key_Tab);
            QQuickItem *control = ui().item(name);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->hasActiveFocus());
            QQuickItem *ring = shownRing(ui());
            ASSERT_NE(ring, nullptr) << "no ring, or more than one";
            EXPECT_EQ(controlOf(ring), control);
            if (name == QLatin1String("primary") || name == QLatin1String("panel") || name == QLatin1String("settingToggle.switch"))
                ui().grab((dark ? QStringLiteral("dark-") : QStringLiteral("light-")) + name);
        }
        // Space works the focused control; a click focuses without a ring.
        ui().keyClick(Qt::Key_Space);
        EXPECT_TRUE(ui().property(QStringLiteral("settingToggle.switch"), "checked").toBool());
        ASSERT_TRUE(ui().click(QStringLiteral("secondary")));
        EXPECT_EQ(shownRing(ui()), nullptr);
    }
}

TEST_F(KeyboardFocusTest, TheAccountMenuOpensFromTheKeyboard)
{
    model.signInReady(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(loadRoot());
    QQuickItem *profile = ui().item(QStringLiteral("navigation.profile"));
    ASSERT_NE(profile, nullptr);
    for (int i = 0; i < 40 && !profile->hasActiveFocus(); ++i)
        ui().keyClick(Qt::Key_Tab);
    ASSERT_TRUE(profile->hasActiveFocus()) << "Tab never reached the profile button";
    EXPECT_TRUE(profile->property("visualFocus").toBool());
    ui().grab(QStringLiteral("profile-focused"));

    // Return and Space on the button itself work as a click: the profile page.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        model.setPageName(QStringLiteral("home"));
        // That page change hands the focus from the pressed button to the page first.
        ui().settle();
        profile->forceActiveFocus(Qt::TabFocusReason);
        ui().keyClick(key);
        EXPECT_EQ(model.pageName(), QStringLiteral("profile")) << key;
    }

    const auto opened = [&] { return ui().property(QStringLiteral("accountActions"), "opened").toBool(); };
    const auto closed = [&] { return !ui().property(QStringLiteral("accountActions"), "visible").toBool(); };
    struct Opener {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *what;
    };
    for (const Opener &o : {Opener{Qt::Key_Menu, {}, "Menu"}, Opener{Qt::Key_F10, Qt::ShiftModifier, "Shift+F10"}}) {
        SCOPED_TRACE(o.what);
        ui().keyClick(o.key, o.modifiers);
        ASSERT_TRUE(ui().waitFor(opened));
        ui().keyClick(Qt::Key_Escape);
        ASSERT_TRUE(ui().waitFor(closed));
        EXPECT_TRUE(profile->hasActiveFocus()); // back where it was
    }

    // Down to "Check for Updates", then Return chooses it.
    ui().keyClick(Qt::Key_Menu);
    ASSERT_TRUE(ui().waitFor(opened));
    QObject *check = ui().object(QStringLiteral("accountActions.checkForUpdates"));
    ASSERT_NE(check, nullptr);
    for (int i = 0; i < 10 && !check->property("highlighted").toBool(); ++i)
        ui().keyClick(Qt::Key_Down);
    ASSERT_TRUE(check->property("highlighted").toBool());
    ui().grab(QStringLiteral("account-menu-from-keyboard"));
    ui().keyClick(Qt::Key_Return);
    EXPECT_TRUE(ui().waitFor(closed));
    EXPECT_EQ(model.updateChecks, 1);
}

TEST_F(KeyboardFocusTest, EscapeClosesTheTrayPanel)
{
    model.signInReady();
    ASSERT_TRUE(ui().load(QStringLiteral("Home/MenuBarPanel.qml")));
    QSignalSpy dismissed(ui().root(), SIGNAL(dismissRequested()));
    ui().keyClick(Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
    // Every stop of Tab shows its ring, and Escape closes from any of them.
    QList<QQuickItem *> stops;
    for (int i = 0; i < 12; ++i) {
        ui().keyClick(Qt::Key_Tab);
        QQuickItem *ring = shownRing(ui());
        ASSERT_NE(ring, nullptr) << "stop " << i;
        EXPECT_TRUE(controlOf(ring)->hasActiveFocus());
        if (stops.contains(controlOf(ring)))
            break; // round again
        stops.append(controlOf(ring));
        if (i == 0)
            ui().grab(QStringLiteral("panel-focused"));
    }
    EXPECT_GE(stops.size(), 7); // the window button, four lid-closed choices, Open Marl, Quit
    ui().keyClick(Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 2);
}

// The chat page gives its field the keyboard when it appears; Tab and Shift+Tab still move between
// the field, the page's other controls and the rail, and a control reached with the keyboard keeps
// the focus when the page appears again.
TEST_F(KeyboardFocusTest, TheComposerTakesTheFocusWithoutKeepingIt)
{
    model.signInReady(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(loadRoot());
    QQuickItem *field = ui().item(QStringLiteral("chat.composerText"));
    QQuickItem *rail = ui().item(QStringLiteral("navigationRail"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(rail, nullptr);
    ASSERT_TRUE(ui().waitFor([&] { return field->hasActiveFocus(); })) << "the field takes the focus as the page shows";
    const auto focused = [&] { return ui().window()->activeFocusItem(); };

    ui().keyClick(Qt::Key_Tab);
    EXPECT_FALSE(field->hasActiveFocus()) << "Tab leaves the field";
    ASSERT_NE(focused(), nullptr);
    EXPECT_FALSE(rail->isAncestorOf(focused())) << "Tab goes on to the page's next control";
    ui().keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(field->hasActiveFocus()) << "Shift+Tab comes back to it";

    // Shift+Tab goes on backwards out of the field and on to the rail.
    bool inRail = false;
    for (int i = 0; i < 40 && !inRail; ++i) {
        ui().keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
        inRail = focused() && rail->isAncestorOf(focused());
    }
    ASSERT_TRUE(inRail) << "Shift+Tab never reached the rail";
    QQuickItem *railControl = focused();

    // The page shown again leaves the rail's control its focus.
    model.setPageName(QStringLiteral("profile"));
    ui().settle();
    model.setPageName(QStringLiteral("home"));
    ui().settle();
    ui().waitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(railControl->hasActiveFocus());
    EXPECT_FALSE(ui().item(QStringLiteral("chat.composerText"))->hasActiveFocus());
}

// The update sheet takes the keyboard from the page: Tab stays in it, "Done" is reached, Escape
// closes it and the focus goes back to where it was; a screen reader hears its title.
TEST_F(KeyboardFocusTest, TheUpdateSheetTakesTheKeyboardAndGivesItBack)
{
    model.signInReady(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(loadRoot());
    model.updatesCurrent();
    ui().settle();
    QQuickItem *profile = ui().item(QStringLiteral("navigation.profile"));
    ASSERT_NE(profile, nullptr);
    // From the account menu, as a keyboard user asks for it.
    for (int i = 0; i < 40 && !profile->hasActiveFocus(); ++i)
        ui().keyClick(Qt::Key_Tab);
    ASSERT_TRUE(profile->hasActiveFocus());
    ui().keyClick(Qt::Key_Menu);
    ASSERT_TRUE(ui().waitFor([&] { return ui().property(QStringLiteral("accountActions"), "opened").toBool(); }));
    QObject *check = ui().object(QStringLiteral("accountActions.checkForUpdates"));
    for (int i = 0; i < 10 && !check->property("highlighted").toBool(); ++i)
        ui().keyClick(Qt::Key_Down);
    ui().keyClick(Qt::Key_Return);
    model.updatesCurrent();
    ui().settle();
    QObject *sheet = ui().object(QStringLiteral("updateCheckSheet"));
    ASSERT_TRUE(ui().waitFor([&] { return sheet->property("opened").toBool(); }));
    QQuickItem *done = ui().item(QStringLiteral("updateCheck.done"));
    QQuickItem *content = sheet->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(done && content);
    const auto focused = [&] { return ui().window()->activeFocusItem(); };
    EXPECT_EQ(focused(), done) << "the sheet's one control takes the focus";
    for (int i = 0; i < 4; ++i) {
        ui().keyClick(Qt::Key_Tab);
        ASSERT_TRUE(focused());
        EXPECT_TRUE(content->parentItem()->isAncestorOf(focused())) << "Tab left the sheet at press " << i;
    }
    EXPECT_TRUE(done->property("visualFocus").toBool());
    ui().grab(QStringLiteral("update-sheet-keyboard"));
    EXPECT_NE(marl::test::findAccessible(ui().window(), QAccessible::Dialog, QStringLiteral("Software Update")), nullptr)
        << marl::test::dumpAccessibleTree(ui().window()).toStdString();
    ui().keyClick(Qt::Key_Escape);
    EXPECT_TRUE(ui().waitFor([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_FALSE(model.updates()->showsManualCheck());
    EXPECT_TRUE(profile->hasActiveFocus()) << "the focus is back on the control that had it";
}
