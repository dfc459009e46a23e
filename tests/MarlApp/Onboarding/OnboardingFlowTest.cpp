/*
 * Checks the step logic of OnboardingFlow against a fake AppModel, without any QML. Tests change
 * the model (account, splash, preview mode) or call the flow (next, getStarted, finish), then read
 * the current step and the events the model captured. The step shown depends on the stored step
 * and on the account together, so several tests change one and check what becomes of the other.
 * The fixture swaps the two outside effects of finishing, the notification request and the login
 * item, for counters.
 */
#include "FakeAppModel.h"

#include "Onboarding/OnboardingFlow.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace marl;

namespace {

// The id is what tells accounts apart in these tests; the address is a fixed default.
AuthUser person(const QString &id, std::optional<QString> email = QStringLiteral("ada@example.com"))
{
    AuthUser user;
    user.id = id;
    user.email = std::move(email);
    return user;
}

class OnboardingFlowTest : public ::testing::Test
{
protected:
    OnboardingFlowTest()
    {
        // Tests begin signed out. One that calls signIn before makeFlow gets a flow that opens on
        // the connect step.
        model.setAccountState(AccountState::signedOut());
        model.onboarding.requestNotificationPermission = [this] { ++permissionRequests; };
        model.onboarding.registerLoginItem = [this]() -> Result<> {
            // Counted before the failure check, so a failed attempt counts too. The flag is read
            // at each call, so a test can switch it on after the flow exists.
            ++loginItemRegistrations;
            if (loginItemFails)
                return failUser(QStringLiteral("The autostart folder is not writable."));
            return {};
        };
    }

    std::unique_ptr<OnboardingFlow> makeFlow(QSet<OnboardingStep> missing = {})
    {
        // The flow asks this predicate whether a step has a page. The set is captured by value
        // because the flow goes on calling it after this function has returned.
        auto flow = std::make_unique<OnboardingFlow>(&model, [missing](OnboardingStep s) { return !missing.contains(s); });
        return flow;
    }

    void signIn(const QString &id) { model.setAccountState(AccountState::signedIn(person(id))); }

    // Steps in the order they were recorded, repeats included, so a comparison checks both the
    // order and the absence of duplicates.
    QStringList viewedSteps() const
    {
        QStringList steps;
        for (const auto &c : model.captured) {
            if (c.event == QStringLiteral("mac_onboarding_step_viewed"))
                steps.append(c.properties.value(QStringLiteral("step")).toString());
        }
        return steps;
    }
    int completedEvents() const
    {
        return int(std::count_if(model.captured.begin(), model.captured.end(),
                                 [](const auto &c) { return c.event == QStringLiteral("mac_onboarding_completed"); }));
    }

    // The flows point to this model. They are locals of the test bodies, so they are destroyed
    // before it.
    test::FakeAppModel model;
    int permissionRequests = 0;
    int loginItemRegistrations = 0;
    bool loginItemFails = false;
};

} // namespace

TEST(OnboardingStepTest, RawValuesTitlesAndLabels)
{
    EXPECT_EQ(onboarding::allSteps().size(), 7);
    // 7 equals the number of steps, one past the end of a count from zero, so an off-by-one range
    // check would show up here.
    for (int raw : {-1, 7, 100})
        EXPECT_FALSE(onboarding::stepFromRaw(raw).has_value()) << raw;
    // The round trip would fail if two steps shared a raw value, since stepFromRaw can return only
    // one of them.
    for (OnboardingStep step : onboarding::allSteps())
        EXPECT_EQ(onboarding::stepFromRaw(onboarding::rawValue(step)), step);
    EXPECT_EQ(onboarding::analyticsValue(OnboardingStep::signIn), QStringLiteral("sign_in"));
    EXPECT_EQ(onboarding::title(OnboardingStep::awake), QStringLiteral("Lid-closed mode"));
    EXPECT_EQ(onboarding::progressLabel(OnboardingStep::assistants), QStringLiteral("Your assistants, step 4 of 7"));
    EXPECT_EQ(onboarding::progressLabel(OnboardingStep::computer), QStringLiteral("Computer control, step 5 of 7"));
}

TEST_F(OnboardingFlowTest, NobodySignedInSeesWelcomeThenSignIn)
{
    auto flow = makeFlow();
    EXPECT_EQ(flow->currentStep(), OnboardingStep::welcome);
    EXPECT_EQ(flow->title(), QStringLiteral("Welcome"));
    EXPECT_EQ(flow->columnWidth(), 460);
    flow->next(); // the welcome page has no forward action but "Get started"
    EXPECT_EQ(flow->currentStep(), OnboardingStep::welcome);
    flow->getStarted();
    EXPECT_EQ(flow->currentStep(), OnboardingStep::signIn);
    EXPECT_EQ(flow->title(), QStringLiteral("Your account"));
    EXPECT_EQ(flow->columnWidth(), 360);
    flow->next(); // nor does the sign-in page
    EXPECT_EQ(flow->currentStep(), OnboardingStep::signIn);
}

TEST_F(OnboardingFlowTest, SigningInMovesPastSignInWithoutChangingTheStoredStep)
{
    auto flow = makeFlow();
    flow->getStarted();
    signIn(QStringLiteral("u1"));
    EXPECT_EQ(flow->currentStep(), OnboardingStep::connect);
    EXPECT_EQ(flow->storedStep(), OnboardingStep::signIn);
    // next() moves on from the step shown, not the stored one. Counting from the stored signIn
    // would land on connect again, and this call has to reach assistants.
    flow->next();
    EXPECT_EQ(flow->currentStep(), OnboardingStep::assistants);
}

