/*
 * Exercises the onboarding pages as loaded QML, finding items by object name and checking what is
 * shown, enabled and focused. A test pushes state into the fake model, lets the scene settle or
 * waits for the step's title, then reads item properties, the accessibility tree or the events the
 * model recorded. Keys and clicks go through the harness window, so default actions and focus are
 * tested together with the flow. Model, clock and theme have to be in place before a view is
 * loaded, and the views have to be gone before the clock and theme pointers are cleared.
 */
#include "Appearance/FakeAppearance.h"
#include "FakeAppModel.h"
#include "FakeAwakeHelper.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

using namespace marl;

namespace {

// The first-run flow on a fake model, a virtual clock, a scripted keep-awake helper and a
// settable appearance.
class OnboardingViewsTest : public ::testing::Test
{
protected:
    // The harness member already exists when this body runs, but no view is loaded until a test
    // calls load(), so a test can still change any of these settings first. The starting point is
    // a signed-out account past the launch splash, which makes the flow open on "Welcome".
    OnboardingViewsTest()
    {
        ViewClock::use(&clock);
        Theme::use(&appearance);
        model.setAccountState(AccountState::signedOut());
        model.setLaunchSplashFinished(true);
        model.onboarding.awakeHelper = &helper;
        model.onboarding.signInAvailable = true;
        // An empty callable, so a step that asks for the permission calls something that does
        // nothing and no system prompt can appear.
        model.onboarding.requestNotificationPermission = [] {};
        // Counts the call and returns the empty success result. The full walk checks the count to
        // prove that the login item is registered once and not once per step.
        model.onboarding.registerLoginItem = [this]() -> Result<> {
            ++loginItems;
            return {};
        };
    }
    // The views go first because they read the clock and the theme through the global pointers.
    // Members are destroyed only after this body ends, so without the explicit reset the pointers
    // would be cleared while the views were still alive.
    ~OnboardingViewsTest() override
    {
        harness.reset();
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }

    test::QmlHarness &ui() { return *harness; }
    bool load() { return ui().load(QStringLiteral("Onboarding/OnboardingView.qml"), {}, QSize(900, 720)); }
    // The heading text doubles as the identity of the current step: tests wait for it to change
    // before touching the controls of the next page.
    QString title() { return ui().property(QStringLiteral("onboarding.title"), "text").toString(); }
    // False covers an item that does not exist as well as one that is hidden. QQuickItem reports
    // effective visibility, so an item inside a hidden parent counts as not shown too.
    bool shown(const QString &name)
    {
        QQuickItem *item = ui().item(name);
        return item && item->isVisible();
    }
    // Replaces the account state, which is what carries the flow past the sign-in step without any
    // button. Pass std::nullopt for an account that has no address. State that the next step
    // should see on arrival, such as the link, has to be set before this call.
    void signIn(std::optional<QString> email = QStringLiteral("ada@example.com"))
    {
        AuthUser user;
        user.id = QStringLiteral("user-1");
        user.email = std::move(email);
        model.setAccountState(AccountState::signedIn(user));
        ui().settle();
    }

