/*
 * Drives MacAnalytics through account, consent, flush and permission changes with a fake client
 * and a fake queue clear. A client exists only while a project is configured, the account is known
 * and not excluded, consent is on and no clear is outstanding; captured events then pass through
 * it into one list. Permission requests and consent go through the shared defaults, which tests
 * also write directly to set up stored state. The allowed run is reached through static calls on
 * MacAnalyticsRequestFilter, so tests compare it with the current client's run and not with fixed
 * numbers.
 */
#include "Analytics/MacAnalytics.h"
#include "Analytics/MacAnalyticsRequestFilter.h"
#include "Bundle/BundleInfo.h"
#include "Defaults/MemoryUserDefaults.h"
#include "FakeAnalyticsClient.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace marl;
using namespace marl::test;

namespace {

// A complete project: the token has 12 characters after its prefix, the fewest that fromInfo
// accepts, and the bundle id matches the environment.
const MacAnalyticsProject analyticsProduction{QStringLiteral("production"), QStringLiteral("phc_abcdefghijkl"), QStringLiteral("com.marlworks.marl.mac")};
// Upper case on purpose for the checks below, since the distinct id must carry the lower-case
// form.
const QString ann = QStringLiteral("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
const QString bob = QStringLiteral("11111111-2222-4333-8444-555555555555");

// Holds the parts that outlive a single client: the event list and the counters keep growing when
// MacAnalytics discards one client and makes the next.
class MacAnalyticsTest : public ::testing::Test {
protected:
    // Called by each test and not from SetUp, so that stored defaults, clearFails or the
    // environment can be prepared first. A second call would destroy the instance that the earlier
    // reference points to.
    MacAnalytics &make()
    {
        analytics = std::make_unique<MacAnalytics>(
            defaults,
            [this](const MacAnalyticsProject &) {
                ++clientsMade;
                return std::unique_ptr<MacAnalyticsClient>(new FakeClient(captured));
            },
            [this](const MacAnalyticsProject &) -> Result<> {
                // Counts attempts, so a failed clear raises it too. clearFails is read at each
                // call, which lets a test turn the failure off midway.
                ++clears;
                if (clearFails)
                    return failUser(QStringLiteral("busy"));
                return {};
            });
        return *analytics;
    }
    // The cast holds because the factory above makes nothing but FakeClient. The result is null
    // while there is no client, and a kept pointer ends with the client it points to.
    FakeClient *client() const { return static_cast<FakeClient *>(analytics->client()); }
    QStringList events() const
    {
        // Each entry is event, action and outcome joined by spaces. A missing property gives empty
        // text but keeps its space.
        QStringList out;
        for (const Captured &c : captured)
            out << c.event + QLatin1Char(' ') + c.properties.value(QStringLiteral("action")).toString() + QLatin1Char(' ')
                    + c.properties.value(QStringLiteral("outcome")).toString();
        return out;
    }

    // Declared before analytics, so it is destroyed after it; MacAnalytics goes on reading and
    // writing this store after construction.
    MemoryUserDefaults defaults;
    std::unique_ptr<MacAnalytics> analytics;
    QList<Captured> captured;
    int clientsMade = 0;
    int clears = 0;
    bool clearFails = false;
};

} // namespace

TEST_F(MacAnalyticsTest, FirstLaunchRecordsOnceTheAccountIsKnown)
{
    MacAnalytics &a = make();
    EXPECT_TRUE(a.isEnabled());
    a.configure(analyticsProduction);
    EXPECT_TRUE(a.isConfigured());
    // Dropped, not held back: once the account is known, the list below has only the later event.
    a.capture(MacAnalyticsEvent::appOpened);
    EXPECT_TRUE(captured.isEmpty()); // the account state is not known yet
    EXPECT_EQ(clientsMade, 0);

    // nullopt says that the user is known to be signed out, which is enough to start an anonymous
    // client. Not having called setAccount at all is a different state.
    a.setAccount(std::nullopt, false); // signed out
    ASSERT_NE(client(), nullptr);
    EXPECT_EQ(MacAnalyticsRequestFilter::allowedRun(), client()->run());
    // The action is not allowed for this event and is stripped, so only the screen arrives.
    a.capture(MacAnalyticsEvent::screenViewed, {{MacAnalyticsProperty::screen, MacAnalyticsValue::home}, {MacAnalyticsProperty::action, MacAnalyticsValue::start}});
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured[0].event, QStringLiteral("mac_screen_viewed"));
    EXPECT_EQ(captured[0].properties, (QVariantMap{{QStringLiteral("screen"), QStringLiteral("home")}}));
}

