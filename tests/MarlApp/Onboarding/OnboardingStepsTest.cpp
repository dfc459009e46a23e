/*
 * Tests the models behind four onboarding pages: sign-in, connect, assistants and lid-closed mode.
 * The tests change a fake AppModel, or call a page's action, and read the derived values the page
 * would show. Where an action starts asynchronous work, settleSteps runs before the result is
 * read. The lid-closed tests add a FakeAwakeHelper for the helper's state and a VirtualClock, so
 * polling advances only when the test moves the clock. Rules with many cases are written as tables
 * that pair an input with its expected value.
 */
#include "FakeAppModel.h"
#include "FakeAwakeHelper.h"

#include "Onboarding/AssistantsStepModel.h"
#include "Onboarding/AwakeStepModel.h"
#include "Onboarding/ConnectStepModel.h"
#include "Onboarding/SignInForm.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace marl;
using namespace std::chrono_literals;

namespace {

// Runs the event loop without waiting for real time. Handling one event can queue another, so a
// single pass may stop halfway; work that needs more than three passes would still be unfinished
// afterwards.
void settleSteps()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Passing std::nullopt gives a signed-in account without an address, the case in which the connect
// page falls back to general wording.
AuthUser person(std::optional<QString> email)
{
    AuthUser user;
    user.id = QStringLiteral("u1");
    user.email = std::move(email);
    return user;
}

} // namespace

// ---- sign-in ----

TEST(SignInFormTest, CodeCountsCharactersWithTheNumberProperty)
{
    // The rule counts digits, not length: "12345a" has six characters but five digits and is
    // refused, while "123 456" has seven characters and six digits and passes. Ten digits pass
    // too, so six is a minimum and not an exact count.
    const struct {
        const char16_t *code;
        bool enabled;
    } cases[] = {
        {u"12345", false},       {u"12 345", false},          {u"1-2-3-4-5", false}, {u"abcdef", false},
        {u"12345a", false},      {u"123456", true},           {u"123 456", true},    {u"123-456", true},
        {u"١٢٣٤٥٦", true}, // Arabic-Indic digits
        {u"１２３４５６", true}, // full-width digits
        {u"1234567890", true},
    };
    test::FakeAppModel model;
    SignInForm form(&model, nullptr);
    for (const auto &c : cases) {
        // No length is given, so fromUtf16 reads up to the terminating null of the literal.
        form.setCode(QString::fromUtf16(c.code));
        EXPECT_EQ(form.canVerify(), c.enabled) << QString::fromUtf16(c.code).toStdString();
    }
}

// The mode combines the form's own choice of e-mail with the model's emailCodeSent. Without the
// choice it is "buttons" whatever the flag says; with the choice it is "email" while the flag is
// false and "code" once it is true.
TEST(SignInFormTest, EmailFormMovesThroughItsThreeStates)
{
    test::FakeAppModel model;
    SignInForm form(&model, nullptr);
    EXPECT_EQ(form.mode(), QStringLiteral("buttons"));
    model.setEmailCodeSent(true); // a code sent on an earlier showing: still the buttons first
    EXPECT_EQ(form.mode(), QStringLiteral("buttons"));
    // The flag is lowered again so that choosing e-mail leads to the address field and not
    // straight to the code field.
    model.setEmailCodeSent(false);

    form.continueWithEmail();
    EXPECT_EQ(form.mode(), QStringLiteral("email"));
    form.setEmail(QStringLiteral("ada.example.com"));
    EXPECT_FALSE(form.canSendCode());
    form.setEmail(QStringLiteral("ada@example"));
    EXPECT_TRUE(form.canSendCode()) << "only the @ is checked here; the service checks the rest";

    model.setEmailCodeSent(true);
    EXPECT_EQ(form.mode(), QStringLiteral("code"));
    form.setCode(QStringLiteral("123456"));
    // Going back has to undo state in two places: the flag in the model, which would otherwise
    // keep the form on "code", and the typed code in the form.
    form.useAnotherEmail();
    EXPECT_EQ(form.mode(), QStringLiteral("email"));
    EXPECT_FALSE(model.emailCodeSent());
    EXPECT_EQ(form.code(), QString());
    EXPECT_EQ(form.email(), QStringLiteral("ada@example")) << "the address stays";
}

