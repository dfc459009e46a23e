/*
 * Checks what analytics data may leave the app, from the event's properties to the upload itself.
 * A captured event is reduced to allowed properties and queued in a cache folder. A flush posts
 * the queue in batches, and a request filter refuses any upload that does not carry the trusted
 * run number. That trust is shared by the whole process and is withdrawn whenever a client is
 * made, so a test makes its client first and only then allows its run. Retries follow the virtual
 * clock, while uploads to the fake service take real time.
 */
#include "Analytics/MacAnalyticsRequestFilter.h"
#include "Analytics/PostHogMacClient.h"
#include "ModelKit/SetupEnvironment.h"
#include "Bundle/BundleInfo.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace marl;

namespace {

// Only compared as text in the filter test, which builds requests but sends none.
const QString endpoint = QStringLiteral("https://ingest.example");
const QString anon = QStringLiteral("6f1c2b7e-1111-4a2b-9c3d-0123456789ab");
const QString account = QStringLiteral("0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9");
// The first value is also the middle part of an identified id, as in "marl_mac:production:" plus
// the account, so ids made for another environment do not fit this project.
const MacAnalyticsProject production{QStringLiteral("production"), QStringLiteral("phc_abcdefghijkl"), QStringLiteral("com.marlworks.marl.mac")};

// An absent run leaves the header out altogether, which is a different case from a header with an
// empty value.
QNetworkRequest upload(const QString &url, std::optional<QByteArray> run)
{
    QNetworkRequest r{QUrl(url)};
    if (run)
        r.setRawHeader(MacAnalyticsRequestFilter::runHeader, *run);
    return r;
}

} // namespace

