/*
 * Checks how the application delegate takes the model through launch, quitting, the end of the
 * session, notification clicks and reopening. Launch starts the updater, and the model starts only
 * when the updater reports this build current. A quit is answered "now" or "later"; after "later"
 * the outcome arrives through the terminationAnswered and quitApproved signals once the event loop
 * has run. The tests therefore attach their spies before they ask, and settle before they count.
 */
#include "ShellFixture.h"

#include "Runtime/Waker.h"
#include "Shell/AppDelegate.h"

#include <QCoroTask>
#include <QSignalSpy>

using marl::AppDelegate;

namespace {

// Takes the pointer by value so that the coroutine's frame shares ownership of the waker while it
// is suspended; a reference could dangle by the time it resumes.
QCoro::Task<void> untilFired(std::shared_ptr<marl::Waker> waker)
{
    co_await marl::wait(std::move(waker));
}

} // namespace

class AppDelegateTest : public ShellFixture
{
protected:
    // Initialised after the base fixture, so the model it refers to already exists, and destroyed
    // before it.
    AppDelegate delegate{model};
};

TEST_F(AppDelegateTest, TheModelStartsOnceTheFirstCheckFindsThisBuildCurrent)
{
    delegate.didFinishLaunching();
    EXPECT_TRUE(model.updates()->started());
    EXPECT_EQ(model.startCalls, 0);
    EXPECT_FALSE(delegate.allowsNewWork()); // not verified yet this launch
    model.updatesCurrent();
    ui().settle();
    EXPECT_EQ(model.startCalls, 1);
    EXPECT_TRUE(delegate.allowsNewWork());
    // A later report that the build is current must not start the model a second time.
    model.updatesCurrent();
    ui().settle();
    EXPECT_EQ(model.startCalls, 1);
    // An offered update withdraws the permission even though the model is already running.
    model.updatesOffer();
    EXPECT_FALSE(delegate.allowsNewWork());
}

TEST_F(AppDelegateTest, NewWorkIsAllowedUntilTheUpdaterStarts)
{
    // Before launch the updater has not started and blocks nothing. Once started, it blocks new
    // work until a check has found the build current.
    EXPECT_TRUE(AppDelegate::allowsNewWork(*model.updates()));
}

TEST_F(AppDelegateTest, AQuitTheModelRefusesKeepsTheApplicationRunning)
{
    model.prepareToQuitSucceeds = false;
    delegate.didFinishLaunching();
    QSignalSpy approved(&delegate, &AppDelegate::quitApproved);
    QSignalSpy answered(&delegate, &AppDelegate::terminationAnswered);
    EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::later);
    ui().settle();
    // Fatal on purpose: at(0) below needs a recorded signal. Its first argument is the answer,
    // false for a refused quit.
    ASSERT_EQ(answered.count(), 1);
    EXPECT_FALSE(answered.at(0).at(0).toBool());
    EXPECT_EQ(approved.count(), 0);
    // A refusal has to undo both quit flags, or the application would go on running as if it were
    // leaving.
    EXPECT_FALSE(delegate.quitting());
    EXPECT_FALSE(model.updates()->quitRequested());
    EXPECT_EQ(model.noticeTone(), QStringLiteral("warning"));
    EXPECT_EQ(model.noticeText(), QStringLiteral("Marl could not finish restoring this computer. Try quitting again."));

    // A second quit runs the whole preparation again.
    model.prepareToQuitSucceeds = true;
    EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::later);
    ui().settle();
    EXPECT_EQ(model.prepareToQuitCalls, 2);
    EXPECT_EQ(approved.count(), 1);
}

TEST_F(AppDelegateTest, RepeatedQuitRequestsRunOnePreparation)
{
    int flushes = 0;
    // The co_return makes this lambda a coroutine; without it the body would have to return a Task
    // itself.
    delegate.flushAnalytics = [&]() -> QCoro::Task<void> {
        ++flushes;
        co_return;
    };
    QSignalSpy approved(&delegate, &AppDelegate::quitApproved);
    EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::later);
    // Asked before the event loop has run, so the first preparation is still pending. The second
    // request joins it: one preparation, one flush and one approval for two calls.
    EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::later);
    ui().settle();
    EXPECT_EQ(model.prepareToQuitCalls, 1);
    EXPECT_EQ(approved.count(), 1);
    EXPECT_EQ(flushes, 1);
    EXPECT_TRUE(model.updates()->quitRequested());
}