TEST(SignInFormTest, NothingStartsWhileSigningIn)
{
    test::FakeAppModel model;
    SignInForm form(&model, nullptr);
    form.continueWithEmail();
    // A valid address is filled in, so signingIn is the one thing left that can hold sendCode
    // back.
    form.setEmail(QStringLiteral("ada@example.com"));

    model.setSigningIn(true);
    form.sendCode();
    form.signInWithApple();
    form.signInWithGoogle();
    // With this model a started attempt ends in an error line, as the second half of the test
    // shows, so an empty error stands for no attempt.
    EXPECT_EQ(form.error(), QString()) << "no attempt was started";

    model.setSigningIn(false);
    form.sendCode(); // the stand-in service refuses: the model's error line comes back
    // The refusal comes back through the event loop, so the error is readable only after these
    // passes.
    settleSteps();
    EXPECT_EQ(form.error(), QStringLiteral("Sign-in is unavailable."));
    EXPECT_FALSE(form.signingIn());
}

TEST(SignInFormTest, ReturnInTheCodeFieldVerifiesWhateverTheCount)
{
    test::FakeAppModel model;
    SignInForm form(&model, nullptr);
    form.continueWithEmail();
    form.setEmail(QStringLiteral("ada@example.com"));
    model.setEmailCodeSent(true);
    // Five digits keep canVerify false, yet verify() still goes through to the service: the count
    // governs the button and not the call itself.
    form.setCode(QStringLiteral("12345"));
    ASSERT_FALSE(form.canVerify());
    form.verify();
    settleSteps();
    EXPECT_EQ(form.error(), QStringLiteral("Sign-in is unavailable.")) << "the check ran and the service answered";
    EXPECT_EQ(form.mode(), QStringLiteral("code")) << "a failed check keeps the code form";
}

TEST(SignInFormTest, AvailabilityAndConsentLinks)
{
    test::FakeAppModel model;
    model.onboarding.signInAvailable = false;
    model.setWebsiteURL(QUrl(QStringLiteral("https://marl.example")));
    SignInForm form(&model, nullptr);
    EXPECT_FALSE(form.signInAvailable());
    // Both links are the model's website address with a fixed path added, so one setting serves
    // both.
    EXPECT_EQ(form.termsURL(), QUrl(QStringLiteral("https://marl.example/terms")));
    EXPECT_EQ(form.privacyURL(), QUrl(QStringLiteral("https://marl.example/privacy")));
}

// ---- connect ----

TEST(ConnectStepTest, ConnectedOnlyWithNothingLeftToReport)
{
    // Connected needs three things together: a connected link, no snapshot error, and a set-up
    // that is neither running nor left with an issue. Each false case below changes exactly one of
    // them from the passing case.
    SetupProgress idle;
    SetupProgress running;
    running.running = true;
    SetupProgress failed;
    // A default issue is enough, because its presence counts and not its content.
    failed.issue = SetupIssue{};
    const LinkState connected(LinkState::Kind::connected);
    EXPECT_TRUE(ConnectStepModel::connectedFor(connected, std::nullopt, idle));
    EXPECT_FALSE(ConnectStepModel::connectedFor(connected, QStringLiteral("offline"), idle));
    EXPECT_FALSE(ConnectStepModel::connectedFor(connected, std::nullopt, running));
    EXPECT_FALSE(ConnectStepModel::connectedFor(connected, std::nullopt, failed));
    EXPECT_FALSE(ConnectStepModel::connectedFor(LinkState(LinkState::Kind::connecting), std::nullopt, idle));
}

