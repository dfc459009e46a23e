#pragma once

#include "Models/RequiredUpdatePolicy.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"
#include "Updates/UpdateDriver.h"
#include "Updates/UpdateRelaunch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

class BundleInfo;
class UserDefaults;

// Keeps the application on the newest build its update feed offers. Every offered update is
// required: once one is found, new work is blocked, the update is downloaded, the application is
// asked to finish what it is doing, the relaunch helper is started and the application quits so
// the update is put in place. Until the feed has confirmed the running build once per launch,
// start-up stays blocked: onCurrent releases it.
class MandatoryUpdater : public QObject, private UpdateUserDriver, private UpdaterDelegate
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model owns the updater.")
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(bool blocksWork READ blocksWork NOTIFY policyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool showsManualCheck READ showsManualCheck WRITE setShowsManualCheck NOTIFY showsManualCheckChanged)
    Q_PROPERTY(bool checkingFeed READ checkingFeed NOTIFY checkingFeedChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QVariant progress READ progressValue NOTIFY progressChanged)
    // The whole percent of the download, counted from the bytes (a fraction times 100 in floating
    // point can read one low); absent while progress is.
    Q_PROPERTY(QVariant progressPercent READ progressPercentValue NOTIFY progressChanged)
    Q_PROPERTY(QVariant version READ versionValue NOTIFY versionChanged)
    Q_PROPERTY(bool preparingInstallation READ preparingInstallation NOTIFY preparingInstallationChanged)