// Note the sense of canInit: true means the filter takes the request over and refuses it, false
// lets it through to the network.
TEST(MacAnalyticsRequestFilter, OnlyTheTrustedRunsBatchUploadPasses)
{
    const qint64 run = MacAnalyticsRequestFilter::takeRun();
    const QByteArray header = QByteArray::number(run);
    const QString batch = endpoint + QStringLiteral("/batch");
    // Taking a run number does not make it trusted. Until setAllowedRun is called, even a
    // perfectly formed upload is refused.
    EXPECT_TRUE(MacAnalyticsRequestFilter::canInit("POST", upload(batch, header), endpoint)); // not yet trusted
    MacAnalyticsRequestFilter::setAllowedRun(run);

    struct Case { QByteArray method; QString url; std::optional<QByteArray> header; bool refused; };
    // Method and path must match exactly: "post" and a trailing slash are refused, though a bare
    // "?" with no query passes. The header is parsed as a number, so "+" before the digits is fine
    // but spaces are not trimmed. The last value is larger than a 64-bit integer can hold, so it
    // is refused as unreadable and not wrapped to some other run.
    const Case cases[] = {
        {"POST", batch, header, false},
        {"POST", batch + QStringLiteral("?"), header, false},
        {"POST", batch, "+" + header, false},
        {"GET", batch, header, true},
        {"PUT", batch, header, true},
        {"post", batch, header, true},
        {"POST", endpoint + QStringLiteral("/decide"), header, true},
        {"POST", batch + QStringLiteral("/"), header, true},
        {"POST", batch + QStringLiteral("?x=1"), header, true},
        {"POST", QStringLiteral("https://other.example/batch"), header, true},
        {"POST", batch, header + " ", true},
        {"POST", batch, " " + header, true},
        {"POST", batch, QByteArray(""), true},
        {"POST", batch, QByteArray("+"), true},
        {"POST", batch, std::nullopt, true},
        {"POST", batch, QByteArray::number(run + 1), true},
        {"POST", batch, QByteArray("99999999999999999999"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacAnalyticsRequestFilter::canInit(c.method, upload(c.url, c.header), endpoint), c.refused)
            << c.method.constData() << " " << c.url.toStdString() << " " << c.header.value_or("<none>").constData();

    // A new client's run closes the filter for the old one at once.
    const qint64 next = MacAnalyticsRequestFilter::takeRun();
    // Run numbers are handed out one after another, so an old client's number is never reused for
    // a newer one.
    EXPECT_EQ(next, run + 1);
    EXPECT_TRUE(MacAnalyticsRequestFilter::canInit("POST", upload(batch, header), endpoint));
    // Taking a run clears the trust and does not pass it on: until the new run is allowed, no
    // upload gets through.
    EXPECT_EQ(MacAnalyticsRequestFilter::allowedRun(), std::nullopt);
    // A negative number parses too. What keeps a request out is that it differs from the allowed
    // run, not its sign.
    EXPECT_EQ(MacAnalyticsRequestFilter::parseRun("-12"), -12);
}

TEST(PostHogMacClient, SafePropertiesReplaceWhatTheEventCarries)
{
    const QString identified = QStringLiteral("marl_mac:production:") + account;
    // A mix of values to keep, values to drop and values to overwrite, so that one exact
    // comparison covers all three.
    const QVariantMap given{
        {QStringLiteral("action"), QStringLiteral("google")},
        {QStringLiteral("outcome"), QStringLiteral("sideways")},
        {QStringLiteral("screen"), QStringLiteral("home")},
        {QStringLiteral("email"), QStringLiteral("ann@example.com")},
        {QStringLiteral("$session_id"), anon},
        {QStringLiteral("$app_version"), QStringLiteral("1.2.3.4")},
        {QStringLiteral("$app_build"), 42},
        {QStringLiteral("$os_version"), QStringLiteral("1.2.3.4.5")},
        {QStringLiteral("$lib_version"), QStringLiteral("3.0.0-beta")},
        {QStringLiteral("$lib"), QStringLiteral("other")},
        {QStringLiteral("$os"), QStringLiteral("Other")},
        {QStringLiteral("platform"), QStringLiteral("macos")},
    };
    // Which properties are allowed depends on the event: "screen" is dropped here, although
    // mac_screen_viewed carries it in the upload test below.
    const auto out = PostHogMacClient::safeProperties(QStringLiteral("mac_auth_result"), given, identified, production);
    ASSERT_TRUE(out);
    // Compared as a whole map, so one property too many fails. The unknown outcome and the email
    // are gone, as are the five-part $os_version and the $lib_version with a suffix, while the
    // four-part $app_version stays. The caller's $lib, $os and platform are replaced by fixed
    // values, and the other added entries come from the project and the kind of id.
    EXPECT_EQ(*out, (QVariantMap{
                        {QStringLiteral("analytics_source"), QStringLiteral("marl_mac")},
                        {QStringLiteral("platform"), QStringLiteral("linux")},
                        {QStringLiteral("event_schema_version"), 1},
                        {QStringLiteral("environment"), QStringLiteral("production")},
                        {QStringLiteral("auth_status"), QStringLiteral("authenticated")},
                        {QStringLiteral("$geoip_disable"), true},
                        {QStringLiteral("$is_identified"), true},
                        {QStringLiteral("$process_person_profile"), true},
                        {QStringLiteral("action"), QStringLiteral("google")},
                        {QStringLiteral("$session_id"), anon},
                        {QStringLiteral("$app_version"), QStringLiteral("1.2.3.4")},
                        {QStringLiteral("$app_build"), qint64(42)},
                        {QStringLiteral("$lib"), PostHogMacClient::libraryIdentifier},
                        {QStringLiteral("$os"), QStringLiteral("Linux")},
                    }));

    // A bare UUID counts as anonymous, in upper case too. The action has the wrong type here,
    // which costs only that property and not the event.
    const auto anonymous = PostHogMacClient::safeProperties(QStringLiteral("mac_app_opened"), {{QStringLiteral("action"), 3}}, anon.toUpper(), production);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->value(QStringLiteral("auth_status")), QStringLiteral("anonymous"));
    EXPECT_EQ(anonymous->value(QStringLiteral("$is_identified")), false);
    EXPECT_EQ(anonymous->value(QStringLiteral("$process_person_profile")), false);
    EXPECT_FALSE(anonymous->contains(QStringLiteral("action")));

    // Dropped: wrong environment's id, malformed ids, events outside the vocabulary.
    for (const QString &id : {QStringLiteral("marl_mac:development:") + account, QStringLiteral("marl_mac:production:"),
                              QStringLiteral("user-7"), QString(), QLatin1Char('{') + anon + QLatin1Char('}')})
        EXPECT_FALSE(PostHogMacClient::safeProperties(QStringLiteral("mac_app_opened"), {}, id, production)) << id.toStdString();
    // Names are compared to the letter, so a different case or one trailing space is enough to
    // drop the event.
    for (const char *event : {"$screen", "Application Opened", "MAC_APP_OPENED", "mac_app_opened "})
        EXPECT_FALSE(PostHogMacClient::safeProperties(QLatin1String(event), {}, identified, production)) << event;
}

TEST(PostHogMacClient, IdentifyNeedsAnIdentifiedIdAndTheAnonymousOne)
{
    const QString identified = QStringLiteral("marl_mac:production:") + account;
    const auto ok = PostHogMacClient::safeProperties(QStringLiteral("$identify"), {{QStringLiteral("$anon_distinct_id"), anon}}, identified, production);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->value(QStringLiteral("$anon_distinct_id")), anon);
    // Each of these three breaks one condition: the event's own id is anonymous, the previous id
    // is not a UUID, and the previous id is missing. Any of them drops the whole event, because it
    // could not link the two identities.
    EXPECT_FALSE(PostHogMacClient::safeProperties(QStringLiteral("$identify"), {{QStringLiteral("$anon_distinct_id"), anon}}, anon, production));
    EXPECT_FALSE(PostHogMacClient::safeProperties(QStringLiteral("$identify"), {{QStringLiteral("$anon_distinct_id"), QStringLiteral("x")}}, identified, production));
    EXPECT_FALSE(PostHogMacClient::safeProperties(QStringLiteral("$identify"), {}, identified, production));
}

