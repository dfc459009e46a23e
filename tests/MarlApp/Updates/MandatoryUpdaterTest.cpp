// The mandatory updater's state machine, driven through a scripted update framework on the
// virtual clock.
#include "Updates/MandatoryUpdater.h"

#include "Bundle/BundleInfo.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"
#include "Updates/FakeUpdateDriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonObject>

using namespace marl;
using namespace std::chrono_literals;

namespace {

// These texts are compared whole, so a change of wording in the updater, even of the
// single-character ellipsis, has to be repeated here.
const QString checking = QStringLiteral("Checking for updates…");
const QString checkingAgain = QStringLiteral("An update is required. Checking again…");
const QString checkFailed = QStringLiteral("Marl could not check for updates. Try again in a moment.");
const QString requiredFailed = QStringLiteral("The required update could not finish. Try again or install the latest download.");
const QString upToDate = QStringLiteral("Marl is up to date.");
const QString downloading = QStringLiteral("Downloading the required update…");
const QString relaunchFailed
    = QStringLiteral("Marl could not prepare to restart in the background. Try again or download the installer.");

// The answer is a parameter, so it lives in the coroutine's own frame and does not depend on the
// lambda that made the call still existing.
QCoro::Task<bool> answerNow(bool ready)
{
    co_return ready;
}

// Holding the waker by value keeps it alive while the coroutine is suspended. A wake value of 1
// gives true and any other value gives false.
QCoro::Task<bool> answerWhenWoken(std::shared_ptr<Waker> waker)
{
    co_return co_await wait(waker) == 1;
}

// Serves both as the required-update callback and, in a later test, as the abandoned-installation
// one. The counter is reached through a pointer, so it must outlive the call.
QCoro::Task<> countRequired(int *count)
{
    ++*count;
    co_return;
}

// Taking a Result lets callers pass either an UpdateRelaunch or a failUser error, and gives both
// branches of a helper lambda the same return type, which its type deduction needs.
QCoro::Task<Result<UpdateRelaunch>> relaunchWith(Result<UpdateRelaunch> result)
{
    co_return result;
}

// The build is the value that the updater's required build is checked against; the display version
// is what version() reports.
UpdateItem item(const QString &build, const QString &version = QStringLiteral("2.0"))
{
    UpdateItem offered;
    offered.versionString = build;
    offered.displayVersionString = version;
    return offered;
}

// A slot for the framework's reply. An empty optional means that nobody has answered yet, which is
// how the tests tell a held reply from a dismissed one.
struct HeldReply
{
    // Shared, so that copies of this struct and the callbacks it hands out all see the same slot.
    std::shared_ptr<std::optional<UpdateChoice>> choice = std::make_shared<std::optional<UpdateChoice>>();
    std::function<void(UpdateChoice)> reply()
    {
        // The callback owns a share of the slot and may run after this struct is gone. A second
        // answer would overwrite the first, so the slot shows the latest choice and not how many
        // were given.
        return [choice = choice](UpdateChoice c) { *choice = c; };
    }
};

// Each test gets its own clock, storage and counters. A test may build several updaters in turn,
// and these then share that state: a build recorded by one is found by the next.
class Updater : public ::testing::Test
{
protected:
    void make(const QString &installed = QStringLiteral("118"))
    {
        // The new updater is constructed before the assignment destroys the old one, so both exist
        // for a moment on the same clock and storage. The factory is given the address of driver,
        // through which the tests reach the fake framework.
        updater = std::make_unique<MandatoryUpdater>(BundleInfo(QJsonObject{{BundleInfo::buildKey, installed}}),
                                                     defaults, clock, FakeUpdateDriver::factory(&driver));
        // The counters are not reset here, so they add up over all updaters made within one test.
        updater->onCurrent = [this] { ++currentCalls; };
        updater->onRequired = [this] { return countRequired(&requiredCalls); };
    }

    void startUpdater()
    {
        // Replaces the updater, so hooks such as prepareInstallation must be set after this call;
        // those set earlier went with the old object.
        make();
        updater->start();
    }

