#include "Updates/LinuxUpdateDriver.h"

#include "Bundle/BundleInfo.h"
#include "Updates/BuildFolder.h"
#include "Updates/Ed25519.h"
#include "Updates/UpdateFeed.h"

#include "Runtime/AwaitReply.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cstdio>
#include <fcntl.h>

namespace marl {

namespace {

Q_LOGGING_CATEGORY(logUpdates, "com.marlworks.marl.mac.updates", QtInfoMsg)

const QString noKeyText = QStringLiteral("Updates cannot be checked: this build has no update key.");
const QString feedFailedText = QStringLiteral("The update feed could not be reached.");
const QString downloadFailedText = QStringLiteral("The update could not be downloaded.");
const QString archiveRejectedText = QStringLiteral("The downloaded update is not signed by Marl's update key.");
const QString unpackFailedText = QStringLiteral("The downloaded update could not be unpacked.");
const QString buildRejectedText = QStringLiteral("The downloaded update is not a valid Marl build.");
const QString notWritableText = QStringLiteral("The update cannot be installed in this location.");
constexpr int updaterErrorCode = 1;

bool verifyArchive(const QString &path, const QByteArray &publicKey, const UpdateItem &item)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || quint64(file.size()) != item.length)
        return false;
    uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return false;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(file.size()));
    const bool valid = ed25519::verify(publicKey, bytes, item.signature);
    file.unmap(mapped);
    return valid;
}

bool unpack(const QString &archive, const QString &staging)
{
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return false;
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    // The archive is signed by the update key, so its content is ours; still, nothing outside the
    // staging folder is written and no owner from the archive is applied.
    tar.setArguments({QStringLiteral("--extract"), QStringLiteral("--gzip"), QStringLiteral("--no-same-owner"),
                      QStringLiteral("--file"), archive, QStringLiteral("--directory"), staging});
    tar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tar.start();
    if (!tar.waitForFinished(10 * 60 * 1000))
        return false;
    return tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

QFuture<Result<BuildManifest>> verifyLater(const QString &folder, const QByteArray &publicKey)
{
    return QtConcurrent::run(&BuildFolder::verify, folder, publicKey);
}

} // namespace

LinuxUpdateDriver::LinuxUpdateDriver(Options options, UpdateUserDriver &userDriver, UpdaterDelegate &delegate,
                                     QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_userDriver(userDriver), m_delegate(delegate)
{
    if (!m_options.clock)
        m_options.clock = &Clock::system();
}

LinuxUpdateDriver::~LinuxUpdateDriver()
{
    // Running tasks must not act on a driver being destroyed; the reply they await ends now, so
    // none of them waits on a reply that is about to be deleted.
    *m_alive = false;
    if (m_reply)
        m_reply->abort();
}

LinuxUpdateDriver::Options LinuxUpdateDriver::optionsFor(const BundleInfo &bundle)
{
    Options options;
    if (const auto feed = bundle.updateFeedURL(); feed && !feed->isEmpty())
        options.feedURL = QUrl(*feed);
    if (const auto key = bundle.updatePublicKey()) {
        if (auto decoded = QByteArray::fromBase64Encoding(key->toLatin1(), QByteArray::AbortOnBase64DecodingErrors))
            options.publicKey = *decoded;
    }
    options.identifier = bundle.identifier();
    options.installedBuild = bundle.string(BundleInfo::buildKey).value_or(QStringLiteral("0"));
    // <build>/bin/Marl
    options.installLocation = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalFilePath();
    return options;
}

UpdateDriverFactory LinuxUpdateDriver::factory(const BundleInfo &bundle)
{
    return [bundle](UpdateUserDriver &userDriver, UpdaterDelegate &delegate) -> std::unique_ptr<UpdateDriver> {
        return std::make_unique<LinuxUpdateDriver>(optionsFor(bundle), userDriver, delegate);
    };
}

bool LinuxUpdateDriver::isBuildFolder() const
{
    // Only a folder that is one build of ours is ever swapped: never a shared prefix such as /usr
    // or ~/.local that merely holds bin/Marl.
    if (m_options.installLocation.isEmpty())
        return false;
    const auto manifest = BuildFolder::readManifest(m_options.installLocation);
    return manifest && manifest->identifier == m_options.identifier;
}

QString LinuxUpdateDriver::stagingLocation(const QString &build) const
{
    const QFileInfo install(m_options.installLocation);
    return install.absolutePath() + QStringLiteral("/.") + install.fileName() + QStringLiteral(".update-") + build;
}

QString LinuxUpdateDriver::downloadLocation(const QString &build) const
{
    return stagingLocation(build) + QStringLiteral(".tar.gz");
}

Result<> LinuxUpdateDriver::start()
{
    if (m_started)
        return {};
    if (m_options.feedURL) {
        if (m_options.publicKey.size() != 32)
            return failUser(noKeyText);
        m_network = new QNetworkAccessManager(this);
    }
    m_started = true;
    if (m_options.installWhenApplicationEnds && QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (m_installOnQuit)
                installPrepared();
        });
    }
    return {};
}

