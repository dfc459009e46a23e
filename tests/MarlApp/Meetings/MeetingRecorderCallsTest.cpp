// Call offers, the call-ended question and the automatic stop.
#include "RecorderFixture.h"

#include "Analytics/Notifier.h"

namespace marl::test {
namespace {

using Phase = MeetingRecorder::Phase;

const MeetingCallApp zoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), false};
const MeetingCallApp teams{QStringLiteral("com.microsoft.teams2"), QStringLiteral("Microsoft Teams"), false};
const MeetingCallApp webex{QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("Webex"), false};

MeetingCall callIn(const MeetingCallApp &app, std::optional<MeetingEvent> event = std::nullopt)
{
    // Braced initialisers are evaluated from left to right, so the key is formed from event before
    // the last member moves it away.
    return MeetingCall{MeetingCalls::key(app, event), app, std::move(event)};
}

MeetingCallWatcher::Reading reading(QList<MeetingCall> calls, QSet<QString> onMic = {})
{
    // An empty reading, with no call and nothing on the microphone, is how the tests end a call.
    return MeetingCallWatcher::Reading{std::move(calls), std::move(onMic)};
}

class CallsTest : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        signIn();
        recorder->start();
        recorder->watcher().cancel(); // readings come from the test
    }
    void poll(const MeetingCallWatcher::Reading &r, std::chrono::milliseconds after = 3s)
    {
        // The clock moves before the reading is handed over, so a row of polls adds up: 30 s, 29 s
        // and 1 s make the 60 s after which a call counts as over. The default of 3 s equals the
        // watcher's interval once the recorder is idle again.
        clock.advance(after);
        recorder->handle(r);
    }
};

TEST_F(CallsTest, OffersFollowTheReminderSetting)
{
    struct Case {
        MeetingRecorder::CallReminder reminder;
        int shows;
        int notifications;
        QStringList events;
    };
    const Case cases[] = {
        {MeetingRecorder::CallReminder::popup, 1, 0, {QStringLiteral("call_offer/shown/popup")}},
        {MeetingRecorder::CallReminder::notification, 0, 1, {QStringLiteral("call_offer/shown/notification")}},
        {MeetingRecorder::CallReminder::off, 0, 0, {}},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh recorder and repeats the steps of SetUp(), so no offer carries
        // over from the one before.
        make();
        signIn();
        recorder->start();
        recorder->watcher().cancel();
        *prompt = {};
        notifications.posted.clear();
        // Set before captured is cleared, so that only events from the polls are compared below.
        recorder->setCallReminder(c.reminder);
        captured.clear();
        // The same call on every poll is offered once, with one token.
        poll(reading({callIn(zoom)}, {zoom.id}));
        // With reminders off there is no offer, and the comparison after the next poll is between
        // two empty optionals.
        const std::optional<QString> token = recorder->offerToken();
        poll(reading({callIn(zoom)}, {zoom.id}));
        EXPECT_EQ(recorder->offerToken(), token) << qPrintable(rawValue(c.reminder));
        EXPECT_EQ(prompt->shows, c.shows) << qPrintable(rawValue(c.reminder));
        EXPECT_EQ(notifications.count(MeetingRecorder::offerNotification), c.notifications) << qPrintable(rawValue(c.reminder));
        EXPECT_EQ(briefs(), c.events) << qPrintable(rawValue(c.reminder));
        EXPECT_EQ(recorder->offer().has_value(), c.reminder != MeetingRecorder::CallReminder::off) << qPrintable(rawValue(c.reminder));
        if (c.notifications) {
            const MeetingNotification n = notifications.posted.first();
            EXPECT_EQ(n.category, Notifier::meetingOfferCategory);
            EXPECT_EQ(n.title, QStringLiteral("Zoom call started"));
            EXPECT_EQ(n.body, QStringLiteral("Record it with Marl? Let the people on the call know you're recording."));
            // The token travels with the notification, so that an answer can be matched to the
            // offer it was posted for.
            EXPECT_EQ(n.userInfo.value(QStringLiteral("meetingActionToken")), *token);
            EXPECT_EQ(n.userInfo.value(QStringLiteral("page")), QStringLiteral("meetings"));
        }
    }
}