    // A preparation that answers once the returned waker fires (1: ready).
    std::shared_ptr<Waker> prepareWhenWoken()
    {
        // The hook and the caller share one waker, so a test can choose whether the deadline, a
        // dismissal or a quit comes before the answer.
        auto waker = Waker::make();
        updater->prepareInstallation = [waker] { return answerWhenWoken(waker); };
        return waker;
    }

    void settle()
    {
        // Several passes let work that a resumed coroutine queues run as well. This does not move
        // the virtual clock; timers need clock.advance.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void reportCurrent(NoUpdateReason reason = NoUpdateReason::onLatestVersion)
    {
        // The reason decides the outcome: the default confirms that the installed build is
        // current, while the unknown reason counts as a failed check.
        driver->userDriver.noUpdateFound({UpdateError::noUpdateFound, {}, reason}, {});
    }

    // The framework's offer, by the delegate and then the user driver; returns the reply given.
    std::optional<UpdateChoice> offer(const UpdateItem &offered, UpdateStage stage = UpdateStage::notDownloaded)
    {
        // The slot is read as soon as updateFound returns, so the result is empty when the updater
        // keeps the reply for later. An answer given after that is not seen by the caller.
        HeldReply held;
        driver->delegate.validUpdateFound(offered);
        driver->userDriver.updateFound(offered, UpdateState{stage}, held.reply());
        return *held.choice;
    }

    // Offers a build, downloads it and asks to install: the updater then holds the reply.
    HeldReply readyToInstall(const QString &build = QStringLiteral("120"))
    {
        // The build has to be acceptable to the updater, such as 120 over the installed 118;
        // otherwise the offer is dismissed and this expectation fails in the calling test.
        EXPECT_EQ(offer(item(build)), UpdateChoice::install);
        HeldReply held;
        driver->userDriver.readyToInstall(held.reply());
        return held;
    }

    // Members are destroyed in reverse order, so the updater goes before the storage and the clock
    // it was built with. Keep it declared after them.
    VirtualClock clock;
    MemoryUserDefaults defaults;
    FakeUpdateDriver *driver = nullptr;
    std::unique_ptr<MandatoryUpdater> updater;
    int currentCalls = 0;
    int requiredCalls = 0;
};

TEST_F(Updater, EveryLaunchStartsBlockedUntilTheFirstConfirmationReleasesItOnce)
{
    make();
    EXPECT_FALSE(updater->started());
    EXPECT_TRUE(updater->blocksWork());
    EXPECT_EQ(updater->message(), checking);
    // The second start must change nothing: the framework is started once and one check is made.
    updater->start();
    updater->start();
    EXPECT_EQ(driver->starts, 1);
    EXPECT_EQ(driver->checks, 1);
    EXPECT_TRUE(updater->checkingFeed());
    EXPECT_EQ(currentCalls, 0);

    reportCurrent();
    EXPECT_EQ(currentCalls, 1);
    EXPECT_FALSE(updater->blocksWork());
    EXPECT_FALSE(updater->checkingFeed());
    EXPECT_EQ(updater->message(), upToDate);

    // The periodic check comes after 900 s. It is answered here with the other reason that leaves
    // the application released, and the next period still brings a third check, while onCurrent
    // stays at one call.
    clock.advance(900s);
    EXPECT_EQ(driver->checks, 2);
    reportCurrent(NoUpdateReason::onNewerThanLatestVersion);
    clock.advance(900s);
    EXPECT_EQ(driver->checks, 3);
    EXPECT_EQ(currentCalls, 1);
}

TEST_F(Updater, AStoredRequiredBuildIsUsedOnlyWhenNewer)
{
    // 117 is below the installed 118, so it imposes nothing, yet it is expected to stay in
    // storage. The second half uses 120, which is above 118 and changes the opening message.
    defaults.setValue(MandatoryUpdater::requiredBuildKey, QStringLiteral("117"));
    make();
    EXPECT_EQ(updater->policy().requiredBuild(), std::nullopt);
    updater->start();
    EXPECT_EQ(updater->message(), checking);
    EXPECT_EQ(defaults.string(MandatoryUpdater::requiredBuildKey), QStringLiteral("117"));

    defaults.setValue(MandatoryUpdater::requiredBuildKey, QStringLiteral("120"));
    make();
    EXPECT_EQ(updater->policy().requiredBuild(), QStringLiteral("120"));
    updater->start();
    EXPECT_EQ(updater->message(), checkingAgain);
}

TEST_F(Updater, AFailedCheckKeepsStartupBlockedUntilALaterConfirmation)
{
    // One updater goes through all the cases, so each check also shows that the failure left by
    // the case before has been cleared.
    startUpdater();
    std::vector<QString> outcomes;
    const struct {
        const char *name;
        std::function<void()> failure;
        bool fails;
    } cases[] = {
        {"updater error", [&] { driver->userDriver.updaterError({1, {}, {}}, {}); }, true},
        {"no update, unknown reason", [&] { reportCurrent(NoUpdateReason::unknown); }, true},
        {"no update, no reason", [&] { driver->userDriver.noUpdateFound({UpdateError::noUpdateFound, {}, {}}, {}); },
         true},
        {"abort with another code", [&] { driver->delegate.abortedWithError({7, {}, {}}); }, true},
        {"abort meaning no update", [&] { driver->delegate.abortedWithError({UpdateError::noUpdateFound, {}, {}}); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        updater->check([&](QString outcome) { outcomes.push_back(outcome); });
        c.failure();
        EXPECT_EQ(updater->failed(), c.fails);
        // An abort that means no update is neither a failure nor a confirmation. The check may
        // still be open after it, so its outcome and checkingFeed are not examined, but work must
        // stay blocked.
        if (c.fails) {
            EXPECT_EQ(updater->message(), checkFailed);
            EXPECT_EQ(outcomes, std::vector<QString>{MandatoryUpdater::outcomeFailed});
            EXPECT_FALSE(updater->checkingFeed());
        }
        EXPECT_EQ(currentCalls, 0);
        EXPECT_TRUE(updater->blocksWork());
    }
    // The last case left its check without a result, and a new check must still be able to lead to
    // the confirmation that releases startup.
    updater->check();
    EXPECT_FALSE(updater->failed());
    reportCurrent();
    EXPECT_EQ(currentCalls, 1);
}

TEST_F(Updater, AFrameworkThatCannotStartLeavesStartupBlockedWithoutPeriodicChecks)
{
    // Built by hand because make() has no way to give the factory a start failure.
    updater = std::make_unique<MandatoryUpdater>(BundleInfo(QJsonObject{{BundleInfo::buildKey, QStringLiteral("118")}}),
                                                 defaults, clock,
                                                 FakeUpdateDriver::factory(&driver, failUser(QStringLiteral("no"))));
    updater->start();
    EXPECT_TRUE(updater->started());
    EXPECT_TRUE(updater->failed());
    EXPECT_EQ(updater->message(), checkFailed);
    // 3600 s would hold four periods of 900 s, so a periodic timer set despite the failed start
    // would show up as a check.
    clock.advance(3600s);
    EXPECT_EQ(driver->checks, 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(Updater, CheckReceiversAreOneShotAndABusyFrameworkIsLeftAlone)
{
    make();
    int first = 0;
    int second = 0;
    updater->check([&](QString) { ++first; }); // before start: nothing
    updater->start();
    // The one check counted below is the one made by start(). The receiver passed while the
    // framework is busy is dropped and does not wait for a later result.
    driver->busy = true;
    updater->check([&](QString) { ++first; });
    EXPECT_EQ(driver->checks, 1);
    driver->busy = false;
    // The next call replaces this receiver before any result arrives, which is why first stays 0.
    updater->check([&](QString) { ++first; });
    updater->check([&](QString outcome) {
        ++second;
        EXPECT_EQ(outcome, MandatoryUpdater::outcomeCurrent);
    });
    reportCurrent();
    // The second report finds no receiver left, so second stays at 1.
    reportCurrent();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(Updater, OfferedBuildsAreRecordedOnlyWhenNewerThanWhatIsKnown)
{
    startUpdater();
    std::vector<QString> outcomes;
    updater->check([&](QString outcome) { outcomes.push_back(outcome); });
    EXPECT_EQ(offer(item(QStringLiteral("120"))), UpdateChoice::install);
    EXPECT_EQ(outcomes, std::vector<QString>{MandatoryUpdater::outcomeAvailable});
    EXPECT_EQ(defaults.string(MandatoryUpdater::requiredBuildKey), QStringLiteral("120"));
    EXPECT_EQ(updater->message(), downloading);
    EXPECT_EQ(updater->version(), QStringLiteral("2.0"));

    // Builds compare as numbers: 0119 is 119, below the required 120, and 0120 is equal to it
    // though its text differs. Both are dismissed and the recorded 120 stays.
    for (const QString &build : {QStringLiteral("0119"), QStringLiteral("0120")}) {
        SCOPED_TRACE(build.toStdString());
        EXPECT_EQ(offer(item(build)), UpdateChoice::dismiss);
        EXPECT_EQ(updater->policy().requiredBuild(), QStringLiteral("120"));
        EXPECT_TRUE(updater->failed());
        EXPECT_EQ(updater->message(), requiredFailed);
    }
    // 1000 is greater than 120 as a number but sorts before it as text, so this fails if builds
    // are ever compared as strings.
    EXPECT_EQ(offer(item(QStringLiteral("1000"))), UpdateChoice::install);
    EXPECT_EQ(defaults.string(MandatoryUpdater::requiredBuildKey), QStringLiteral("1000"));

    // One build is not a number and the other equals the installed one. Storage is emptied and the
    // updater remade for each, so no required build is known and the message is that of a failed
    // check, not of a failed required update.
    for (const QString &build : {QStringLiteral("12a"), QStringLiteral("118")}) {
        SCOPED_TRACE(build.toStdString());
        defaults.remove(MandatoryUpdater::requiredBuildKey);
        startUpdater();
        EXPECT_EQ(offer(item(build)), UpdateChoice::dismiss);
        EXPECT_EQ(updater->policy().requiredBuild(), std::nullopt);
        EXPECT_FALSE(defaults.contains(MandatoryUpdater::requiredBuildKey));
        EXPECT_TRUE(updater->failed());
        EXPECT_EQ(updater->message(), checkFailed);
    }

    // 130 would be accepted as a build; it is the informationOnly flag alone that has it
    // dismissed.
    UpdateItem announcement = item(QStringLiteral("130"));
    announcement.informationOnly = true;
    startUpdater();
    EXPECT_EQ(offer(announcement), UpdateChoice::dismiss);
    EXPECT_TRUE(updater->failed());
}

TEST_F(Updater, TheSameDisplayVersionAnnouncesTheRequiredUpdateOnce)
{
    startUpdater();
    // The first two offers share display version 2.0 and count once; 2.1 brings the count to 2.
    // Being announced does not release the application.
    offer(item(QStringLiteral("120"), QStringLiteral("2.0")));
    offer(item(QStringLiteral("120"), QStringLiteral("2.0")));
    settle();
    EXPECT_EQ(requiredCalls, 1);
    offer(item(QStringLiteral("121"), QStringLiteral("2.1")));
    settle();
    EXPECT_EQ(requiredCalls, 2);
    EXPECT_TRUE(updater->blocksWork());
}

TEST_F(Updater, DownloadProgressFollowsTheExpectedLength)
{
    startUpdater();
    offer(item(QStringLiteral("120")));
    // Without an expected length there is no fraction to show, so progress stays empty although 40
    // bytes have arrived.
    driver->userDriver.downloadStarted({});
    driver->userDriver.dataReceived(40);
    EXPECT_EQ(updater->progress(), std::nullopt);
    // A new download starts its count from zero: 50 of 100 gives 0.5, whereas carrying over the
    // earlier 40 would give 0.9.
    driver->userDriver.downloadStarted({});
    driver->userDriver.expectedContentLength(100);
    driver->userDriver.dataReceived(50);
    EXPECT_EQ(updater->progress(), 0.5);
    // Added to the 50 already received, this makes 150 of 100, and progress must still not go
    // above 1.0.
    driver->userDriver.dataReceived(100);
    EXPECT_EQ(updater->progress(), 1.0);
    driver->userDriver.extractionStarted();
    EXPECT_EQ(updater->progress(), std::nullopt);
    EXPECT_EQ(updater->message(), QStringLiteral("Verifying the update…"));
    driver->userDriver.installing(true, {});
    EXPECT_EQ(updater->message(), QStringLiteral("Installing the update. Marl will restart."));
}

TEST_F(Updater, APreparedApplicationStartsTheHelperCommitsAndQuits)
{
    startUpdater();
    int prepared = 0;
    std::vector<QString> builds;
    int commits = 0;
    int quits = 0;
    // These hooks capture locals by reference, so the attempt has to finish within the test;
    // settle() below runs it to its end.
    updater->prepareInstallation = [&] {
        ++prepared;
        return answerNow(true);
    };
    updater->startRelaunchHelper = [&](QString build) {
        builds.push_back(build);
        UpdateRelaunch relaunch;
        relaunch.commit = [&]() -> Result<> {
            ++commits;
            return {};
        };
        relaunch.cancel = [] { FAIL() << "cancelled"; };
        return relaunchWith(relaunch);
    };
    updater->quitForBackgroundUpdate = [&] { ++quits; };

    HeldReply held = readyToInstall();
    settle();
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(builds, std::vector<QString>{QStringLiteral("120")});
    EXPECT_EQ(commits, 1);
    // The framework is answered with dismiss, not install, on the path where the helper has been
    // committed and the application quits.
    EXPECT_EQ(*held.choice, UpdateChoice::dismiss);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(updater->hasInstallationReply());
    EXPECT_EQ(updater->message(), QStringLiteral("Installing the update. Marl will restart in the background."));
    EXPECT_FALSE(updater->preparingInstallation());
    EXPECT_FALSE(updater->installationRunning());
    // The deadline went with the attempt.
    clock.advance(60s);
    EXPECT_FALSE(updater->failed());
}

TEST_F(Updater, AnApplicationThatStaysBusyIsAskedEveryFiveSecondsUntilTheDeadline)
{
    startUpdater();
    int prepared = 0;
    updater->prepareInstallation = [&] {
        ++prepared;
        return answerNow(false);
    };
    // The text carries the current count, so the messages below show that the blocker is asked
    // again after each refusal and not remembered from the first.
    updater->installationBlocker = [&]() -> std::optional<QString> {
        return QStringLiteral("A dictation is still running (%1).").arg(prepared);
    };
    updater->startRelaunchHelper = [](QString) -> QCoro::Task<Result<UpdateRelaunch>> {
        ADD_FAILURE() << "the helper must not start";
        return relaunchWith(failUser(QStringLiteral("no")));
    };
    HeldReply held = readyToInstall();
    settle();
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(updater->message(), QStringLiteral("A dictation is still running (1)."));
    clock.advance(5s);
    EXPECT_EQ(prepared, 2);
    EXPECT_EQ(updater->message(), QStringLiteral("A dictation is still running (2)."));
    // The questions come at 0, 5, 10, 15, 20 and 25 s, which makes six. The next 5 s reach the 30
    // s deadline, and the attempt fails with the sixth text.
    clock.advance(20s);
    EXPECT_EQ(prepared, 6);
    EXPECT_FALSE(updater->failed());
    clock.advance(5s);
    settle();
    EXPECT_TRUE(updater->failed());
    EXPECT_EQ(updater->message(), QStringLiteral("A dictation is still running (6). Finish that step, then try "
                                                 "again. You can also download the installer."));
    EXPECT_FALSE(updater->installationRunning());
    // The deadline ends the attempt but neither answers nor drops the framework's reply; the retry
    // below depends on it.
    EXPECT_TRUE(updater->hasInstallationReply());
    EXPECT_EQ(*held.choice, std::nullopt);
    clock.advance(60s);
    // The bound of 7 leaves room for one more question falling on the deadline itself. Without the
    // deadline, 60 s more would add about twelve.
    EXPECT_LE(prepared, 7);

    // A retry starts a new attempt instead of a check.
    const int checks = driver->checks;
    int receiver = 0;
    // With a reply still held, check() resumes the installation. The framework is not asked again,
    // and the receiver gets no outcome.
    updater->check([&](QString) { ++receiver; });
    settle();
    EXPECT_EQ(driver->checks, checks);
    EXPECT_EQ(receiver, 0);
    EXPECT_TRUE(updater->installationRunning());
    EXPECT_FALSE(updater->failed());
}

TEST_F(Updater, WithoutABlockerTextTheDeadlineSaysPreparationIsUnfinished)
{
    startUpdater();
    // No installationBlocker is set and the preparation is still suspended at 30 s, so the general
    // text is used.
    auto waker = prepareWhenWoken();
    readyToInstall();
    EXPECT_TRUE(updater->preparingInstallation());
    clock.advance(30s);
    settle();
    EXPECT_TRUE(updater->failed());
    EXPECT_EQ(updater->message(), QStringLiteral("Marl has not finished preparing to restart. Finish that step, then "
                                                 "try again. You can also download the installer."));
    // The preparation answering late (after the cancelled attempt) ends the attempt quietly.
    waker->fire(1);
    settle();
    EXPECT_FALSE(updater->installationRunning());
    EXPECT_FALSE(updater->preparingInstallation());
    EXPECT_TRUE(updater->failed());
}

TEST_F(Updater, FailuresToStartOrCommitTheHelperKeepTheReplyForARetry)
{
    // The second pass starts with 120 in storage from the first, so readyToInstall() here also
    // relies on an offer of exactly the stored build being accepted.
    for (const bool commitFails : {false, true}) {
        SCOPED_TRACE(commitFails ? "commit fails" : "start fails");
        startUpdater();
        int cancels = 0;
        int quits = 0;
        updater->prepareInstallation = [] { return answerNow(true); };
        updater->quitForBackgroundUpdate = [&] { ++quits; };
        updater->startRelaunchHelper = [&, commitFails](QString) {
            if (!commitFails)
                return relaunchWith(failUser(QStringLiteral("did not confirm")));
            UpdateRelaunch relaunch;
            relaunch.commit = []() -> Result<> { return failUser(QStringLiteral("Broken pipe")); };
            // Counted to show that a failed commit is not followed by cancel; the expected count
            // is 0 in both passes.
            relaunch.cancel = [&] { ++cancels; };
            return relaunchWith(relaunch);
        };
        HeldReply held = readyToInstall();
        settle();
        EXPECT_TRUE(updater->failed());
        EXPECT_EQ(updater->message(), relaunchFailed);
        // The reply stays held and unanswered, and the application does not quit, so another
        // attempt remains possible.
        EXPECT_TRUE(updater->hasInstallationReply());
        EXPECT_EQ(*held.choice, std::nullopt);
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(cancels, 0);
        EXPECT_FALSE(updater->installationRunning());
    }
}

TEST_F(Updater, APreparedApplicationThatDoesNotRestartGoesBackToWork)
{
    // Once the preparation has answered ready, the application has stopped its services. If no
    // restart follows, onInstallationAbandoned must run exactly once; if it restarts or is
    // quitting anyway, it must not run.
    enum class Ending { helperNotStarted, commitFails, deadlineAfterReady, dismissedAfterReady, quitting, restarts };
    for (const Ending ending : {Ending::helperNotStarted, Ending::commitFails, Ending::deadlineAfterReady,
                                Ending::dismissedAfterReady, Ending::quitting, Ending::restarts}) {
        SCOPED_TRACE(int(ending));
        startUpdater();
        int recoveries = 0;
        updater->onInstallationAbandoned = [&] { return countRequired(&recoveries); };
        updater->quitForBackgroundUpdate = [] {};
        updater->startRelaunchHelper = [ending](QString) {
            if (ending == Ending::helperNotStarted)
                return relaunchWith(failUser(QStringLiteral("did not confirm")));
            UpdateRelaunch relaunch;
            relaunch.commit = [ending]() -> Result<> {
                if (ending == Ending::commitFails)
                    return failUser(QStringLiteral("Broken pipe"));
                return {};
            };
            relaunch.cancel = [] {};
            return relaunchWith(relaunch);
        };
        // The waker holds the ready answer back, so the deadline, dismissal or quit below takes
        // place while the preparation is still pending, and ready arrives afterwards.
        auto waker = prepareWhenWoken();
        readyToInstall();
        settle();
        // The attempt has already failed when ready arrives. That late answer must still lead to
        // recovery, because the services are stopped by then.
        if (ending == Ending::deadlineAfterReady)
            clock.advance(30s);
        if (ending == Ending::dismissedAfterReady)
            driver->userDriver.dismissInstallation();
        if (ending == Ending::quitting)
            updater->setQuitRequested(true);
        waker->fire(1); // the application is prepared: its services are stopped
        settle();
        const bool restarts = ending == Ending::restarts || ending == Ending::quitting;
        // For example, commitFails expects 1, since the application lives on, and quitting expects
        // 0, since bringing services back would work against the quit.
        EXPECT_EQ(recoveries, restarts ? 0 : 1);
    }
}

TEST_F(Updater, WithoutAPreparationCallbackTheUserIsSentToTheInstaller)
{
    startUpdater();
    // No prepareInstallation is set, so nothing can say that the application is ready. The attempt
    // must fail at once instead of waiting for the deadline.
    readyToInstall();
    settle();
    EXPECT_TRUE(updater->failed());
    EXPECT_EQ(updater->message(),
              QStringLiteral("Marl could not prepare the update. Download the installer to update manually."));
}

TEST_F(Updater, ADismissalStopsTheAttemptAndLateResultsChangeNothing)
{
    startUpdater();
    auto waker = Waker::make();
    int helperStarts = 0;
    updater->prepareInstallation = [waker] { return answerWhenWoken(waker); };
    updater->startRelaunchHelper = [&](QString) {
        ++helperStarts;
        return relaunchWith(failUser(QStringLiteral("no")));
    };
    readyToInstall();
    // Taken before the dismissal: the late answer and the 60 s that follow, which go past the 30 s
    // deadline, must leave this text as it is.
    const QString message = updater->message();
    driver->userDriver.dismissInstallation();
    EXPECT_FALSE(updater->preparingInstallation());
    EXPECT_FALSE(updater->hasInstallationReply());
    waker->fire(1);
    settle();
    clock.advance(60s);
    EXPECT_EQ(helperStarts, 0);
    EXPECT_EQ(updater->message(), message);
    EXPECT_FALSE(updater->failed());
}

TEST_F(Updater, ASecondReadyRequestIsIgnoredAndNeverAnswered)
{
    startUpdater();
    auto waker = prepareWhenWoken();
    HeldReply first = readyToInstall();
    HeldReply second;
    driver->userDriver.readyToInstall(second.reply());
    UpdateItem prepared = item(QStringLiteral("120"));
    HeldReply third;
    // A repeated request can also come as an offer in the installing stage. Neither it nor the
    // second readyToInstall may replace the first reply, which is the one that gets answered.
    driver->userDriver.updateFound(prepared, UpdateState{UpdateStage::installing}, third.reply());
    // Setting the helper this late is enough, because it is needed only after the preparation
    // answers, and that waits for the waker.
    updater->startRelaunchHelper = [](QString) {
        UpdateRelaunch relaunch;
        relaunch.commit = []() -> Result<> { return {}; };
        relaunch.cancel = [] {};
        return relaunchWith(relaunch);
    };
    updater->quitForBackgroundUpdate = [] {};
    waker->fire(1);
    settle();
    EXPECT_EQ(*first.choice, UpdateChoice::dismiss);
    EXPECT_EQ(*second.choice, std::nullopt);
    EXPECT_EQ(*third.choice, std::nullopt);
}

TEST_F(Updater, AnOfferAlreadyPreparedGoesStraightToInstallation)
{
    startUpdater();
    int prepared = 0;
    updater->prepareInstallation = [&] {
        ++prepared;
        return answerNow(false);
    };
    // In the installing stage there is nothing to download, so the updater keeps the reply and the
    // immediate result is empty. The preparation is then asked without a separate readyToInstall.
    EXPECT_EQ(offer(item(QStringLiteral("120")), UpdateStage::installing), std::nullopt);
    settle();
    EXPECT_TRUE(updater->hasInstallationReply());
    EXPECT_EQ(prepared, 1);
}

TEST_F(Updater, ABackgroundFinishWithoutARequiredBuildFailsTheCheck)
{
    startUpdater();
    int helperStarts = 0;
    updater->prepareInstallation = [] { return answerNow(true); };
    updater->startRelaunchHelper = [&](QString) {
        ++helperStarts;
        return relaunchWith(failUser(QStringLiteral("no")));
    };
    HeldReply held;
    // No offer came first, so there is no build to hand to the helper. Although the preparation
    // answers ready, the helper must not start.
    driver->userDriver.readyToInstall(held.reply());
    settle();
    EXPECT_EQ(helperStarts, 0);
    EXPECT_TRUE(updater->failed());
    EXPECT_EQ(updater->message(), checkFailed);
}

TEST_F(Updater, NoAttemptStartsWhileTheApplicationIsQuitting)
{
    startUpdater();
    int prepared = 0;
    updater->prepareInstallation = [&] {
        ++prepared;
        return answerNow(false);
    };
    updater->setQuitRequested(true);
    // The reply arrives during the quit and is kept without a question to the application. After
    // the flag is cleared, beginInstallation() uses that same reply, so prepared goes from 0 to 1.
    readyToInstall();
    settle();
    EXPECT_EQ(prepared, 0);
    // The delegate resumes after a cancelled termination.
    updater->setQuitRequested(false);
    updater->beginInstallation();
    settle();
    EXPECT_EQ(prepared, 1);
}

TEST_F(Updater, AWithdrawnRequiredBuildNoLongerLocksTheApplication)
{
    defaults.setValue(MandatoryUpdater::requiredBuildKey, QStringLiteral("120"));
    startUpdater();
    EXPECT_EQ(updater->message(), checkingAgain);
    std::vector<QString> outcomes;
    updater->check([&](QString outcome) { outcomes.push_back(outcome); });
    // A confirmation overrides the stored 120: the requirement is removed from memory and from
    // storage, so a later launch does not start out locked by it.
    reportCurrent();
    EXPECT_EQ(currentCalls, 1);
    EXPECT_FALSE(updater->blocksWork());
    EXPECT_EQ(updater->policy().requiredBuild(), std::nullopt);
    EXPECT_FALSE(defaults.contains(MandatoryUpdater::requiredBuildKey));
    EXPECT_EQ(updater->message(), upToDate);
    EXPECT_EQ(outcomes, std::vector<QString>{MandatoryUpdater::outcomeCurrent});
}

} // namespace

// Standing outside the unnamed namespace makes no difference to the fixture, whose name is still
// visible in the rest of this file.
TEST_F(Updater, AnUpdaterThatGoesAwayLeavesNothingWaitingOnTheClock)
{
    startUpdater();
    updater->prepareInstallation = [] { return answerNow(false); }; // busy: asked again every 5 s
    HeldReply held = readyToInstall();
    settle();
    // The periodic check, the installation's next question and its deadline.
    EXPECT_EQ(clock.pendingTimers(), 3);
    // Destruction must cancel all three timers itself; a timer left behind could fire into an
    // object that no longer exists.
    updater.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    settle(); // the cancelled waits resume and end
    // Long enough to pass the 5 s question, the 30 s deadline and the 900 s check, had one of them
    // survived.
    clock.advance(3600s);
    EXPECT_EQ(*held.choice, std::nullopt) << "nothing answers for an updater that is gone";
}
