/*
 * Checks the thin adapters that join the application's interfaces to the backend client, the
 * notifier and the local statistics, with fakes at the far end. The request tests share a fixture:
 * a fake HTTP service starts listening, the client is built on its address, and an adapter over
 * that client sends real requests which the service records. The notifier tests stack a fake
 * notification centre, the notifier and the adapter, then compare what was shown with what the
 * adapter remembers under an id. The stats test writes through the adapter and reads the result
 * back from the same in-memory defaults.
 */
#include "Analytics/MacAnalytics.h"
#include "Analytics/MacAnalyticsClient.h"
#include "Analytics/Notifier.h"
#include "Composition/BackendAdapter.h"
#include "Composition/ConnectorAdapter.h"
#include "Composition/NotifierAdapter.h"
#include "Composition/StatsAdapter.h"
#include "Composition/TimelineServiceAdapter.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Environment/AccountProfile.h"
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "FakeService.h"
#include "Meetings/MeetingNotifications.h"
#include "Notifications/FakeNotificationCenter.h"
#include "FixedCredentials.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QNetworkAccessManager>

namespace marl {
namespace {

// The client is declared last, so it is destroyed before the credentials, network manager and
// environment it was built from.
class ServiceAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test meets a null client.
        ASSERT_TRUE(service.listen());
        // The address is read once the service listens, and is set before the client is built from
        // the environment.
        environment.apiBaseURL = service.baseUrl();
        client = std::make_unique<BackendClient>(environment, credentials, network, QStringLiteral("1.2.3"));
    }

    FakeService service;
    test::FixedCredentials credentials{QStringLiteral("token-1")};
    QNetworkAccessManager network;
    AppEnvironment environment;
    std::unique_ptr<BackendClient> client;
};

// The three lists are present but empty: enough for a session start to count as answered, with
// nothing in it to decode.
QJsonObject emptySnapshot()
{
    return QJsonObject{{QStringLiteral("devices"), QJsonArray()},
                       {QStringLiteral("sessions"), QJsonArray()},
                       {QStringLiteral("decisions"), QJsonArray()}};
}

TEST_F(ServiceAdapterTest, TimelineRequestsGoThroughTheClientWithTheirPathQueryHeadersAndTimeout)
{
    service.route("POST", QStringLiteral("/v1/timeline/items"), FakeResponse::json(QJsonObject{{QStringLiteral("ok"), true}}));
    TimelineServiceAdapter adapter(*client);
    const QJsonObject body{{QStringLiteral("title"), QStringLiteral("Buy milk")}};
    // The caller's path has no version and no leading slash: "timeline/items" has to reach the
    // service as "/v1/timeline/items".
    const auto reply = QCoro::waitFor(adapter.send(QStringLiteral("POST"), QStringLiteral("timeline/items"),
                                        {{QStringLiteral("day"), QStringLiteral("2026-01-01")}}, body,
                                        {{QStringLiteral("Idempotency-Key"), QStringLiteral("k-1")}}, 5, {}));
    ASSERT_TRUE(reply.has_value()) << reply.error().message().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(*reply).object().value(QStringLiteral("ok")).toBool(), true);
    const auto request = service.lastRequest("POST", QStringLiteral("/v1/timeline/items"));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->queryValue(QStringLiteral("day")), QStringLiteral("2026-01-01"));
    EXPECT_EQ(request->header("Idempotency-Key"), "k-1");
    // The caller passed no such header: the client adds it from the credentials, beside the
    // caller's own Idempotency-Key.
    EXPECT_EQ(request->header("Authorization"), "Bearer token-1");
    EXPECT_EQ(request->json().object(), body);

    // The time-out is the caller's, in seconds: a slow reply outlasts a short one only.
    FakeResponse slow = FakeResponse::json(QJsonObject());
    // 400 ms lies between the two time-outs below, 0.1 s and 10 s. Were the number taken as
    // milliseconds, the second call would fail too; were it ignored, the first would succeed.
    slow.delay = std::chrono::milliseconds(400);
    service.route("GET", QStringLiteral("/v1/timeline"), slow);
    EXPECT_FALSE(QCoro::waitFor(adapter.send(QStringLiteral("GET"), QStringLiteral("timeline"), {}, std::nullopt, {}, 0.1, {})).has_value());
    EXPECT_TRUE(QCoro::waitFor(adapter.send(QStringLiteral("GET"), QStringLiteral("timeline"), {}, std::nullopt, {}, 10, {})).has_value());

    // A cancelled caller gets a cancellation, not a reply.
    CancelSource cancel;
    // Cancelled before the request is made, so the token is already set when send sees it. The
    // route and the 10 seconds are those that just succeeded, which leaves the token as the one
    // cause of failure.
    cancel.cancel();
    const auto cancelled = QCoro::waitFor(adapter.send(QStringLiteral("GET"), QStringLiteral("timeline"), {}, std::nullopt, {}, 10, cancel.token()));
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_TRUE(cancelled.error().isCancelled());
}

