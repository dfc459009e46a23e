// The recorder's state, settings and storage, starting and stopping a recording, and the track
// archives.
#include "RecorderFixture.h"

#include <QScopeGuard>
#include <QSemaphore>

#include "Audio/FfmpegCodecs.h"
#include "Meetings/MeetingArchive.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>

namespace marl::test {
namespace {

using Phase = MeetingRecorder::Phase;

// The first block shows the values when no key is set. Then keys are written and a new recorder
// reads them: booleans are taken as they are, while a string or a number falls back to the
// default. So "false" as text leaves offerToRecord() on, and 0 leaves stopWhenCallEnds() on.
TEST_F(RecorderTest, SettingsReadFromTheDefaults)
{
    EXPECT_TRUE(recorder->offerToRecord());
    EXPECT_TRUE(recorder->preferPopup());
    EXPECT_TRUE(recorder->stopWhenCallEnds());
    EXPECT_FALSE(recorder->keepRecordings());
    EXPECT_FALSE(recorder->syncMeetings()); // signed out

    // A value of another type counts as absent.
    defaults.setValue(MeetingRecorder::offerToRecordKey, QStringLiteral("false"));
    defaults.setValue(MeetingRecorder::showFloatingCallPromptKey, false);
    defaults.setValue(MeetingRecorder::stopWhenCallEndsKey, 0);
    defaults.setValue(MeetingRecorder::keepRecordingsKey, true);
    make();
    EXPECT_TRUE(recorder->offerToRecord());
    EXPECT_FALSE(recorder->preferPopup());
    EXPECT_TRUE(recorder->stopWhenCallEnds());
    EXPECT_TRUE(recorder->keepRecordings());
    // The reminder is derived from two settings: offering is on and the popup is off, which
    // together mean a notification.
    EXPECT_EQ(recorder->callReminder(), MeetingRecorder::CallReminder::notification);

    signIn();
    EXPECT_TRUE(recorder->syncMeetings());
    defaults.setValue(MeetingRecorder::syncKey(QStringLiteral("user-1")), QStringLiteral("no"));
    EXPECT_TRUE(recorder->syncMeetings());
}

// A setter called with the value already in force still writes it to the defaults but sends no
// event. That is why the first call, which repeats the default of false, leaves captured empty,
// and why two calls to turn the call-end stop off give one event.
TEST_F(RecorderTest, SettingsWriteEveryTimeAndReportOnlyChanges)
{
    recorder->setKeepRecordings(false);
    EXPECT_EQ(defaults.boolean(MeetingRecorder::keepRecordingsKey), false);
    EXPECT_TRUE(captured.isEmpty());
    recorder->setKeepRecordings(true);
    recorder->setStopWhenCallEnds(false);
    recorder->setStopWhenCallEnds(false);
    EXPECT_EQ(briefs(MacAnalyticsEvent::meetingSettingChanged),
              (QStringList{QStringLiteral("keep_audio/enabled"), QStringLiteral("stop_when_call_ends/disabled")}));
    captured.clear();

    // Off keeps the style, so on again brings it back.
    using R = MeetingRecorder::CallReminder;
    // A step starts from the state the one before it left, so the order matters. The first off
    // leaves popup on, as it was by default; notification turns it off, and the next off keeps it
    // off. The repeated off sends nothing, because neither value changed.
    struct Step {
        R set;
        bool offer;
        bool popup;
        QStringList events;
    };
    const Step steps[] = {
        {R::off, false, true, {QStringLiteral("call_reminder/off")}},
        {R::notification, true, false, {QStringLiteral("call_reminder/notification")}},
        {R::off, false, false, {QStringLiteral("call_reminder/off")}},
        {R::off, false, false, {}},
        {R::popup, true, true, {QStringLiteral("call_reminder/popup")}},
    };
    for (const Step &step : steps) {
        captured.clear();
        recorder->setCallReminder(step.set);
        EXPECT_EQ(recorder->offerToRecord(), step.offer) << qPrintable(rawValue(step.set));
        EXPECT_EQ(recorder->preferPopup(), step.popup) << qPrintable(rawValue(step.set));
        EXPECT_EQ(briefs(MacAnalyticsEvent::meetingSettingChanged), step.events) << qPrintable(rawValue(step.set));
        EXPECT_EQ(defaults.boolean(MeetingRecorder::offerToRecordKey), step.offer);
    }

    // Meeting sync is per account and does nothing while signed out.
    recorder->setSyncMeetings(false);
    // The signed-out call left no trace, so user-1 starts below with sync on, and turning it on
    // again is no change.
    EXPECT_FALSE(defaults.contains(MeetingRecorder::syncKey(QStringLiteral("user-1"))));
    signIn();
    captured.clear();
    recorder->setSyncMeetings(true);
    EXPECT_TRUE(captured.isEmpty()); // already on
    recorder->setSyncMeetings(false);
    EXPECT_EQ(briefs(MacAnalyticsEvent::meetingSettingChanged), QStringList{QStringLiteral("sync/disabled")});
    EXPECT_EQ(defaults.boolean(MeetingRecorder::syncKey(QStringLiteral("user-1"))), false);
}

TEST_F(RecorderTest, DelayedAndImmediateSaves)
{
    const Meeting m = storedMeeting(QStringLiteral("m1"), clock.now());
    signIn();
    const auto soon = [&](const QString &title) {
        recorder->update(QStringLiteral("m1"), std::nullopt, MeetingRecorder::SaveTiming::soon, [&](Meeting &x) { x.title = title; });
    };
    soon(QStringLiteral("one"));
    clock.advance(1500ms);
    recorder->update(QStringLiteral("m1"), std::nullopt, MeetingRecorder::SaveTiming::soon, [](Meeting &x) { x.app = QStringLiteral("Zoom"); });
    EXPECT_EQ(stored(QStringLiteral("m1"))->title, m.title); // nothing written yet
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, QStringLiteral("one"));
    clock.advance(500ms);
    settle();
    // One write two seconds after the first change, holding both.
    EXPECT_EQ(stored(QStringLiteral("m1"))->title, QStringLiteral("one"));
    EXPECT_EQ(stored(QStringLiteral("m1"))->app, QStringLiteral("Zoom"));
    EXPECT_FALSE(recorder->hasPendingSave(QStringLiteral("m1")));