    VirtualClock clock;
    FakeAppearance appearance;
    FakeAwakeHelper helper;
    test::FakeAppModel model;
    // Number of times the flow asked for the login item to be registered.
    int loginItems = 0;
    // Declared last, so it is built after the objects above and would be destroyed before them.
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

} // namespace

// One new user taken through all seven steps in a single run. Each stage depends on the state left
// by the one before it, so the stages cannot be reordered, and the event list at the end covers
// the whole walk.
TEST_F(OnboardingViewsTest, NewUserWalksFromWelcomeThroughEmailSignInToTheEnd)
{
    ASSERT_TRUE(load());
    EXPECT_EQ(title(), QStringLiteral("Welcome"));
    EXPECT_FALSE(ui().grab(QStringLiteral("onboarding-welcome")).isEmpty());

    ui().keyClick(Qt::Key_Return); // "Get started" is the default action
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Your account"); }));
    // The email form stays folded away behind its button until the user picks it.
    EXPECT_TRUE(shown(QStringLiteral("signIn.useEmail")));
    EXPECT_FALSE(shown(QStringLiteral("signIn.email")));
    ui().grab(QStringLiteral("onboarding-sign-in"));

    ASSERT_TRUE(ui().click(QStringLiteral("signIn.useEmail")));
    ui().settle();
    EXPECT_FALSE(shown(QStringLiteral("signIn.useEmail")));
    // With no address typed there is nothing to send a code to, so the button starts disabled and
    // the typed address enables it.
    EXPECT_FALSE(ui().property(QStringLiteral("signIn.sendCode"), "enabled").toBool());
    ASSERT_TRUE(ui().type(QStringLiteral("signIn.email"), QStringLiteral("ada@example.com")));
    EXPECT_TRUE(ui().property(QStringLiteral("signIn.sendCode"), "enabled").toBool());
    ui().grab(QStringLiteral("onboarding-sign-in-email"));

    // The model sends the code (its operation is faked here): the code form replaces the button.
    model.setEmailCodeSent(true);
    ui().settle();
    // The address is locked while its code is awaited, so the code being typed belongs to the
    // address on screen.
    EXPECT_FALSE(ui().property(QStringLiteral("signIn.email"), "enabled").toBool());
    EXPECT_TRUE(shown(QStringLiteral("signIn.code")));
    // Five digits are one short and leave the verify button off. The second call adds to the text
    // instead of replacing it: "12345" and then "6" gives the six digits that enable it.
    ASSERT_TRUE(ui().type(QStringLiteral("signIn.code"), QStringLiteral("12345")));
    EXPECT_FALSE(ui().property(QStringLiteral("signIn.verify"), "enabled").toBool());
    ASSERT_TRUE(ui().type(QStringLiteral("signIn.code"), QStringLiteral("6")));
    EXPECT_TRUE(ui().property(QStringLiteral("signIn.verify"), "enabled").toBool());
    ui().grab(QStringLiteral("onboarding-sign-in-code"));

    // Busy and error are set together to show that a message on screen does not unlock the form:
    // the whole block stays disabled for as long as the sign-in runs.
    model.setSigningIn(true);
    model.setSignInError(QStringLiteral("That code didn't match or has expired. Request a new code."));
    ui().settle();
    EXPECT_FALSE(ui().property(QStringLiteral("signIn.block"), "enabled").toBool());
    EXPECT_TRUE(shown(QStringLiteral("signIn.busy")));
    ui().grab(QStringLiteral("onboarding-sign-in-busy"));
    model.setSigningIn(false);

    // The code matched: the model signs in and the flow moves on by itself.
    model.setEmailCodeSent(false);
    // The error and the link are settled before signIn(), because signing in is what moves the
    // flow. The connect step then first appears with the link already in its connecting state.
    model.setSignInError(std::nullopt);
    model.setLink(LinkState(LinkState::Kind::connecting));
    signIn();
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Connect your computer"); }));
    EXPECT_EQ(ui().property(QStringLiteral("connect.subtitle"), "text").toString(),
              QStringLiteral("Linking to ada@example.com. No codes to copy."));
    EXPECT_TRUE(shown(QStringLiteral("connect.skip")));
    EXPECT_EQ(ui().property(QStringLiteral("connect.setup"), "text").toString(), QStringLiteral("Try again"));
    ui().grab(QStringLiteral("onboarding-connect-setup"));

    // The deadline is taken from the same virtual clock the views read, 5 seconds ahead. The clock
    // is not advanced before the wait is cleared below, so it cannot run out during these checks,
    // however slow the machine is.
    model.setAutomaticConnection(AutomaticMacConnection::waitingForPreviousApp(clock.now().addSecs(5), {}));
    model.setLink(LinkState(LinkState::Kind::stopped));
    ui().settle();
    EXPECT_TRUE(shown(QStringLiteral("connect.reconnecting")));
    // During the automatic wait the reconnecting notice replaces the set-up button, although the
    // link itself is stopped.
    EXPECT_FALSE(shown(QStringLiteral("connect.setup")));
    ui().grab(QStringLiteral("onboarding-connect-waiting"));

    // The wait is cleared before the link is reported connected, so only the link decides what the
    // step shows. Once connected there is nothing left to skip, and Return goes on to the next
    // step.
    model.setAutomaticConnection({});
    model.setLink(LinkState(LinkState::Kind::connected));
    ui().settle();
    EXPECT_TRUE(shown(QStringLiteral("connect.connected")));
    EXPECT_FALSE(shown(QStringLiteral("connect.skip")));
    ui().grab(QStringLiteral("onboarding-connect-connected"));
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Your assistants"); }));

    // Claude and Codex each fill a different path field, and Grok gets no entry at all. The Grok
    // check shows that an assistant absent from the map still has a row, with the minus symbol
    // instead of the check mark.
    AssistantInstalls installs;
    installs[AssistantProvider::claude] = {AssistantProvider::claude, QStringLiteral("/usr/bin/claude"), {}, {}};
    installs[AssistantProvider::codex] = {AssistantProvider::codex, {}, QStringLiteral("/opt/ChatGPT"), {}};
    model.setInstalls(installs);
    ui().settle();
    EXPECT_EQ(ui().property(QStringLiteral("assistants.status.claude"), "symbol").toString(),
              QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(ui().property(QStringLiteral("assistants.status.grok"), "symbol").toString(), QStringLiteral("minus.circle"));
    ui().grab(QStringLiteral("onboarding-assistants"));

    ASSERT_TRUE(ui().click(QStringLiteral("assistants.continue")));
    // Computer control without its permissions: Continue waits, Not Now moves on to dictation.
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Computer control"); }));
    EXPECT_FALSE(ui().property(QStringLiteral("computer.continue"), "enabled").toBool());
    ui().grab(QStringLiteral("onboarding-computer"));
    ASSERT_TRUE(ui().click(QStringLiteral("computer.notNow")));
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Dictation"); }));
    EXPECT_TRUE(shown(QStringLiteral("dictation.skip")));
    ui().grab(QStringLiteral("onboarding-dictation"));
    ASSERT_TRUE(ui().click(QStringLiteral("dictation.skip")));
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Lid-closed mode"); }));
    EXPECT_TRUE(shown(QStringLiteral("awake.turnOn")));
    ASSERT_TRUE(ui().click(QStringLiteral("awake.turnOn")));
    ui().settle();
    // Asking for the helper is not the same as having it: the install request went out once, and
    // the step shows the approval hint until the helper reads back as enabled.
    EXPECT_EQ(helper.installs, 1);
    EXPECT_TRUE(shown(QStringLiteral("awake.approvalHint")));
    ui().grab(QStringLiteral("onboarding-awake-approval"));

    // The approval reaches the step through a later read of the helper's state. Setting nextRead
    // alone changes nothing on screen; the virtual clock has to move on for that read to come due.
    helper.nextRead = HelperState::enabled(); // allowed outside the application
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("awake.finish")); }));
    EXPECT_FALSE(shown(QStringLiteral("awake.approvalHint")));
    ui().grab(QStringLiteral("onboarding-awake-enabled"));

    // Moves the model off the home page first, so the check below proves that finishing the flow
    // goes to home and not merely that the page was never changed.
    model.setPage(AppPage::profile);
    ui().keyClick(Qt::Key_Return);
    EXPECT_TRUE(model.onboardingComplete());
    EXPECT_EQ(model.page(), AppPage::home);
    EXPECT_EQ(loginItems, 1);

    QStringList viewed;
    for (const auto &c : model.captured) {
        // The model records other events during the walk too, so the list is filtered by name
        // before the steps are compared.
        if (c.event == QStringLiteral("mac_onboarding_step_viewed"))
            viewed.append(c.properties.value(QStringLiteral("step")).toString());
    }
    // The lists must match exactly, so a step reported twice, left out or reported out of order
    // fails here even when every page looked right.
    EXPECT_EQ(viewed, (QStringList{QStringLiteral("welcome"), QStringLiteral("sign_in"), QStringLiteral("connect"),
                                   QStringLiteral("assistants"), QStringLiteral("computer"), QStringLiteral("dictation"),
                                   QStringLiteral("awake")}));
}