TEST_F(MacAnalyticsTest, FlushAsksTheClientAndWaitsNoLongerThanTheLimit)
{
    using namespace std::chrono_literals;
    // Time moves only through advance, so the limit is tested to the millisecond without real
    // waiting.
    VirtualClock clock;
    MacAnalytics &a = make();
    a.configure(analyticsProduction);
    QCoro::waitFor(a.flush(clock, 2s)); // no client yet: nothing to send, no wait
    EXPECT_EQ(clock.pendingTimers(), 0);

    a.setAccount(std::nullopt, false);
    ASSERT_NE(client(), nullptr);
    // With no holdFlush the fake's flush ends at once, and the limit's timer must not stay behind.
    QCoro::waitFor(a.flush(clock, 2s));
    EXPECT_EQ(client()->flushes, 1);
    EXPECT_EQ(clock.pendingTimers(), 0);

    // An upload that does not end: the flush gives up at the limit.
    client()->holdFlush = Waker::make();
    // The task runs until it has to wait, so the limit is already counting when advance is called:
    // 1999 ms is not enough, one more is.
    auto flushing = a.flush(clock, 2s);
    clock.advance(1999ms);
    EXPECT_FALSE(flushing.isReady());
    clock.advance(1ms);
    EXPECT_TRUE(flushing.isReady());
    // Releases the wait inside the fake's flush; the outer flush was ready before this.
    client()->holdFlush->fire(0);
    QCoro::waitFor(std::move(flushing));
}

TEST_F(MacAnalyticsTest, SignInIdentifiesTheSameClientAndSignOutStartsAfresh)
{
    MacAnalytics &a = make();
    a.configure(analyticsProduction);
    a.setAccount(std::nullopt, false);
    // Kept for a pointer comparison: signing in must identify this client in place, so that its
    // anonymous activity and the account stay with one client.
    FakeClient *anonymous = client();
    a.setAccount(ann, false);
    EXPECT_EQ(client(), anonymous); // no discard
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(client()->currentDistinctID(), QStringLiteral("marl_mac:production:") + ann.toLower());
    EXPECT_EQ(client()->identifies, 1);

    // Read before signing out, because that replaces the client.
    const qint64 identifiedRun = client()->run();
    a.setAccount(std::nullopt, false);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(clientsMade, 2);
    // A fresh client names itself with a random UUID, while an identified one has the marl_mac
    // prefix, which does not parse as a UUID and would give a null one.
    EXPECT_FALSE(QUuid::fromString(client()->currentDistinctID()).isNull());
    EXPECT_EQ(MacAnalyticsRequestFilter::allowedRun(), client()->run());
    EXPECT_NE(client()->run(), identifiedRun);

    a.setAccount(ann, false);
    // Of these two steps only the second clears: going from signed out to ann identifies the
    // current client, going from ann to bob must drop hers. That takes clears from 1 to 2.
    a.setAccount(bob, false); // straight to another account
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(client()->currentDistinctID(), QStringLiteral("marl_mac:production:") + bob.toLower());
}