TEST_F(CallsTest, AnOfferGoesWhenItsCallGoesOrOffersAreTurnedOff)
{
    MeetingEvent event{QStringLiteral("e1"), QStringLiteral("Standup"), clock.now(), clock.now().addSecs(900), std::nullopt, {}};
    poll(reading({callIn(zoom)}, {zoom.id}));
    ASSERT_TRUE(recorder->offer().has_value());
    const QString token = *recorder->offerToken();
    // A changed event under the same key updates the offer without a new token or prompt.
    MeetingCall named = callIn(zoom);
    // Set on the finished call, whose key was formed without an event and stays as it was;
    // callIn(zoom, event) would pass the event into the key.
    named.event = event;
    poll(reading({named}, {zoom.id}));
    EXPECT_EQ(recorder->offer()->event, event);
    EXPECT_EQ(recorder->offerToken(), token);
    EXPECT_EQ(prompt->shows, 1);
    // One reading without the call is enough to withdraw an offer, unlike the 60 s that a
    // recording waits.
    poll(reading({}));
    EXPECT_FALSE(recorder->offer().has_value());
    EXPECT_FALSE(recorder->offerToken().has_value());
    EXPECT_FALSE(prompt->shown.has_value());
    EXPECT_TRUE(notifications.removed.contains(MeetingRecorder::offerNotification));

    poll(reading({callIn(teams)}, {teams.id}));
    ASSERT_TRUE(recorder->offer().has_value());
    // Forgets the removal just checked, so the next check can pass only through the change of
    // setting.
    notifications.removed.clear();
    recorder->setCallReminder(MeetingRecorder::CallReminder::off);
    EXPECT_FALSE(recorder->offer().has_value());
    EXPECT_FALSE(prompt->shown.has_value());
    EXPECT_TRUE(notifications.removed.contains(MeetingRecorder::offerNotification));
}

TEST_F(CallsTest, StaleTokensDoNothing)
{
    recorder->setCallReminder(MeetingRecorder::CallReminder::notification);
    poll(reading({callIn(zoom)}, {zoom.id}));
    const QString token = *recorder->offerToken();
    // Each answer is wrong in one way: the right action with a foreign token, then the right token
    // with an action that is not for offers. Neither may start a recording or drop the offer.
    recorder->notificationAnswered(Notifier::recordAction, QStringLiteral("not-the-token"));
    recorder->notificationAnswered(Notifier::stopAction, token);
    EXPECT_EQ(recorder->phase(), Phase::idle);
    ASSERT_TRUE(recorder->offer().has_value());

    // A card shown under an earlier offer cannot act on a later one.
    recorder->setCallReminder(MeetingRecorder::CallReminder::popup);
    poll(reading({}));
    poll(reading({callIn(teams)}, {teams.id}));
    ASSERT_TRUE(prompt->record);
    // Copied, as prompt->record belongs to whichever card was shown last.
    const auto staleRecord = prompt->record;
    poll(reading({}));
    poll(reading({callIn(zoom)}, {zoom.id}));
    // Another offer stands at this moment, and a callback that merely accepted the current one
    // would start recording the wrong call.
    staleRecord();
    EXPECT_EQ(recorder->phase(), Phase::idle);
    // Nor after the switch to notifications.
    poll(reading({}));
    poll(reading({callIn(webex)}, {webex.id}));
    const auto record = prompt->record;
    // The offer itself outlives the switch, as its token is used below; only the card's callback
    // goes dead.
    recorder->setCallReminder(MeetingRecorder::CallReminder::notification);
    record();
    EXPECT_EQ(recorder->phase(), Phase::idle);

    // The current token works.
    captured.clear();
    recorder->notificationAnswered(Notifier::notNowAction, *recorder->offerToken());
    EXPECT_FALSE(recorder->offer().has_value());
    EXPECT_EQ(briefs(), QStringList{QStringLiteral("call_offer/dismissed/notification")});
    // Dismissed: not offered again while it stays.
    poll(reading({callIn(webex)}, {webex.id}));
    EXPECT_FALSE(recorder->offer().has_value());
}

TEST_F(CallsTest, AcceptingAndDismissing)
{
    captured.clear();
    recorder->acceptOffer(MacAnalyticsValue::app); // nothing offered
    EXPECT_TRUE(captured.isEmpty());
    recorder->dismissOffer(MacAnalyticsValue::menuBar); // reported all the same
    EXPECT_EQ(briefs(), QStringList{QStringLiteral("call_offer/dismissed/menu_bar")});

    poll(reading({callIn(zoom)}, {zoom.id}));
    captured.clear();
    // The card's button; the card closes after 30 s by itself and the offer stays.
    prompt->record();
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::recording; }));
    // Acceptance is reported before the start. Only the first two events are compared, whatever
    // follows them.
    EXPECT_EQ(briefs().mid(0, 2), (QStringList{QStringLiteral("call_offer/accepted/popup"), QStringLiteral("start/started/call_offer")}));
    EXPECT_EQ(only().app, QStringLiteral("Zoom"));
    EXPECT_FALSE(recorder->offer().has_value());
    // Where a recording came from decides what the call's end does: an offered one stops by
    // itself, a manual one only asks.
    EXPECT_TRUE(recorder->tracker().tied->fromOffer);
}

