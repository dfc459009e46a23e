// The Linux update driver against a feed and archives served on 127.0.0.1, with real build
// folders in a temporary folder.
#include "Updates/BuildFolder.h"
#include "Updates/Ed25519.h"
#include "Updates/LinuxUpdateDriver.h"
#include "Updates/UpdateFeed.h"

#include "StallingHttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace marl;

namespace {

const QString identifier = QStringLiteral("com.marlworks.marl.mac");

struct Recorder : UpdateUserDriver, UpdaterDelegate
{
    void permissionRequest(std::function<void(bool, bool)>) override {}
    void userCheckShown(std::function<void()>) override {}
    void updateFound(const UpdateItem &item, const UpdateState &s, std::function<void(UpdateChoice)> reply) override
    {
        events << QStringLiteral("found");
        offered = item;
        state = s;
        offerReply = std::move(reply);
    }
    void noUpdateFound(const UpdateError &e, std::function<void()>) override
    {
        events << QStringLiteral("none");
        noUpdate = e;
    }
    void updaterError(const UpdateError &e, std::function<void()>) override
    {
        events << QStringLiteral("error");
        error = e;
    }
    void downloadStarted(std::function<void()> cancel) override
    {
        events << QStringLiteral("download");
        cancelDownload = std::move(cancel);
    }
    void expectedContentLength(quint64 bytes) override { expected = bytes; }
    void dataReceived(quint64 bytes) override { received += bytes; }
    void extractionStarted() override { events << QStringLiteral("extract"); }
    void readyToInstall(std::function<void(UpdateChoice)> reply) override
    {
        events << QStringLiteral("ready");
        readyReply = std::move(reply);
    }
    void installing(bool, std::function<void()>) override {}
    void installedAndRelaunched(bool, std::function<void()>) override {}
    void dismissInstallation() override { events << QStringLiteral("dismissed"); }
    void validUpdateFound(const UpdateItem &) override { events << QStringLiteral("valid"); }
    void abortedWithError(const UpdateError &) override { events << QStringLiteral("aborted"); }

    QStringList events;
    std::optional<UpdateItem> offered;
    UpdateState state;
    std::function<void(UpdateChoice)> offerReply;
    std::function<void(UpdateChoice)> readyReply;
    std::function<void()> cancelDownload;
    std::optional<UpdateError> noUpdate;
    std::optional<UpdateError> error;
    quint64 expected = 0;
    quint64 received = 0;
};

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

class UpdateDriverFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        keys = *ed25519::generate();
        install = dir.filePath(QStringLiteral("Marl"));
        makeBuild(install, QStringLiteral("812"), identifier, keys.privateKey);
        server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            const QString path = request.url().path();
            if (!files.contains(path)) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            responder.write(files.value(path), "application/octet-stream");
        });
        port = server.listen(QHostAddress::LocalHost);
        ASSERT_NE(port, 0);
    }

    void makeBuild(const QString &folder, const QString &build, const QString &id, const QByteArray &privateKey)
    {
        writeFile(folder + QStringLiteral("/bin/Marl"), "program " + build.toUtf8());
        writeFile(folder + QStringLiteral("/share/marl/theme.json"), "{}");
        BuildManifest manifest;
        manifest.identifier = id;
        manifest.build = build;
        manifest.executable = QStringLiteral("bin/Marl");
        ASSERT_TRUE(BuildFolder::writeSigned(folder, manifest, privateKey));
    }

    // Packs a build and offers it in the feed; returns the archive's bytes.
    QByteArray offer(const QString &build, const QString &id, const QByteArray &buildKey, const QByteArray &archiveKey,
                     qint64 lengthDelta = 0)
    {
        const QString source = dir.filePath(QStringLiteral("source-") + build);
        makeBuild(source, build, id, buildKey);
        const QString archive = dir.filePath(QStringLiteral("Marl-%1.tar.gz").arg(build));
        EXPECT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"), source,
                                                            QStringLiteral(".")}),
                  0);
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        files.insert(QStringLiteral("/Marl-%1.tar.gz").arg(build), bytes);
        const QByteArray signature = *ed25519::sign(archiveKey, bytes);
        const QByteArray feed = R"({"items":[{"build":")" + build.toUtf8() + R"(","version":"2.0","url":"http://127.0.0.1:)"
            + QByteArray::number(port) + "/Marl-" + build.toUtf8() + R"(.tar.gz","length":)"
            + QByteArray::number(bytes.size() + lengthDelta) + R"(,"signature":")" + signature.toBase64() + R"("}]})";
        files.insert(QStringLiteral("/feed.json"), feed);
        return bytes;
    }

    // Checks the feed this fixture serves, or one served on `feedPort`.
    std::unique_ptr<LinuxUpdateDriver> driver(bool withFeed = true, std::optional<quint16> feedPort = {})
    {
        LinuxUpdateDriver::Options options;
        if (withFeed)
            options.feedURL = QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(feedPort.value_or(port)));
        options.publicKey = keys.publicKey;
        options.identifier = identifier;
        options.installedBuild = QStringLiteral("812");
        options.installLocation = install;
        options.installWhenApplicationEnds = false;
        auto created = std::make_unique<LinuxUpdateDriver>(options, recorder, recorder);
        EXPECT_TRUE(created->start().has_value());
        return created;
    }

    bool waitFor(const QString &event)
    {
        return QTest::qWaitFor([&] { return recorder.events.contains(event); }, 10000);
    }

    QTemporaryDir dir;
    ed25519::KeyPair keys;
    QString install;
    QHttpServer server;
    quint16 port = 0;
    QMap<QString, QByteArray> files;
    Recorder recorder;
};

