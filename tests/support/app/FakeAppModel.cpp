/*
 * Builds an AppModel on scripted services and installs it as the shared instance. Overridden
 * actions first count or record the call; some then run the model's own code, others stop there so
 * that nothing outside the test is reached. The updates methods feed results into the scripted
 * update driver, the put methods set state directly, and resumeHistory() can be held open until
 * releaseResume() or a cancel wakes it.
 */
#include "FakeAppModel.h"

#include "Bundle/BundleInfo.h"
#include "Runtime/Clock.h"

namespace marl::test {

namespace {

// The updater keeps its required build in defaults of its own, which outlive it as its child.
MandatoryUpdater *makeUpdater(FakeUpdateDriver **driver)
{
    // Created before the updater, whose constructor takes it by reference, and so parented only
    // afterwards.
    auto *defaults = new MemoryUserDefaults;
    auto *updater = new MandatoryUpdater(BundleInfo::main(), *defaults, Clock::system(), FakeUpdateDriver::factory(driver));
    defaults->setParent(updater);
    return updater;
}

} // namespace

FakeAppModel::FakeAppModel() : FakeAppModel(new FakeAppModelServices, nullptr) {}

FakeAppModel::FakeAppModel(Clock &clock) : FakeAppModel(new FakeAppModelServices, &clock) {}

FakeAppModel::FakeAppModel(Clock &clock, TimelineStore &timeline) : FakeAppModel(new FakeAppModelServices, &clock, &timeline) {}

FakeAppModel::FakeAppModel(Clock &clock, MarlChatStore &chat) : FakeAppModel(new FakeAppModelServices, &clock, nullptr, &chat) {}

// The base class is built before this class's members, so only the address of updateDriver may be
// used here: its null initializer runs later and would clear a pointer written during the base's
// construction. Null clock, timeline or chat leave the model's default dependency in place.
FakeAppModel::FakeAppModel(FakeAppModelServices *services, Clock *clock, TimelineStore *timeline, MarlChatStore *chat)
    : AppModel(makeUpdater(&updateDriver),
               [services, clock, timeline, chat](AppModelDependencies &d) {
                   d.backend = &services->backend;
                   d.socket = &services->socket;
                   d.connector = &services->connector;
                   if (clock)
                       d.clock = clock;
                   if (timeline)
                       d.timeline = timeline;
                   if (chat)
                       d.chat = chat;
               },
               nullptr),
      fakeBackend(services->backend), fakeSocket(services->socket), fakeConnector(services->connector)
{
    // Hands over ownership of the object the public constructors allocate with new.
    services->setParent(this);
    AppModel::setInstance(this);
}

void FakeAppModel::updatesStart()
{
    updates()->start();
}

void FakeAppModel::updatesCurrent()
{
    // Starts the updater at most once, so this can follow updatesStart() or stand alone.
    if (!updates()->started())
        updatesStart();
    updateDriver->userDriver.noUpdateFound({UpdateError::noUpdateFound, {}, NoUpdateReason::onLatestVersion}, {});
}

void FakeAppModel::updatesOffer(const QString &build, const QString &version)
{
    if (!updates()->started())
        updatesStart();
    UpdateItem offered;
    offered.versionString = build;
    offered.displayVersionString = version;
    // The delegate hears of the update before the user driver does. The choice callback is empty,
    // so whatever the user answers goes no further and the test moves the download on itself with
    // updatesDownload().
    updateDriver->delegate.validUpdateFound(offered);
    updateDriver->userDriver.updateFound(offered, UpdateState{UpdateStage::notDownloaded}, [](UpdateChoice) {});
}

FakeAppModel::~FakeAppModel()
{
    // Uninstalls before the base class and the services are torn down. It clears the instance
    // unconditionally, so two of these models must not overlap.
    AppModel::setInstance(nullptr);
}

void FakeAppModel::showSettings()
{
    ++settingsCalls;
    AppModel::showSettings();
}

void FakeAppModel::checkForUpdates()
{
    ++updateChecks;
    AppModel::checkForUpdates();
}

void FakeAppModel::turnOffAwake()
{
    ++awakeTurnOffs;
    AppModel::turnOffAwake();
}

void FakeAppModel::signOut()
{
    ++signOutCalls;
    AppModel::signOut();
}

void FakeAppModel::capture(const QString &event, const QVariantMap &properties)
{
    captured.append({event, properties});
    AppModel::capture(event, properties);
}

void FakeAppModel::openLink(const QUrl &url)
{
    // The model's own openLink() isn't called, so no browser opens.
    openedLinks << url;
}

void FakeAppModel::screenViewed(const QString &screen)
{
    screens << screen;
}

namespace {

int wakeResumeOnCancel(const CancelToken &token, const std::shared_ptr<Waker> &waker)
{
    // Code 1 stands for a cancel, while releaseResume() fires 0. The lambda holds the waker by
    // shared pointer, so it stays valid even if the model is gone.
    return token.onCancel([waker] { waker->fire(1); });
}

} // namespace

QCoro::Task<Result<>> FakeAppModel::resumeHistory(ImportedSession session, CancelToken token)
{
    resumeRequests.append(session);
    // The model can be destroyed while the coroutine is suspended; this pointer tells whether
    // members may still be touched.
    QPointer<FakeAppModel> self(this);
    setHistoryResumeID(session.id());
    Result<> result = resumeResult;
    if (holdResume) {
        resumeWaker = Waker::make();
        // A local copy, because a second held resume replaces resumeWaker.
        const auto waker = resumeWaker;
        const int registration = wakeResumeOnCancel(token, waker);
        const int code = co_await wait(waker);
        // Uses only locals, so it may run before the check that the model still exists.
        token.removeOnCancel(registration);
        if (!self)
            co_return failCancelled();
        // resumeResult is read again after the wait, so a test can set the outcome just before it
        // calls releaseResume().
        result = code == 1 ? Result<>(failCancelled()) : resumeResult;
    }
    setHistoryResumeID(std::nullopt);
    co_return result;
}

void FakeAppModel::releaseResume()
{
    if (resumeWaker)
        resumeWaker->fire(0);
}

void FakeAppModel::putThisDevice(MacDevice device)
{
    putThisDeviceId(device.id);
    MacSnapshot snapshot = this->snapshot();
    // Replaces rather than duplicates: with devices a and b, putting a again leaves b, a.
    snapshot.devices.removeIf([&](const MacDevice &d) { return d.id == device.id; });
    snapshot.devices.append(device);
    setSnapshot(std::move(snapshot));
}

void FakeAppModel::putThisDeviceId(const QString &deviceId)
{
    ConnectorLocalState local = this->local();
    local.installed = true;
    // Starts from a fresh configuration, so anything set in an earlier one is dropped.
    local.config = ConnectorConfigFile{};
    local.config->credentials.deviceId = deviceId;
    setLocal(std::move(local));
}

void FakeAppModel::signInReady(const QString &email)
{
    setSignedIn(QStringLiteral("user-1"), email, QStringLiteral("Ada Lovelace"), QStringLiteral("AL"));
    setNeedsOnboarding(false);
    setLaunchSplashFinished(true);
}

} // namespace marl::test

