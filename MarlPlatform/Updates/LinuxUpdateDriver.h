#pragma once

#include "Updates/UpdateDriver.h"

#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace marl {

class BundleInfo;

// Our update framework. The running build is a folder (bin/, libexec/marl/, share/marl/ and a
// signed manifest). A check reads the feed; an offered archive is downloaded beside that folder,
// its Ed25519 signature checked against the pinned key, unpacked into a staging folder and its
// manifest verified; only then is it ready. When the application ends after a "dismiss" reply
// to a ready update, the staging folder and the running build's folder are swapped in one
// rename, so a failure leaves the old build whole. Without a feed address every check reports
// the running build current at once.
class LinuxUpdateDriver : public QObject, public UpdateDriver
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<QUrl> feedURL;
        QByteArray publicKey; // raw Ed25519, 32 bytes
        QString identifier;
        QString installedBuild;
        QString installLocation; // the running build's folder
        Clock *clock = nullptr;  // the system clock when unset
        std::chrono::milliseconds feedLimit{60'000};
        std::chrono::milliseconds downloadLimit{30 * 60'000};
        bool installWhenApplicationEnds = true;
    };

    LinuxUpdateDriver(Options options, UpdateUserDriver &userDriver, UpdaterDelegate &delegate,
                      QObject *parent = nullptr);
    ~LinuxUpdateDriver() override;

    static Options optionsFor(const BundleInfo &bundle);
    static UpdateDriverFactory factory(const BundleInfo &bundle);

    Result<> start() override;
    bool sessionInProgress() const override { return m_busy; }
    void checkForUpdates() override;

    // Puts the prepared update in place (the application calls this as it ends).
    Result<> installPrepared();
    bool hasPreparedUpdate() const { return m_prepared.has_value(); }

    QString stagingLocation(const QString &build) const;
    QString downloadLocation(const QString &build) const;

private:
    // What a running task holds of the driver: it acts only while the driver is alive and not
    // being destroyed.
    struct Guard
    {
        QPointer<LinuxUpdateDriver> driver;
        std::shared_ptr<bool> alive;
        explicit operator bool() const { return driver && *alive; }
        LinuxUpdateDriver *operator->() const { return driver.data(); }
    };

    Guard guard() { return Guard{QPointer<LinuxUpdateDriver>(this), m_alive}; }
    static QCoro::Task<> runCheck(Guard self);
    static QCoro::Task<> runDownload(Guard self, UpdateItem item);
    void answerOffer(const UpdateItem &item, UpdateStage stage, UpdateChoice choice);
    void report(const QString &message);
    void offerPrepared(const UpdateItem &item);
    bool isBuildFolder() const;

    Options m_options;
    UpdateUserDriver &m_userDriver;
    UpdaterDelegate &m_delegate;
    QNetworkAccessManager *m_network = nullptr;
    bool m_started = false;
    bool m_busy = false;
    std::optional<CancelSource> m_download;
    std::optional<UpdateItem> m_prepared;
    bool m_installOnQuit = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPointer<QNetworkReply> m_reply;
};

} // namespace marl