    // An immediate write takes the pending delayed one with it.
    soon(QStringLiteral("two"));
    EXPECT_TRUE(recorder->hasPendingSave(QStringLiteral("m1")));
    // This change touches only the named flag, yet the earlier title reaches the disk too, since
    // the meeting is written as it stands in memory. The delayed save then has nothing left to do
    // and is dropped.
    EXPECT_TRUE(recorder->update(QStringLiteral("m1"), std::nullopt, MeetingRecorder::SaveTiming::now, [](Meeting &x) { x.named = true; }));
    EXPECT_FALSE(recorder->hasPendingSave(QStringLiteral("m1")));
    EXPECT_EQ(stored(QStringLiteral("m1"))->title, QStringLiteral("two"));

    // A failed immediate write leaves the list as it was and says so.
    const QString path = folder(QStringLiteral("m1"));
    // A plain file takes the place of the meeting's folder, so the folder cannot be made again and
    // saves of this meeting fail.
    QDir(path).removeRecursively();
    QFile blocker(path);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(recorder->update(QStringLiteral("m1"), std::nullopt, MeetingRecorder::SaveTiming::now, [](Meeting &x) { x.title = QStringLiteral("lost"); }));
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, QStringLiteral("two"));
    EXPECT_EQ(recorder->warning(), QStringLiteral("Marl could not save part of this meeting. Check the available space on this computer."));
    // With the delayed timing the change shows at once and the message comes with the write.
    recorder->setWarning(std::nullopt);
    soon(QStringLiteral("shown"));
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, QStringLiteral("shown"));
    EXPECT_FALSE(recorder->warning().has_value());
    clock.advance(2s);
    settle();
    EXPECT_TRUE(recorder->warning().has_value());
}

TEST_F(RecorderTest, UpdatesOfAnotherAccountGoToItsFolder)
{
    storedMeeting(QStringLiteral("m1"), clock.now());
    storedMeeting(QStringLiteral("m1"), clock.now(), Meeting::Phase::done, QStringLiteral("user-2"));
    signIn();
    // The library is taken while user-1 is signed in and stays usable after the switch. Work begun
    // under one account can pass it to update(), so a late result finds the right folder although
    // both accounts have an m1.
    const std::optional<MeetingLibrary> first = recorder->library();
    signIn(QStringLiteral("user-2"));
    EXPECT_TRUE(recorder->update(QStringLiteral("m1"), first, MeetingRecorder::SaveTiming::soon, [](Meeting &x) { x.title = QStringLiteral("late"); }));
    // The listed meeting of the same id is the new account's: it stays as it was.
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, QStringLiteral("Stored m1"));
    // The clock has not moved since update() was called with the delayed timing: for a library
    // that is not the current one, the write is already done when the call returns.
    EXPECT_EQ(first->load(QStringLiteral("m1"))->title, QStringLiteral("late"));
    EXPECT_FALSE(recorder->update(QStringLiteral("gone"), first, MeetingRecorder::SaveTiming::now, [](Meeting &) {}));
}

TEST_F(RecorderTest, PreviewModePublishesButNeverWrites)
{
    storedMeeting(QStringLiteral("m1"), clock.now());
    // Set before signIn(), because the account change is where stored meetings would be loaded; m1
    // is on disk to show that it is skipped. After that start() leaves the call watcher off and
    // record() is ignored, even with an account.
    recorder->previewMode = true;
    signIn();
    EXPECT_TRUE(recorder->meetings().isEmpty()); // nothing is loaded
    recorder->start();
    EXPECT_FALSE(recorder->watcher().isRunning());
    recorder->record();
    EXPECT_EQ(recorder->phase(), Phase::idle);
}