void LinuxUpdateDriver::checkForUpdates()
{
    if (!m_started || m_busy)
        return;
    m_busy = true;
    if (!m_options.feedURL) {
        // No feed (development builds, CI): the running build is current.
        QTimer::singleShot(0, this, [this] {
            m_busy = false;
            m_userDriver.noUpdateFound(
                {UpdateError::noUpdateFound, QStringLiteral("No update feed."), NoUpdateReason::onLatestVersion}, {});
        });
        return;
    }
    runCheck(guard());
}

void LinuxUpdateDriver::report(const QString &message)
{
    qCWarning(logUpdates) << "update failed:" << message;
    m_busy = false;
    m_userDriver.updaterError({updaterErrorCode, message, std::nullopt}, {});
}

QCoro::Task<> LinuxUpdateDriver::runCheck(Guard self)
{
    QNetworkRequest request(*self->m_options.feedURL);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = self->m_network->get(request);
    self->m_reply = reply;
    // Each running copy checks the same feed: a feed past its limit is refused as it arrives.
    const auto tooLarge = limitReply(reply, UpdateFeed::sizeLimit);
    const ReplyOutcome outcome = co_await awaitReply(reply, *self->m_options.clock, self->m_options.feedLimit);
    // A driver that went away took its network access and this reply with it.
    if (!self)
        co_return;
    reply->deleteLater();
    if (*tooLarge) {
        self->report(UpdateFeed::unreadable().message());
        co_return;
    }
    if (outcome != ReplyOutcome::Finished || reply->error() != QNetworkReply::NoError) {
        self->report(feedFailedText);
        co_return;
    }
    const auto feed = UpdateFeed::decode(reply->read(UpdateFeed::sizeLimit + 1));
    if (!feed) {
        self->report(feed.error().message());
        co_return;
    }
    const auto item = feed->newestAfter(self->m_options.installedBuild);
    if (!item) {
        self->m_busy = false;
        self->m_userDriver.noUpdateFound({UpdateError::noUpdateFound, QStringLiteral("No newer build."),
                                          feed->reasonNothingNewer(self->m_options.installedBuild)},
                                         {});
        co_return;
    }

    // A build prepared in an earlier launch needs no second download.
    UpdateStage stage = UpdateStage::notDownloaded;
    if (!item->informationOnly) {
        QFuture<Result<BuildManifest>> verifying
            = verifyLater(self->stagingLocation(item->versionString), self->m_options.publicKey);
        const Result<BuildManifest> staged = co_await verifying;
        if (!self)
            co_return;
        if (staged && staged->identifier == self->m_options.identifier && staged->build == item->versionString) {
            stage = UpdateStage::installing;
            self->m_prepared = *item;
        }
    }

    self->m_delegate.validUpdateFound(*item);
    if (!self)
        co_return;
    const UpdateItem offered = *item;
    self->m_userDriver.updateFound(offered, UpdateState{stage}, [self, offered, stage](UpdateChoice choice) {
        if (self)
            self->answerOffer(offered, stage, choice);
    });
}

void LinuxUpdateDriver::answerOffer(const UpdateItem &item, UpdateStage stage, UpdateChoice choice)
{
    if (stage == UpdateStage::installing) {
        // Already prepared: either answer puts it in place when the application ends.
        m_installOnQuit = true;
        m_busy = false;
        return;
    }
    if (choice == UpdateChoice::dismiss || item.informationOnly) {
        m_busy = false;
        return;
    }
    runDownload(guard(), item);
}