TEST_F(UpdateDriverFlow, WithoutAFeedTheRunningBuildIsCurrentAtOnce)
{
    auto updates = driver(false);
    updates->checkForUpdates();
    EXPECT_TRUE(recorder.events.isEmpty()); // reported after the call returns
    ASSERT_TRUE(waitFor(QStringLiteral("none")));
    EXPECT_EQ(recorder.noUpdate->reason, NoUpdateReason::onLatestVersion);
    EXPECT_FALSE(updates->sessionInProgress());
}

TEST_F(UpdateDriverFlow, AFeedWithoutAKeyCannotStart)
{
    LinuxUpdateDriver::Options options;
    options.feedURL = QUrl(QStringLiteral("https://updates.example/feed.json"));
    LinuxUpdateDriver updates(options, recorder, recorder);
    EXPECT_FALSE(updates.start().has_value());
}

TEST_F(UpdateDriverFlow, ASignedUpdateIsDownloadedVerifiedStagedAndSwappedIn)
{
    const QByteArray archive = offer(QStringLiteral("813"), identifier, keys.privateKey, keys.privateKey);
    auto updates = driver();
    updates->checkForUpdates();
    EXPECT_TRUE(updates->sessionInProgress());
    ASSERT_TRUE(waitFor(QStringLiteral("found")));
    EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("valid"), QStringLiteral("found")}));
    EXPECT_EQ(recorder.offered->versionString, QStringLiteral("813"));
    EXPECT_EQ(recorder.state.stage, UpdateStage::notDownloaded);
    recorder.offerReply(UpdateChoice::install);
    ASSERT_TRUE(waitFor(QStringLiteral("ready"))) << recorder.events.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(recorder.events.mid(2), (QStringList{QStringLiteral("download"), QStringLiteral("extract"),
                                                  QStringLiteral("ready")}));
    EXPECT_EQ(recorder.expected, quint64(archive.size()));
    EXPECT_EQ(recorder.received, quint64(archive.size()));
    EXPECT_FALSE(QFile::exists(updates->downloadLocation(QStringLiteral("813"))));
    EXPECT_TRUE(BuildFolder::verify(updates->stagingLocation(QStringLiteral("813")), keys.publicKey).has_value());
    // Nothing changes in place until the application ends.
    EXPECT_EQ(BuildFolder::readManifest(install)->build, QStringLiteral("812"));

    recorder.readyReply(UpdateChoice::dismiss);
    EXPECT_FALSE(updates->sessionInProgress());
    ASSERT_TRUE(updates->installPrepared().has_value());
    const auto installed = BuildFolder::verify(install, keys.publicKey);
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->build, QStringLiteral("813"));
    EXPECT_FALSE(QFile::exists(updates->stagingLocation(QStringLiteral("813"))));
}

TEST_F(UpdateDriverFlow, ABuildPreparedEarlierIsOfferedAsReadyToInstall)
{
    offer(QStringLiteral("813"), identifier, keys.privateKey, keys.privateKey);
    auto updates = driver();
    makeBuild(updates->stagingLocation(QStringLiteral("813")), QStringLiteral("813"), identifier, keys.privateKey);
    updates->checkForUpdates();
    ASSERT_TRUE(waitFor(QStringLiteral("found")));
    EXPECT_EQ(recorder.state.stage, UpdateStage::installing);
    recorder.offerReply(UpdateChoice::dismiss);
    EXPECT_TRUE(updates->hasPreparedUpdate());
    EXPECT_TRUE(updates->installPrepared().has_value());
    EXPECT_EQ(BuildFolder::readManifest(install)->build, QStringLiteral("813"));
}