// Three meetings left at different steps: a was recording, b was having its notes written and c
// still had archive parts. Loading the account moves them to a state the user can act on, since no
// task of the earlier run is left to finish them. The start times, 60 s apart, settle the order of
// the list.
TEST_F(RecorderTest, ReloadRepairsWhatAnEarlierRunLeftUnfinished)
{
    Meeting crashed = storedMeeting(QStringLiteral("a"), clock.now(), Meeting::Phase::recording);
    Meeting writing = Meeting::create(QStringLiteral("b"), clock.now().addSecs(-60), QStringLiteral("b"));
    writing.phase = Meeting::Phase::done;
    writing.notesState = Meeting::NotesState::writing;
    Meeting kept = Meeting::create(QStringLiteral("c"), clock.now().addSecs(-120), QStringLiteral("c"));
    kept.phase = Meeting::Phase::done;
    kept.archiveParts = {MeetingPartRef{MeetingTrack::me, 0, 0}};
    const auto lib = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    ASSERT_TRUE(lib->save(writing));
    ASSERT_TRUE(lib->save(kept));
    signIn();
    ASSERT_EQ(recorder->meetings().size(), 3);
    const Meeting a = *recorder->meeting(QStringLiteral("a"));
    EXPECT_EQ(a.phase, Meeting::Phase::done);
    EXPECT_TRUE(a.interrupted);
    const Meeting b = *recorder->meeting(QStringLiteral("b"));
    EXPECT_EQ(b.notesState, Meeting::NotesState::failed);
    EXPECT_EQ(b.notesError, QStringLiteral("Note writing was interrupted. You can try again."));
    EXPECT_EQ(recorder->meeting(QStringLiteral("c"))->archiveWarning,
              QStringLiteral("Audio recovery was interrupted. The available audio sections are on this computer."));
    // The repairs are written back.
    EXPECT_TRUE(stored(QStringLiteral("a"))->interrupted);
    // Newest first.
    EXPECT_EQ(recorder->meetings().first().id, QStringLiteral("a"));
}

// A recording whose Marl was killed: its record says 0 s; the archives it left say how long it ran.
TEST_F(RecorderTest, ARecordingEndedByAKillIsListedAtTheLengthOfItsSavedAudio)
{
    const Meeting killed = storedMeeting(QStringLiteral("k"), clock.now(), Meeting::Phase::recording);
    const auto lib = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    const QString folder = *lib->folder(killed.id);
    // Two tracks, dropped mid-way as a kill leaves them: whole fragments only, no trailer. The
    // call audio ran longer.
    for (const auto &[name, seconds] : {std::pair(QStringLiteral("me.m4a"), 11), std::pair(QStringLiteral("them.m4a"), 16)}) {
        // The position counts samples and moves in steps of 4800, or 0.1 s at 48000 Hz: 11 s makes
        // 110 writes and 16 s makes 160. The encoder leaves scope at the end of the round without
        // a call to finish the file.
        auto archive = ffmpeg::archiveEncoder()(folder + QLatin1Char('/') + name, 48000);
        ASSERT_TRUE(archive);
        for (qint64 at = 0; at < qint64(seconds) * 48000; at += 4800)
            ASSERT_TRUE((*archive)->write(std::vector<float>(4800, 0.1f), at));
    }
    // One without any audio says nothing.
    Meeting silent = Meeting::create(QStringLiteral("s"), clock.now().addSecs(-60), QStringLiteral("s"));
    ASSERT_TRUE(lib->save(silent));

    signIn();
    const Meeting listed = *recorder->meeting(killed.id);
    EXPECT_TRUE(listed.interrupted);
    // The audio up to the last whole 5 s fragment of the longer track.
    EXPECT_GE(listed.duration, 14.9);
    // In the 16 s track the last whole fragment ends at 15 s; the 11 s track would give 10 s, so a
    // result within these bounds also shows that the longer track was used.
    EXPECT_LE(listed.duration, 16.1);
    EXPECT_DOUBLE_EQ(stored(killed.id)->duration, listed.duration);
    EXPECT_EQ(recorder->meeting(QStringLiteral("s"))->duration, 0);
}

// Signing out clears what the recorder shows at once: phase, list, selection, warning and library
// are checked without waiting. Closing the capture and storing the meeting go on behind that, and
// finishingCapture() tells when they are over.
TEST_F(RecorderTest, SigningOutWhileRecording)
{
    signIn();
    recorder->start();
    startRecording();
    recorder->setSelectedID(QStringLiteral("x"));
    recorder->setWarning(QStringLiteral("old"));
    signedIn = false;
    recorder->accountChanged(std::nullopt);
    EXPECT_EQ(recorder->phase(), Phase::idle);
    EXPECT_TRUE(recorder->meetings().isEmpty());
    EXPECT_FALSE(recorder->selectedID().has_value());
    EXPECT_FALSE(recorder->warning().has_value());
    EXPECT_FALSE(recorder->library().has_value());
    // The checks below need this wait: before it ends the capture may still be running and the
    // record on disk may still say recording.
    ASSERT_TRUE(spinUntil([&] { return !recorder->finishingCapture(); }));
    EXPECT_EQ(script->stops, 1);
    // The old account's meeting is finished on disk, without its transcription follow-up.
    const auto lib = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    const QList<Meeting> left = lib->list();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().phase, Meeting::Phase::done);
    EXPECT_FALSE(briefs().contains(QStringLiteral("stop/completed")));
}