TEST_F(CallsTest, AnOfferedRecordingStopsByItselfWhenTheCallEnds)
{
    poll(reading({callIn(zoom)}, {zoom.id}));
    recorder->acceptOffer(MacAnalyticsValue::menuBar);
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::recording; }));
    const QString id = *recorder->recordingID();
    captured.clear();
    // Off the microphone and quiet: nothing for 59 s, the stop at 60 s.
    poll(reading({}), 30s);
    // Time counts from the last reading that had the call, not from the first without it: this is
    // second 59, and the next poll reaches 60.
    poll(reading({}), 29s);
    EXPECT_EQ(recorder->phase(), Phase::recording);
    poll(reading({}), 1s);
    // The event is there as soon as the stop is decided; the return to idle and the notification
    // take longer and are awaited.
    EXPECT_EQ(briefs().first(), QStringLiteral("auto_stop/completed"));
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::idle; }));
    ASSERT_TRUE(spinUntil([&] { return notifications.count(MeetingRecorder::stoppedNotification) == 1; }));
    const MeetingNotification stopped = notifications.posted.last();
    EXPECT_EQ(stopped.title, QStringLiteral("Recording stopped"));
    EXPECT_EQ(stopped.body, QStringLiteral("The Zoom call ended. Marl is writing the notes."));
    EXPECT_TRUE(stopped.category.isEmpty());
    EXPECT_EQ(recorder->meeting(id)->phase, Meeting::Phase::done);
    EXPECT_EQ(recorder->watcher().interval, 3000ms);
}

TEST_F(CallsTest, AManualRecordingAsksWhenTheCallSeemsOver)
{
    startRecording();
    const QString id = *recorder->recordingID();
    // The first call heard ties the recording and names the meeting, saved a moment later.
    poll(reading({callIn(teams)}, {teams.id}), 1500ms);
    EXPECT_EQ(recorder->meeting(id)->app, QStringLiteral("Microsoft Teams"));
    EXPECT_TRUE(recorder->hasPendingSave(id));
    clock.advance(2s);
    settle();
    EXPECT_EQ(stored(id)->app, QStringLiteral("Microsoft Teams"));
    // A meeting that already names an application keeps it.
    poll(reading({callIn(zoom)}, {zoom.id}), 1s);
    EXPECT_EQ(recorder->meeting(id)->app, QStringLiteral("Microsoft Teams"));

    captured.clear();
    poll(reading({}), 60s);
    EXPECT_TRUE(recorder->callEnded());
    EXPECT_EQ(recorder->phase(), Phase::recording);
    EXPECT_EQ(briefs(), QStringList{QStringLiteral("call_ended/shown")});
    const MeetingNotification asked = notifications.posted.last();
    EXPECT_EQ(asked.identifier, MeetingRecorder::endedNotification);
    EXPECT_EQ(asked.title, QStringLiteral("The Microsoft Teams call ended"));
    EXPECT_EQ(asked.body, QStringLiteral("Marl is still recording. Stop the recording to get the notes."));
    // Here the token is the meeting's id and not an offer's token, so an answer applies to this
    // one recording.
    EXPECT_EQ(asked.userInfo.value(QStringLiteral("meetingActionToken")), id);
    poll(reading({}), 60s); // asked once
    EXPECT_EQ(notifications.count(MeetingRecorder::endedNotification), 1);

    // Back on the microphone: the question is withdrawn.
    poll(reading({callIn(teams)}, {teams.id}), 1s);
    // The call's return also arms the question again: 61 s of absence below bring it up a second
    // time.
    EXPECT_FALSE(recorder->callEnded());
    EXPECT_TRUE(notifications.removed.contains(MeetingRecorder::endedNotification));

    // Keeping the recording ends the questions for it.
    poll(reading({}), 61s);
    ASSERT_TRUE(recorder->callEnded());
    recorder->notificationAnswered(Notifier::keepAction, id);
    EXPECT_FALSE(recorder->callEnded());
    EXPECT_TRUE(briefs().contains(QStringLiteral("call_ended/kept")));
    // Twice the 60 s that would otherwise raise the question.
    poll(reading({}), 120s);
    EXPECT_FALSE(recorder->callEnded());
    EXPECT_EQ(recorder->phase(), Phase::recording);

    // The stop action acts only while the question stands.
    recorder->notificationAnswered(Notifier::stopAction, id);
    // The id is right and the recording runs, yet without an open question the answer has no
    // effect.
    EXPECT_EQ(recorder->phase(), Phase::recording);
}

