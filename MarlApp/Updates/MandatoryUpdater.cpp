/*
 * Turns the callbacks of an update driver into observable state that can block work, and carries a
 * required update from the first check to quitting the application. start() creates the driver and
 * checks at once, then a coroutine repeats the check; the driver's answers end in found(),
 * current() or fail(). When the driver offers to install, its reply is stored and
 * beginInstallation() starts two coroutines, one preparing the application and one timing it, both
 * tied to a generation number. The stored reply is answered after the relaunch helper has been
 * committed, just before quitting. The coroutines hold the updater through a QPointer, so they
 * must test it again after a wait.
 */
#include "Updates/MandatoryUpdater.h"

#include "Bundle/BundleInfo.h"
#include "Defaults/UserDefaults.h"
#include "Updates/LinuxUpdateDriver.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace marl {

namespace {

const QString checkingText = QStringLiteral("Checking for updates…");
const QString checkingAgainText = QStringLiteral("An update is required. Checking again…");
const QString checkFailedText = QStringLiteral("Marl could not check for updates. Try again in a moment.");
const QString requiredFailedText
    = QStringLiteral("The required update could not finish. Try again or install the latest download.");
const QString upToDateText = QStringLiteral("Marl is up to date.");
const QString downloadingText = QStringLiteral("Downloading the required update…");
const QString verifyingText = QStringLiteral("Verifying the update…");
const QString finishingText = QStringLiteral("Finishing active tasks before restarting…");
const QString waitingText = QStringLiteral("Waiting for active tasks to finish before restarting…");
const QString backgroundText = QStringLiteral("Installing the update. Marl will restart in the background.");
const QString installingText = QStringLiteral("Installing the update. Marl will restart.");
const QString noPreparationText
    = QStringLiteral("Marl could not prepare the update. Download the installer to update manually.");
const QString notPreparedText = QStringLiteral("Marl has not finished preparing to restart.");
// Starts with a space because it is appended directly to the blocker text or to notPreparedText.
const QString deadlineSuffix = QStringLiteral(" Finish that step, then try again. You can also download the installer.");
const QString relaunchFailedText
    = QStringLiteral("Marl could not prepare to restart in the background. Try again or download the installer.");

// A required build stored by an earlier run is handed to the policy, so the requirement survives a
// restart until current() removes the record. A bundle without a build entry counts as build 0.
RequiredUpdatePolicy initialPolicy(const BundleInfo &bundle, const UserDefaults &defaults)
{
    const QString installed = bundle.string(BundleInfo::buildKey).value_or(QStringLiteral("0"));
    return RequiredUpdatePolicy(installed, defaults.string(MandatoryUpdater::requiredBuildKey));
}

} // namespace