TEST_F(RecorderTest, StartingARecording)
{
    settings.input = DictationInput{QStringLiteral("usb-mic"), QStringLiteral("USB")};
    recorder->setKeepRecordings(true);
    signIn();
    recorder->start();
    // Drops the event that setKeepRecordings() sent, so that the exact list checked below holds
    // the start alone.
    captured.clear();
    startRecording();
    const Meeting m = only();
    EXPECT_EQ(m.id, m.id.toLower());
    EXPECT_EQ(m.phase, Meeting::Phase::recording);
    EXPECT_EQ(m.accountSync, Meeting::AccountSync::pending);
    EXPECT_EQ(m.keepsAudio, true);
    EXPECT_FALSE(m.named);
    EXPECT_TRUE(m.capturedCall);
    EXPECT_EQ(recorder->recordingID(), m.id);
    EXPECT_EQ(recorder->selectedID(), m.id);
    EXPECT_EQ(recorder->recordingStarted(), clock.now());
    EXPECT_EQ(script->micUID, QByteArray("usb-mic"));
    EXPECT_TRUE(script->call);
    EXPECT_EQ(script->folder, folder(m.id));
    // Group and others get no read permission, which keeps the recording from other users of the
    // computer.
    EXPECT_EQ(QFileInfo(folder(m.id)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(stored(m.id).has_value());
    EXPECT_TRUE(sleep.delayingNow);
    EXPECT_EQ(recorder->watcher().interval, 1500ms);
    EXPECT_EQ(briefs(), QStringList{QStringLiteral("start/started/manual")});
    EXPECT_FALSE(recorder->warning().has_value());

    // A second start while one runs changes nothing.
    recorder->record();
    EXPECT_EQ(script->starts, 1);
}

// A row sets what is allowed and what the capture reports, then names the outcome. One refused
// permission does not prevent a recording; it takes both. Likewise one source that comes up is
// enough, and the warning then says which is missing. The two refusals for sign-in and update send
// no event, while the two failures after them do.
TEST_F(RecorderTest, StartRefusals)
{
    struct Case {
        const char *name;
        bool signedIn;
        bool allowed;
        bool microphone;
        bool systemAudio;
        MeetingCaptureStart started;
        std::optional<QString> warning;
        QStringList events;
        Phase phase;
    };
    const Case cases[] = {
        {"signed out", false, true, true, true, {true, true}, QStringLiteral("Sign in to Marl to record meetings."), {}, Phase::idle},
        {"update pending", true, false, true, true, {true, true}, QStringLiteral("Marl must finish its update before you record."), {}, Phase::idle},
        {"both refused", true, true, false, false, {true, true},
         QStringLiteral("Allow the microphone for Marl in Settings to record meetings."), {QStringLiteral("start/permission_denied/manual")}, Phase::idle},
        {"nothing started", true, true, true, true, {false, false},
         QStringLiteral("Marl could not start recording. Check your microphone in Settings."), {QStringLiteral("start/failed/manual")}, Phase::idle},
        {"only the call", true, true, false, true, {false, true},
         QStringLiteral("Marl can\u2019t hear your microphone yet. It keeps trying while the meeting records."),
         {QStringLiteral("start/started/manual")}, Phase::recording},
        {"only the microphone", true, true, true, false, {true, false},
         QStringLiteral("Only your microphone is recorded. Marl could not reach this computer\u2019s sound server to hear the call."),
         {QStringLiteral("start/started/manual")}, Phase::recording},
    };
    for (const Case &c : cases) {
        make();
        script->result = c.started;
        microphone = c.microphone;
        systemAudio = c.systemAudio;
        signedIn = c.signedIn;
        recorder->accountChanged(QStringLiteral("user-1"));
        recorder->allowsNewWork = [allowed = c.allowed] { return allowed; };
        captured.clear();
        recorder->record();
        // The hardware start is tracked apart from the phase, so both have to be over before the
        // outcome is read.
        ASSERT_TRUE(spinUntil([&] { return recorder->phase() != Phase::starting && !recorder->startingHardware(); })) << c.name;
        EXPECT_EQ(recorder->phase(), c.phase) << c.name;
        EXPECT_EQ(recorder->warning(), c.warning) << c.name;
        EXPECT_EQ(briefs(), c.events) << c.name;
        if (c.phase == Phase::idle) {
            EXPECT_TRUE(recorder->meetings().isEmpty()) << c.name;
            // Looks for folders and not for records, so a meeting folder left empty by a failed
            // start would be found too.
            EXPECT_TRUE(QDir(root.path() + QStringLiteral("/user-1")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << c.name;
        } else {
            EXPECT_EQ(only().capturedCall, c.started.call) << c.name;
            stopRecording();
            ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::idle; })) << c.name;
            // The rows share one storage folder and only() expects a single meeting, so this one
            // has to go before the next row.
            for (const Meeting &m : recorder->meetings())
                recorder->deleteMeeting(m.id);
        }
    }
}

TEST_F(RecorderTest, StopDuringTheStartEndsIt)
{
    signIn();
    // The hardware start waits: stop() gives "stopping" until it ends, then nothing remains.
    script->holdStart = Waker::make();
    recorder->record();
    ASSERT_TRUE(spinUntil([&] { return script->starts == 1; }));
    EXPECT_TRUE(recorder->startingHardware());
    bool stopped = false;
    runStop(&stopped);
    // The stop is accepted but cannot finish while the hardware start is held: the phase says
    // stopping and the stop has not returned. Once the start ends, the capture that came up is
    // stopped, and neither a meeting nor a folder is left.
    EXPECT_EQ(recorder->phase(), Phase::stopping);
    EXPECT_FALSE(stopped);
    recorder->record(); // refused while the start runs
    script->holdStart->fire(1);
    ASSERT_TRUE(spinUntil([&] { return stopped; }));
    EXPECT_EQ(recorder->phase(), Phase::idle);
    EXPECT_EQ(script->stops, 1);
    EXPECT_TRUE(recorder->meetings().isEmpty());
    EXPECT_TRUE(QDir(root.path() + QStringLiteral("/user-1")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(recorder->warning().has_value());
    // Still 1: the record() call made during the stopping phase neither ran nor was queued for
    // later.
    EXPECT_EQ(script->starts, 1);
}

TEST_F(RecorderTest, AFailedFirstSaveEndsTheStart)
{
    signIn();
    // While the hardware starts, the record's place is taken by a folder, so its first write fails.
    script->holdStart = Waker::make();
    recorder->record();
    ASSERT_TRUE(spinUntil([&] { return script->starts == 1; }));
    ASSERT_TRUE(QDir(script->folder).mkpath(QStringLiteral("meeting.json")));
    // The capture comes up and the first save after it fails. The running capture then has to be
    // stopped again, which is why stops is 1 although no meeting is listed.
    script->holdStart->fire(1);
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::idle && !recorder->startingHardware(); }));
    EXPECT_EQ(recorder->warning(), QStringLiteral("Marl could not save this meeting. Check the available space on your computer."));
    EXPECT_EQ(script->stops, 1);
    EXPECT_TRUE(recorder->meetings().isEmpty());
}