public:
    static inline const QString requiredBuildKey = QStringLiteral("updates.requiredBuild");

    // The check outcomes handed to onCheckResult (the analytics values).
    static inline const QString outcomeFailed = QStringLiteral("failed");
    static inline const QString outcomeAvailable = QStringLiteral("available");
    static inline const QString outcomeCurrent = QStringLiteral("current");

    // The driver comes from the factory (by default the Linux driver for the bundle).
    MandatoryUpdater(const BundleInfo &bundle, UserDefaults &defaults, Clock &clock = Clock::system(),
                     UpdateDriverFactory driverFactory = {}, QObject *parent = nullptr);
    ~MandatoryUpdater() override;

    const RequiredUpdatePolicy &policy() const { return m_policy; }
    bool blocksWork() const { return m_policy.blocksWork(); }
    bool started() const { return m_started; }
    const QString &message() const { return m_message; }
    bool showsManualCheck() const { return m_showsManualCheck; }
    void setShowsManualCheck(bool shows);
    bool checkingFeed() const { return m_checkingFeed; }
    bool failed() const { return m_failed; }
    std::optional<double> progress() const { return m_progress; }
    std::optional<int> progressPercent() const;
    const std::optional<QString> &version() const { return m_version; }
    bool preparingInstallation() const { return m_preparingInstallation; }
    bool quitRequested() const { return m_quitRequested; }
    void setQuitRequested(bool requested) { m_quitRequested = requested; }
    bool hasInstallationReply() const { return bool(m_installationReply); }
    bool installationRunning() const { return m_installation.has_value(); }

    void start();
    void check(std::function<void(QString)> onResult = {});
    // The required-update screen's retry.
    Q_INVOKABLE void retry() { check(); }
    void beginInstallation();

    // Callbacks installed by the application.
    std::function<void()> onCurrent;
    std::function<QCoro::Task<>()> onRequired;
    std::function<QCoro::Task<bool>()> prepareInstallation;
    std::function<std::optional<QString>()> installationBlocker;
    std::function<QCoro::Task<Result<UpdateRelaunch>>(QString)> startRelaunchHelper;
    // The application was prepared for the restart but will not restart this time (the helper
    // failed, or the attempt ended meanwhile): it goes back to work.
    std::function<QCoro::Task<>()> onInstallationAbandoned;
    std::function<void()> quitForBackgroundUpdate;

    std::chrono::milliseconds installationWait{30'000};
    std::chrono::milliseconds installationPoll{5'000};
    static constexpr std::chrono::milliseconds checkInterval{900'000};

signals:
    void startedChanged();
    void policyChanged();
    void messageChanged();
    void showsManualCheckChanged();
    void checkingFeedChanged();
    void failedChanged();
    void progressChanged();
    void versionChanged();
    void preparingInstallationChanged();

private:
    // Update framework callbacks.
    void permissionRequest(std::function<void(bool, bool)> reply) override;
    void userCheckShown(std::function<void()> cancellation) override;
    void updateFound(const UpdateItem &item, const UpdateState &state, std::function<void(UpdateChoice)> reply) override;
    void noUpdateFound(const UpdateError &error, std::function<void()> acknowledgement) override;
    void updaterError(const UpdateError &error, std::function<void()> acknowledgement) override;
    void downloadStarted(std::function<void()> cancellation) override;
    void expectedContentLength(quint64 bytes) override;
    void dataReceived(quint64 bytes) override;
    void extractionStarted() override;
    void readyToInstall(std::function<void(UpdateChoice)> reply) override;
    void installing(bool applicationTerminated, std::function<void()> retryTerminating) override;
    void installedAndRelaunched(bool relaunched, std::function<void()> acknowledgement) override;
    void dismissInstallation() override;
    void validUpdateFound(const UpdateItem &item) override;
    void abortedWithError(const UpdateError &error) override;

    void fail();
    void found(const UpdateItem &item);
    void current();
    void takeCheckResult(const QString &outcome);

    static QCoro::Task<> periodicChecks(QPointer<MandatoryUpdater> self, Clock *clock, CancelToken token);
    static QCoro::Task<> watchInstallation(QPointer<MandatoryUpdater> self, int generation, CancelToken token);
    static QCoro::Task<> runInstallation(QPointer<MandatoryUpdater> self, int generation, CancelToken token);
    static QCoro::Task<> prepareUntilReady(QPointer<MandatoryUpdater> self, int generation, CancelToken token);
    // True once the helper was committed and the application is ending.
    static QCoro::Task<bool> finishInBackground(QPointer<MandatoryUpdater> self, int generation, CancelToken token);
    static QCoro::Task<> runDetached(std::function<QCoro::Task<>()> callback);
    void abandonPreparedInstallation();

    void setPolicy(const RequiredUpdatePolicy &policy);
    void setStarted(bool started);
    void setMessage(const QString &message);
    void setCheckingFeed(bool checking);
    void setFailed(bool failed);
    void setProgress(std::optional<double> progress);
    void setVersion(const std::optional<QString> &version);
    void setPreparingInstallation(bool preparing);
    QVariant progressValue() const { return m_progress ? QVariant(*m_progress) : QVariant(); }
    QVariant progressPercentValue() const;
    QVariant versionValue() const { return m_version ? QVariant(*m_version) : QVariant(); }

    UserDefaults &m_defaults;
    Clock &m_clock;
    UpdateDriverFactory m_driverFactory;

    RequiredUpdatePolicy m_policy;
    bool m_started = false;
    QString m_message;
    bool m_showsManualCheck = false;
    bool m_checkingFeed = false;
    bool m_failed = false;
    std::optional<double> m_progress;
    std::optional<QString> m_version;
    std::unique_ptr<UpdateDriver> m_updater;
    bool m_timerRunning = false;
    CancelSource m_lifetime; // cancelled when the updater goes: its waits end with it
    std::optional<CancelSource> m_installation;
    std::optional<CancelSource> m_installationDeadline;
    std::function<void(UpdateChoice)> m_installationReply;
    int m_installationGeneration = 0;
    bool m_quitRequested = false;
    bool m_preparingInstallation = false;
    quint64 m_expectedBytes = 0;
    quint64 m_downloadedBytes = 0;
    bool m_releasedStartup = false;
    std::function<void(QString)> m_onCheckResult;
};

} // namespace marl