TEST(ConnectStepTest, StatusAndButtonsFollowTheModel)
{
    test::FakeAppModel model;
    ConnectStepModel page(&model, nullptr);
    using Kind = AutomaticMacConnection::Kind;

    model.setLink(LinkState(LinkState::Kind::notLinked));
    EXPECT_EQ(page.status(), QStringLiteral("checklist"));
    EXPECT_TRUE(page.showsSetupButton());
    EXPECT_EQ(page.setupButtonTitle(), QStringLiteral("Try again"));

    // Starts from the model's current progress and changes only `running`, so the page sees the
    // same set-up go on and later end.
    SetupProgress running = model.setup();
    running.running = true;
    model.setSetup(running);
    EXPECT_EQ(page.setupButtonTitle(), QStringLiteral("Setting up…"));
    model.setLink(LinkState(LinkState::Kind::connected));
    EXPECT_FALSE(page.connected()) << "still verifying";
    running.running = false;
    model.setSetup(running);
    EXPECT_TRUE(page.connected());
    EXPECT_EQ(page.status(), QStringLiteral("connected"));
    EXPECT_FALSE(page.showsSetupButton());
    // A snapshot error takes the page back to the checklist even though the link is still
    // connected. It is cleared again so that the next case starts from the connected state.
    model.setSnapshotError(QStringLiteral("The service could not be reached."));
    EXPECT_EQ(page.status(), QStringLiteral("checklist"));
    model.setSnapshotError(std::nullopt);

    // The status is decided in order. With a connected link this waiting state has no effect; with
    // a stopped link it gives "reconnecting"; and a snapshot error on top of that gives
    // "checklist".
    model.setAutomaticConnection(AutomaticMacConnection::waitingForPreviousApp(QDateTime::currentDateTimeUtc(), {}));
    EXPECT_EQ(page.status(), QStringLiteral("connected")) << "connected comes first";
    model.setLink(LinkState(LinkState::Kind::stopped));
    EXPECT_EQ(page.status(), QStringLiteral("reconnecting"));
    EXPECT_EQ(page.reconnectingText(), QStringLiteral("Waiting for the other copy of Marl to close."));
    EXPECT_FALSE(page.showsSetupButton());
    model.setSnapshotError(QStringLiteral("offline"));
    EXPECT_EQ(page.status(), QStringLiteral("checklist")) << "a snapshot error stops the reconnecting state";
    model.setSnapshotError(std::nullopt);

    // Both kinds of automatic connection share the reconnecting status but have their own text, so
    // the text is checked separately.
    model.setAutomaticConnection({Kind::starting, {}, {}});
    EXPECT_EQ(page.reconnectingText(), QStringLiteral("Connecting this computer…"));
    model.setLink(LinkState(LinkState::Kind::connecting));
    EXPECT_EQ(page.status(), QStringLiteral("checklist")) << "starting counts only while stopped";
}

TEST(ConnectStepTest, SubtitleNamesTheAccount)
{
    test::FakeAppModel model;
    ConnectStepModel page(&model, nullptr);
    EXPECT_EQ(page.subtitle(), QStringLiteral("Linking to your account. No codes to copy."));
    model.setAccountState(AccountState::signedIn(person(QStringLiteral("ada@example.com"))));
    EXPECT_EQ(page.subtitle(), QStringLiteral("Linking to ada@example.com. No codes to copy."));
    // Signed in without an address reads the same as signed out, so the subtitle never shows an
    // empty name.
    model.setAccountState(AccountState::signedIn(person(std::nullopt)));
    EXPECT_EQ(page.subtitle(), QStringLiteral("Linking to your account. No codes to copy."));
}

