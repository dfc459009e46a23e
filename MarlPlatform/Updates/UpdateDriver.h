#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

class UpdateUserDriver;
class UpdaterDelegate;

// One update the feed offers.
struct UpdateItem
{
    QString versionString;        // the build ("CFBundleVersion" of the offered build)
    QString displayVersionString; // the version shown to people
    bool informationOnly = false; // an announcement without anything to download
    QUrl archiveURL;
    quint64 length = 0;
    QByteArray signature; // Ed25519 over the archive, raw 64 bytes

    bool operator==(const UpdateItem &) const = default;
};

enum class UpdateStage {
    notDownloaded,
    downloaded,
    installing, // downloaded and prepared: waiting only to be put in place
};

struct UpdateState
{
    UpdateStage stage = UpdateStage::notDownloaded;
    bool operator==(const UpdateState &) const = default;
};

enum class UpdateChoice {
    install, // go on: download and prepare
    dismiss, // put the offer aside; a prepared update is put in place when the application ends
};

enum class NoUpdateReason {
    unknown,
    onLatestVersion,
    onNewerThanLatestVersion,
};

struct UpdateError
{
    static constexpr int noUpdateFound = 1001;

    int code = 0;
    QString message;
    std::optional<NoUpdateReason> reason; // for "no update found"

    bool operator==(const UpdateError &) const = default;
};

// The update framework's updater for this build: started once, then asked to check. Every
// outcome arrives through the user driver and the delegate, on the main thread.
class UpdateDriver
{
public:
    virtual ~UpdateDriver();

    virtual Result<> start() = 0;
    virtual bool sessionInProgress() const = 0;
    // A check that reports every outcome, "no update" included.
    virtual void checkForUpdates() = 0;
};

using UpdateDriverFactory = std::function<std::unique_ptr<UpdateDriver>(UpdateUserDriver &, UpdaterDelegate &)>;

// Receives every state change of a check, download and installation.
class UpdateUserDriver
{
public:
    virtual ~UpdateUserDriver();

    virtual void permissionRequest(std::function<void(bool automaticChecks, bool sendSystemProfile)> reply) = 0;
    virtual void userCheckShown(std::function<void()> cancellation) = 0;
    virtual void updateFound(const UpdateItem &item, const UpdateState &state,
                             std::function<void(UpdateChoice)> reply) = 0;
    virtual void releaseNotesAvailable() {}
    virtual void releaseNotesFailed() {}
    virtual void noUpdateFound(const UpdateError &error, std::function<void()> acknowledgement) = 0;
    virtual void updaterError(const UpdateError &error, std::function<void()> acknowledgement) = 0;
    virtual void downloadStarted(std::function<void()> cancellation) = 0;
    virtual void expectedContentLength(quint64 bytes) = 0;
    virtual void dataReceived(quint64 bytes) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double) {}
    virtual void readyToInstall(std::function<void(UpdateChoice)> reply) = 0;
    virtual void installing(bool applicationTerminated, std::function<void()> retryTerminating) = 0;
    virtual void installedAndRelaunched(bool relaunched, std::function<void()> acknowledgement) = 0;
    virtual void dismissInstallation() = 0;
    virtual void bringToFront() {}
};

class UpdaterDelegate
{
public:
    virtual ~UpdaterDelegate();

    virtual void validUpdateFound(const UpdateItem &item) = 0;
    virtual void abortedWithError(const UpdateError &error) = 0;
};

} // namespace marl