MandatoryUpdater::MandatoryUpdater(const BundleInfo &bundle, UserDefaults &defaults, Clock &clock,
                                   UpdateDriverFactory driverFactory, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_clock(clock),
      m_driverFactory(driverFactory ? std::move(driverFactory) : LinuxUpdateDriver::factory(bundle)),
      m_policy(initialPolicy(bundle, defaults)),
      m_message(checkingText)
{
    // Both defaults sit in public members and can be replaced after construction.
    // finishInBackground() looks at them when it needs them and copes with either being empty.
    startRelaunchHelper = [](QString build) { return UpdateRelaunch::start(std::move(build)); };
    quitForBackgroundUpdate = [] { QCoreApplication::quit(); };
}

// Running tasks hold the updater weakly: when they wake they find it gone and end. Cancelling them
// here would wake them later on a clock that may be gone by then.
MandatoryUpdater::~MandatoryUpdater()
{
    // The periodic check and an installation in progress wait on the clock: they end here.
    m_lifetime.cancel();
    if (m_installation)
        m_installation->cancel();
    if (m_installationDeadline)
        m_installationDeadline->cancel();
}

// Takes effect once per object: m_started is set before the driver exists and stays set when
// starting fails.
void MandatoryUpdater::start()
{
    if (m_started)
        return;
    setStarted(true);
    // The object is passed twice because it fills both privately inherited roles, user driver and
    // updater delegate.
    m_updater = m_driverFactory(*this, *this);
    if (!m_updater) {
        fail();
        return;
    }
    if (auto started = m_updater->start(); !started) {
        fail();
        return;
    }
    check();
    // The returned task is dropped, so nothing awaits the loop. It ends through the token of
    // m_lifetime or when its QPointer has become empty.
    if (!m_timerRunning) {
        m_timerRunning = true;
        periodicChecks(QPointer<MandatoryUpdater>(this), &m_clock, m_lifetime.token());
    }
}

QCoro::Task<> MandatoryUpdater::periodicChecks(QPointer<MandatoryUpdater> self, Clock *clock, CancelToken token)
{
    for (;;) {
        // The wait comes before the check because start() has just made one. With 900'000 ms the
        // first repeat follows after 15 minutes. A false result means the wait was cancelled, and
        // the updater may be gone by then.
        const bool elapsed = co_await sleepFor(*clock, checkInterval, token);
        if (!elapsed || !self)
            co_return;
        self->check();
    }
}

// Serves the first check, the periodic ones and retry() alike, so an installation that failed with
// its reply still held is attempted again by whichever comes next. The receiver is stored when a
// check really begins; on the early returns it is dropped without a call.
void MandatoryUpdater::check(std::function<void(QString)> onResult)
{
    if (m_installationReply) {
        // Already downloaded: resume the installation instead of checking.
        if (!m_preparingInstallation)
            beginInstallation();
        return;
    }
    if (!m_updater || m_updater->sessionInProgress())
        return;
    // Receiver, message and flag are set before the driver is asked, so a callback arriving during
    // checkForUpdates() already finds them and its own changes are not overwritten.
    m_onCheckResult = std::move(onResult);
    setFailed(false);
    setMessage(m_policy.requiredBuild() ? checkingAgainText : checkingText);
    setCheckingFeed(true);
    m_updater->checkForUpdates();
}

// Empties the member before calling, so a receiver hears one outcome at most and may itself start
// a check that stores a new receiver.
void MandatoryUpdater::takeCheckResult(const QString &outcome)
{
    auto receiver = std::exchange(m_onCheckResult, {});
    if (receiver)
        receiver(outcome);
}

// Common end for failures. The policy is left alone, so a required build stays required and merely
// changes which text is shown. A second call for the same session finds no receiver left and sets
// the same values again.
void MandatoryUpdater::fail()
{
    setCheckingFeed(false);
    takeCheckResult(outcomeFailed);
    setFailed(true);
    setProgress(std::nullopt);
    setMessage(m_policy.requiredBuild() ? requiredFailedText : checkFailedText);
}

void MandatoryUpdater::found(const UpdateItem &item)
{
    // Works on a copy so that setPolicy() can compare old with new and signal a real change.
    RequiredUpdatePolicy policy = m_policy;
    policy.found(item.versionString);
    setPolicy(policy);
    // If the policy asks for no build, the rest does not apply; updateFound() then turns the offer
    // into a failure.
    if (!m_policy.requiredBuild())
        return;
    setCheckingFeed(false);
    setShowsManualCheck(false);
    takeCheckResult(outcomeAvailable);
    // Recorded at once, so that initialPolicy() sees the requirement on the next launch even if
    // this run ends before installing.
    m_defaults.setValue(requiredBuildKey, *m_policy.requiredBuild());
    // Compared before setVersion() overwrites the old value. Both validUpdateFound() and
    // updateFound() come here: if each reports version 2.0, the first finds m_version empty and
    // runs onRequired, the second finds it equal and does not.
    const bool sameVersion = m_version && *m_version == item.displayVersionString;
    setVersion(item.displayVersionString);
    setMessage(downloadingText);
    if (!sameVersion && onRequired)
        runDetached(onRequired);
}

// The callback is taken by value, which keeps the function object and its captures in this
// coroutine's frame until the awaited task ends, even if the member is replaced or the updater
// destroyed.
QCoro::Task<> MandatoryUpdater::runDetached(std::function<QCoro::Task<>()> callback)
{
    co_await callback();
}

void MandatoryUpdater::current()
{
    setCheckingFeed(false);
    RequiredUpdatePolicy policy = m_policy;
    policy.verifiedCurrent();
    // The feed confirms the running build: a build recorded as required has been withdrawn (or
    // was never installable here), so it must not keep the application blocked.
    if (policy.requiredBuild()) {
        // A fresh policy has no required build, but it has also lost the confirmation given above,
        // so verifiedCurrent() is applied a second time.
        policy = RequiredUpdatePolicy(policy.installedBuild(), std::nullopt);
        policy.verifiedCurrent();
    }
    setPolicy(policy);
    takeCheckResult(outcomeCurrent);
    m_defaults.remove(requiredBuildKey);
    setFailed(false);
    setMessage(upToDateText);
    // Later periodic checks reach this point too; the flag keeps onCurrent to one call per
    // updater.
    if (!m_releasedStartup) {
        m_releasedStartup = true;
        if (onCurrent)
            onCurrent();
    }
}

// Needs a held reply, no attempt under way and no quit requested; otherwise the call does nothing.
// An attempt counts as under way until runInstallation() or dismissInstallation() clears
// m_installation, even after its deadline has cancelled it.
void MandatoryUpdater::beginInstallation()
{
    if (m_quitRequested || m_installation || !m_installationReply)
        return;
    // Each attempt gets its own number so that leftovers of an older one recognise themselves. If
    // attempt 1 is dismissed the counter goes to 2 and the next attempt takes 3; a task resuming
    // with 1 then stops without touching the new state.
    const int generation = ++m_installationGeneration;
    setFailed(false);
    setProgress(std::nullopt);
    setMessage(finishingText);

    m_installationDeadline.emplace();
    m_installation.emplace();
    // Both tokens are taken before either coroutine is called. The coroutines start running inside
    // the call, and runInstallation() can finish there and reset both members, for instance when
    // prepareInstallation is not set.
    const CancelToken deadlineToken = m_installationDeadline->token();
    const CancelToken installationToken = m_installation->token();
    watchInstallation(QPointer<MandatoryUpdater>(this), generation, deadlineToken);
    runInstallation(QPointer<MandatoryUpdater>(this), generation, installationToken);
}

// Ends an attempt that takes longer than installationWait, 30 seconds by default. It reports what
// is in the way and cancels the preparation but leaves the reply held, so a retry can resume
// without another download.
QCoro::Task<> MandatoryUpdater::watchInstallation(QPointer<MandatoryUpdater> self, int generation, CancelToken token)
{
    if (!self)
        co_return;
    const bool elapsed = co_await sleepFor(self->m_clock, self->installationWait, token);
    if (!elapsed || !self || self->m_installationGeneration != generation || !self->m_installationReply)
        co_return;
    self->setFailed(true);
    const std::optional<QString> blocker = self->installationBlocker ? self->installationBlocker() : std::nullopt;
    self->setMessage(blocker.value_or(notPreparedText) + deadlineSuffix);
    if (self->m_installation) {
        // Cancels through a copy: a waiter woken by cancel() may reset m_installation, which would
        // otherwise destroy the source while its own method runs.
        CancelSource installation = *self->m_installation;
        installation.cancel();
    }
}

QCoro::Task<> MandatoryUpdater::runInstallation(QPointer<MandatoryUpdater> self, int generation, CancelToken token)
{
    co_await prepareUntilReady(self, generation, token);
    // With another generation the members belong to a newer attempt, or dismissInstallation() has
    // already cleared them, so they are left alone.
    if (!self || self->m_installationGeneration != generation)
        co_return;
    self->setPreparingInstallation(false);
    self->m_installation.reset();
    // Stops the watcher, which would otherwise report a failure for an attempt that is already
    // over.
    if (auto deadline = std::exchange(self->m_installationDeadline, std::nullopt))
        deadline->cancel();
}

// Asks the application to prepare and, while it is not ready, asks again after installationPoll.
// With the default 5 seconds against a 30 second deadline, a preparation that answers immediately
// is tried about six times, at 0, 5, 10, 15, 20 and 25 seconds.
QCoro::Task<> MandatoryUpdater::prepareUntilReady(QPointer<MandatoryUpdater> self, int generation, CancelToken token)
{
    while (self && !token.isCancelled() && !self->m_quitRequested) {
        if (!self->prepareInstallation) {
            self->setFailed(true);
            self->setMessage(noPreparationText);
            co_return;
        }
        self->setPreparingInstallation(true);
        // The local copy keeps the function and its captures alive during the await, even if the
        // updater goes away meanwhile.
        const auto prepare = self->prepareInstallation;
        const bool ready = co_await prepare();
        if (!self)
            co_return;
        // Checked before the plain generation test below, because a successful preparation has to
        // be undone even when the attempt is outdated. A requested quit is the exception, as the
        // application is ending anyway.
        if (ready && (self->m_installationGeneration != generation || token.isCancelled()) && !self->m_quitRequested) {
            // Prepared for an attempt that has ended meanwhile: nothing will restart the application.
            self->abandonPreparedInstallation();
            co_return;
        }
        // The preparing flag may already belong to a newer attempt, so it must not be cleared from
        // here.
        if (self->m_installationGeneration != generation)
            co_return;
        self->setPreparingInstallation(false);
        if (token.isCancelled() || self->m_quitRequested)
            co_return;
        if (ready) {
            // Without a commit the preparation is undone, and the attempt ends instead of polling
            // on. If the reply is still held, the next check() starts a new attempt.
            const bool committed = co_await finishInBackground(self, generation, token);
            if (!committed && self && !self->m_quitRequested)
                self->abandonPreparedInstallation();
            co_return;
        }
        const std::optional<QString> blocker = self->installationBlocker ? self->installationBlocker() : std::nullopt;
        self->setMessage(blocker.value_or(waitingText));
        if (!co_await sleepFor(self->m_clock, self->installationPoll, token))
            co_return;
    }
}

// The caller must pass a live updater, since self is used without a test until the first await.
// Returns true after the helper is committed, the driver answered and the quit callback, if set,
// called.
QCoro::Task<bool> MandatoryUpdater::finishInBackground(QPointer<MandatoryUpdater> self, int generation,
                                                   CancelToken token)
{
    if (!self->m_policy.requiredBuild()) {
        self->fail();
        co_return false;
    }
    self->setPreparingInstallation(true);
    const auto startHelper = self->startRelaunchHelper;
    // Begins as a failure, so a missing startRelaunchHelper is handled like a helper that could
    // not start.
    Result<UpdateRelaunch> relaunch = failUser(relaunchFailedText);
    if (startHelper)
        relaunch = co_await startHelper(*self->m_policy.requiredBuild());
    // While the helper starts, the updater can be destroyed, dismissed, timed out or asked to
    // quit; this asks for all four at once. self is tested first because the other conditions read
    // through it.
    const auto stillCurrent = [&] {
        return self && !token.isCancelled() && !self->m_quitRequested
            && self->m_installationGeneration == generation;
    };
    if (!relaunch) {
        // An attempt that has ended leaves the message alone, so the deadline's explanation is not
        // replaced by this one.
        if (stillCurrent()) {
            self->setFailed(true);
            self->setMessage(relaunchFailedText);
        }
        co_return false;
    }
    // The helper is already running and waiting here, so it has to be told to stop before the
    // attempt is given up.
    if (!stillCurrent() || !self->m_installationReply) {
        relaunch->cancel();
        co_return false;
    }
    if (auto committed = relaunch->commit(); !committed) {
        // The helper's input is closed: it ends without reopening anything. The reply stays held.
        self->setFailed(true);
        self->setMessage(relaunchFailedText);
        co_return false;
    }
    // The reply is moved out after the commit succeeded, never earlier, so a failed commit can be
    // retried. Calling it from a local also keeps it alive if the driver calls
    // dismissInstallation() in response, which clears the member.
    auto reply = std::exchange(self->m_installationReply, {});
    self->setMessage(backgroundText);
    reply(UpdateChoice::dismiss);
    if (self->quitForBackgroundUpdate)
        self->quitForBackgroundUpdate();
    co_return true;
}

void MandatoryUpdater::abandonPreparedInstallation()
{
    if (onInstallationAbandoned)
        runDetached(onInstallationAbandoned);
}

// Update framework callbacks.

void MandatoryUpdater::permissionRequest(std::function<void(bool, bool)> reply)
{
    reply(true, false);
}

void MandatoryUpdater::userCheckShown(std::function<void()>) {}

void MandatoryUpdater::updateFound(const UpdateItem &item, const UpdateState &state,
                                   std::function<void(UpdateChoice)> reply)
{
    found(item);
    // The offer must be installable and be exactly the build the policy asks for. If the policy
    // still required build 120 and the feed offered 110, the strings would differ and the offer
    // would be dismissed as a failure.
    if (item.informationOnly || !m_policy.requiredBuild() || *m_policy.requiredBuild() != item.versionString) {
        fail();
        reply(UpdateChoice::dismiss);
        return;
    }
    // An update already at the installing stage skips the download, so its reply is held here just
    // as readyToInstall() does.
    if (state.stage == UpdateStage::installing) {
        if (m_installationReply)
            return;
        m_installationReply = std::move(reply);
        beginInstallation();
        return;
    }
    reply(UpdateChoice::install);
}

void MandatoryUpdater::noUpdateFound(const UpdateError &error, std::function<void()> acknowledgement)
{
    // These two reasons confirm the running build. Any other reason says nothing about it, so it
    // counts as a failure and does not release start-up.
    if (error.reason == NoUpdateReason::onLatestVersion || error.reason == NoUpdateReason::onNewerThanLatestVersion)
        current();
    else
        fail();
    if (acknowledgement)
        acknowledgement();
}

void MandatoryUpdater::updaterError(const UpdateError &, std::function<void()> acknowledgement)
{
    fail();
    if (acknowledgement)
        acknowledgement();
}

void MandatoryUpdater::downloadStarted(std::function<void()>)
{
    // Counts restart with each download, otherwise a second one would add to the first. An
    // expected size of 0 stands for unknown, which keeps progress absent.
    m_downloadedBytes = 0;
    m_expectedBytes = 0;
    setProgress(std::nullopt);
    setMessage(downloadingText);
}

void MandatoryUpdater::expectedContentLength(quint64 bytes)
{
    m_expectedBytes = bytes;
}

void MandatoryUpdater::dataReceived(quint64 bytes)
{
    // The argument is the size of the new piece, not a running total. With 600 bytes expected, 150
    // received give 0.25; receiving more than announced stays at 1.0.
    m_downloadedBytes += bytes;
    if (m_expectedBytes != 0)
        setProgress(std::min(double(m_downloadedBytes) / double(m_expectedBytes), 1.0));
}

std::optional<int> MandatoryUpdater::progressPercent() const
{
    // The byte counts outlive the download, so it is m_progress, cleared by extractionStarted(),
    // that tells whether a percentage still applies.
    if (!m_progress || m_expectedBytes == 0)
        return std::nullopt;
    const quint64 received = std::min(m_downloadedBytes, m_expectedBytes);
    // Up to this limit the multiplication by 100 cannot overflow, as received is capped at the
    // expected size. Whole numbers keep the result exact: 29 of 100 bytes gives 29, while 0.29 *
    // 100 as a double truncates to 28.
    constexpr quint64 limit = std::numeric_limits<quint64>::max() / 100;
    if (m_expectedBytes <= limit)
        return int(received * 100 / m_expectedBytes);
    return int(received / (m_expectedBytes / 100)); // beyond 184 petabytes: near enough
}

QVariant MandatoryUpdater::progressPercentValue() const
{
    const auto percent = progressPercent();
    return percent ? QVariant(*percent) : QVariant();
}

void MandatoryUpdater::extractionStarted()
{
    setProgress(std::nullopt);
    setMessage(verifyingText);
}

void MandatoryUpdater::readyToInstall(std::function<void(UpdateChoice)> reply)
{
    if (m_installationReply)
        return;
    m_installationReply = std::move(reply);
    beginInstallation();
}

void MandatoryUpdater::installing(bool, std::function<void()>)
{
    setMessage(installingText);
}

void MandatoryUpdater::installedAndRelaunched(bool, std::function<void()> acknowledgement)
{
    if (acknowledgement)
        acknowledgement();
}

void MandatoryUpdater::dismissInstallation()
{
    // Raised before anything is cancelled, so tasks woken by the cancellation see a foreign
    // generation and leave the state alone. For the same reason the preparing flag is reset here:
    // runInstallation() skips its cleanup for an old generation.
    ++m_installationGeneration;
    if (auto installation = std::exchange(m_installation, std::nullopt))
        installation->cancel();
    if (auto deadline = std::exchange(m_installationDeadline, std::nullopt))
        deadline->cancel();
    m_installationReply = {};
    setPreparingInstallation(false);
}

void MandatoryUpdater::validUpdateFound(const UpdateItem &item)
{
    found(item);
}

void MandatoryUpdater::abortedWithError(const UpdateError &error)
{
    // The code for no update is left to noUpdateFound(), which may have reported success; failing
    // here would replace that result.
    if (error.code != UpdateError::noUpdateFound)
        fail();
}

// Observed fields: views hear of a change only when the value differs.

void MandatoryUpdater::setPolicy(const RequiredUpdatePolicy &policy)
{
    if (m_policy == policy)
        return;
    m_policy = policy;
    emit policyChanged();
}

// Assigns before emitting, so a slot that reads the property sees the new value.
#define MARL_SETTER(name, member, type, signal)                                                                   \
    void MandatoryUpdater::name(type value)                                                                       \
    {                                                                                                              \
        if (member == value)                                                                                       \
            return;                                                                                                \
        member = value;                                                                                            \
        emit signal();                                                                                             \
    }

MARL_SETTER(setStarted, m_started, bool, startedChanged)
MARL_SETTER(setMessage, m_message, const QString &, messageChanged)
MARL_SETTER(setShowsManualCheck, m_showsManualCheck, bool, showsManualCheckChanged)
MARL_SETTER(setCheckingFeed, m_checkingFeed, bool, checkingFeedChanged)
MARL_SETTER(setFailed, m_failed, bool, failedChanged)
MARL_SETTER(setProgress, m_progress, std::optional<double>, progressChanged)
MARL_SETTER(setVersion, m_version, const std::optional<QString> &, versionChanged)
MARL_SETTER(setPreparingInstallation, m_preparingInstallation, bool, preparingInstallationChanged)

#undef MARL_SETTER

} // namespace marl
