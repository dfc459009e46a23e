#include "AppModel/AppModel.h"

#include "Bundle/BundleInfo.h"
#include "Defaults/MemoryUserDefaults.h"

#include <QDesktopServices>
#include <QJSEngine>
#include <QPointer>

namespace marl {

namespace {
QPointer<AppModel> s_instance;
}

AppModel::AppModel(QObject *parent)
    : QObject(parent), m_ownDefaults(std::make_unique<MemoryUserDefaults>())
{
    m_updates = new MandatoryUpdater(BundleInfo::main(), *m_ownDefaults, Clock::system(), {}, this);
    connectSignals();
}

AppModel::AppModel(MandatoryUpdater *updates, QObject *parent)
    : QObject(parent), m_updates(updates)
{
    m_updates->setParent(this);
    connectSignals();
}

void AppModel::connectSignals()
{
    connect(m_updates, &MandatoryUpdater::startedChanged, this, &AppModel::updateBlocksWorkChanged);
    connect(m_updates, &MandatoryUpdater::policyChanged, this, &AppModel::updateBlocksWorkChanged);
    connect(this, &AppModel::pendingDecisionCountChanged, this, &AppModel::menuBarBadgeChanged);
    connect(this, &AppModel::awakeHoldingChanged, this, &AppModel::menuBarBadgeChanged);
}

bool AppModel::menuBarBadge() const
{
    return m_awakeHolding || m_pendingDecisionCount > 0 || m_computerActive || m_meetingsRecording
        || m_meetingOfferPresent;
}

QCoro::Task<> AppModel::start()
{
    m_started = true;
    co_return;
}

QCoro::Task<> AppModel::requireUpdate()
{
    co_return;
}

QCoro::Task<bool> AppModel::prepareRequiredUpdate()
{
    setUpdateBlocker(QStringLiteral("Waiting for the connection to close and this Mac to be restored."));
    const bool ready = co_await prepareToQuit(false);
    if (ready)
        m_preparedForUpdate = true;
    else
        setUpdateBlocker(hasNotice() ? noticeText() : QStringLiteral("Marl could not finish restoring this Mac."));
    co_return ready;
}

QCoro::Task<bool> AppModel::prepareToQuit(bool)
{
    co_return true;
}

QCoro::Task<> AppModel::refresh()
{
    co_return;
}

void AppModel::showMainWindow()
{
    if (raiseMainWindow && raiseMainWindow())
        return;
    if (openMainWindow)
        openMainWindow();
}

void AppModel::recordOrStopMeeting()
{
    setPage(AppPage::meetings);
    emit meetingRecordingToggleRequested();
}

void AppModel::refreshFromMenu()
{
    if (m_page == AppPage::timeline) {
        emit timelinePullRequested();
        return;
    }
    refresh();
}

void AppModel::openUpdateDownload()
{
    QUrl url = m_websiteURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("download"));
    openLink(url);
}

AppModel::~AppModel()
{
    // The updater may hold on to the defaults: it goes first.
    delete m_updates;
}

AppModel *AppModel::instance()
{
    if (!s_instance) {
        static AppModel fallback(nullptr);
        s_instance = &fallback;
    }
    return s_instance;
}

void AppModel::setInstance(AppModel *model)
{
    s_instance = model;
}

AppModel *AppModel::create(QQmlEngine *, QJSEngine *)
{
    AppModel *model = instance();
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

void AppModel::setPage(AppPage page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

void AppModel::setPageName(const QString &name)
{
    if (const auto page = appPageFromRaw(name))
        setPage(*page);
}

void AppModel::setNotice(std::optional<Notice> notice)
{
    if (notice == m_notice)
        return;
    m_notice = std::move(notice);
    emit noticeChanged();
}

void AppModel::showNotice(const QString &tone, const QString &text)
{
    Notice::Tone value = Notice::Tone::info;
    if (tone == QLatin1String("success"))
        value = Notice::Tone::success;
    else if (tone == QLatin1String("warning"))
        value = Notice::Tone::warning;
    setNotice(Notice::make(value, text));
}

QString AppModel::noticeTone() const
{
    if (!m_notice)
        return {};
    switch (m_notice->tone) {
    case Notice::Tone::info: return QStringLiteral("info");
    case Notice::Tone::success: return QStringLiteral("success");
    case Notice::Tone::warning: return QStringLiteral("warning");
    }
    return {};
}

void AppModel::setSignedIn(const QString &id, const QString &email, const QString &displayName,
                           const QString &initials)
{
    setUserId(id);
    setUserEmail(email);
    setUserDisplayName(displayName);
    setUserInitials(initials);
    setHasUser(true);
    setAccount(QStringLiteral("signedIn"));
}

void AppModel::setSignedOut()
{
    setNeedsOnboarding(true);
    setHasUser(false);
    setUserId({});
    setUserEmail({});
    setUserDisplayName({});
    setUserInitials({});
    setAccount(QStringLiteral("signedOut"));
}

void AppModel::showSettings()
{
    setShowingChatSearch(false);
    setPage(AppPage::profile);
    emit settingsRequested();
}

void AppModel::checkForUpdates()
{
    if (!updateBlocksWork())
        m_updates->setShowsManualCheck(true);
    m_updates->check();
    emit updateCheckRequested();
}

void AppModel::turnOffAwake()
{
    setAwakeHolding(false);
}

void AppModel::signOut()
{
    if (m_previewMode) {
        setSignedOut();
        return;
    }
    setPage(AppPage::home);
    emit signOutRequested();
}

void AppModel::openLink(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void AppModel::screenViewed(const QString &)
{
}

QUrl AppModel::helpURL() const
{
    QUrl url = m_websiteURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += m_environmentKind == QLatin1String("development") ? QStringLiteral("macappdev") : QStringLiteral("macapp");
    url.setPath(path);
    return url;
}

} // namespace marl
