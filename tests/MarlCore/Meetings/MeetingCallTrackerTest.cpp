/*
 * Feeds the tracker hand-timed readings and checks what each one reports: an offer, an
 * announcement, a tie, a question, its withdrawal or a stop. A reading takes the calls, the
 * applications on the microphone, the time, three switches (recording, offers allowed, stop when
 * the call ends) and the time sound was last heard. The tracker keeps state between readings, so
 * the order and the times inside a test matter: moving one shifts the limits that later lines rely
 * on. Between readings the tests play the user, who dismisses an offer or starts, keeps or stops a
 * recording.
 */
#include "Meetings/MeetingCallTracker.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Takes seconds relative to t0, negative ones too: at(-100) is 100 s before it. Going through
// milliseconds keeps fractions of a second.
QDateTime at(double seconds)
{
    return t0.addMSecs(qint64(seconds * 1000));
}

// The id has to be one that MeetingCalls::app knows, since the result is dereferenced directly.
MeetingCallApp appOf(const char *id)
{
    return *MeetingCalls::app(QString::fromLatin1(id));
}

// `start` counts seconds from t0 and the event lasts an hour. Id and start both go into the call
// key, so the same id with another start stands for another call.
MeetingEvent event(const char *id, qint64 start)
{
    return MeetingEvent{QString::fromLatin1(id), QStringLiteral("Review"), t0.addSecs(start), t0.addSecs(start + 3600), {}, {}};
}

// Takes the key from MeetingCalls::key, so it has the form real calls have: built from the event
// if there is one, otherwise from the application id.
MeetingCall call(const char *app, std::optional<MeetingEvent> e = std::nullopt)
{
    const MeetingCallApp a = appOf(app);
    return MeetingCall{MeetingCalls::key(a, e), a, e};
}

const QSet<QString> noMic;

// Reads while not recording, with offers allowed.
MeetingCallTracker::Outcome offerRead(MeetingCallTracker &t, const QList<MeetingCall> &calls, double when)
{
    return t.read(calls, noMic, at(when), false, true, true, at(when));
}

// The 120 s run from the last reading that contained the call, not from the dismissal. Here the
// call is seen at 3, so at 120 only 117 s have passed and the refusal still holds; that reading
// renews it until 240.
TEST(MeetingCallTracker, OffersAnnouncesOnceAndForgetsAfter120Seconds)
{
    MeetingCallTracker t;
    const MeetingCall zoom = call("us.zoom.xos");
    auto o = offerRead(t, {zoom}, 0);
    EXPECT_EQ(o.offer, zoom);
    EXPECT_EQ(o.notify, zoom);

    o = offerRead(t, {zoom}, 3);
    EXPECT_EQ(o.offer, zoom);
    EXPECT_FALSE(o.notify);

    t.dismiss();
    EXPECT_FALSE(t.offer);
    o = offerRead(t, {}, 5);
    EXPECT_FALSE(o.offer);
    // Back within 120 s of last seen: still declined, not announced.
    o = offerRead(t, {zoom}, 120);
    EXPECT_FALSE(o.offer);
    EXPECT_FALSE(o.notify);
    // Last seen at 120; exactly 120 s later it is forgotten and comes back as new.
    o = offerRead(t, {}, 240);
    o = offerRead(t, {zoom}, 241);
    EXPECT_EQ(o.offer, zoom);
    EXPECT_EQ(o.notify, zoom);

    t.dismiss();
    t.dismiss(); // without an offer nothing changes
    EXPECT_EQ(t.dismissed.size(), 1);
}

