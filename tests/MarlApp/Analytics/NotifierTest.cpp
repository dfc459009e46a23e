/*
 * Checks that Notifier reports a permission request and its answer to analytics, merges the
 * meeting categories into those the notification center already holds, and does nothing when the
 * center is unavailable; the last test covers LaunchAtLogin over a fake login item. The fixture
 * joins a real MacAnalytics to a fake client that writes into captured, and outcomes() turns that
 * list into short strings to compare. The fake center keeps an authorization request waiting until
 * answerAuthorization is called, so a test can look at, or change, the state between request and
 * answer.
 */
#include "Analytics/LaunchAtLogin.h"
#include "Analytics/MacAnalytics.h"
#include "Analytics/Notifier.h"
#include "Autostart/FakeLoginItem.h"
#include "Defaults/MemoryUserDefaults.h"
#include "FakeAnalyticsClient.h"
#include "Notifications/FakeNotificationCenter.h"

#include <gtest/gtest.h>

using namespace marl;
using namespace marl::test;

namespace {

const MacAnalyticsProject notifierProject{QStringLiteral("production"), QStringLiteral("phc_abcdefghijkl"), QStringLiteral("com.marlworks.marl.mac")};

class NotifierTest : public ::testing::Test {
protected:
    NotifierTest()
        : analytics(defaults, [this](const MacAnalyticsProject &) { return std::unique_ptr<MacAnalyticsClient>(new FakeClient(captured)); },
                    [](const MacAnalyticsProject &) -> Result<> { return {}; })
        , notifier(center, analytics)
    {
        analytics.configure(notifierProject);
        analytics.setAccount(std::nullopt, false);
    }
    QStringList outcomes() const
    {
        QStringList out;
        // Joins the two properties with a space, so action notifications with outcome requested
        // reads "notifications requested". A missing property leaves an empty half instead of
        // failing here.
        for (const Captured &c : captured)
            out << c.properties.value(QStringLiteral("action")).toString() + QLatin1Char(' ') + c.properties.value(QStringLiteral("outcome")).toString();
        return out;
    }

    // Members are built in this order: captured and analytics must come before notifier, whose
    // constructor receives analytics, and center must too.
    MemoryUserDefaults defaults;
    QList<Captured> captured;
    MacAnalytics analytics;
    FakeNotificationCenter center;
    Notifier notifier;
};

} // namespace

TEST_F(NotifierTest, PermissionRequestAndItsOutcome)
{
    struct Case { NotificationAuthorization answer; const char *outcome; };
    for (const Case c : {Case{NotificationAuthorization::granted, "accepted"}, Case{NotificationAuthorization::denied, "permission_denied"},
                         Case{NotificationAuthorization::unavailable, "unavailable"}}) {
        // One fixture serves all three rounds, so without this the second round would start with
        // the first round's two entries.
        captured.clear();
        notifier.requestPermission();
        EXPECT_EQ(outcomes(), QStringList{QStringLiteral("notifications requested")}); // before the answer
        ASSERT_TRUE(center.answerAuthorization(c.answer));
        EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("notifications requested"), QStringLiteral("notifications ") + QLatin1String(c.outcome)}));
    }
}

TEST_F(NotifierTest, AnOutcomeAfterTheAnalyticsWereResetIsDropped)
{
    notifier.requestPermission();
    // The account changes between request and answer. Without this step the granted answer would
    // add "notifications accepted", as in the test above.
    analytics.setAccount(QStringLiteral("0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9"), false); // a new context
    ASSERT_TRUE(center.answerAuthorization(NotificationAuthorization::granted));
    EXPECT_EQ(outcomes(), QStringList{QStringLiteral("notifications requested")});
}

TEST_F(NotifierTest, MeetingCategoriesAreMergedNotDuplicated)
{
    center.setCategories({{QStringLiteral("other"), {{QStringLiteral("x"), QStringLiteral("X")}}},
                          {QStringLiteral("meeting.offer"), {{QStringLiteral("old"), QStringLiteral("Old")}}}});
    // Starting from other and an old meeting.offer, two registrations must give three categories:
    // other untouched, meeting.offer replaced in its place, meeting.ended appended once.
    notifier.registerMeetingActions();
    notifier.registerMeetingActions();
    const QList<NotificationCategory> categories = center.categories();
    ASSERT_EQ(categories.size(), 3);
    EXPECT_EQ(categories[0].identifier, QStringLiteral("other"));
    EXPECT_EQ(categories[1], (NotificationCategory{QStringLiteral("meeting.offer"),
                                                   {{QStringLiteral("meeting.record"), QStringLiteral("Record")},
                                                    {QStringLiteral("meeting.notNow"), QStringLiteral("Not Now")}}}));
    EXPECT_EQ(categories[2], (NotificationCategory{QStringLiteral("meeting.ended"),
                                                   {{QStringLiteral("meeting.stop"), QStringLiteral("Stop Recording")},
                                                    {QStringLiteral("meeting.keep"), QStringLiteral("Keep Recording")}}}));
}

TEST_F(NotifierTest, NothingHappensWithoutANotificationService)
{
    center.available = false;
    notifier.requestPermission();
    notifier.registerMeetingActions();
    notifier.remove(QStringLiteral("meeting.offer"));
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_EQ(center.waitingAuthorizations(), 0);
    EXPECT_TRUE(center.categories().isEmpty());
    EXPECT_TRUE(center.removed.isEmpty());

    // The same call now reaches the center, which shows that the empty list above came from the
    // missing service.
    center.available = true;
    notifier.remove(QStringLiteral("meeting.offer"));
    EXPECT_EQ(center.removed, QStringList{QStringLiteral("meeting.offer")});
}

TEST(LaunchAtLogin, SetRegistersAndPassesTheSystemsRefusalOn)
{
    FakeLoginItem item;
    ASSERT_TRUE(LaunchAtLogin::set(true, item));
    // Registering an item that is already registered succeeds as well.
    ASSERT_TRUE(LaunchAtLogin::set(true, item));
    EXPECT_TRUE(item.isRegistered());
    // The fake now refuses changes: the message must come through the Result unaltered, and the
    // item must stay registered.
    item.refusal = QStringLiteral("Permission denied");
    const Result<> refused = LaunchAtLogin::set(false, item);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), QStringLiteral("Permission denied"));
    EXPECT_TRUE(item.isRegistered());
}