TEST(PostHogMacClient, TheBuildNamesTheDistributionsRelease)
{
    // The release the computer's os-release gives, not the kernel's version.
    QFile osRelease(QStringLiteral("/etc/os-release"));
    // The file under /etc comes first and the one under /usr/lib is the fallback. The name can be
    // changed here because the failed open left the file closed.
    if (!osRelease.open(QIODevice::ReadOnly))
        osRelease.setFileName(QStringLiteral("/usr/lib/os-release"));
    // The second open is tried only when the first failed, as opening an open file again would
    // fail.
    if (!osRelease.isOpen() && !osRelease.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no os-release here";
    const QString release = SetupEnvironment::distribution(osRelease.readAll()).second;
    // Rolling distributions may leave VERSION_ID out, and then there is no release to compare
    // with.
    if (release.isEmpty())
        GTEST_SKIP() << "this distribution gives no VERSION_ID";
    const MacAnalyticsBuild build = MacAnalyticsBuild::current();
    EXPECT_EQ(build.osVersion, release);
    EXPECT_EQ(build.appVersion, BundleInfo::main().shortVersion());
}

// Clients are locals of the tests, so they are gone before the clock, service and cache folder
// they use.
class PostHogMacClientUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.listen());
        // Uploads succeed by default. Tests that need a failure remove this route and register
        // their own.
        service.route("POST", QStringLiteral("/batch"), FakeResponse::json(QJsonObject{{QStringLiteral("status"), 1}}));
    }
    // Every call opens the same queue folder, so a second client in one test finds what the first
    // one left. Each call also takes a new run and so withdraws the trust given before: allow the
    // run after this call, not before it.
    std::unique_ptr<PostHogMacClient> makeClient()
    {
        // The build values are fixed so that the uploaded properties can be checked on any
        // computer.
        return std::make_unique<PostHogMacClient>(production, service.baseUrl().toString(), cache.path() + QStringLiteral("/queue"),
                                                  MacAnalyticsBuild{QStringLiteral("1.0.0"), QStringLiteral("7"), QStringLiteral("12")}, clock);
    }
    VirtualClock clock;
    FakeService service;
    QTemporaryDir cache;
};