// The first key given to a running call wins. The call starts as "app:us.zoom.xos", and gaining an
// event at 3 s must not switch it to an event key, or the user would get a second announcement for
// the same call.
TEST(MeetingCallTracker, KeysStayStableWhileTheEventComesAndGoes)
{
    MeetingCallTracker t;
    offerRead(t, {call("us.zoom.xos")}, 0);
    const MeetingEvent review = event("e1", 0);
    auto o = offerRead(t, {call("us.zoom.xos", review)}, 3);
    ASSERT_TRUE(o.offer);
    EXPECT_EQ(o.offer->key, QStringLiteral("app:us.zoom.xos"));
    EXPECT_EQ(o.offer->event, review);
    EXPECT_FALSE(o.notify);

    // The event drops out of a reading: the call keeps both key and event.
    o = offerRead(t, {call("us.zoom.xos")}, 6);
    EXPECT_EQ(o.offer->key, QStringLiteral("app:us.zoom.xos"));
    EXPECT_EQ(o.offer->event, review);

    // Another event (other start) makes a new call, offered and announced again.
    o = offerRead(t, {call("us.zoom.xos", event("e1", 1800))}, 9);
    EXPECT_EQ(o.offer->key, MeetingCalls::key(appOf("us.zoom.xos"), event("e1", 1800)));
    EXPECT_TRUE(o.notify);
}

TEST(MeetingCallTracker, TwoApplicationsOnOneEventShareTheirKey)
{
    MeetingCallTracker t;
    const MeetingEvent e = event("e2", 0);
    // Both calls carry the key of the event, so they count as one: the first in the list is
    // announced, and dismissing it declines the other as well.
    auto o = offerRead(t, {call("us.zoom.xos", e), call("com.hnc.Discord", e)}, 0);
    EXPECT_EQ(o.notify->app.id, QStringLiteral("us.zoom.xos"));
    t.dismiss();
    o = offerRead(t, {call("us.zoom.xos", e), call("com.hnc.Discord", e)}, 3);
    EXPECT_FALSE(o.offer);
    EXPECT_FALSE(o.notify);
}

TEST(MeetingCallTracker, NoOffersWhileRecordingOrWhenNotAllowed)
{
    MeetingCallTracker t;
    offerRead(t, {call("us.zoom.xos")}, 0);
    // The same call was on offer a moment ago; a reading with offers switched off also clears the
    // stored offer.
    auto o = t.read({call("us.zoom.xos")}, noMic, at(3), false, false, true, at(3));
    EXPECT_EQ(o, MeetingCallTracker::Outcome{});
    EXPECT_FALSE(t.offer);

    offerRead(t, {call("us.zoom.xos")}, 4);
    // Started by hand, without a call. The first call seen while recording is then tied to it,
    // with fromOffer false, which later decides between asking and stopping.
    t.startRecording(std::nullopt, at(5));
    o = t.read({}, noMic, at(6), true, true, true, at(6));
    EXPECT_EQ(o, MeetingCallTracker::Outcome{}); // recording, untied, empty reading
    o = t.read({call("com.hnc.Discord")}, noMic, at(7), true, true, true, at(7));
    EXPECT_FALSE(o.offer);
    EXPECT_EQ(o.tied, appOf("com.hnc.Discord"));
    EXPECT_FALSE(t.tied->fromOffer);
    EXPECT_EQ(t.recordingApp(), appOf("com.hnc.Discord"));
}

TEST(MeetingCallTracker, StopsARecordingStartedForACallOnceGoneAndQuiet)
{
    const MeetingCall zoom = call("us.zoom.xos");
    const QSet<QString> onMic{zoom.app.id};
    MeetingCallTracker t;
    // Starting from an offered call ties the recording to it at once. With the last switch on,
    // this is the combination that stops without asking.
    t.startRecording(zoom, at(0));
    EXPECT_EQ(t.read({zoom}, onMic, at(10), true, true, true, at(10)), MeetingCallTracker::Outcome{});
    // Off the microphone from 10 s; sound last heard at 10 s.
    EXPECT_EQ(t.read({}, noMic, at(69), true, true, true, at(10)), MeetingCallTracker::Outcome{});
    // Both clocks began at 10, so at 69 they show 59 s and at 70 they reach the 60 s that are
    // needed. The stop also unties the call, which is why the reading at 80 reports nothing more.
    auto o = t.read({}, noMic, at(70), true, true, true, at(10));
    EXPECT_EQ(o.stop, zoom.app);
    EXPECT_FALSE(t.tied);
    EXPECT_EQ(t.read({}, noMic, at(80), true, true, true, at(10)), MeetingCallTracker::Outcome{});

    // Sound still heard: nothing, however long the application is gone.
    MeetingCallTracker loud;
    loud.startRecording(zoom, at(0));
    // The last sound is always 30 s before the reading, so the silence never reaches 60 s even
    // when the application has been away for 900 s.
    for (double s : {100.0, 300.0, 900.0})
        EXPECT_EQ(loud.read({}, noMic, at(s), true, true, true, at(s - 30)), MeetingCallTracker::Outcome{});
}