TEST_F(ServiceAdapterTest, BackendProfileArrivesAsTheServiceSentItAndSessionsStartWithTheBody)
{
    BackendAdapter adapter(*client);
    const QJsonObject profile{{QStringLiteral("name"), QStringLiteral("Ada")},
                              {QStringLiteral("avatarSource"), QStringLiteral("custom")},
                              {QStringLiteral("avatarUrl"), QStringLiteral("https://cdn.example.test/a.png")},
                              {QStringLiteral("avatarUrlExpiresAt"), 1767225600000.0}};
    // The service wraps the profile in "data"; the adapter has to hand on the inner object, not
    // the envelope.
    service.route("GET", QStringLiteral("/v1/profile"), FakeResponse::json(QJsonObject{{QStringLiteral("data"), profile}}));
    const auto loaded = QCoro::waitFor(adapter.profile({}));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message().toStdString();
    ASSERT_TRUE(loaded->has_value());
    // The first star opens the result, the second the optional inside it. Both sides pass through
    // AccountProfile, so the comparison is between decoded profiles and not between JSON texts.
    EXPECT_EQ(AccountProfile::fromJson(**loaded), AccountProfile::fromJson(profile));

    // A null "data" is a valid answer meaning no profile: the call succeeds with an empty
    // optional. The 500 further down is an error instead, and callers can tell the two apart.
    service.route("GET", QStringLiteral("/v1/profile"), FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonValue::Null}}));
    const auto none = QCoro::waitFor(adapter.profile({}));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    service.route("GET", QStringLiteral("/v1/profile"), FakeResponse::error(500, QStringLiteral("boom"), QStringLiteral("Broken.")));
    EXPECT_FALSE(QCoro::waitFor(adapter.profile({})).has_value());

    service.route("POST", QStringLiteral("/v1/mac/sessions"), FakeResponse::json(emptySnapshot()));
    const QJsonObject body{{QStringLiteral("cwd"), QStringLiteral("/home/ada/app")}};
    const auto started = QCoro::waitFor(adapter.startSession(body, std::chrono::seconds(40)));
    ASSERT_TRUE(started.has_value()) << started.error().message().toStdString();
    // The body must arrive unchanged, with nothing added to it or wrapped around it.
    EXPECT_EQ(service.lastRequest("POST", QStringLiteral("/v1/mac/sessions"))->json().object(), body);
}

TEST(NotifierAdapterTest, PostsAtOnceAndRemembersThePageUntilReplaced)
{
    FakeNotificationCenter center;
    MemoryUserDefaults defaults;
    MacAnalytics analytics(defaults);
    Notifier notifier(center, analytics);
    NotifierAdapter adapter(notifier, center);

    adapter.post(QStringLiteral("done-1"), QStringLiteral("Claude finished"), QStringLiteral("Fix tests"), QStringLiteral("sessions"));
    ASSERT_EQ(center.shown.size(), 1);
    // The last field is the category: a plain post has none, and the page is not part of what the
    // notification centre receives.
    EXPECT_EQ(center.shown.first(), (NotificationRequest{QStringLiteral("done-1"), QStringLiteral("Claude finished"), QStringLiteral("Fix tests"), QString()}));
    EXPECT_EQ(adapter.userInfo(QStringLiteral("done-1")).value(QStringLiteral("page")), QStringLiteral("sessions"));

    // The same id again, now without a page. The new post replaces what was remembered; if the old
    // entry stayed, this notification would still lead to "sessions".
    adapter.post(QStringLiteral("done-1"), QStringLiteral("Again"), QString(), std::nullopt);
    EXPECT_TRUE(adapter.userInfo(QStringLiteral("done-1")).isEmpty());
    EXPECT_TRUE(adapter.userInfo(QStringLiteral("unknown")).isEmpty());
}