TEST_F(MacAnalyticsTest, ExcludedAndInvalidAccountsRecordNothing)
{
    MacAnalytics &a = make();
    a.configure(analyticsProduction);
    a.setAccount(ann, false);
    ASSERT_NE(client(), nullptr);
    // The same account, now excluded: the client goes, the queue is cleared and no run is allowed
    // any more.
    a.setAccount(ann, true);
    EXPECT_EQ(client(), nullptr);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(MacAnalyticsRequestFilter::allowedRun(), std::nullopt);
    a.setAccount(bob, true); // still excluded: not cleared again
    EXPECT_EQ(clears, 1);
    a.capture(MacAnalyticsEvent::appOpened);
    EXPECT_TRUE(captured.isEmpty());

    // Not excluded, but the id is no UUID, so no client is made for it, not even an anonymous one.
    a.setAccount(QStringLiteral("not-a-uuid"), false);
    EXPECT_EQ(client(), nullptr);
    a.capture(MacAnalyticsEvent::appOpened);
    EXPECT_TRUE(captured.isEmpty());
}

TEST_F(MacAnalyticsTest, ConsentOffDiscardsAndOnMakesANewRun)
{
    MacAnalytics &a = make();
    a.configure(analyticsProduction);
    a.setAccount(ann, false);
    // The two contexts are compared below: turning consent off must renew both, whereas an account
    // change renews only the first.
    const QUuid context = a.context(), preference = a.preferenceContext();
    const qint64 firstRun = client()->run();
    QSignalSpy changed(&a, &MacAnalytics::isEnabledChanged);

    // Setting the current value must not renew a context or emit the signal.
    a.setEnabled(true); // unchanged: nothing at all
    EXPECT_EQ(a.context(), context);
    EXPECT_EQ(changed.count(), 0);

    a.setEnabled(false);
    EXPECT_NE(a.context(), context);
    EXPECT_NE(a.preferenceContext(), preference);
    EXPECT_EQ(defaults.boolean(MacAnalytics::enabledKey), false);
    EXPECT_EQ(client(), nullptr);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(MacAnalyticsRequestFilter::allowedRun(), std::nullopt);
    EXPECT_EQ(changed.count(), 1);

    // The account is remembered while consent is off, so a client comes back without another
    // setAccount. Its run is higher than the first.
    a.setEnabled(true);
    ASSERT_NE(client(), nullptr);
    EXPECT_GT(client()->run(), firstRun);
    EXPECT_EQ(MacAnalyticsRequestFilter::allowedRun(), client()->run());

    // A stored consent that is not a Boolean counts as on.
    MemoryUserDefaults other;
    // Text is not converted, so even the word false leaves analytics on.
    other.setValue(MacAnalytics::enabledKey, QStringLiteral("false"));
    EXPECT_TRUE(MacAnalytics(other).isEnabled());
}

TEST_F(MacAnalyticsTest, AccountChangeRenewsOnlyTheAnalyticsContext)
{
    MacAnalytics &a = make();
    a.configure(analyticsProduction);
    const QUuid preference = a.preferenceContext();
    QUuid context = a.context();
    a.setAccount(ann, false);
    EXPECT_NE(a.context(), context);
    context = a.context();
    // The same account with the same exclusion is no change, so the context is kept.
    a.setAccount(ann, false); // unchanged
    EXPECT_EQ(a.context(), context);
    EXPECT_EQ(a.preferenceContext(), preference);
}

TEST_F(MacAnalyticsTest, AQueueThatCannotBeClearedPausesAnalytics)
{
    // Both settings must be in place before make and configure, which act on the stored consent.
    defaults.setValue(MacAnalytics::enabledKey, false);
    clearFails = true;
    MacAnalytics &a = make();
    a.configure(analyticsProduction); // consent off: the old queue goes
    EXPECT_EQ(clears, 1);
    // The failed clear is remembered in the defaults, not only in memory.
    EXPECT_EQ(defaults.boolean(MacAnalytics::pendingClearKey), true);
    a.setAccount(ann, false);
    // Project, account and consent would now allow a client; only the outstanding clear holds it
    // back, so that old events cannot go out under the new state.
    a.setEnabled(true);
    EXPECT_EQ(client(), nullptr); // still waiting for the clear
    EXPECT_EQ(clientsMade, 0);

    clearFails = false;
    // The account change tries the clear again. It succeeds, the stored mark is removed and the
    // client is made in the same call.
    a.setAccount(bob, false);
    ASSERT_NE(client(), nullptr);
    EXPECT_FALSE(defaults.contains(MacAnalytics::pendingClearKey));
}