TEST_F(UpdateDriverFlow, BadArchivesAndBuildsAreRefusedAndTheOldBuildStays)
{
    const QByteArray otherKey = ed25519::generate()->privateKey;
    const struct {
        const char *name;
        QString id;
        QByteArray buildKey;
        QByteArray archiveKey;
        qint64 lengthDelta;
    } cases[] = {
        {"archive signed by another key", identifier, keys.privateKey, otherKey, 0},
        {"archive longer than offered", identifier, keys.privateKey, keys.privateKey, -10},
        {"archive shorter than offered", identifier, keys.privateKey, keys.privateKey, 10},
        {"build signed by another key", identifier, otherKey, keys.privateKey, 0},
        {"build of another application", QStringLiteral("com.example.other"), keys.privateKey, keys.privateKey, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recorder = Recorder();
        offer(QStringLiteral("813"), c.id, c.buildKey, c.archiveKey, c.lengthDelta);
        auto updates = driver();
        updates->checkForUpdates();
        ASSERT_TRUE(waitFor(QStringLiteral("found")));
        recorder.offerReply(UpdateChoice::install);
        ASSERT_TRUE(waitFor(QStringLiteral("error")));
        EXPECT_FALSE(recorder.events.contains(QStringLiteral("ready")));
        EXPECT_FALSE(updates->sessionInProgress());
        EXPECT_FALSE(QFile::exists(updates->stagingLocation(QStringLiteral("813"))));
        EXPECT_FALSE(QFile::exists(updates->downloadLocation(QStringLiteral("813"))));
        EXPECT_FALSE(updates->installPrepared().has_value());
        EXPECT_EQ(BuildFolder::readManifest(install)->build, QStringLiteral("812"));
        QDir(dir.filePath(QStringLiteral("source-813"))).removeRecursively();
    }
}

TEST_F(UpdateDriverFlow, NothingNewerAndAnUnreachableFeedAreReported)
{
    files.insert(QStringLiteral("/feed.json"), R"({"items":[]})");
    auto updates = driver();
    updates->checkForUpdates();
    ASSERT_TRUE(waitFor(QStringLiteral("none")));
    EXPECT_EQ(recorder.noUpdate->reason, NoUpdateReason::onLatestVersion);

    files.remove(QStringLiteral("/feed.json"));
    updates->checkForUpdates();
    ASSERT_TRUE(waitFor(QStringLiteral("error")));
    EXPECT_FALSE(updates->sessionInProgress());
}

TEST_F(UpdateDriverFlow, AFeedPastItsLimitIsRefusedAsItArrives)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json";
    struct Case {
        const char *what;
        QByteArray head;
        QList<QByteArray> pieces;
    };
    const Case cases[] = {
        {"a length past the limit announced", head + "\r\nContent-Length: " + QByteArray::number(UpdateFeed::sizeLimit + 1), {"{"}},
        {"a trickle, then a burst past the limit", head, {"{", QByteArray(UpdateFeed::sizeLimit + 1, ' ')}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::StallingHttpServer feed(c.head, c.pieces);
        ASSERT_TRUE(feed.listen());
        recorder.events.clear();
        auto updates = driver(true, feed.port());
        updates->checkForUpdates();
        // Well before the feed's own time limit, which the server would otherwise hold it to.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.contains(QStringLiteral("error")); }, 20000));
        EXPECT_EQ(recorder.error->message, QStringLiteral("The update feed could not be read."));
        EXPECT_EQ(feed.answered(), 1);
    }
}

} // namespace

namespace {

TEST_F(UpdateDriverFlow, ADriverDestroyedMidDownloadReportsNothingMore)
{
    offer(QStringLiteral("813"), identifier, keys.privateKey, keys.privateKey);
    auto updates = driver();
    updates->checkForUpdates();
    ASSERT_TRUE(waitFor(QStringLiteral("found")));
    recorder.offerReply(UpdateChoice::install);
    const QString download = updates->downloadLocation(QStringLiteral("813"));
    updates.reset();
    QTest::qWait(200);
    EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("valid"), QStringLiteral("found"), QStringLiteral("download")}));
    EXPECT_FALSE(QFile::exists(download));
}

} // namespace

namespace {

TEST_F(UpdateDriverFlow, OnlyAFolderThatIsOneOfOurBuildsIsEverReplaced)
{
    // As when the program runs from a shared prefix (bin/Marl under ~/.local or /usr).
    QFile::remove(install + QStringLiteral("/manifest.json"));
    offer(QStringLiteral("813"), identifier, keys.privateKey, keys.privateKey);
    auto updates = driver();
    updates->checkForUpdates();
    ASSERT_TRUE(waitFor(QStringLiteral("found")));
    recorder.offerReply(UpdateChoice::install);
    ASSERT_TRUE(waitFor(QStringLiteral("error")));
    EXPECT_FALSE(recorder.events.contains(QStringLiteral("download")));
    EXPECT_FALSE(updates->installPrepared().has_value());
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("/bin/Marl")));
}

} // namespace