// A screen reader hears each field by its name, and a dimmed button as unavailable until the
// form allows it.
TEST_F(OnboardingViewsTest, SignInFormNamesItsFieldsAndReportsDisabledButtons)
{
    // Reaches the email form by the same keys and clicks as a user, because the fields under test
    // are only shown once that form is open.
    ASSERT_TRUE(load());
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Your account"); }));
    ASSERT_TRUE(ui().click(QStringLiteral("signIn.useEmail")));
    ui().settle();
    const auto accessible = [&](const char *name) {
        return QAccessible::queryAccessibleInterface(ui().item(QString::fromLatin1(name)));
    };
    // A missing interface reads as not disabled. For both buttons below the check for true comes
    // before the check for false, so the later false cannot come from an item that was not found.
    const auto disabled = [&](const char *name) {
        QAccessibleInterface *iface = accessible(name);
        return iface && iface->state().disabled;
    };
    EXPECT_TRUE(disabled("signIn.sendCode"));
    ASSERT_TRUE(ui().type(QStringLiteral("signIn.email"), QStringLiteral("ada@example.com")));
    EXPECT_FALSE(disabled("signIn.sendCode"));

    model.setEmailCodeSent(true);
    ui().settle();
    // The locked address field and the verify button still waiting for its code must both be
    // announced as unavailable, not only drawn dimmed.
    EXPECT_TRUE(disabled("signIn.email"));
    EXPECT_TRUE(disabled("signIn.verify"));
    ASSERT_TRUE(ui().type(QStringLiteral("signIn.code"), QStringLiteral("123456")));
    EXPECT_FALSE(disabled("signIn.verify"));

    // Object name on the left, spoken name on the right. The loop runs after the code has been
    // sent because the code field is not shown before that; the address field is locked by then
    // but must keep its role and name.
    const std::pair<const char *, const char *> fields[] = {
        {"signIn.email", "Email"},
        {"signIn.code", "Code from the email"},
    };
    for (const auto &[field, name] : fields) {
        QAccessibleInterface *iface = accessible(field);
        // Stops the test here, since the next lines dereference the interface.
        ASSERT_TRUE(iface) << field;
        EXPECT_EQ(iface->role(), QAccessible::EditableText) << field;
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(name)) << field;
    }
}