TEST_F(MacAnalyticsTest, ProjectIsSetOnce)
{
    MacAnalytics &a = make();
    // Configuring with nothing does not use up the one chance to set the project.
    a.configure(std::nullopt);
    EXPECT_FALSE(a.isConfigured());
    a.configure(analyticsProduction);
    MacAnalyticsProject other = analyticsProduction;
    other.token = QStringLiteral("phc_zzzzzzzzzzzz");
    a.configure(other);
    EXPECT_EQ(a.project(), analyticsProduction);
}

TEST_F(MacAnalyticsTest, PermissionRequestedThenGrantedUnderTheSameIdentity)
{
    MacAnalytics &a = make();
    a.configure(analyticsProduction);
    a.setAccount(ann, false);
    a.systemPermissionRequested(PermissionKind::screenRecording);
    // Both requests are captured as events, but the stored map is keyed by permission, so it keeps
    // one entry.
    a.systemPermissionRequested(PermissionKind::screenRecording); // one entry, the later id
    EXPECT_EQ(defaults.map(MacAnalytics::pendingPermissionsKey)->size(), 1);

    // Not granted yet: the entry waits for a later look.
    a.observeSystemPermissions([](PermissionKind) { return false; });
    EXPECT_TRUE(defaults.contains(MacAnalytics::pendingPermissionsKey));
    // The grant is reported once and its entry removed, so the next observation, where everything
    // is granted, adds no event.
    a.observeSystemPermissions([](PermissionKind k) { return k == PermissionKind::screenRecording; });
    EXPECT_FALSE(defaults.contains(MacAnalytics::pendingPermissionsKey));
    a.observeSystemPermissions([](PermissionKind) { return true; });
    EXPECT_EQ(events(), (QStringList{QStringLiteral("mac_permission_action screen_recording requested"),
                                     QStringLiteral("mac_permission_action screen_recording requested"),
                                     QStringLiteral("mac_permission_action screen_recording accepted")}));
}

TEST_F(MacAnalyticsTest, PermissionGrantedAfterAnAccountChangeIsNotReported)
{
    MacAnalytics &a = make();
    a.configure(analyticsProduction);
    a.setAccount(std::nullopt, false);
    a.systemPermissionRequested(PermissionKind::accessibility);
    // The client stays the same on sign-in but its distinct id changes, so a later grant could not
    // be tied to the identity that asked.
    a.setAccount(ann, false); // the state change drops the pending requests
    EXPECT_FALSE(defaults.contains(MacAnalytics::pendingPermissionsKey));
    a.observeSystemPermissions([](PermissionKind) { return true; });
    EXPECT_EQ(events(), QStringList{QStringLiteral("mac_permission_action accessibility requested")});

    // An entry recorded under another distinct id, and one of no known kind, are dropped quietly.
    defaults.setValue(MacAnalytics::pendingPermissionsKey,
                      QVariantMap{{QStringLiteral("accessibility"), QStringLiteral("someone-else")},
                                  {QStringLiteral("finder"), client()->currentDistinctID()},
                                  {QStringLiteral("post_events"), client()->currentDistinctID()}});
    // Accessibility is granted but belongs to another id, and finder is not a kind tracked here,
    // so both entries go without an event. The post_events entry has the current id and is not
    // granted, so it alone remains.
    a.observeSystemPermissions([](PermissionKind k) { return k != PermissionKind::postEvents; });
    EXPECT_EQ(defaults.map(MacAnalytics::pendingPermissionsKey),
              (QVariantMap{{QStringLiteral("post_events"), client()->currentDistinctID()}}));
    EXPECT_EQ(captured.size(), 1);
}