TEST_F(AppDelegateTest, TheEndOfTheSessionQuitsAfterThePreparationWhateverAQuitAnswered)
{
    int flushes = 0;
    delegate.flushAnalytics = [&]() -> QCoro::Task<void> {
        ++flushes;
        co_return;
    };
    QSignalSpy approved(&delegate, &AppDelegate::quitApproved);
    model.prepareToQuitSucceeds = false;
    EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::later); // a quit the model refuses
    // The session ends while the refused quit is still pending, and is reported twice. The model
    // is told once and one approval follows, although prepareToQuitSucceeds is still false.
    delegate.sessionEnding();
    delegate.sessionEnding();
    ui().settle();
    EXPECT_EQ(model.sessionEndCalls, 1);
    EXPECT_EQ(approved.count(), 1);
    EXPECT_EQ(flushes, 1);
    EXPECT_TRUE(delegate.quitting());
    EXPECT_TRUE(model.updates()->quitRequested());
}

TEST_F(AppDelegateTest, AModelPreparedForTheUpdateQuitsAtOnce)
{
    model.setPreparedForUpdate(true);
    QSignalSpy approved(&delegate, &AppDelegate::quitApproved);
    EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::now);
    EXPECT_EQ(model.prepareToQuitCalls, 0);
    // Counted without settling: on this path the approval is emitted inside shouldTerminate()
    // itself.
    EXPECT_EQ(approved.count(), 1);
}

TEST_F(AppDelegateTest, TheEndWaitsUntilTheQueuedAnalyticsAreSent)
{
    auto sent = marl::Waker::make();
    // A plain lambda that hands its copy of the waker to untilFired(), so the task does not depend
    // on the lambda's captures.
    delegate.flushAnalytics = [sent] { return untilFired(sent); };
    QSignalSpy approved(&delegate, &AppDelegate::quitApproved);
    QSignalSpy answered(&delegate, &AppDelegate::terminationAnswered);
    EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::later);
    ui().settle();
    // The preparation has already run, so only the unfinished flush can be holding back both
    // signals.
    EXPECT_EQ(model.prepareToQuitCalls, 1);
    EXPECT_EQ(answered.count(), 0);
    EXPECT_EQ(approved.count(), 0);
    sent->fire(0);
    ui().settle();
    ASSERT_EQ(answered.count(), 1);
    EXPECT_TRUE(answered.at(0).at(0).toBool());
    EXPECT_EQ(approved.count(), 1);
}

TEST_F(AppDelegateTest, AnUpdateThatDoesNotRestartPutsThePreparedModelBackToWork)
{
    delegate.didFinishLaunching();
    model.setPreparedForUpdate(true);
    ASSERT_TRUE(model.updates()->onInstallationAbandoned);
    // waitFor() runs an event loop until the task is done, so no settle is needed before the
    // checks.
    QCoro::waitFor(model.updates()->onInstallationAbandoned());
    EXPECT_FALSE(model.preparedForUpdate());
    EXPECT_FALSE(model.preparingToQuit());
}