TEST_F(CallsTest, WithoutStopWhenCallEndsAnOfferedRecordingAsks)
{
    recorder->setStopWhenCallEnds(false);
    poll(reading({callIn(zoom)}, {zoom.id}));
    recorder->acceptOffer(MacAnalyticsValue::app);
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::recording; }));
    // Loud audio holds the question back.
    script->levels = {0.5f, 0};
    poll(reading({}), 59s);
    script->levels = {0, 0};
    // By now 89 s have passed without the call but only 30 s since the loud reading, so nothing is
    // asked; the next 30 s complete the 60 s of quiet.
    poll(reading({}), 30s);
    EXPECT_FALSE(recorder->callEnded());
    poll(reading({}), 30s);
    EXPECT_TRUE(recorder->callEnded());
    // The action that does nothing without a question ends the recording here, because the
    // question stands.
    recorder->notificationAnswered(Notifier::stopAction, *recorder->recordingID());
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::idle; }));
    EXPECT_FALSE(recorder->callEnded());
}

TEST_F(CallsTest, ReadingsDuringAStartAreDropped)
{
    script->holdStart = Waker::make();
    recorder->record();
    // The start has been entered but is held until holdStart fires, so the next reading falls in
    // the middle of it.
    ASSERT_TRUE(spinUntil([&] { return script->starts == 1; }));
    poll(reading({callIn(zoom)}, {zoom.id}));
    // An empty tracker shows that the reading was dropped whole and not noted for later.
    EXPECT_TRUE(recorder->tracker().seen.isEmpty());
    script->holdStart->fire(1);
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::recording; }));
}

TEST_F(CallsTest, TheCalendarLoadsAtMostEveryTwoMinutes)
{
    const auto loads = [&] { return service.requestCount("GET", QStringLiteral("/v1/meetings/calendar")); };
    ASSERT_TRUE(spinUntil([&] { return recorder->calendarConnected().has_value(); }));
    EXPECT_EQ(loads(), 1); // at the account change
    // An empty value means that no answer has arrived yet, false that the service answered and no
    // calendar is connected.
    EXPECT_EQ(recorder->calendarConnected(), false);
    // Asking for the event is what may trigger a load: 119 s after the last one it does not, at
    // 120 s it does.
    recorder->currentEvent();
    clock.advance(119s);
    recorder->currentEvent();
    // Lets a request that was sent too early reach the service, so that the unchanged count means
    // something.
    settle();
    EXPECT_EQ(loads(), 1);
    clock.advance(1s);
    recorder->currentEvent();
    ASSERT_TRUE(spinUntil([&] { return loads() == 2; }));

    // A load that ends after a further account change is dropped.
    service.route("GET", QStringLiteral("/v1/meetings/calendar"), FakeResponse::error(500, QStringLiteral("x"), QStringLiteral("X.")).after(5s));
    // A new account empties the answer and loads at once, whatever is left of the two minutes. Its
    // reply, an error, is held back for 5 s of the test's clock.
    signIn(QStringLiteral("user-2"));
    EXPECT_FALSE(recorder->calendarConnected().has_value());
    ASSERT_TRUE(spinUntil([&] { return loads() == 3; }));
    // Serves the load of user-3; the reply for user-2 is already pending.
    service.route("GET", QStringLiteral("/v1/meetings/calendar"),
                  FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("connected"), true},
                                                                                       {QStringLiteral("events"), QJsonArray()}}}}));
    signIn(QStringLiteral("user-3"));
    ASSERT_TRUE(spinUntil([&] { return recorder->calendarConnected() == true; }));
    // Now the late error for user-2 comes due, and it must leave the answer of user-3 alone.
    clock.advance(5s);
    settle();
    EXPECT_EQ(recorder->calendarConnected(), true);
}

} // namespace
} // namespace marl::test