TEST_F(MacAnalyticsTest, PreviewRunsHaveNoProject)
{
    // Set before configure runs. It applies to the whole process and must be removed at the end,
    // or later tests in the same run would have no project either.
    qputenv("MARL_PREVIEW", "1");
    MacAnalytics &a = make();
    // The same values as analyticsProduction, so nothing but the preview variable can be what
    // keeps the project out.
    a.configure(BundleInfo(QJsonObject{{QStringLiteral("MarlEnvironment"), QStringLiteral("production")},
                                       {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.marlworks.marl.mac")},
                                       {QStringLiteral("MarlPostHogProjectToken"), QStringLiteral("phc_abcdefghijkl")}}),
                false);
    EXPECT_FALSE(a.isConfigured());
    qunsetenv("MARL_PREVIEW");
}

TEST(MacAnalyticsProject, ReadsACompleteProjectOnly)
{
    // An undefined value leaves its key out of the object, which tells a missing entry from an
    // empty one.
    const auto info = [](QJsonValue env, QJsonValue id, QJsonValue token) {
        QJsonObject o;
        if (!env.isUndefined())
            o.insert(QStringLiteral("MarlEnvironment"), env);
        if (!id.isUndefined())
            o.insert(QStringLiteral("CFBundleIdentifier"), id);
        if (!token.isUndefined())
            o.insert(QStringLiteral("MarlPostHogProjectToken"), token);
        return o;
    };
    const QString prod = QStringLiteral("com.marlworks.marl.mac"), dev = QStringLiteral("com.marlworks.marl.mac.dev");
    const QString token = QStringLiteral("phc_") + QString(12, QLatin1Char('a'));
    EXPECT_EQ(MacAnalyticsProject::fromInfo(info(QStringLiteral("production"), prod, token), false),
              (MacAnalyticsProject{QStringLiteral("production"), token, prod}));
    EXPECT_TRUE(MacAnalyticsProject::fromInfo(info(QStringLiteral("development"), dev, token), false));
    // The same complete info is refused when the last argument is true.
    EXPECT_FALSE(MacAnalyticsProject::fromInfo(info(QStringLiteral("production"), prod, token), true));
    // The environment must match exactly: missing, empty, another letter case, a leading space and
    // a number are all refused.
    for (const QJsonValue &env : {QJsonValue(QJsonValue::Undefined), QJsonValue(QString()), QJsonValue(QStringLiteral("Production")),
                                  QJsonValue(QStringLiteral(" production")), QJsonValue(1)})
        EXPECT_FALSE(MacAnalyticsProject::fromInfo(info(env, prod, token), false));
    // Each environment has its own bundle id; valid values from both do not mix.
    EXPECT_FALSE(MacAnalyticsProject::fromInfo(info(QStringLiteral("production"), dev, token), false));
    EXPECT_FALSE(MacAnalyticsProject::fromInfo(info(QStringLiteral("development"), prod, token), false));

    // 128 characters after the prefix is the longest token accepted, 12 the shortest.
    const QString ok128 = QStringLiteral("phc_") + QString(128, QLatin1Char('Z'));
    EXPECT_TRUE(MacAnalyticsProject::fromInfo(info(QStringLiteral("production"), prod, ok128), false));
    // One too short at 11 and one too long at 129, then a space, a dot, a letter outside ASCII, a
    // leading space, a trailing newline and a wrong prefix. The newline matters because a pattern
    // ending in a dollar sign can match just before it.
    for (const QString &bad : {QStringLiteral("phc_") + QString(11, QLatin1Char('a')), ok128 + QLatin1Char('a'),
                               QStringLiteral("phc_abcdef ghijkl"), QStringLiteral("phc_abcdef.ghijkl"), QStringLiteral("phc_abcdefghijklé"),
                               QStringLiteral(" phc_abcdefghijkl"), QStringLiteral("phc_abcdefghijkl\n"), QStringLiteral("xyz_abcdefghijkl")})
        EXPECT_FALSE(MacAnalyticsProject::fromInfo(info(QStringLiteral("production"), prod, bad), false)) << bad.toStdString();
    EXPECT_FALSE(MacAnalyticsProject::fromInfo(info(QStringLiteral("production"), prod, 12345), false));
}