TEST_F(RecorderTest, StartFromAnOfferedCallWithItsEvent)
{
    signIn();
    // The title has spaces in front and a line break behind, which the meeting's title must lose.
    // The loop below adds 45 attendees, more than the 40 a meeting keeps.
    MeetingEvent event{QStringLiteral("e1"), QStringLiteral("  Planning\n"), clock.now(), clock.now().addSecs(3600), std::nullopt, {}};
    for (int i = 0; i < 45; ++i)
        event.attendees.append(QStringLiteral("p%1@x").arg(i));
    const MeetingCall call{QStringLiteral("event:e1"), MeetingCallApp{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), false}, event};
    captured.clear();
    startRecording(call);
    Meeting m = only();
    EXPECT_EQ(m.title, QStringLiteral("Planning"));
    EXPECT_TRUE(m.named);
    EXPECT_EQ(m.app, QStringLiteral("Zoom"));
    EXPECT_EQ(m.attendees.size(), 40);
    EXPECT_EQ(briefs(), QStringList{QStringLiteral("start/started/call_offer")});
    stopRecording();

    // Only white space: the placeholder.
    event.title = QStringLiteral(" \n ");
    // A title that trims to nothing counts as no title: the meeting is not named and gets the
    // placeholder for its start time, though it came with an event.
    startRecording(MeetingCall{QStringLiteral("event:e1"), call.app, event});
    m = recorder->meetings().first();
    EXPECT_FALSE(m.named);
    EXPECT_EQ(m.title, Meeting::placeholderTitle(m.startedAt));
}

TEST_F(RecorderTest, ALateCalendarNamesTheNewRecording)
{
    // The calendar answers only after a while.
    MeetingEvent event{QStringLiteral("e1"), QStringLiteral("Weekly"), clock.now(), clock.now().addSecs(1800), std::nullopt,
                       {QStringLiteral("ana@x")}};
    // The event begins now and runs for 1800 s, so it covers the start of the recording and is
    // still running when the answer comes 5 s later.
    QJsonObject e{{QStringLiteral("id"), event.id},
                  {QStringLiteral("title"), event.title},
                  {QStringLiteral("start"), event.start.toString(Qt::ISODate)},
                  {QStringLiteral("end"), event.end.toString(Qt::ISODate)},
                  {QStringLiteral("attendees"), QJsonArray{QStringLiteral("ana@x")}}};
    service.route("GET", QStringLiteral("/v1/meetings/calendar"),
                  FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("connected"), true},
                                                                                       {QStringLiteral("events"), QJsonArray{e}}}}})
                      .after(5s));
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    EXPECT_FALSE(only().named);
    // The request has to be with the service before time moves, so that the 5 s step below is
    // enough to bring its answer.
    ASSERT_TRUE(spinUntil([&] { return service.requestCount("GET", QStringLiteral("/v1/meetings/calendar")) == 1; }));
    clock.advance(5s);
    ASSERT_TRUE(spinUntil([&] { return recorder->calendarConnected().has_value(); }));
    ASSERT_TRUE(spinUntil([&] { return recorder->meeting(id)->named; }));
    EXPECT_EQ(recorder->meeting(id)->title, QStringLiteral("Weekly"));
    EXPECT_EQ(recorder->meeting(id)->attendees, QStringList{QStringLiteral("ana@x")});
    EXPECT_EQ(stored(id)->title, QStringLiteral("Weekly"));
}

