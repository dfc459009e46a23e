#pragma once

#include "AppModel/AppModel.h"
#include "FakeHistoryConnector.h"
#include "FakeSessionServices.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Updates/FakeUpdateDriver.h"

#include <QStringList>
#include <QUrl>

namespace marl::test {

// The scripted services a FakeAppModel is built on: a child of the model, so they outlive its own
// destructor.
class FakeAppModelServices : public QObject
{
public:
    FakeSessionBackend backend;
    FakeConversationSocket socket;
    FakeHistoryConnector connector;
};

// The application model with its actions recorded instead of reaching services. Installed as the
// model every view sees for as long as it lives.
class FakeAppModel : public AppModel
{
    Q_OBJECT
public:
    FakeAppModel();
    // Waits on this clock instead of the system's (a VirtualClock in tests that poll).
    explicit FakeAppModel(Clock &clock);
    // With a timeline store of the test's own (on a scripted service).
    FakeAppModel(Clock &clock, TimelineStore &timeline);
    // On a chat store of the test's own (the real store on a client of a fake service).
    FakeAppModel(Clock &clock, MarlChatStore &chat);
    FakeSessionBackend &fakeBackend;
    FakeConversationSocket &fakeSocket;
    FakeHistoryConnector &fakeConnector;
    ~FakeAppModel() override;

    // The updater runs on a scripted update framework: started and still checking (work is
    // blocked), confirmed current (released), or offered a newer build (blocked again).
    void updatesStart();
    void updatesCurrent();
    void updatesOffer(const QString &build = QStringLiteral("9999"), const QString &version = QStringLiteral("2.0"));
    FakeUpdateDriver *updateDriver = nullptr;

    void showSettings() override;
    void checkForUpdates() override;
    void turnOffAwake() override;
    void signOut() override;
    void openLink(const QUrl &url) override;
    void screenViewed(const QString &screen) override;
    QCoro::Task<> start() override;
    QCoro::Task<bool> prepareToQuit(bool showFailure) override;
    QCoro::Task<void> prepareForSessionEnd() override;
    void showMainWindow() override;
    void recordOrStopMeeting() override;
    void refreshFromMenu() override;
    void openUpdateDownload() override;
    // The model's own download-page opening, which the override above only counts.
    void openUpdateDownloadAsModel() { AppModel::openUpdateDownload(); }

    // The download of a required update: expected length, then bytes received.
    void updatesDownload(quint64 expected, quint64 received);
    void updatesFail();
    void capture(const QString &event, const QVariantMap &properties = {}) override;
    QUuid analyticsContext() const override { return analyticsContextValue; }
    QUuid analyticsContextValue = QUuid::createUuid();

    // The model's own state, set the way its operations would.
    using AppModel::setEmailCodeSent;
    using AppModel::setInstalls;
    using AppModel::setLocal;
    using AppModel::setSetup;
    using AppModel::setLink;
    using AppModel::setSignInError;
    using AppModel::setSigningIn;
    using AppModel::setSnapshotError;
    using AppModel::setSnapshotLoaded;

    // State the model normally derives from its services.
    void putLink(LinkState link) { setLink(std::move(link)); }
    void putSnapshot(MacSnapshot snapshot) { setSnapshot(std::move(snapshot)); }
    void putSnapshotError(std::optional<QString> error) { setSnapshotError(std::move(error)); }
    // The connector's configuration names this Mac's device.
    void putThisDeviceId(const QString &deviceId);
    void putNavigation(SessionNavigation navigation) { setNavigation(std::move(navigation)); }
    void putCopyingSessionKey(std::optional<QString> key) { setCopyingSessionKey(std::move(key)); }
    void putImportedSessions(QList<ImportedSession> sessions) { setImportedSessions(std::move(sessions)); }
    void putActivity(std::optional<QString> activity) { setActivity(std::move(activity)); }
    void putSavedFolders(QStringList folders) { setSavedFolders(std::move(folders)); }
    void putThisDevice(MacDevice device);

    // Resumes the views start: recorded, then answered with resumeResult at once, or, while
    // holdResume is set, once the test calls releaseResume (or the caller cancels). The
    // conversation counts as being resumed meanwhile, as the model's own resume does.
    QCoro::Task<Result<>> resumeHistory(ImportedSession session, CancelToken token = {}) override;
    QList<ImportedSession> resumeRequests;
    Result<> resumeResult = {};
    bool holdResume = false;
    void releaseResume();
    std::shared_ptr<Waker> resumeWaker;

    // Every open the views asked for; the model's own open runs after recording it.
    struct Opened {
        MacSession session;
        bool requireControl = false;
        std::optional<QString> inProject;
    };
    QList<Opened> opened;
    QCoro::Task<bool> open(MacSession session, bool requireControl, std::optional<QString> inProject) override;

    // A signed-in user who finished onboarding, on the home page, splash done.
    void signInReady(const QString &email = QStringLiteral("ada@example.com"));

    int settingsCalls = 0;
    int updateChecks = 0;
    int awakeTurnOffs = 0;
    int signOutCalls = 0;
    QList<QUrl> openedLinks;
    QStringList screens;
    int startCalls = 0;
    int prepareToQuitCalls = 0;
    bool prepareToQuitSucceeds = true;
    int sessionEndCalls = 0;
    int showMainWindowCalls = 0;
    int recordToggles = 0;
    int menuRefreshes = 0;
    int downloadOpens = 0;
    struct Captured {
        QString event;
        QVariantMap properties;
    };
    QList<Captured> captured;

private:
    FakeAppModel(FakeAppModelServices *services, Clock *clock, TimelineStore *timeline = nullptr,
                 MarlChatStore *chat = nullptr);
};

} // namespace marl::test