// Signing in before the load makes the flow open straight on the connect step. That is the third
// of welcome, sign-in, connect, assistants, computer, dictation and awake, hence "step 3 of 7".
// The account has no address, so the subtitle falls back to "your account".
TEST_F(OnboardingViewsTest, ProgressRowAndHeaderFollowTheStep)
{
    signIn(std::nullopt);
    ASSERT_TRUE(load());
    EXPECT_EQ(title(), QStringLiteral("Connect your computer"));
    // The flow object is reached as a property of the loaded root view and read through the
    // meta-object system, so the test does not need its C++ type.
    QObject *flow = ui().root()->property("flow").value<QObject *>();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->property("progressLabel").toString(), QStringLiteral("Connect your computer, step 3 of 7"));
    EXPECT_EQ(ui().property(QStringLiteral("connect.subtitle"), "text").toString(),
              QStringLiteral("Linking to your account. No codes to copy."));

    // Preview mode takes over the heading while the flow stays where it is.
    model.setPreviewMode(true);
    ui().settle();
    EXPECT_EQ(title(), QStringLiteral("Interface preview"));
}

// Availability and appearance are set before the load, so the page is built with them from the
// start. The missing sign-in shows as a warning and does not disable the provider button.
TEST_F(OnboardingViewsTest, SignInWarningsAndErrorsInDark)
{
    model.onboarding.signInAvailable = false;
    appearance.set(Appearance::dark);
    ASSERT_TRUE(load());
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("signIn.unavailable")); }));
    EXPECT_TRUE(ui().property(QStringLiteral("signIn.apple"), "enabled").toBool()) << "still clickable";
    // The message carries bold marks and a link on purpose. With the plain text format both are
    // displayed as typed characters, so the text of an error can never turn into formatting or
    // something to click.
    model.setSignInError(QStringLiteral("Enter a valid **email** [address](https://x.example)."));
    ui().settle();
    EXPECT_EQ(ui().property(QStringLiteral("signIn.error"), "textFormat").toInt(), int(Qt::PlainText));
    ui().grab(QStringLiteral("onboarding-sign-in-dark-unavailable"));
}