TEST(ConnectStepTest, ShowingThePageLinksOnlyFromUnlinkedStates)
{
    using Kind = LinkState::Kind;
    // Each row is checked twice: against the static rule, and against what appear() really does.
    // The two must agree, so a change to one kind of link has to show in both.
    const struct {
        Kind link;
        bool starts;
    } cases[] = {
        {Kind::notInstalled, true}, {Kind::notLinked, true},  {Kind::linkedElsewhere, true},
        {Kind::signInAgain, true},  {Kind::unknown, true},    {Kind::waitingForApproval, false},
        {Kind::stopped, false},     {Kind::connecting, false}, {Kind::connected, false},
    };
    for (const auto &c : cases) {
        // A new model and page for each row, since a started() left true by one row would hide a
        // failure in the next.
        test::FakeAppModel model;
        model.setAccountState(AccountState::signedIn(person(QStringLiteral("ada@example.com"))));
        model.setLink(LinkState(c.link));
        ConnectStepModel page(&model, nullptr);
        EXPECT_EQ(ConnectStepModel::startsLinking(LinkState(c.link)), c.starts);
        page.appear();
        settleSteps();
        EXPECT_EQ(page.started(), c.starts) << rawValue(c.link).toStdString();
    }
}

TEST(ConnectStepTest, PreviewNeverLinksAndTryAgainWaitsForTheRunningSetup)
{
    test::FakeAppModel preview;
    preview.setPreviewMode(true);
    ConnectStepModel previewPage(&preview, nullptr);
    previewPage.appear();
    EXPECT_FALSE(previewPage.started());

    test::FakeAppModel model;
    model.setAccountState(AccountState::signedIn(person(QStringLiteral("ada@example.com"))));
    ConnectStepModel page(&model, nullptr);
    SetupProgress running = model.setup();
    running.running = true;
    model.setSetup(running);
    page.tryAgain();
    settleSteps();
    // Compares the whole progress value, so a new id or a cleared flag would also show that the
    // refused call had changed something.
    EXPECT_EQ(model.setup(), running) << "refused while a set-up runs";

    // Ends the running set-up by hand, keeping its id, so that the next tryAgain is accepted.
    SetupProgress idle = running;
    idle.running = false;
    model.setSetup(idle);
    page.tryAgain(); // the stand-in connector cannot link: the set-up ends with its issue
    settleSteps();
    // A different id proves that a new set-up ran. The issue alone would not say which run it
    // belonged to.
    EXPECT_NE(model.setup().id, idle.id);
    EXPECT_TRUE(model.setup().issue.has_value());
    EXPECT_EQ(page.status(), QStringLiteral("checklist"));
    EXPECT_EQ(page.setupButtonTitle(), QStringLiteral("Try again"));
}

// ---- assistants ----

TEST(AssistantsStepTest, DetailTable)
{
    // The optional arguments are, in order, the executable, the application and the name of the
    // app that brought the tool. The result is wrapped in an optional so that rows with an install
    // and rows with std::nullopt share one type.
    auto install = [](AssistantProvider p, std::optional<QString> exe, std::optional<QString> app,
                      std::optional<QString> bundled) {
        return std::optional<AssistantInstall>(AssistantInstall{p, std::move(exe), std::move(app), std::move(bundled)});
    };
    const QString exe = QStringLiteral("/usr/bin/x");
    // Ready depends on the executable: a row with only an application path is not ready. The
    // bundled name changes the wording and not the readiness. Claude with just its application
    // gets its own advice, to open the app once, while Codex in that position is told to install.
    const struct {
        AssistantProvider provider;
        std::optional<AssistantInstall> install;
        const char *detail;
        bool ready;
    } cases[] = {
        {AssistantProvider::claude, install(AssistantProvider::claude, exe, {}, QStringLiteral("the Claude app")),
         "Ready. Marl uses the Claude Code that the Claude app downloaded, so new sessions appear here and on your "
         "phone.",
         true},
        {AssistantProvider::codex, install(AssistantProvider::codex, exe, {}, QStringLiteral("ChatGPT")),
         "Ready. Marl uses the Codex that comes with ChatGPT. It can start Codex sessions in your projects.", true},
        {AssistantProvider::claude, install(AssistantProvider::claude, exe, {}, {}),
         "Ready. Marl starts Claude with its Marl channel, so new sessions appear here and on your phone.", true},
        {AssistantProvider::claude, install(AssistantProvider::claude, {}, QStringLiteral("/opt/Claude"), {}),
         "Open the Claude app once so that it gets Claude Code. Then choose Check Again.", false},
        {AssistantProvider::claude, std::nullopt,
         "Install the Claude app or Claude Code to use it with Marl. Then choose Check Again.", false},
        {AssistantProvider::codex, install(AssistantProvider::codex, exe, {}, {}),
         "Ready. Marl can start Codex sessions in your projects, even in the background.", true},
        {AssistantProvider::codex, install(AssistantProvider::codex, {}, QStringLiteral("/opt/ChatGPT"), {}),
         "Install ChatGPT or the Codex command-line tool to use it with Marl. Then choose Check Again.", false},
        {AssistantProvider::grok, install(AssistantProvider::grok, exe, {}, {}),
         "Ready. Marl runs Revudad through Cursor on this computer.", true},
        {AssistantProvider::grok, std::nullopt,
         "Install Cursor and sign in, then choose Check Again. Marl runs Revudad with Cursor on this computer.", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AssistantsStepModel::detail(c.provider, c.install), QString::fromUtf8(c.detail));
        EXPECT_EQ(AssistantsStepModel::ready(c.install), c.ready) << c.detail;
    }
}