TEST(NotifierAdapterTest, MeetingNotificationsCarryTheirTokenToTheAnswer)
{
    FakeNotificationCenter center;
    MemoryUserDefaults defaults;
    MacAnalytics analytics(defaults);
    Notifier notifier(center, analytics);
    NotifierAdapter adapter(notifier, center);
    // The calls below go through the interface, as code that knows nothing of the adapter would
    // make them.
    MeetingNotifications &meetings = adapter;

    const QVariantMap info{{QStringLiteral("page"), QStringLiteral("meetings")}, {QStringLiteral("meetingActionToken"), QStringLiteral("t1")}};
    meetings.post(MeetingNotification{QStringLiteral("meeting.offer"), QStringLiteral("meeting.offer"), QStringLiteral("Zoom call started"),
                                      QStringLiteral("Record it?"), info});
    ASSERT_EQ(center.shown.size(), 1);
    EXPECT_EQ(center.shown.first().categoryIdentifier, QStringLiteral("meeting.offer"));
    // The whole map comes back, not the page alone: the token in it ties an answer to the offer it
    // was made for.
    EXPECT_EQ(adapter.userInfo(QStringLiteral("meeting.offer")), info);
    meetings.remove(QStringLiteral("meeting.offer"));
    // Removal has to reach the notification centre and also drop the remembered map, or a
    // withdrawn offer could still be looked up by its id.
    EXPECT_EQ(center.removed, QStringList{QStringLiteral("meeting.offer")});
    EXPECT_TRUE(center.shown.isEmpty());
    EXPECT_TRUE(adapter.userInfo(QStringLiteral("meeting.offer")).isEmpty());
    // Without a notification service nothing goes out and nothing is remembered.
    center.available = false;
    // The list of shown notifications is already empty and the id is a new one, so anything found
    // afterwards could come only from this post.
    meetings.post(MeetingNotification{QStringLiteral("meeting.ended"), {}, QStringLiteral("x"), {}, info});
    EXPECT_TRUE(center.shown.isEmpty());
    EXPECT_TRUE(adapter.userInfo(QStringLiteral("meeting.ended")).isEmpty());
}

TEST(StatsAdapterTest, CountsAndSavesOutsidePreviewOnly)
{
    // One fixed time serves both the writing and the reading, so the result does not depend on the
    // clock.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-01-02T10:00:00Z"), Qt::ISODate);
    MemoryUserDefaults defaults;
    {
        // The preview adapter works on the same defaults as the real one below, and is gone before
        // that one is made.
        StatsAdapter preview(defaults, now, true);
        preview.addTaskSent();
        preview.save();
        // The key itself is absent: a preview's save writes nothing at all, not even zeros.
        EXPECT_FALSE(defaults.contains(LocalStats::defaultsKey));
    }
    StatsAdapter stats(defaults, now, false);
    stats.addTaskSent();
    stats.addApprovalAnswered();
    stats.addAwakeSeconds(30);
    // Neither this nor the NaN may count. Adding -5 would give 25, and adding NaN would turn the
    // total into NaN, which equals nothing, so the 30 expected below would fail either way.
    stats.addAwakeSeconds(-5);
    stats.addAwakeSeconds(std::numeric_limits<double>::quiet_NaN());
    stats.save();
    const LocalStats stored = LocalStats::load(defaults, now);
    EXPECT_EQ(stored.tasksSent, 1);
    EXPECT_EQ(stored.approvalsAnswered, 1);
    EXPECT_EQ(stored.awakeSeconds, 30);
}

} // namespace
} // namespace marl
