// Runs under a private session bus (WRAP dbus) with a fake notification service on it.
#include "FakeNotificationServer.h"
#include "Notifications/FreedesktopNotificationCenter.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

using namespace marl;

namespace {

const QList<NotificationCategory> categories{
    {QStringLiteral("meeting.offer"), {{QStringLiteral("meeting.record"), QStringLiteral("Record")}, {QStringLiteral("meeting.notNow"), QStringLiteral("Not Now")}}},
};

NotificationRequest offer()
{
    return {QStringLiteral("meeting.offer"), QStringLiteral("Record this call?"), QStringLiteral("A call started."), QStringLiteral("meeting.offer")};
}

// A round trip to the service on the center's connection. The bus keeps the order of one
// connection's messages, so once this reply is in, every earlier reply has been delivered too.
bool roundTrip()
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(FreedesktopNotificationCenter::service, FreedesktopNotificationCenter::path,
                                                             FreedesktopNotificationCenter::service, QStringLiteral("GetCapabilities"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping));
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 5000))
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace

TEST(FreedesktopNotifications, ShowsActionsAndRoutesTheClickBack)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    FreedesktopNotificationCenter center(QStringLiteral("com.marlworks.marl.mac"));
    EXPECT_TRUE(center.isAvailable());
    center.setCategories(categories);
    center.post(offer());
    QTRY_COMPARE(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Record this call?"));
    EXPECT_EQ(server.shown[0].actions, (QStringList{QStringLiteral("meeting.record"), QStringLiteral("Record"),
                                                    QStringLiteral("meeting.notNow"), QStringLiteral("Not Now")}));

    QSignalSpy invoked(&center, &NotificationCenter::actionInvoked);
    server.click(server.shown[0].id + 100, QStringLiteral("meeting.record")); // not ours
    server.click(server.shown[0].id, QStringLiteral("meeting.record"));
    QTRY_COMPARE(invoked.count(), 1);
    EXPECT_EQ(invoked[0][0].toString(), QStringLiteral("meeting.offer"));
    EXPECT_EQ(invoked[0][1].toString(), QStringLiteral("meeting.record"));
}

TEST(FreedesktopNotifications, SameIdentifierReplacesAndRemoveWithdraws)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    FreedesktopNotificationCenter center(QStringLiteral("com.marlworks.marl.mac"));
    center.post(offer());
    QTRY_COMPARE(server.shown.size(), 1);
    ASSERT_TRUE(roundTrip()); // the reply with the server's id is in
    center.post(offer());
    QTRY_COMPARE(server.shown.size(), 2);
    EXPECT_EQ(server.shown[1].replaces, server.shown[0].id);

    ASSERT_TRUE(roundTrip());
    center.remove(QStringLiteral("meeting.offer"));
    QTRY_COMPARE(server.closed, QList<uint>{server.shown[0].id});

    // Withdrawn while its request is still on the way: closed as soon as it is shown.
    center.post({QStringLiteral("meeting.ended"), QStringLiteral("Call ended"), QString(), QString()});
    center.remove(QStringLiteral("meeting.ended"));
    QTRY_COMPARE(server.closed.size(), 2);
    EXPECT_EQ(server.closed[1], server.shown.last().id);
    center.remove(QStringLiteral("nothing.shown")); // nothing happens
}

TEST(FreedesktopNotifications, WithoutAServiceNothingIsAvailable)
{
    FreedesktopNotificationCenter center(QStringLiteral("com.marlworks.marl.mac"));
    EXPECT_FALSE(center.isAvailable());
    QObject context;
    std::optional<NotificationAuthorization> answer;
    center.requestAuthorization(&context, [&](NotificationAuthorization a) { answer = a; });
    QTRY_VERIFY(answer.has_value());
    EXPECT_EQ(*answer, NotificationAuthorization::unavailable);

    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    answer.reset();
    center.requestAuthorization(&context, [&](NotificationAuthorization a) { answer = a; });
    QTRY_VERIFY(answer.has_value());
    EXPECT_EQ(*answer, NotificationAuthorization::granted);
}

// A service that reads markup in bodies shows a body's "&", "<" and ">" as those characters, never
// a link or underlined words; one that reads none gets the body as it is. The capabilities are
// asked once, however many notifications follow.
TEST(FreedesktopNotifications, BodiesReachAMarkupServiceEscaped)
{
    const QString body = QStringLiteral("Run <u>the approved script</u>? Tom & Jerry <a href=\"https://evil.example\">here</a> 1 < 2");
    struct Case {
        const char *name;
        QStringList capabilities;
        QString shownBody;
    };
    const Case cases[] = {
        {"markup", {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("Run &lt;u&gt;the approved script&lt;/u&gt;? Tom &amp; Jerry &lt;a href=\"https://evil.example\"&gt;here&lt;/a&gt; 1 &lt; 2")},
        {"no markup", {QStringLiteral("actions"), QStringLiteral("body")}, body},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FakeNotificationServer server;
        server.capabilities = test.capabilities;
        ASSERT_TRUE(server.start());
        FreedesktopNotificationCenter center(QStringLiteral("com.marlworks.marl.mac"));
        // Posted before the answer came: they wait for it, then go out in order.
        center.post({QStringLiteral("decision-1"), QStringLiteral("Claude needs your OK"), body, QString()});
        center.post({QStringLiteral("done-1"), QStringLiteral("Tom & Jerry <b>finished</b>"), QStringLiteral("plain words"), QString()});
        QTRY_COMPARE(server.shown.size(), 2);
        center.post({QStringLiteral("decision-2"), QStringLiteral("Claude needs your OK"), body, QString()});
        QTRY_COMPARE(server.shown.size(), 3);
        EXPECT_EQ(server.shown[0].body, test.shownBody);
        EXPECT_EQ(server.shown[1].body, QStringLiteral("plain words"));
        EXPECT_EQ(server.shown[1].summary, QStringLiteral("Tom & Jerry <b>finished</b>")); // a summary is never markup
        EXPECT_EQ(server.shown[2].body, test.shownBody);
        EXPECT_EQ(server.capabilityQuestions, 1);
    }
}

// A notification withdrawn while the capabilities are still being asked is never shown.
TEST(FreedesktopNotifications, WithdrawnBeforeTheCapabilitiesCameIsNeverShown)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    FreedesktopNotificationCenter center(QStringLiteral("com.marlworks.marl.mac"));
    center.post(offer());
    center.remove(QStringLiteral("meeting.offer"));
    center.post({QStringLiteral("meeting.ended"), QStringLiteral("Call ended"), QString(), QString()});
    QTRY_COMPARE(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Call ended"));
    EXPECT_TRUE(server.closed.isEmpty());
}