// The appearance is chosen before the load, so the page is dark from its first frame and no switch
// between themes is involved.
TEST_F(OnboardingViewsTest, WelcomeInDark)
{
    appearance.set(Appearance::dark);
    ASSERT_TRUE(load());
    ui().grab(QStringLiteral("onboarding-welcome-dark"));
}

// The shell creates the onboarding view while the model needs it and removes it afterwards. The
// test loads the root view instead of the flow, so it covers that hand-over as well.
TEST_F(OnboardingViewsTest, RootViewShowsTheFlowUntilOnboardingIsComplete)
{
    ASSERT_TRUE(ui().load(QStringLiteral("Shell/RootView.qml"), {}, QSize(1000, 720)));
    ASSERT_TRUE(ui().waitFor([&] { return ui().object(QStringLiteral("onboarding")) != nullptr; }));
    EXPECT_EQ(title(), QStringLiteral("Welcome"));

    signIn();
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Connect your computer"); }));
    QObject *view = ui().object(QStringLiteral("onboarding"));
    ASSERT_NE(view, nullptr);
    // Calls finish by name, which ends the flow from the connect step without walking the
    // remaining four.
    QMetaObject::invokeMethod(view->property("flow").value<QObject *>(), "finish");
    // The object has to be gone, not just hidden. The view pointer taken above must not be used
    // past this point.
    ASSERT_TRUE(ui().waitFor([&] { return ui().object(QStringLiteral("onboarding")) == nullptr; }));
    EXPECT_FALSE(model.needsOnboarding());
}

// Signed in before the load, the flow starts at step 3, so four calls of "next" lead to step 7.
TEST_F(OnboardingViewsTest, SwitchesFollowTheModelAfterBeingTurned)
{
    signIn();
    ASSERT_TRUE(load());
    QObject *flow = ui().root()->property("flow").value<QObject *>();
    for (int i = 0; i < 4; ++i)
        QMetaObject::invokeMethod(flow, "next"); // connect -> assistants -> computer control -> dictation -> lid-closed mode
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Lid-closed mode"); }));
    // The switch starts on, so one click turns the setting off in the model. The later change from
    // elsewhere must still reach the switch: a click may not cut it loose from the model's value.
    ASSERT_TRUE(ui().click(QStringLiteral("settingToggle.switch")));
    EXPECT_FALSE(model.openAtLogin());
    model.setOpenAtLogin(true); // changed elsewhere
    ui().settle();
    EXPECT_TRUE(ui().property(QStringLiteral("awake.openAtLogin"), "isOn").toBool());
    ui().keyClick(Qt::Key_Return); // the helper is not enabled: Return finishes nothing
    EXPECT_FALSE(model.onboardingComplete());
    // The explicit refusal completes onboarding where Return did not.
    ASSERT_TRUE(ui().click(QStringLiteral("awake.notNow")));
    EXPECT_TRUE(model.onboardingComplete());
    EXPECT_EQ(helper.installs, 0) << "Not Now leaves the helper as it was";
}