TEST_F(RecorderTest, TickerLevelsAndTheFourHourLimit)
{
    signIn();
    startRecording();
    script->levels = {0.2f, 0.5f};
    clock.advance(200ms);
    EXPECT_EQ(recorder->levels(), std::make_pair(0.2f, 0.5f));
    recorder->setPaused(true);
    recorder->setPaused(true);
    EXPECT_EQ(script->paused, QList<bool>{true});
    EXPECT_EQ(briefs().count(QStringLiteral("pause/completed")), 1);
    recorder->setMicMuted(true);
    EXPECT_EQ(script->muted, QList<bool>{true});
    // Wall time counts, pauses included.
    clock.setNow(recorder->recordingStarted()->addSecs(14400));
    // The line above puts the clock at 14400 s, which is four hours; this step gives the ticker
    // the tick on which it notices. The recording is still paused here and stops all the same.
    clock.advance(100ms);
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::idle; }));
    EXPECT_EQ(recorder->warning(), QStringLiteral("Marl stopped the recording after four hours."));
    EXPECT_EQ(recorder->levels(), std::make_pair(0.0f, 0.0f));
    EXPECT_FALSE(recorder->paused());
    EXPECT_FALSE(sleep.delayingNow);
    // Pausing outside a recording does nothing.
    recorder->setPaused(true);
    EXPECT_EQ(script->paused, QList<bool>{true});
}

TEST_F(RecorderTest, AConsentChangeDuringTheHardwareStartDropsTheStartedEvent)
{
    signIn();
    script->holdStart = Waker::make();
    captured.clear();
    recorder->record();
    ASSERT_TRUE(spinUntil([&] { return script->starts == 1; }));
    // A new context id during the hardware start stands for the change of consent. The recording
    // itself goes on, but its started event, which began under the old id, is not sent.
    analyticsContext = QUuid::createUuid();
    script->holdStart->fire(1);
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::recording; }));
    EXPECT_TRUE(briefs().isEmpty());
}

TEST_F(RecorderTest, StoppingSetsTheLengthAndFinishes)
{
    signIn();
    recorder->setSyncMeetings(false);
    stopRecording(); // idle: nothing
    EXPECT_EQ(script->stops, 0);
    startRecording();
    const QString id = *recorder->recordingID();
    // 90 s of the microphone and 95 s of the call, all silent: no part, the longer length.
    script->current->onSamples(MeetingTrack::me, std::vector<qint16>(90 * 16000, 0));
    // Samples count at 16000 a second, so the two calls bring 1,440,000 and 1,520,000 zeros. The
    // clock stands still, so the 95 s expected below come from the samples: the longer track, not
    // the sum of 185 s.
    script->current->onSamples(MeetingTrack::them, std::vector<qint16>(95 * 16000, 0));
    settle();
    captured.clear();
    bool first = false;
    bool second = false;
    script->holdStop = Waker::make();
    runStop(&first);
    // The second stop arrives while the first is held in the capture. It joins the first: both
    // return once that one is through, and the capture is stopped once.
    runStop(&second);
    EXPECT_EQ(recorder->phase(), Phase::stopping);
    script->holdStop->fire(1);
    ASSERT_TRUE(spinUntil([&] { return first && second; }));
    EXPECT_EQ(script->stops, 1);
    const Meeting m = *recorder->meeting(id);
    EXPECT_DOUBLE_EQ(m.duration, 95);
    EXPECT_EQ(m.phase, Meeting::Phase::done); // nothing was waiting
    EXPECT_EQ(briefs(), (QStringList{QStringLiteral("stop/completed"), QStringLiteral("transcribe/no_speech")}));
    // 95 s falls in the band of one to four minutes; this property carries the band and not the
    // exact length.
    EXPECT_EQ(captured.first().value(MacAnalyticsProperty::duration), QStringLiteral("1_to_4m"));
    EXPECT_EQ(m.notesState, Meeting::NotesState::none);

    // Nothing taken at all: the wall-clock time since the recording came up.
    startRecording();
    const QString next = *recorder->recordingID();
    clock.advance(12s);
    stopRecording();
    EXPECT_NEAR(recorder->meeting(next)->duration, 12, 0.2);
}

// feed() brings two parts per track, which are transcribed while the recording runs. Because audio
// is kept, their files stay and are listed in archiveParts until the stop has dealt with the
// archives. Then they are deleted, except them-1, whose transcription failed and whose samples a
// retry would need.
TEST_F(RecorderTest, KeptPartsLeaveOnceTheArchivesAreWhole)
{
    recorder->setKeepRecordings(true);
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), [](const RecordedRequest &request) {
        // Part 1 of the call fails and stays.
        if (request.json().object().value(u"requestId").toString().endsWith(QLatin1String(":them:1")))
            return FakeResponse::error(400, QStringLiteral("bad"), QStringLiteral("Bad."));
        return FakeResponse::json(wordsReply({word(QStringLiteral("hi"))}));
    });
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    feed(MeetingTrack::me, 2);
    feed(MeetingTrack::them, 2);
    ASSERT_TRUE(drainQueue());
    EXPECT_EQ(recorder->meeting(id)->archiveParts.size(), 4);
    EXPECT_TRUE(QFile::exists(partFile(id, QStringLiteral("me-0.pcm")))); // kept after its transcription
    stopRecording();
    ASSERT_TRUE(drainQueue());
    const Meeting m = *recorder->meeting(id);
    EXPECT_TRUE(m.archiveParts.isEmpty());
    EXPECT_FALSE(m.archiveWarning.has_value());
    // The reference carries the part's place in the recording: part 1 begins where part 0 ends,
    // after livePart samples, and dividing by 16000 turns that into seconds.
    EXPECT_EQ(m.failedParts, (QList<MeetingPartRef>{MeetingPartRef{MeetingTrack::them, 1, double(livePart) / 16000}}));
    const QStringList left = QDir(folder(id) + QStringLiteral("/parts")).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("them-1.pcm")});
    EXPECT_EQ(m.phase, Meeting::Phase::done);
}

