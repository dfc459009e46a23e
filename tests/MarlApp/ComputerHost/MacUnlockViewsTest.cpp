// The unlock section: its rules as a table over the model, the field's save rule, and
// screenshots of both looks, light and dark.
#include "ComputerHost/ComputerService.h"
#include "ComputerHost/MacUnlock.h"
#include "ComputerHost/MacUnlockSectionModel.h"

#include "Appearance/FakeAppearance.h"
#include "ComputerHostTestSupport.h"
#include "ComputerHost/MarlCursor.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Environment/KeychainStore.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Secrets/FakeSecretStore.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>

using namespace marl;
using namespace std::chrono_literals;
using Status = ComputerPermissions::Status;

namespace {

// A session whose password check waits until the test lets it answer.
class GatedSystem final : public MacUnlockSystem {
public:
    // Starts with no permits, so verify() blocks in acquire() until a test releases one. That
    // holds the section in its checking state for as long as a test wants to look at it. The
    // release has to come from the test's own thread while the check waits on another; a check
    // made inside save() on the same thread would never return.
    QSemaphore gate;
    bool requestLock() override { return true; }
    bool requestUnlock() override { return true; }
    bool isLocked() override { return false; }
    std::optional<quint32> holdDisplayAwake() override { return 1; }
    void allowDisplaySleep(quint32) override {}
    bool verify(const QString &password) override
    {
        gate.acquire();
        // One fixed password passes, so "wrong" takes the refusal path and "right" the saving
        // path. Each check uses up one permit, whatever its answer.
        return password == u"right";
    }
    bool displayOn() override { return true; }
    void declareUserActivity() override {}
};

// Builds the service over fakes and makes it the current one before any QML is loaded. The lambdas
// handed to the service capture this fixture, which is why the service is declared after the fakes
// and goes before them.
class UnlockViews : public ::testing::Test {
protected:
    UnlockViews()
    {
        ViewClock::use(&clock);
        Theme::use(&appearance);
        ComputerService::Options o;
        // Reads the flags at the time of the call, so a test changes permissions by changing the
        // member and asking for a refresh.
        o.readPermissions = [this] { return flags; };
        o.readFileManager = [] { return ComputerPermissions::FileManager{}; };
        o.observePermissions = [](const Status &) {};
        o.capture = [](MacAnalyticsEvent, const MacAnalyticsProperties &) {};
        o.defaults = &defaults;
        o.cursor = &cursor;
        // The system is shared and not handed over, because tests still need its gate after the
        // unlock object exists. The login name given here is the one expected later in the
        // placeholder and in the refusal note.
        o.makeUnlock = [this](TaskDisplayPreparing &) {
            MacUnlock::Options options;
            options.loginName = QStringLiteral("robin");
            return std::make_unique<MacUnlock>(std::make_unique<KeychainStore>("s", "robin", secrets), system, nullptr, clock,
                                               std::move(options));
        };
        service = std::make_unique<ComputerService>(o);
        ComputerService::setCurrent(service.get());
    }
    ~UnlockViews() override
    {
        // The QML scene goes first, while the service, theme and clock it was loaded with are
        // still set. The global pointers are cleared next, since the objects behind them die with
        // the members after this body.
        harness.reset();
        ComputerService::setCurrent(nullptr);
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }
    MacUnlock &unlock() { return *service->unlock(); }
    void setFlags(Status status)
    {
        // The order matters: the refresh reads the member through readPermissions, so refreshing
        // first would publish the old status.
        flags = status;
        service->refreshPermissions();
    }
    void turnOn()
    {
        // Saves the accepted password without the field. The permit is released after save() has
        // begun, and the loop keeps events running so that the answer can get back to this thread.
        auto saving = unlock().save(QStringLiteral("right"));
        system->gate.release();
        while (!saving.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void load(QSize size)
    {
        // A fresh harness for each load. The section is as wide as the window less 24 on both
        // sides: a 560 wide window gives it 512.
        harness = std::make_unique<test::QmlHarness>();
        const QByteArray qml = "import QtQuick\nimport Marl\nRectangle {\n color: Theme.panel\n"
                               " MacUnlockSection { x: 24; y: 24; width: parent.width - 48 }\n}\n";
        // A failed assertion here leaves load() and not the test that called it.
        ASSERT_TRUE(harness->loadData(qml, {}, size));
    }
    void shoot(const QString &name)
    {
        // Takes the light picture under the given name and the dark one with "-dark" added.
        // Settling after a switch lets the scene redraw before it is grabbed, and going back to
        // light at the end gives later steps the same start.
        appearance.set(Appearance::light);
        harness->settle();
        EXPECT_FALSE(harness->grab(name).isEmpty());
        appearance.set(Appearance::dark);
        harness->settle();
        EXPECT_FALSE(harness->grab(name + "-dark").isEmpty());
        appearance.set(Appearance::light);
    }

    VirtualClock clock;
    FakeAppearance appearance;
    MemoryUserDefaults defaults;
    test::QuietCursor cursor;
    FakeSecretStore secrets;
    std::shared_ptr<GatedSystem> system = std::make_shared<GatedSystem>();
    Status flags;
    std::unique_ptr<ComputerService> service;
    std::unique_ptr<test::QmlHarness> harness;
};

} // namespace

TEST(UnlockSection, StatusAndPermissionRow)
{
    struct Case {
        const char *name;
        bool hasPassword;
        Status status;
        const char *statusText;
        const char *permission;
    };
    // With a password saved, the first flag alone decides: true gives "On" and no permission row,
    // false gives "Setup needed" with the row, whatever the other two are. Without a password both
    // texts are empty, even when every flag is false.
    const Case cases[] = {
        {"on", true, {true, true, true}, "On", ""},
        // Unlocking sends no keys: keyboard and mouse control and screenshots are not its setup.
        {"no keyboard control", true, {true, true, false}, "On", ""},
        {"accessibility alone", true, {true, false, false}, "On", ""},
        {"no accessibility", true, {false, true, true}, "Setup needed", "Turn on accessibility support to enable unlocking."},
        {"nothing", true, {false, false, false}, "Setup needed", "Turn on accessibility support to enable unlocking."},
        {"off hides both", false, {false, false, false}, "", ""},
        {"off with everything", false, {true, true, true}, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MacUnlockSectionModel::statusTextFor(c.hasPassword, c.status), c.statusText) << c.name;
        EXPECT_EQ(MacUnlockSectionModel::permissionTextFor(c.hasPassword, c.status), c.permission) << c.name;
    }
    // Saving needs some text and no check under way. A single space is enough, so the text is not
    // trimmed before the rule is applied.
    EXPECT_FALSE(MacUnlockSectionModel::canSave("", false));
    EXPECT_FALSE(MacUnlockSectionModel::canSave("x", true));
    EXPECT_TRUE(MacUnlockSectionModel::canSave(" ", false));
}

TEST_F(UnlockViews, TheFieldEmptiesAtOnceAndASecondSubmitWaits)
{
    load(QSize(560, 420));
    EXPECT_FALSE(harness->property("awake.unlock.save", "enabled").toBool());
    // Return in an empty field does nothing.
    harness->click("awake.unlock.field");
    // The field has focus from the click, so this Return reaches it and shows that the keyboard
    // follows the same rule as the disabled button.
    harness->keyClick(Qt::Key_Return);
    EXPECT_FALSE(unlock().saving());

    ASSERT_TRUE(harness->type("awake.unlock.field", "wrong"));
    EXPECT_TRUE(harness->property("awake.unlock.save", "enabled").toBool());
    // The check now waits at the gate, so the state between submit and answer can be read without
    // a race: the field is already empty and the button says so.
    harness->keyClick(Qt::Key_Return);
    harness->settle();
    EXPECT_TRUE(unlock().saving());
    EXPECT_EQ(harness->property("awake.unlock.field", "text").toString(), "");
    EXPECT_EQ(harness->property("awake.unlock.save", "text").toString(), "Checking…");
    // Typing stays possible during a check, but submitting does not. The second text must survive
    // Return, because clearing it without saving would lose what the user typed.
    ASSERT_TRUE(harness->type("awake.unlock.field", "again"));
    EXPECT_FALSE(harness->property("awake.unlock.save", "enabled").toBool());
    harness->keyClick(Qt::Key_Return);
    EXPECT_EQ(harness->property("awake.unlock.field", "text").toString(), "again");
    // One permit for the one check that was started. It compares "wrong" and refuses.
    system->gate.release();
    EXPECT_TRUE(harness->waitFor([&] { return !unlock().saving(); }));
    harness->settle();
    EXPECT_EQ(harness->property("awake.unlock.note", "text").toString(),
              "This is not the password of robin on this computer. Marl did not save it.");
    EXPECT_TRUE(harness->property("awake.unlock.entry", "visible").toBool());
    EXPECT_FALSE(harness->property("awake.unlock.status", "visible").toBool());
    // The permit was taken, so the refusal came from verify() and not from some earlier exit.
    EXPECT_EQ(system->gate.available(), 0);
}

TEST_F(UnlockViews, OffLook)
{
    // Every permission is granted and no password is saved, so a hidden permission row here is due
    // to the missing password.
    setFlags({true, true, true});
    load(QSize(560, 360));
    EXPECT_EQ(harness->property("awake.unlock.field", "placeholderText").toString(), "Computer password for robin");
    EXPECT_FALSE(harness->property("awake.unlock.saved", "visible").toBool());
    EXPECT_FALSE(harness->property("awake.unlock.permission", "visible").toBool());
    EXPECT_FALSE(harness->property("awake.unlock.note", "visible").toBool());
    shoot("unlock-section-off");
}

TEST_F(UnlockViews, OnLookAndSetupNeeded)
{
    setFlags({true, true, true});
    // Saved before the scene is loaded, so the section has to show the right state from its first
    // look and not just after a change.
    turnOn();
    load(QSize(560, 420));
    EXPECT_EQ(harness->property("awake.unlock.statusText", "text").toString(), "On");
    EXPECT_FALSE(harness->property("awake.unlock.entry", "visible").toBool());
    EXPECT_FALSE(harness->property("awake.unlock.permission", "visible").toBool());
    EXPECT_EQ(harness->property("awake.unlock.note", "text").toString(), "Saved. Marl unlocks this computer when a task needs it.");
    ASSERT_TRUE(harness->click("awake.unlock.details"));
    EXPECT_TRUE(harness->property("awake.unlock.detailsText", "visible").toBool());
    shoot("unlock-section-on");

    // Loses the third flag while the scene is open. The status must stay "On", as in the table
    // above, but this time through the refresh and the bindings.
    setFlags({true, true, false});
    harness->settle();
    EXPECT_EQ(harness->property("awake.unlock.statusText", "text").toString(), "On");
    EXPECT_FALSE(harness->property("awake.unlock.permission", "visible").toBool());

    setFlags({false, true, true});
    harness->settle();
    EXPECT_EQ(harness->property("awake.unlock.statusText", "text").toString(), "Setup needed");
    EXPECT_TRUE(harness->property("awake.unlock.permission", "visible").toBool());
    shoot("unlock-section-setup-needed");

    // The first flag is still false here, yet the row must go: with no password left there is
    // nothing to set up. The empty store shows that the secret itself was deleted and not merely
    // hidden.
    ASSERT_TRUE(harness->click("awake.unlock.remove"));
    harness->settle();
    EXPECT_TRUE(harness->property("awake.unlock.entry", "visible").toBool());
    EXPECT_FALSE(harness->property("awake.unlock.permission", "visible").toBool());
    EXPECT_EQ(secrets.itemCount(), 0);
}

// With a screen reader running, the password field is named: by what it asks for, under the
// section's heading.
TEST_F(UnlockViews, ThePasswordFieldIsNamed)
{
    load(QSize(560, 420));
    // A switch for the whole process, so it is turned off again at the end to leave other tests as
    // they were.
    QAccessible::setActive(true);
    harness->settle();
    QQuickItem *field = harness->item(QStringLiteral("awake.unlock.field"));
    ASSERT_NE(field, nullptr);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().passwordEdit);
    // Compares the start of the name, as the rest is the login name.
    EXPECT_TRUE(iface->text(QAccessible::Name).startsWith(QStringLiteral("Computer password for ")))
        << iface->text(QAccessible::Name).toStdString();
    // The item that ends up with active focus can be a child of the one asked, as with a focus
    // scope. A screen reader speaks the focused item, so that one needs a name too.
    field->forceActiveFocus(Qt::TabFocusReason);
    harness->settle();
    QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(harness->window()->activeFocusItem());
    ASSERT_NE(focused, nullptr);
    EXPECT_FALSE(focused->text(QAccessible::Name).isEmpty());
    QAccessible::setActive(false);
}
