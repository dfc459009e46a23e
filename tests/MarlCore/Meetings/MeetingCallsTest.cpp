/*
 * Checks the stateless rules behind call detection: which application an identifier or process
 * name stands for, when microphone use counts as a call, which calendar event is current, and when
 * a call is over. Microphone users, running applications and the current event go in, and calls
 * with a stable key come out. Direct applications count by their microphone use alone, while
 * browsers also need a web-call title or an event with a link. The limits are tested on both sides
 * of their edge, so a change from "at least" to "more than" shows up.
 */
#include "Meetings/MeetingCalls.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace marl {
namespace {

const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Offsets are seconds from `now`; a negative start means the event is already running. The link is
// off by default because it changes both the choice of the event and what counts as a call.
MeetingEvent event(const char *id, qint64 startOffset, qint64 endOffset, bool link = false)
{
    MeetingEvent e;
    e.id = QString::fromLatin1(id);
    e.title = QStringLiteral("Weekly");
    e.start = now.addSecs(startOffset);
    e.end = now.addSecs(endOffset);
    if (link)
        e.callLink = QUrl(QStringLiteral("https://meet.example.com/abc"));
    return e;
}

// Leaving the title out means that none is known, which is different from the empty title tried
// further down; neither makes a browser a call.
MeetingMicUser user(const char *bundleID, std::optional<QString> title = std::nullopt)
{
    return MeetingMicUser{QString::fromLatin1(bundleID), 100, std::move(title)};
}

TEST(MeetingCalls, MapsIdentifiersToCallApplications)
{
    struct Case {
        const char *bundleID;
        const char *app; // nullptr: none
    };
    // An identifier matches an application when it is equal or continues with a dot, and case
    // counts. So "com.google.Chrome.helper.Renderer" belongs to its browser, but
    // "com.microsoft.teamsX" to nothing. Identifiers of another shape, such as "us.zoom.CptHost",
    // are resolved through the helper table.
    const Case cases[] = {
        {"com.google.Chrome.helper.Renderer", "com.google.Chrome"},
        {"us.zoom.CptHost", "us.zoom.xos"},
        {"com.apple.WebKit.GPU", "com.apple.Safari"},
        {"com.microsoft.teams2", "com.microsoft.teams2"},
        {"com.microsoft.teamsX", nullptr},
        {"", nullptr},
        {"US.ZOOM.XOS", nullptr},
        {"WhatsApp-Helper.x", "WhatsApp"},
    };
    for (const Case &c : cases) {
        // An identifier without a match is compared as an empty string, so a failure is reported
        // with its bundle id instead of dereferencing an empty optional.
        const auto app = MeetingCalls::app(QString::fromLatin1(c.bundleID));
        if (c.app)
            EXPECT_EQ(app ? app->id : QString(), QString::fromLatin1(c.app)) << c.bundleID;
        else
            EXPECT_FALSE(app) << c.bundleID;
    }
    EXPECT_TRUE(MeetingCalls::app(QStringLiteral("com.google.Chrome.x"))->browser);
    // The sizes of both tables are pinned: adding or removing a row means changing these numbers
    // too.
    EXPECT_EQ(MeetingCalls::apps().size(), 17);
    EXPECT_EQ(MeetingCalls::helpers().size(), 6);
    // One id is the beginning of the other, but no dot follows, so they stay separate
    // applications.
    EXPECT_FALSE(MeetingCalls::isDirect(QStringLiteral("com.microsoft.teams2"), *MeetingCalls::app(QStringLiteral("com.microsoft.teams"))));
}

TEST(MeetingCalls, LinuxProcessIdentitiesStandForTheDesignedApplications)
{
    // On Linux a process is known by its binary name or by a desktop application id. Each is
    // mapped to the identifier used in the application table, so the later rules need no case for
    // the platform.
    const std::pair<const char *, const char *> cases[] = {
        {"zoom", "us.zoom.xos"},           {"firefox-esr", "org.mozilla.firefox"}, {"google-chrome", "com.google.Chrome"},
        {"chrome", "com.google.Chrome"},   {"Discord", "com.hnc.Discord"},         {"msedge", "com.microsoft.edgemac"},
        {"us.zoom.Zoom", "us.zoom.xos"},   {"com.slack.Slack", "com.tinyspeck.slackmacgap"},
    };
    for (const auto &[identity, app] : cases) {
        EXPECT_EQ(MeetingCalls::appForProcess(QString::fromLatin1(identity)), QString::fromLatin1(app)) << identity;
        // Every mapped id is a row of the designed table.
        EXPECT_TRUE(MeetingCalls::app(QString::fromLatin1(app))) << app;
    }
    // Names are compared whole and with case: "Discord" is known but "discord" is not, and
    // "chromium" does not pass for "chrome".
    for (const char *other : {"pacat", "discord", "Zoom", "", "chromium"})
        EXPECT_FALSE(MeetingCalls::appForProcess(QString::fromLatin1(other))) << other;
}

TEST(MeetingCalls, CallsFromTheMicrophoneUsers)
{
    const QSet<QString> none;
    // Two processes of one application give one call.
    auto calls = MeetingCalls::calls({user("us.zoom.xos"), user("us.zoom.xos")}, none, std::nullopt);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].key, QStringLiteral("app:us.zoom.xos"));

    // A helper counts only while its application runs.
    EXPECT_TRUE(MeetingCalls::calls({user("us.zoom.CptHost")}, none, std::nullopt).isEmpty());
    // The second argument holds the running applications. The helper's identifier does not begin
    // with that of its application, so it proves nothing until the application itself is in this
    // set.
    EXPECT_EQ(MeetingCalls::calls({user("us.zoom.CptHost")}, {QStringLiteral("us.zoom.xos")}, std::nullopt).size(), 1);

    struct Title {
        const char *title;
        bool call;
    };
    // Call words are matched as whole words and without case: "ZOOM" inside a longer title counts,
    // "zoomed" does not. The titles go through UTF-8 because one contains a dash outside ASCII.
    for (const Title &t : {Title{"Weekly – ZOOM meeting", true}, Title{"Team meeting", false}, Title{"zoomed photo", false},
                           Title{"jitsi", true}, Title{"", false}}) {
        const auto found = MeetingCalls::calls({user("com.google.Chrome.helper", QString::fromUtf8(t.title))}, none, std::nullopt);
        EXPECT_EQ(found.size(), t.call ? 1 : 0) << t.title;
    }
    EXPECT_TRUE(MeetingCalls::calls({user("com.google.Chrome")}, none, std::nullopt).isEmpty());
    // A call link is evidence enough.
    EXPECT_EQ(MeetingCalls::calls({user("com.google.Chrome")}, none, event("e", 0, 600, true)).size(), 1);
    EXPECT_TRUE(MeetingCalls::calls({user("com.google.Chrome")}, none, event("e", 0, 600, false)).isEmpty());
    // A web-call title of one browser does not count for another.
    const auto mixed = MeetingCalls::calls({user("org.mozilla.firefox"), user("com.google.Chrome", QStringLiteral("Zoom"))}, none,
                                           std::nullopt);
    ASSERT_EQ(mixed.size(), 1);
    EXPECT_EQ(mixed[0].app.id, QStringLiteral("com.google.Chrome"));
    // The title may come from another process of the same browser.
    EXPECT_EQ(MeetingCalls::calls({user("com.google.Chrome"), user("com.google.Chrome.x", QStringLiteral("Meet - abc"))}, none,
                                  std::nullopt)
                  .size(),
              1);

    // With an event, every call carries the same event key (fraction of the start dropped).
    MeetingEvent e = event("e1", 0, 600);
    // 1700000000900 ms is 1700000000.9 s, and the key holds 1700000000. Without the cut, an event
    // whose start lost its fraction on the way would get a different key and look like a new call.
    e.start = QDateTime::fromMSecsSinceEpoch(1700000000900, Qt::UTC);
    const auto both = MeetingCalls::calls({user("us.zoom.xos"), user("com.hnc.Discord")}, none, e);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].key, QStringLiteral("event:e1:1700000000"));
    EXPECT_EQ(both[1].key, both[0].key);
    EXPECT_EQ(both[1].event, e);
}