TEST_F(AppDelegateTest, NotificationClicksOpenTheirPage)
{
    delegate.notificationResponse(QStringLiteral("default"), {{QStringLiteral("page"), QStringLiteral("sessions")}});
    EXPECT_EQ(model.pageName(), QStringLiteral("sessions"));
    EXPECT_EQ(model.showMainWindowCalls, 1);
    // An unknown page changes nothing but still brings up the window, as does a value that is not
    // a string. Three clicks therefore give three window calls and one page change.
    delegate.notificationResponse(QStringLiteral("default"), {{QStringLiteral("page"), QStringLiteral("nowhere")}});
    EXPECT_EQ(model.pageName(), QStringLiteral("sessions"));
    delegate.notificationResponse(QStringLiteral("default"), {{QStringLiteral("page"), 3}}); // not a text
    EXPECT_EQ(model.pageName(), QStringLiteral("sessions"));
    EXPECT_EQ(model.showMainWindowCalls, 3);

    QSignalSpy meeting(&model, &marl::AppModel::meetingNotificationAnswered);
    // Meeting actions are passed on as a signal with the token as its second argument, and leave
    // the window alone: the count stays at 3.
    delegate.notificationResponse(QStringLiteral("meeting.keep"), {{QStringLiteral("meetingActionToken"), QStringLiteral("t1")}});
    delegate.notificationResponse(QStringLiteral("meeting.stop"), {}); // no token: matches nothing
    ASSERT_EQ(meeting.count(), 1);
    EXPECT_EQ(meeting.at(0).at(1).toString(), QStringLiteral("t1"));
    EXPECT_EQ(model.showMainWindowCalls, 3);
}

TEST_F(AppDelegateTest, ReopenWithoutWindowsShowsTheMainWindow)
{
    // The argument says whether windows are showing; only false brings up the main window, while
    // the reply is true either way.
    EXPECT_TRUE(delegate.shouldHandleReopen(true));
    EXPECT_EQ(model.showMainWindowCalls, 0);
    EXPECT_TRUE(delegate.shouldHandleReopen(false));
    EXPECT_EQ(model.showMainWindowCalls, 1);
    EXPECT_FALSE(delegate.shouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, TheTrayBadgeShowsWhileAnythingWantsAttention)
{
    EXPECT_FALSE(model.menuBarBadge());
    const std::function<void(bool)> conditions[] = {
        [&](bool on) { model.setAwakeHolding(on); },
        [&](bool on) { model.setPendingDecisionCount(on ? 1 : 0); },
        [&](bool on) { model.setComputerActive(on); },
        [&](bool on) { model.setMeetingsPhase(on ? QStringLiteral("recording") : QStringLiteral("idle")); },
        [&](bool on) { model.setMeetingsPhase(on ? QStringLiteral("starting") : QStringLiteral("idle")); },
        [&](bool on) { model.setMeetingOfferPresent(on); },
    };
    int index = 0;
    // Each condition is switched off again before the next, so none can hide another that fails to
    // raise the badge. The index names the culprit in a failure: 3 is the "recording" phase.
    for (const auto &set : conditions) {
        QSignalSpy changed(&model, &marl::AppModel::menuBarBadgeChanged);
        set(true);
        EXPECT_TRUE(model.menuBarBadge()) << index;
        EXPECT_GE(changed.count(), 1) << index;
        set(false);
        EXPECT_FALSE(model.menuBarBadge()) << index;
        ++index;
    }
    // A recording that is stopping no longer raises the badge, unlike "starting" and "recording".
    model.setMeetingsPhase(QStringLiteral("stopping"));
    EXPECT_FALSE(model.menuBarBadge());
}

#include "Notifications/FakeNotificationCenter.h"

TEST_F(AppDelegateTest, DesktopNotificationAnswersReachTheDelegate)
{
    marl::FakeNotificationCenter center;
    // The lookup turns a notification's identifier into the data its click carries. An unknown
    // identifier gives an empty map, which still shows the window but selects no page.
    delegate.receiveNotifications(center, [](const QString &identifier) {
        return identifier == QLatin1String("decision-1") ? QVariantMap{{QStringLiteral("page"), QStringLiteral("sessions")}}
                                                         : QVariantMap();
    });
    // Checked straight after the emit, so the answer has to reach the delegate synchronously.
    emit center.actionInvoked(QStringLiteral("decision-1"), marl::NotificationCenter::defaultActionIdentifier);
    EXPECT_EQ(model.pageName(), QStringLiteral("sessions"));
    EXPECT_EQ(model.showMainWindowCalls, 1);
    emit center.actionInvoked(QStringLiteral("other"), marl::NotificationCenter::defaultActionIdentifier);
    EXPECT_EQ(model.showMainWindowCalls, 2);
}