namespace marl::test {

QCoro::Task<> FakeAppModel::start()
{
    ++startCalls;
    co_await AppModel::start();
}

QCoro::Task<bool> FakeAppModel::prepareToQuit(bool)
{
    ++prepareToQuitCalls;
    // The caller's wish about showing the failure is ignored: the notice appears whenever
    // prepareToQuitSucceeds is false.
    if (!prepareToQuitSucceeds)
        showNotice(QStringLiteral("warning"), QStringLiteral("Marl could not finish restoring this computer. Try quitting again."));
    co_return prepareToQuitSucceeds;
}

QCoro::Task<void> FakeAppModel::prepareForSessionEnd()
{
    ++sessionEndCalls;
    // Makes this a coroutine that finishes at once, without the model's own session-end work.
    co_return;
}

void FakeAppModel::showMainWindow()
{
    ++showMainWindowCalls;
    AppModel::showMainWindow();
}

void FakeAppModel::recordOrStopMeeting()
{
    ++recordToggles;
    AppModel::recordOrStopMeeting();
}

void FakeAppModel::refreshFromMenu()
{
    ++menuRefreshes;
    AppModel::refreshFromMenu();
}

QCoro::Task<bool> FakeAppModel::open(MacSession session, bool requireControl, std::optional<QString> inProject)
{
    // Recorded before the moves below empty the arguments.
    opened.append({session, requireControl, inProject});
    return AppModel::open(std::move(session), requireControl, std::move(inProject));
}

void FakeAppModel::openUpdateDownload()
{
    ++downloadOpens;
}

void FakeAppModel::updatesDownload(quint64 expected, quint64 received)
{
    // Reported in the order of a real download: start, length, data. The updater isn't started
    // here, so a call such as updatesOffer() has to come first to provide the driver.
    updateDriver->userDriver.downloadStarted({});
    updateDriver->userDriver.expectedContentLength(expected);
    updateDriver->userDriver.dataReceived(received);
}

void FakeAppModel::updatesFail()
{
    if (!updates()->started())
        updatesStart();
    updateDriver->userDriver.updaterError(UpdateError{1, QStringLiteral("offline"), std::nullopt}, {});
}

} // namespace marl::test