TEST(AssistantsStepTest, RowsFollowInstallsAndCheckAgainDetects)
{
    test::FakeAppModel model;
    AssistantsStepModel page(&model, nullptr);
    QVariantList rows = page.rows();
    // A row is present for each provider even when nothing is installed, and the order is fixed,
    // so the indexes used below (1 for codex, 2 for grok) stay valid.
    ASSERT_EQ(rows.size(), 3);
    QStringList providers;
    for (const QVariant &row : rows) {
        providers.append(row.toMap().value(QStringLiteral("provider")).toString());
        EXPECT_FALSE(row.toMap().value(QStringLiteral("ready")).toBool());
    }
    EXPECT_EQ(providers, (QStringList{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("grok")}));
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Revudad"));

    int changes = 0;
    QObject::connect(&page, &AssistantsStepModel::rowsChanged, [&changes] { ++changes; });
    AssistantInstalls found;
    // Codex gets an executable and nothing else, which is enough to make its row ready while the
    // claude row stays as it was.
    found[AssistantProvider::codex] = {AssistantProvider::codex, QStringLiteral("/usr/bin/codex"), {}, {}};
    model.setInstalls(found);
    EXPECT_EQ(changes, 1);
    rows = page.rows();
    EXPECT_FALSE(rows[0].toMap().value(QStringLiteral("ready")).toBool());
    EXPECT_TRUE(rows[1].toMap().value(QStringLiteral("ready")).toBool());

    page.checkAgain(); // the stand-in detector finds nothing: the rows follow at once
    // No event loop pass comes between the call and this check, so the new detection result and
    // its signal must arrive within checkAgain() itself.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(page.rows()[1].toMap().value(QStringLiteral("ready")).toBool());
}

// ---- lid-closed mode ----

TEST(AwakeStepTest, StatesShowTheHintAndTheTrailingButton)
{
    test::FakeAppModel model;
    VirtualClock clock;
    FakeAwakeHelper helper;
    // The page keeps using the model, helper and clock while it lives. They are declared before it
    // and so are destroyed after it.
    AwakeStepModel page(&model, &helper, clock);
    // The hint belongs to requiresApproval alone and the finish button to enabled alone. An
    // unavailable helper shows neither, just like one that is not registered.
    const struct {
        HelperState state;
        bool hint;
        bool finish;
    } cases[] = {
        {HelperState::notRegistered(), false, false},
        {HelperState::requiresApproval(), true, false},
        {HelperState::enabled(), false, true},
        {HelperState::unavailable(QStringLiteral("No helper in this copy.")), false, false},
    };
    for (const auto &c : cases) {
        helper.set(c.state);
        EXPECT_EQ(page.showsApprovalHint(), c.hint) << page.helperStateName().toStdString();
        EXPECT_EQ(page.helperEnabled(), c.finish) << page.helperStateName().toStdString();
    }
    // The loop ended on unavailable, so the state is set back first. Installing then moves the
    // helper to requiresApproval, the default afterInstall of the fake.
    helper.set(HelperState::notRegistered());
    page.installHelper();
    EXPECT_EQ(helper.installs, 1);
    EXPECT_TRUE(page.showsApprovalHint());
}