// An event qualifies from 600 s before its start, that second included, until its end, that second
// excluded. Among those that qualify, a call link beats a closer start: "linked", 300 s away, wins
// over "plain", which starts right now. After that the smaller distance to the start wins, past or
// future alike, so 100 s beats 500 s. With equal distances the result is the one listed first,
// which here also starts earlier.
TEST(MeetingCalls, CurrentEvent)
{
    EXPECT_EQ(MeetingCalls::event({event("soon", 600, 1200)}, now)->id, QStringLiteral("soon"));
    EXPECT_FALSE(MeetingCalls::event({event("later", 601, 1200)}, now));
    EXPECT_FALSE(MeetingCalls::event({event("over", -600, 0)}, now));
    EXPECT_FALSE(MeetingCalls::event({}, now));
    EXPECT_EQ(MeetingCalls::event({event("plain", 0, 600), event("linked", -300, 600, true)}, now)->id, QStringLiteral("linked"));
    EXPECT_EQ(MeetingCalls::event({event("far", -500, 600), event("near", 100, 600)}, now)->id, QStringLiteral("near"));
    EXPECT_EQ(MeetingCalls::event({event("first", -100, 600), event("second", 100, 600)}, now)->id, QStringLiteral("first"));
}

TEST(MeetingCalls, EndRules)
{
    EXPECT_TRUE(MeetingCalls::callEnded(60, 60));
    EXPECT_FALSE(MeetingCalls::callEnded(59.9, 600));
    EXPECT_FALSE(MeetingCalls::callEnded(600, 59));
    EXPECT_TRUE(MeetingCalls::shouldAskToStop(30, 60));
    EXPECT_FALSE(MeetingCalls::shouldAskToStop(29, 60));
}

TEST(MeetingCalls, EventDecodingOfTheCallLink)
{
    // A link that is absent or null still gives an event, while an absent attendee list makes
    // decoding fail, even though an empty list is fine. An empty title and fractions of a second
    // are accepted.
    const auto decode = [](const char *json) { return MeetingEvent::fromJson(QJsonDocument::fromJson(json).object()); };
    const auto missing = decode(R"({"id":"a","title":"","start":"2026-01-01T10:00:00Z","end":"2026-01-01T11:00:00.5Z","attendees":[]})");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->callLink);
    EXPECT_TRUE(decode(R"({"id":"a","title":"","start":"2026-01-01T10:00:00Z","end":"2026-01-01T11:00:00Z","attendees":[],"callLink":null})"));
    EXPECT_FALSE(decode(R"({"id":"a","title":"","start":"2026-01-01T10:00:00Z","end":"2026-01-01T11:00:00Z"})"));
}

} // namespace
} // namespace marl