TEST_F(RecorderTest, ADamagedArchiveIsRebuiltFromItsParts)
{
    // Three ends of the same damage: the parts are whole and give them.recovered.wav, one part is
    // unreadable and nothing is rebuilt, or no parts were kept. The parts are let go after a good
    // rebuild but stay listed after a failed one, since a retry needs them.
    struct Case {
        const char *name;
        bool keep;
        bool breakPart; // the kept part cannot be read back
        QString warning;
        bool recovered;
        // Two after a failed rebuild: the part that feed() brings and the rest that is cut at the
        // stop.
        int keptParts;
    };
    const Case cases[] = {
        {"rebuilt", true, false,
         QStringLiteral("The original recording could not be saved in full. Marl recovered the available speech from its audio sections."), true, 0},
        {"rebuild failed", true, true,
         QStringLiteral("Part of the recording could not be saved. The available audio sections are on this computer. Free some disk space and "
                        "retry audio recovery."),
         false, 2},
        {"no kept parts", false, false,
         QStringLiteral("Part of the recording could not be saved. Any available recording files have been kept."), false, 0},
    };
    // Answers come only when the test moves time: the warning is seen before the audio of a
    // meeting that does not keep it goes with its last part.
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::json(wordsReply({word(QStringLiteral("hi"))})).after(1s));
    for (const Case &c : cases) {
        make();
        recorder->setKeepRecordings(c.keep);
        script->damaged = {MeetingTrack::them};
        signIn();
        startRecording();
        const QString id = *recorder->recordingID();
        feed(MeetingTrack::them, 1);
        ASSERT_TRUE(answerAll()) << c.name;
        // A sample takes two bytes, so a file of one byte cannot be a valid part. It is spoiled
        // after its transcription and before the stop, because the stop is when the rebuild reads
        // it.
        if (c.breakPart) {
            QFile part(partFile(id, QStringLiteral("them-0.pcm")));
            ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
            part.write("x"); // odd size: corrupt
        }
        stopRecording();
        const Meeting m = *recorder->meeting(id);
        EXPECT_EQ(m.archiveWarning, c.warning) << c.name;
        EXPECT_EQ(QFile::exists(folder(id) + QStringLiteral("/them.recovered.wav")), c.recovered) << c.name;
        EXPECT_EQ(m.archiveParts.size(), c.keptParts) << c.name;
        ASSERT_TRUE(answerAll()) << c.name;
        ASSERT_TRUE(spinUntil([&] { return recorder->meeting(id)->phase == Meeting::Phase::done; })) << c.name;
        if (c.breakPart) {
            // The retry rebuilds every track with kept parts once the part is whole again.
            std::vector<qint16> samples = speech(livePart);
            // The good samples are saved under the same reference, so they take the place of the
            // spoiled file. The meeting still lists that part, and the retry finds it from there.
            ASSERT_TRUE(recorder->library()->savePart(samples, MeetingPartRef{MeetingTrack::them, 0, 0}, id));
            const int revision = recorder->recordingRevision();
            recorder->recoverAudio(id);
            recorder->recoverAudio(id); // a second press while one runs does nothing
            ASSERT_TRUE(spinUntil([&] { return recorder->recordingRevision() > revision; })) << c.name;
            // One step up from two presses: the second did not lead to a rebuild of its own.
            EXPECT_EQ(recorder->recordingRevision(), revision + 1);
            EXPECT_TRUE(QFile::exists(folder(id) + QStringLiteral("/them.recovered.wav"))) << c.name;
            EXPECT_TRUE(recorder->meeting(id)->archiveParts.isEmpty());
        }
        for (const Meeting &left : recorder->meetings())
            recorder->deleteMeeting(left.id);
    }
}