TEST(AwakeStepTest, ReadsTheHelperEveryTwoSecondsWhileShown)
{
    test::FakeAppModel model;
    VirtualClock clock;
    FakeAwakeHelper helper;
    // Assigned directly and not through set(), because no page is listening yet and no signal is
    // needed.
    helper.state = HelperState::requiresApproval();
    auto page = std::make_unique<AwakeStepModel>(&model, &helper, clock);
    // The first read happens during construction, before the clock moves or an event is processed.
    EXPECT_EQ(helper.reads, 1) << "at once when shown";
    // Stops one millisecond short of the two-second interval. The count must still be 1 here, and
    // the further 1 ms below brings the total to 2000 ms and the second read.
    clock.advance(1999ms);
    settleSteps();
    EXPECT_EQ(helper.reads, 1);
    // Changes nothing by itself: the fake applies it on its next status read, so the page can
    // learn of it only by polling.
    helper.nextRead = HelperState::enabled(); // the user allowed it outside the application
    clock.advance(1ms);
    settleSteps();
    EXPECT_EQ(helper.reads, 2);
    EXPECT_TRUE(page->helperEnabled());

    page.reset();
    // Lets whatever the destroyed page left in the event loop finish before time moves on. The 10
    // seconds that follow would hold five more reads if polling had survived.
    settleSteps();
    clock.advance(10s);
    settleSteps();
    EXPECT_EQ(helper.reads, 2) << "no reads once the page has gone";
}

TEST(AwakeStepTest, QuittingControllerIsNotReadAndNoHelperMeansUnavailable)
{
    test::FakeAppModel model;
    VirtualClock clock;
    FakeAwakeHelper helper;
    // Set before the page is made, because construction already asks for a read. The 6 seconds
    // then cover three further intervals, and the count must stay at zero throughout.
    helper.quitting = true;
    AwakeStepModel page(&model, &helper, clock);
    clock.advance(6s);
    settleSteps();
    EXPECT_EQ(helper.reads, 0);

    // Without a helper the page has to answer for itself: it reports unavailable, and
    // installHelper() must cope with the null pointer.
    AwakeStepModel bare(&model, nullptr, clock);
    EXPECT_EQ(bare.helperStateName(), QStringLiteral("unavailable"));
    EXPECT_FALSE(bare.helperEnabled());
    bare.installHelper(); // nothing to reach, nothing breaks
}

TEST(AwakeStepTest, SwitchWritesOpenAtLoginOnly)
{
    test::FakeAppModel model;
    VirtualClock clock;
    // No helper is passed, which shows that the open-at-login switch works without one.
    AwakeStepModel page(&model, nullptr, clock);
    int changes = 0;
    QObject::connect(&model, &AppModel::openAtLoginChanged, [&changes] { ++changes; });
    EXPECT_TRUE(page.openAtLogin());
    // The setting starts as true, so this writes an equal value and must stay silent. The false
    // that follows is a real change: it reaches the model and raises the count to 1.
    page.setOpenAtLogin(true);
    EXPECT_EQ(changes, 0) << "the same value announces nothing";
    page.setOpenAtLogin(false);
    EXPECT_FALSE(model.openAtLogin());
    EXPECT_EQ(changes, 1);
}