TEST(MeetingCallTracker, AsksOnceAndWithdrawsWhenTheApplicationReturns)
{
    const MeetingCall zoom = call("us.zoom.xos");
    const QSet<QString> onMic{zoom.app.id};
    struct Setup {
        const char *name;
        bool fromOffer;
        bool stopWhenCallEnds;
    };
    // Two ways to be asked instead of stopped: the recording came from an offer but automatic
    // stopping is off, or stopping is on but the tracker made the tie itself.
    for (const Setup &s : {Setup{"offer without auto-stop", true, false}, Setup{"tied by the tracker", false, true}}) {
        MeetingCallTracker t;
        if (s.fromOffer) {
            t.startRecording(zoom, at(0));
        } else {
            t.startRecording(std::nullopt, at(0));
            EXPECT_EQ(t.read({zoom}, onMic, at(0), true, true, s.stopWhenCallEnds, at(0)).tied, zoom.app) << s.name;
        }
        // Silence is already 100 s long at the start, so only the time away from the microphone
        // decides when the question comes.
        const QDateTime quiet = at(-100);
        EXPECT_FALSE(t.read({}, noMic, at(29), true, true, s.stopWhenCallEnds, quiet).ask) << s.name;
        EXPECT_EQ(t.read({}, noMic, at(30), true, true, s.stopWhenCallEnds, quiet).ask, zoom.app) << s.name;
        EXPECT_FALSE(t.read({}, noMic, at(90), true, true, s.stopWhenCallEnds, quiet).ask) << s.name;
        // At 90 s both the absence and the silence are past 60 s, yet nothing is stopped: these
        // setups only ever ask.
        EXPECT_FALSE(t.read({}, noMic, at(90), true, true, s.stopWhenCallEnds, quiet).stop) << s.name;
        auto back = t.read({zoom}, onMic, at(95), true, true, s.stopWhenCallEnds, quiet);
        EXPECT_TRUE(back.withdrawAsk) << s.name;
        EXPECT_FALSE(t.read({zoom}, onMic, at(96), true, true, s.stopWhenCallEnds, quiet).withdrawAsk) << s.name;
        // Gone again: asked again after another 30 s.
        EXPECT_EQ(t.read({}, noMic, at(126), true, true, s.stopWhenCallEnds, quiet).ask, zoom.app) << s.name;
    }
}

TEST(MeetingCallTracker, KeepingTheRecordingSilencesEverything)
{
    const MeetingCall zoom = call("us.zoom.xos");
    MeetingCallTracker t;
    t.startRecording(zoom, at(0));
    // Drops the tie and sets keptRecording. The flag then keeps readings that still contain the
    // call from tying it again, and later ones from asking or stopping.
    t.keepRecording();
    EXPECT_FALSE(t.tied);
    for (double s : {10.0, 100.0, 200.0})
        EXPECT_EQ(t.read({zoom}, {zoom.app.id}, at(s), true, true, true, at(0)), MeetingCallTracker::Outcome{});
    EXPECT_EQ(t.read({}, noMic, at(300), true, true, true, at(0)), MeetingCallTracker::Outcome{});
    t.stopRecording();
    EXPECT_TRUE(t.keptRecording); // until the next start
    t.startRecording(std::nullopt, at(400));
    EXPECT_FALSE(t.keptRecording);
}

} // namespace
} // namespace marl