TEST_F(RecorderTest, PartsThatArriveDuringTheRebuildAreKept)
{
    recorder->setKeepRecordings(true);
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    feed(MeetingTrack::me, 1);
    ASSERT_TRUE(drainQueue());
    // Every worker thread busy: the archive check waits for one while a late batch comes in.
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int workers = pool.maxThreadCount();
    // Shared between the test and the blocked tasks, as a task may still use it when the test's
    // own copy is gone.
    auto release = std::make_shared<QSemaphore>();
    // Whatever happens below, the workers go back to the pool (the fixture waits for it).
    const auto unblock = qScopeGuard([&] {
        // An ASSERT that fails leaves the function early, so the release has to sit in a guard.
        // After the normal release the permits may already be used up, and a second set is then
        // added; no task waits for it.
        if (release->available() == 0)
            release->release(workers);
    });
    for (int i = 0; i < workers; ++i)
        pool.start([release] { release->acquire(); });
    bool stopped = false;
    runStop(&stopped);
    // The stop is now past the capture and stands at the archive check, which cannot get a thread.
    // Samples sent from here on come too late for the parts that the check set out with.
    ASSERT_TRUE(spinUntil([&] { return recorder->recoveringArchive(id); }, 30s));
    script->current->onSamples(MeetingTrack::me, speech(livePart + 16000));
    settle();
    release->release(workers);
    ASSERT_TRUE(spinUntil([&] { return stopped; }, 30s));
    ASSERT_TRUE(drainQueue());
    const Meeting m = *recorder->meeting(id);
    EXPECT_EQ(m.archiveWarning, QStringLiteral("More audio sections arrived. Retry audio recovery to include them."));
    EXPECT_EQ(m.archiveParts.size(), 3);
    // The list alone is not enough: a retry reads the files, so they must still be there.
    for (const MeetingPartRef &ref : m.archiveParts)
        EXPECT_TRUE(QFile::exists(partFile(id, ref.fileName()))) << qPrintable(ref.fileName());
}

TEST_F(RecorderTest, RecoverAudioActsOnlyOnFinishedMeetingsWithKeptParts)
{
    Meeting m = Meeting::create(QStringLiteral("m1"), clock.now(), QStringLiteral("m1"));
    m.phase = Meeting::Phase::transcribing;
    m.archiveParts = {MeetingPartRef{MeetingTrack::me, 0, 0}};
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(m));
    signIn();
    // Loading finishes it, as a crash left it; then it may be recovered.
    recorder->update(QStringLiteral("m1"), std::nullopt, MeetingRecorder::SaveTiming::now,
                     [](Meeting &x) { x.phase = Meeting::Phase::transcribing; });
    // A completed rebuild raises the revision, as the damaged-archive test shows, so an unchanged
    // value means the call was ignored. The meeting does have a kept part, which leaves its
    // transcribing phase as the reason.
    const int revision = recorder->recordingRevision();
    recorder->recoverAudio(QStringLiteral("m1"));
    settle();
    EXPECT_EQ(recorder->recordingRevision(), revision);
}

TEST_F(RecorderTest, SleepStopsOnlyARunningRecording)
{
    signIn();
    recorder->start();
    script->holdStart = Waker::make();
    recorder->record();
    ASSERT_TRUE(spinUntil([&] { return script->starts == 1; }));
    sleep.announceSleep(); // starting: left alone
    script->holdStart->fire(1);
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::recording; }));
    // One entry: the delay is taken once for the recording, and the sleep announced during the
    // start did not make the recorder let go of it.
    EXPECT_EQ(sleep.changes, QList<bool>{true});
    sleep.announceSleep();
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::idle; }));
    EXPECT_EQ(script->stops, 1);
    // Let go once the capture's files are closed.
    EXPECT_EQ(sleep.changes, (QList<bool>{true, false}));

    // Starting twice wires one observer.
    recorder->start();
    startRecording();
    sleep.announceSleep();
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == Phase::idle; }));
    EXPECT_EQ(script->stops, 2);
}

TEST_F(RecorderTest, QuitStopsAndSettlesEverything)
{
    signIn();
    recorder->start();
    startRecording();
    const QString id = *recorder->recordingID();
    // The service does not answer during the quit: the parts stay for the next run.
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::json(wordsReply({})).after(1h));
    // Three full parts go to a service whose answer is an hour of clock time away, and the test
    // does not advance the clock that far. The quit therefore finds them unanswered.
    feed(MeetingTrack::me, 3);
    quit();
    EXPECT_EQ(recorder->phase(), Phase::idle);
    EXPECT_EQ(recorder->waitingParts(), 0);
    EXPECT_FALSE(recorder->watcher().isRunning());
    const Meeting saved = *stored(id);
    // The meeting is stored as done and not left as transcribing. Parts without an answer are
    // listed in failedParts and their files stay on disk, which is what the next run needs for a
    // retry.
    EXPECT_EQ(saved.phase, Meeting::Phase::done);
    EXPECT_EQ(saved.failedParts.size(), 4); // three parts and the rest at the stop
    for (const MeetingPartRef &ref : saved.failedParts)
        EXPECT_TRUE(QFile::exists(partFile(id, ref.fileName()))) << qPrintable(ref.fileName());

    // The next run shows them and queues exactly those on a retry.
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::json(wordsReply({word(QStringLiteral("back"))})));
    make();
    signIn();
    // Requests of the first run may be in this counter too, so the difference taken below is what
    // the retry sent.
    const int before = transcriptions;
    recorder->retryFailedParts(id);
    EXPECT_EQ(recorder->waitingParts(), 4);
    ASSERT_TRUE(drainQueue());
    EXPECT_EQ(transcriptions - before, 4);
    EXPECT_TRUE(recorder->meeting(id)->failedParts.isEmpty());
    EXPECT_EQ(recorder->meeting(id)->phase, Meeting::Phase::done);
}

} // namespace
} // namespace marl::test
