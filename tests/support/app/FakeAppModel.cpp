#include "FakeAppModel.h"

namespace marl::test {

FakeAppModel::FakeAppModel()
    : AppModel(nullptr)
{
    AppModel::setInstance(this);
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

void FakeAppModel::openLink(const QUrl &url)
{
    openedLinks << url;
}

void FakeAppModel::screenViewed(const QString &screen)
{
    screens << screen;
}

void FakeAppModel::signInReady(const QString &email)
{
    setSignedIn(QStringLiteral("user-1"), email, QStringLiteral("Ada Lovelace"), QStringLiteral("AL"));
    setNeedsOnboarding(false);
    setLaunchSplashFinished(true);
}

} // namespace marl::test
