#include "FakeAppModel.h"

#include "Bundle/BundleInfo.h"
#include "Runtime/Clock.h"

namespace marl::test {

namespace {

// The updater keeps its required build in defaults of its own, which outlive it as its child.
MandatoryUpdater *makeUpdater(FakeUpdateDriver **driver)
{
    auto *defaults = new MemoryUserDefaults;
    auto *updater = new MandatoryUpdater(BundleInfo::main(), *defaults, Clock::system(), FakeUpdateDriver::factory(driver));
    defaults->setParent(updater);
    return updater;
}

} // namespace

FakeAppModel::FakeAppModel() : FakeAppModel(new FakeAppModelServices, nullptr) {}

FakeAppModel::FakeAppModel(Clock &clock) : FakeAppModel(new FakeAppModelServices, &clock) {}

FakeAppModel::FakeAppModel(Clock &clock, MarlChatStore &chat) : FakeAppModel(new FakeAppModelServices, &clock, &chat) {}

FakeAppModel::FakeAppModel(FakeAppModelServices *services, Clock *clock, MarlChatStore *chat)
    : AppModel(makeUpdater(&updateDriver),
               [services, clock, chat](AppModelDependencies &d) {
                   d.backend = &services->backend;
                   d.socket = &services->socket;
                   if (clock)
                       d.clock = clock;
                   if (chat)
                       d.chat = chat;
               },
               nullptr),
      fakeBackend(services->backend), fakeSocket(services->socket)
{
    services->setParent(this);
    AppModel::setInstance(this);
}

void FakeAppModel::updatesStart()
{
    updates()->start();
}

void FakeAppModel::updatesCurrent()
{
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
    updateDriver->delegate.validUpdateFound(offered);
    updateDriver->userDriver.updateFound(offered, UpdateState{UpdateStage::notDownloaded}, [](UpdateChoice) {});
}

FakeAppModel::~FakeAppModel()
{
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
    openedLinks << url;
}

void FakeAppModel::screenViewed(const QString &screen)
{
    screens << screen;
}

void FakeAppModel::putThisDeviceId(const QString &deviceId)
{
    ConnectorLocalState local = this->local();
    local.installed = true;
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
    if (!prepareToQuitSucceeds)
        showNotice(QStringLiteral("warning"), QStringLiteral("Marl could not finish restoring this Mac. Try quitting again."));
    co_return prepareToQuitSucceeds;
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
    opened.append({session, requireControl, inProject});
    return AppModel::open(std::move(session), requireControl, std::move(inProject));
}

void FakeAppModel::openUpdateDownload()
{
    ++downloadOpens;
}

void FakeAppModel::updatesDownload(quint64 expected, quint64 received)
{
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