TEST_F(PostHogMacClientUpload, UploadsTheBatchOfTheTrustedRunOnly)
{
    auto client = makeClient();
    client->capture(QStringLiteral("mac_screen_viewed"), {{QStringLiteral("screen"), QStringLiteral("home")}});
    client->capture(QStringLiteral("$screen"), {}); // not ours: never queued
    // One and not two: the second event is turned away at capture and never reaches the queue.
    EXPECT_EQ(client->queuedCount(), 1);

    // Not trusted yet: the upload is refused before it leaves.
    client->flush();
    // A refused upload gives the service nothing to wait for, so the event loop simply runs for a
    // moment to let a wrongly sent request show up.
    QTest::qWait(50);
    EXPECT_EQ(service.requests().size(), 0);
    // A refusal costs no data. The event stays queued and goes out once the run is trusted.
    EXPECT_EQ(client->queuedCount(), 1);

    // Has to come before the clock moves, or the retry would be refused like the first attempt.
    MacAnalyticsRequestFilter::setAllowedRun(client->run());
    // The refused flush left a retry waiting on the virtual clock, and one full interval makes it
    // due.
    clock.advance(std::chrono::milliseconds(PostHogMacClient::flushIntervalMs)); // the retry
    ASSERT_TRUE(service.waitForRequests(1));
    const RecordedRequest request = service.requests().first();
    EXPECT_EQ(request.header(MacAnalyticsRequestFilter::runHeader), QByteArray::number(client->run()));
    const QJsonObject body = request.json().object();
    EXPECT_EQ(body.value(QStringLiteral("api_key")).toString(), production.token);
    const QJsonArray batch = body.value(QStringLiteral("batch")).toArray();
    ASSERT_EQ(batch.size(), 1);
    const QJsonObject event = batch.first().toObject();
    EXPECT_EQ(event.value(QStringLiteral("event")).toString(), QStringLiteral("mac_screen_viewed"));
    // No one has been identified in this test, so the event carries the client's own anonymous id.
    EXPECT_EQ(event.value(QStringLiteral("distinct_id")).toString(), client->currentDistinctID());
    const QJsonObject properties = event.value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(properties.value(QStringLiteral("screen")).toString(), QStringLiteral("home"));
    EXPECT_EQ(properties.value(QStringLiteral("platform")).toString(), QStringLiteral("linux"));
    EXPECT_EQ(properties.value(QStringLiteral("$os")).toString(), QStringLiteral("Linux"));
    EXPECT_EQ(properties.value(QStringLiteral("$os_version")).toString(), QStringLiteral("12"));
    EXPECT_EQ(properties.value(QStringLiteral("$app_build")).toString(), QStringLiteral("7"));
    // The service records the request before the client has read the answer, and events leave the
    // queue only after a successful answer, so this has to poll.
    QTRY_COMPARE(client->queuedCount(), 0);

    // Another client is made: the first one's requests are refused from then on.
    auto second = makeClient();
    // Making the second client moved the run number on by one and cleared the allowed run.
    EXPECT_EQ(second->run(), client->run() + 1);
    // The first client still captures and tries to upload, but its header names a run that is no
    // longer allowed, so the service's count stays at 1.
    client->capture(QStringLiteral("mac_app_opened"), {});
    client->flush();
    QTest::qWait(50);
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(PostHogMacClientUpload, ARedirectedUploadFailsAndNothingReachesTheOtherOrigin)
{
    // Listens on a port of its own, which makes it another origin.
    FakeService elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    elsewhere.route("POST", QStringLiteral("/batch"), FakeResponse::json(QJsonObject{{QStringLiteral("status"), 1}}));
    // Clients commonly turn a redirected POST into a GET for 301, 302 and 303. With both verbs
    // answered, a followed redirect would look like a successful upload and be noticed.
    elsewhere.route("GET", QStringLiteral("/batch"), FakeResponse::json(QJsonObject{{QStringLiteral("status"), 1}}));
    const QByteArray target = elsewhere.url(QStringLiteral("/batch")).toString().toUtf8();

    auto client = makeClient();
    MacAnalyticsRequestFilter::setAllowedRun(client->run());
    int uploads = 0;
    // 307 and 308 keep the method and body, so following one of them would hand the events
    // themselves to the other origin.
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        // Clears the previous round's redirect, or in the first round the default success.
        service.unroute("POST", QStringLiteral("/batch"));
        service.route("POST", QStringLiteral("/batch"), FakeResponse::redirect(target, status));
        client->capture(QStringLiteral("mac_app_opened"), {});
        // The spy is in place before the flush, so even a quick failure is counted.
        QSignalSpy finished(&client->network(), &QNetworkAccessManager::finished);
        client->flush();
        ASSERT_TRUE(finished.wait(5000));
        // One request per round. The clock never moves here, so no retry adds another.
        EXPECT_EQ(service.requests().size(), ++uploads);
        EXPECT_TRUE(elsewhere.requests().isEmpty());
        // Each round captures one event and loses none, so the queue grows from 1 to 5 along with
        // the uploads.
        EXPECT_EQ(client->queuedCount(), uploads); // the events wait for the next upload
    }
}

TEST_F(PostHogMacClientUpload, IdentityAndQueueLiveInTheCacheFolder)
{
    QString anonymous;
    {
        auto client = makeClient();
        // The first client on an empty folder makes up a UUID as its identity.
        anonymous = client->currentDistinctID();
        EXPECT_EQ(QUuid::fromString(anonymous).isNull(), false);
        client->identify(QStringLiteral("marl_mac:production:") + account);
        EXPECT_EQ(client->queuedCount(), 1); // the identify event with the anonymous id
        client->capture(QStringLiteral("mac_app_opened"), {});
    }
    {
        // The first client was destroyed at the end of its block, so this one can know the account
        // and the two events only from the folder.
        auto again = makeClient();
        EXPECT_EQ(again->currentDistinctID(), QStringLiteral("marl_mac:production:") + account);
        EXPECT_EQ(again->queuedCount(), 2);
        again->optOut();
        again->close();
    }
    // Both clients are gone by now, and the folder is the only place that held the identity and
    // the queue. The next client therefore starts with a new anonymous id and no events.
    ASSERT_TRUE(QDir(cache.path() + QStringLiteral("/queue")).removeRecursively());
    auto fresh = makeClient();
    EXPECT_NE(fresh->currentDistinctID(), anonymous);
    EXPECT_EQ(fresh->queuedCount(), 0);
}