TEST_F(OnboardingFlowTest, SignedInAtStartOpensOnConnectAndRecordsItFirst)
{
    signIn(QStringLiteral("u1"));
    // With the splash already gone, activating the window is the last condition for recording a
    // view, so the first event names connect and no welcome event comes before it.
    model.setLaunchSplashFinished(true);
    auto flow = makeFlow();
    flow->setSceneActive(true);
    EXPECT_EQ(flow->currentStep(), OnboardingStep::connect);
    EXPECT_EQ(viewedSteps(), QStringList{QStringLiteral("connect")});
}

TEST_F(OnboardingFlowTest, SignedOutOnALaterStepReturnsThereAfterSigningIn)
{
    signIn(QStringLiteral("u1"));
    auto flow = makeFlow();
    for (int i = 0; i < 3; ++i)
        flow->next(); // connect -> assistants -> computer -> dictation
    ASSERT_EQ(flow->currentStep(), OnboardingStep::dictation);
    // Signing out changes what is shown but leaves dictation stored, and that is what brings the
    // same user back to it.
    model.setAccountState(AccountState::signedOut());
    EXPECT_EQ(flow->currentStep(), OnboardingStep::signIn);
    signIn(QStringLiteral("u1"));
    EXPECT_EQ(flow->currentStep(), OnboardingStep::dictation);
}

TEST_F(OnboardingFlowTest, StepsWithoutTheirPagesArePassedOver)
{
    signIn(QStringLiteral("u1"));
    auto flow = makeFlow({OnboardingStep::computer, OnboardingStep::dictation});
    flow->next();
    ASSERT_EQ(flow->currentStep(), OnboardingStep::assistants);
    // One call goes from assistants to awake, passing computer and dictation, the two steps listed
    // as missing.
    flow->next();
    EXPECT_EQ(flow->currentStep(), OnboardingStep::awake);
    flow->next(); // the last page leaves only through finish()
    EXPECT_EQ(flow->currentStep(), OnboardingStep::awake);
}

TEST_F(OnboardingFlowTest, StepViewedOncePerStepAndAccountInTheActiveWindowAfterTheSplash)
{
    auto flow = makeFlow();
    // A view is recorded when the window is active, the splash has finished and the pair of step
    // and account is new. Here only the splash is holding it back.
    flow->setSceneActive(true);
    EXPECT_TRUE(viewedSteps().isEmpty()) << "splash still showing";
    model.setLaunchSplashFinished(true);
    EXPECT_EQ(viewedSteps(), QStringList{QStringLiteral("welcome")});

    flow->setSceneActive(false);
    flow->setSceneActive(true);
    EXPECT_EQ(viewedSteps().size(), 1) << "same step and account again";

    flow->getStarted();
    flow->setSceneActive(false);
    signIn(QStringLiteral("u1")); // inactive: nothing recorded
    EXPECT_EQ(viewedSteps(), (QStringList{QStringLiteral("welcome"), QStringLiteral("sign_in")}));
    // The view of connect was held back, not lost: it is recorded as soon as the window becomes
    // active.
    flow->setSceneActive(true);
    EXPECT_EQ(viewedSteps().last(), QStringLiteral("connect"));

    signIn(QStringLiteral("u2")); // another account on the same step
    EXPECT_EQ(viewedSteps(), (QStringList{QStringLiteral("welcome"), QStringLiteral("sign_in"),
                                          QStringLiteral("connect"), QStringLiteral("connect")}));
}

TEST_F(OnboardingFlowTest, FinishCompletesOnceAndAlwaysGoesHome)
{
    signIn(QStringLiteral("u1"));
    auto flow = makeFlow();
    // Moves away from home first, so that finding home afterwards proves finish() went there.
    model.setPage(AppPage::profile);
    flow->finish();
    EXPECT_TRUE(model.onboardingComplete());
    EXPECT_FALSE(model.needsOnboarding());
    EXPECT_EQ(model.page(), AppPage::home);
    EXPECT_EQ(completedEvents(), 1);
    EXPECT_EQ(permissionRequests, 1);
    EXPECT_EQ(loginItemRegistrations, 1);

    model.setPage(AppPage::profile);
    // A second finish sends no second completed event, yet it asks for permission and registers
    // the login item again, so both counters reach 2.
    flow->finish();
    EXPECT_EQ(completedEvents(), 1) << "already complete";
    EXPECT_EQ(model.page(), AppPage::home);
    EXPECT_EQ(permissionRequests, 2);
    EXPECT_EQ(loginItemRegistrations, 2);
}

TEST_F(OnboardingFlowTest, FinishHonoursOpenAtLoginPreviewAndFailedRegistration)
{
    signIn(QStringLiteral("u1"));
    auto flow = makeFlow();

    // The setting holds back the login item alone; the permission request still happens.
    model.setOpenAtLogin(false);
    flow->finish();
    EXPECT_EQ(loginItemRegistrations, 0);
    EXPECT_EQ(permissionRequests, 1);

    model.setOpenAtLogin(true);
    loginItemFails = true;
    flow->finish();
    EXPECT_EQ(loginItemRegistrations, 1);
    EXPECT_FALSE(model.hasNotice()) << "a failed registration is not shown";
    EXPECT_EQ(model.page(), AppPage::home);
}

TEST_F(OnboardingFlowTest, PreviewFinishAsksNothingButStillCompletes)
{
    // Preview suppresses the two outside effects, while completion and the move to the home page
    // still take place in the model.
    model.setPreviewMode(true);
    signIn(QStringLiteral("u1"));
    auto flow = makeFlow();
    flow->finish();
    EXPECT_EQ(permissionRequests, 0);
    EXPECT_EQ(loginItemRegistrations, 0);
    EXPECT_TRUE(model.onboardingComplete());
    EXPECT_EQ(model.page(), AppPage::home);
}