QCoro::Task<> LinuxUpdateDriver::runDownload(Guard self, UpdateItem item)
{
    const QString installParent = QFileInfo(self->m_options.installLocation).absolutePath();
    if (!self->isBuildFolder() || !QFileInfo(installParent).isWritable()) {
        self->report(notWritableText);
        co_return;
    }
    const QString archivePath = self->downloadLocation(item.versionString);
    const QString staging = self->stagingLocation(item.versionString);
    auto file = std::make_shared<QFile>(archivePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        self->report(downloadFailedText);
        co_return;
    }
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    self->m_download.emplace();
    const CancelToken token = self->m_download->token();
    CancelSource source = *self->m_download;
    self->m_userDriver.downloadStarted([source]() mutable { source.cancel(); });
    self->m_userDriver.expectedContentLength(item.length);

    QNetworkRequest request(item.archiveURL);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = self->m_network->get(request);
    self->m_reply = reply;
    auto tooLong = std::make_shared<bool>(false);
    auto writeFailed = std::make_shared<bool>(false);
    const auto drain = [reply, file, tooLong, writeFailed, self, length = item.length] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        if (quint64(file->size()) + quint64(chunk.size()) > length) {
            *tooLong = true;
            reply->abort();
            return;
        }
        if (file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            reply->abort();
            return;
        }
        if (self)
            self->m_userDriver.dataReceived(quint64(chunk.size()));
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    const ReplyOutcome outcome = co_await awaitReply(reply, *self->m_options.clock, self->m_options.downloadLimit, token);
    if (!self) {
        file->close();
        QFile::remove(archivePath);
        co_return;
    }
    if (outcome == ReplyOutcome::Finished && !*tooLong && !*writeFailed)
        drain();
    reply->deleteLater();
    file->close();
    self->m_download.reset();
    if (outcome != ReplyOutcome::Finished || reply->error() != QNetworkReply::NoError || *tooLong || *writeFailed) {
        QFile::remove(archivePath);
        if (outcome == ReplyOutcome::Cancelled) {
            self->m_busy = false;
            co_return;
        }
        self->report(downloadFailedText);
        co_return;
    }

    const QByteArray key = self->m_options.publicKey;
    QFuture<bool> checking = QtConcurrent::run(verifyArchive, archivePath, key, item);
    const bool signedByUs = co_await checking;
    if (!self)
        co_return;
    if (!signedByUs) {
        QFile::remove(archivePath);
        self->report(archiveRejectedText);
        co_return;
    }

    self->m_userDriver.extractionStarted();
    QFuture<bool> unpacking = QtConcurrent::run(unpack, archivePath, staging);
    const bool unpacked = co_await unpacking;
    QFile::remove(archivePath);
    if (!self)
        co_return;
    if (!unpacked) {
        QDir(staging).removeRecursively();
        self->report(unpackFailedText);
        co_return;
    }
    QFuture<Result<BuildManifest>> verifying = verifyLater(staging, key);
    const Result<BuildManifest> staged = co_await verifying;
    if (!self)
        co_return;
    if (!staged || staged->identifier != self->m_options.identifier || staged->build != item.versionString) {
        QDir(staging).removeRecursively();
        self->report(buildRejectedText);
        co_return;
    }
    self->offerPrepared(item);
}

void LinuxUpdateDriver::offerPrepared(const UpdateItem &item)
{
    m_prepared = item;
    QPointer<LinuxUpdateDriver> self(this);
    m_userDriver.readyToInstall([self](UpdateChoice) {
        // Either way the prepared build goes in place when the application ends.
        if (!self)
            return;
        self->m_installOnQuit = true;
        self->m_busy = false;
    });
}

Result<> LinuxUpdateDriver::installPrepared()
{
    if (!m_prepared)
        return failUser(QStringLiteral("No update is prepared."));
    if (!isBuildFolder())
        return failUser(notWritableText);
    const QString staging = stagingLocation(m_prepared->versionString);
    // One step: the staged build takes the running build's place and the old one lands where the
    // staged one was. Either both names change or neither does.
    if (::renameat2(AT_FDCWD, QFile::encodeName(staging).constData(), AT_FDCWD,
                    QFile::encodeName(m_options.installLocation).constData(), RENAME_EXCHANGE)
        != 0) {
        qCWarning(logUpdates) << "the update could not be put in place:" << qt_error_string(errno);
        return failUser(notWritableText);
    }
    m_prepared.reset();
    m_installOnQuit = false;
    QDir(staging).removeRecursively();
    return {};
}

} // namespace marl