TEST_F(PostHogMacClientUpload, OptedOutRecordsNothing)
{
    auto client = makeClient();
    // The run is trusted on purpose, so the empty queue can only come from the opt-out.
    MacAnalyticsRequestFilter::setAllowedRun(client->run());
    client->optOut();
    client->capture(QStringLiteral("mac_app_opened"), {});
    client->identify(QStringLiteral("marl_mac:production:") + account);
    EXPECT_EQ(client->queuedCount(), 0);
    // Identifying after an opt-out has no effect at all: no event is queued and the client does
    // not take on the account's id either.
    EXPECT_NE(client->currentDistinctID(), QStringLiteral("marl_mac:production:") + account);
}

TEST_F(PostHogMacClientUpload, AFlushSendsTheWholeQueueBatchByBatch)
{
    auto client = makeClient();
    MacAnalyticsRequestFilter::setAllowedRun(client->run());
    // No event loop runs during these captures, so the upload begun at 20 events is still under
    // way when the other 130 have joined the queue.
    for (int i = 0; i < 150; ++i) // the twentieth starts an upload of its own
        client->capture(QStringLiteral("mac_app_opened"), {});
    // Runs the event loop until the flush is done. It has to see the running upload of 20 through
    // and then send the rest, at most 100 events at a time.
    QCoro::waitFor(client->flush());
    EXPECT_EQ(client->queuedCount(), 0);
    int sent = 0;
    for (const RecordedRequest &request : service.requests("POST", QStringLiteral("/batch")))
        sent += int(request.json().object().value(QStringLiteral("batch")).toArray().size());
    // Adding up the batches catches events that were lost or sent twice between one upload and the
    // next, which an empty queue alone would not show.
    EXPECT_EQ(sent, 150);
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/batch")), 3); // 20, 100, 30
}

TEST_F(PostHogMacClientUpload, AFlushEndsWhenTheUploadFails)
{
    // The default route has to go first, so that the failure is the only answer registered for
    // uploads.
    service.unroute("POST", QStringLiteral("/batch"));
    service.route("POST", QStringLiteral("/batch"), FakeResponse::error(503, QStringLiteral("busy"), QStringLiteral("Try later")));
    auto client = makeClient();
    MacAnalyticsRequestFilter::setAllowedRun(client->run());
    client->capture(QStringLiteral("mac_app_opened"), {});
    QCoro::waitFor(client->flush());
    // A flush that sent batches until the queue was empty would never end against a failing
    // service. It stops after the first failure and leaves the event for later.
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/batch")), 1);
    EXPECT_EQ(client->queuedCount(), 1); // kept for a later upload

    // Not trusted: refused before it leaves, and the flush ends all the same.
    MacAnalyticsRequestFilter::setAllowedRun(std::nullopt);
    // The count below stays at 1 because this upload is refused inside the app, yet the flush must
    // still return to its caller.
    QCoro::waitFor(client->flush());
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/batch")), 1);
}

TEST_F(PostHogMacClientUpload, AFlushWaitingWhenTheClientGoesEnds)
{
    auto client = makeClient();
    MacAnalyticsRequestFilter::setAllowedRun(client->run());
    client->capture(QStringLiteral("mac_app_opened"), {});
    // Held and not waited for, so the flush is still unfinished when the client is destroyed on
    // the next line.
    auto flushing = client->flush();
    client.reset();
    // Returning from this wait is the whole check: the flush has to end without its client, and
    // one left hanging would block here for good. The task can only be moved, not copied.
    QCoro::waitFor(std::move(flushing));
}

TEST(PostHogMacClient, WithoutAnEndpointNothingIsAttempted)
{
    VirtualClock clock;
    QTemporaryDir cache;
    // The empty address stands for a build with no analytics endpoint.
    PostHogMacClient client(production, QString(), cache.path(), {}, clock);
    // The run is trusted so that the missing endpoint is the only thing that can hold an upload
    // back.
    MacAnalyticsRequestFilter::setAllowedRun(client.run());
    client.capture(QStringLiteral("mac_app_opened"), {});
    EXPECT_EQ(client.queuedCount(), 1);
    // The event is kept, but no flush or retry is scheduled, so a client without an endpoint does
    // not keep waking up for nothing.
    EXPECT_EQ(clock.pendingTimers(), 0);
}