// The button that moved the flow on goes with its step: the new step's first control takes the
// focus, so Tab and a screen reader go on from there.
TEST_F(OnboardingViewsTest, EachNewStepGivesItsFirstControlTheFocus)
{
    ASSERT_TRUE(load());
    const auto focus = [&] { return ui().window()->activeFocusItem(); };
    // Being inside the page is not enough: the focused item must be visible as well, or a control
    // that was hidden along with its step could pass for the new one.
    const auto inPage = [&] {
        QQuickItem *page = ui().item(QStringLiteral("onboarding.page"));
        QQuickItem *f = focus();
        return page && f && f->isVisible() && page->isAncestorOf(f);
    };
    // The welcome page sits in a loader of its own, so its focus is checked against that loader
    // and not against the page item.
    const auto inWelcome = [&] {
        QQuickItem *welcome = ui().item(QStringLiteral("onboarding.welcomeLoader"));
        return focus() && welcome->isAncestorOf(focus());
    };
    ASSERT_TRUE(ui().waitFor(inWelcome)) << "the welcome page has no focus";
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Your account"); }));
    ASSERT_TRUE(ui().waitFor(inPage)) << "the sign-in step has no focus";
    // In Qt Quick Controls visualFocus is true only when the focus arrived by a keyboard-like
    // reason. Plain active focus would pass without the focus ring being drawn.
    EXPECT_TRUE(focus()->property("visualFocus").toBool());
    ui().grab(QStringLiteral("onboarding-sign-in-focus"));
    model.setLink(LinkState(LinkState::Kind::connected));
    signIn();
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Connect your computer"); }));
    ASSERT_TRUE(ui().waitFor(inPage)) << "the connect step has no focus";
    EXPECT_NE(focus()->objectName(), QStringLiteral("connect.skip"));
    // Linked once the set-up run is over: the focus is on "Continue", which Return presses.
    model.setSetup(SetupProgress{});
    // Set-up progress, snapshot error and link are all put in place by hand, so nothing left from
    // signing in keeps the step from counting as linked.
    model.setSnapshotError(std::nullopt);
    model.setLink(LinkState(LinkState::Kind::connected));
    // Waits for one particular control, because the focus has to move from wherever it was on
    // arrival to the button that has just become usable.
    ASSERT_TRUE(ui().waitFor([&] { return focus() && focus()->objectName() == QLatin1String("connect.continue"); }))
        << "the focus is on " << focus()->objectName().toStdString();
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Your assistants"); }));
    ASSERT_TRUE(ui().waitFor(inPage)) << "the assistants step has no focus";
    ui().grab(QStringLiteral("onboarding-assistants-focus"));
}

// Arriving at the connect step while this computer is still linking puts the focus on no skip: a
// Return pressed on arrival does nothing, and once linked the focus is on "Continue", which
// Return presses.
TEST_F(OnboardingViewsTest, TheConnectStepFocusesItsPrimaryControlNeverTheSkip)
{
    ASSERT_TRUE(load());
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Your account"); }));
    // Set before signIn(), so the step is entered while still linking, which is the case under
    // test.
    model.setLink(LinkState(LinkState::Kind::connecting));
    signIn();
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Connect your computer"); }));
    // The set-up run is under way: its button is dimmed.
    SetupProgress run;
    run.running = true;
    model.setSetup(run);
    ui().settle();
    // The focus is read directly below and not waited for, so work queued during the first settle
    // gets a second round to run.
    ui().settle();
    // Gives an empty name when nothing holds the focus, so a lost focus shows up as a failed
    // comparison and not as a null dereference.
    const auto focusName = [&] { return ui().window()->activeFocusItem() ? ui().window()->activeFocusItem()->objectName() : QString(); };
    EXPECT_NE(focusName(), QStringLiteral("connect.skip"));
    // With no control to give the focus to yet, the step's heading holds it: a reader hears it.
    EXPECT_EQ(focusName(), QStringLiteral("connect.heading"));
    QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("connect.heading")));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Set up this computer"));
    // Return on the focused heading must leave the flow on this step; reaching the assistants here
    // would mean that a key pressed too early had skipped the linking.
    ui().keyClick(Qt::Key_Return);
    ui().settle();
    EXPECT_EQ(title(), QStringLiteral("Connect your computer")) << "Return skipped linking this computer";

    // The set-up run ends with this computer linked.
    model.setSetup(SetupProgress{});
    model.setSnapshotError(std::nullopt);
    model.setLink(LinkState(LinkState::Kind::connected));
    ui().settle();
    ui().settle();
    // The focus moves from the heading to the button by itself, with no key press in between, and
    // the Return below then presses it.
    EXPECT_EQ(focusName(), QStringLiteral("connect.continue"));
    ui().grab(QStringLiteral("onboarding-connect-continue-focus"));
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return title() == QStringLiteral("Your assistants"); }));
}
