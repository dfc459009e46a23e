// Audio parts and the transcription queue.
#include "RecorderFixture.h"

namespace marl::test {
namespace {

using Phase = MeetingRecorder::Phase;

TEST_F(RecorderTest, RecordPartsQueueStopDone)
{
    settings.language = QStringLiteral("de");
    // Two words go in, but the requests below carry "Kubernetes" as the sole key term; "marl" is
    // left out.
    settings.vocabulary = {QStringLiteral("Kubernetes"), QStringLiteral("marl")};
    // Answers by track, read from the request id. The call's word has a start but no end, the
    // microphone's has neither, and both carry a speaker, so the checks below can tell which
    // values are kept.
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), [](const RecordedRequest &request) {
        const bool them = request.json().object().value(u"requestId").toString().contains(QLatin1String(":them:"));
        return FakeResponse::json(wordsReply({them ? word(QStringLiteral("sure"), 0.25, std::nullopt, 3)
                                                   : word(QStringLiteral("hello"), std::nullopt, std::nullopt, 7)}));
    });
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    feed(MeetingTrack::them, 3);
    feed(MeetingTrack::me, 1);
    // Drained before the stop, so the four live parts are answered while the recording still runs
    // and the stop adds the remainders.
    ASSERT_TRUE(drainQueue());
    stopRecording();
    ASSERT_TRUE(drainQueue());
    ASSERT_TRUE(spinUntil([&] { return recorder->meeting(id)->phase == Meeting::Phase::done; }));

    const QList<RecordedRequest> sent = service.requests("POST", QStringLiteral("/v1/transcripts/batch"));
    // Three parts of the call and one of the microphone, plus one remainder for each track: 3 + 1
    // + 2 = 6.
    ASSERT_EQ(sent.size(), 6); // four live parts and the rest of each track at the stop
    QStringList ids;
    for (const RecordedRequest &r : sent) {
        const QJsonObject body = r.json().object();
        const QString requestId = body.value(u"requestId").toString();
        ids.append(requestId);
        // Compared both ways: the header must be on the parts of the call and absent from those of
        // the microphone.
        EXPECT_EQ(r.hasHeader("X-Marl-Diarize"), requestId.contains(QLatin1String(":them:"))) << qPrintable(requestId);
        if (r.hasHeader("X-Marl-Diarize")) {
            EXPECT_EQ(r.header("X-Marl-Diarize"), "true");
        }
        EXPECT_EQ(body.value(u"language").toString(), QStringLiteral("de"));
        EXPECT_EQ(body.value(u"keyterms").toArray(), QJsonArray{QStringLiteral("Kubernetes")});
        EXPECT_EQ(r.header("Authorization"), "Bearer t1");
    }
    // The id is made of the meeting, the track and the part's index, counted per track from 0, so
    // the third part of the call ends in ":them:2".
    EXPECT_TRUE(ids.contains(QStringLiteral("mac-meeting:") + id + QStringLiteral(":them:2")));
    EXPECT_TRUE(ids.contains(QStringLiteral("mac-meeting:") + id + QStringLiteral(":me:0")));
    // A live part is 64,400 samples: 128,800 bytes.
    EXPECT_EQ(QByteArray::fromBase64(sent.first().json().object().value(u"audio").toString().toLatin1()).size(), 2 * livePart);

    const Meeting m = *recorder->meeting(id);
    EXPECT_TRUE(m.failedParts.isEmpty());
    // One word comes back per part, and one line is made from it.
    EXPECT_EQ(m.lines.size(), 6);
    for (const MeetingLine &line : m.lines) {
        // The microphone loses the speaker; the call keeps it.
        if (line.track == MeetingTrack::me) {
            // The answer did name speaker 7 here, so this shows the value being dropped, not
            // merely missing.
            EXPECT_FALSE(line.speakerID.has_value());
        } else {
            EXPECT_EQ(line.speakerID, 3);
        }
    }
    // No start: 0; no end: the start.
    const auto me = std::find_if(m.lines.cbegin(), m.lines.cend(), [](const MeetingLine &l) { return l.id.startsWith(QLatin1String("me-0-")); });
    ASSERT_NE(me, m.lines.cend());
    // The first part begins at second 0, so the line's times are those of the word itself.
    EXPECT_DOUBLE_EQ(me->start, 0);
    EXPECT_DOUBLE_EQ(me->end, 0);
    // Transcribed parts leave no file; the audio goes once the meeting is done.
    EXPECT_FALSE(QDir(folder(id) + QStringLiteral("/parts")).exists());
    EXPECT_TRUE(briefs().contains(QStringLiteral("transcribe/completed")));
    EXPECT_EQ(m.notesState, Meeting::NotesState::none); // six words are not enough for notes
}

// The heap's free pages go back once a recording is finished and transcribed, not while its
// parts are still coming or waiting.
TEST_F(RecorderTest, FreeMemoryIsReleasedOnceARecordingIsTranscribed)
{
    int releases = 0;
    recorder->releaseFreeMemory = [&releases] { ++releases; };
    signIn();
    // Two rounds show that the release is tied to each recording and does not happen just once for
    // the recorder.
    for (int round = 1; round <= 2; ++round) {
        startRecording();
        const QString id = *recorder->recordingID();
        feed(MeetingTrack::them, 2);
        feed(MeetingTrack::me, 1);
        ASSERT_TRUE(drainQueue());
        // The queue is empty here but the recording goes on: an empty queue alone must not trigger
        // the release. In the first round the count is 0, in the second 1.
        EXPECT_EQ(releases, round - 1) << "while recording";
        stopRecording();
        ASSERT_TRUE(drainQueue());
        ASSERT_TRUE(spinUntil([&] { return recorder->meeting(id)->phase == Meeting::Phase::done; }));
        // Lets a surplus second release come in before the exact count is checked.
        settle();
        EXPECT_EQ(releases, round);
    }
}

TEST_F(RecorderTest, TransientFailuresAreRetriedAfterOneThreeEightAndTwentySeconds)
{
    // The answers are used up in order, one per attempt: four failures, then a success on the
    // fifth.
    service.routeSequence("POST", QStringLiteral("/v1/transcripts/batch"),
                          {FakeResponse::error(503, QStringLiteral("busy"), QStringLiteral("Busy.")),
                           FakeResponse::error(503, QStringLiteral("busy"), QStringLiteral("Busy.")),
                           FakeResponse::error(503, QStringLiteral("busy"), QStringLiteral("Busy.")),
                           FakeResponse::error(503, QStringLiteral("busy"), QStringLiteral("Busy.")),
                           FakeResponse::json(wordsReply({word(QStringLiteral("finally"))}))});
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    feed(MeetingTrack::me, 1);
    ASSERT_TRUE(spinUntil([&] { return service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")) == 1; }));
    // Each pass covers one wait. In the first, one attempt has been made; after 999 ms the count
    // is still 1, and at 1000 ms it becomes 2.
    for (const auto wait : {1000ms, 3000ms, 8000ms, 20000ms}) {
        const int before = transcriptions;
        // The failure must have reached the recorder before the clock moves, because the wait is
        // counted from there. Advancing earlier would use up time no timer is measuring yet.
        ASSERT_TRUE(spinUntil([&] { return answers == before; }));
        clock.advance(wait - 1ms);
        EXPECT_EQ(transcriptions, before) << wait.count();
        clock.advance(1ms);
        // Checked right after the clock moves, so the retry starts from the timer itself and needs
        // no further event loop.
        EXPECT_EQ(transcriptions, before + 1) << wait.count();
        // The next pass must not begin until this attempt has arrived at the service.
        ASSERT_TRUE(spinUntil([&] { return service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")) == before + 1; }));
    }
    ASSERT_TRUE(drainQueue());
    // The first attempt and the four retries.
    EXPECT_EQ(transcriptions, 5);
    EXPECT_EQ(recorder->meeting(id)->lines.first().text, QStringLiteral("finally"));
    EXPECT_TRUE(recorder->meeting(id)->failedParts.isEmpty());
    // The same request id on every attempt.
    const auto sent = service.requests("POST", QStringLiteral("/v1/transcripts/batch"));
    for (const RecordedRequest &r : sent)
        EXPECT_EQ(r.json().object().value(u"requestId"), sent.first().json().object().value(u"requestId"));
}

TEST_F(RecorderTest, FailuresKeepThePartForARetry)
{
    // One kind of failure and its outcome. The field sends counts the requests the service
    // receives, which can be more than the attempts the recorder makes: a 401 gives 2. The name is
    // printed when a check fails.
    struct Case {
        const char *name;
        FakeResponse response;
        int sends;
        QString warning;
    };
    const Case cases[] = {
        {"service error five times", FakeResponse::error(503, QStringLiteral("busy"), QStringLiteral("Busy.")), 5,
         QStringLiteral("Part of this meeting could not be transcribed. The audio is kept on this computer; choose Try Again.")},
        {"busy five times", FakeResponse::error(429, QStringLiteral("slow"), QStringLiteral("Slow.")), 5,
         QStringLiteral("Marl is busy transcribing. The audio is kept on this computer; choose Try Again in a minute.")},
        {"refused once", FakeResponse::error(400, QStringLiteral("bad"), QStringLiteral("Bad.")), 1,
         QStringLiteral("Part of this meeting could not be transcribed. The audio is kept on this computer; choose Try Again.")},
        {"signed out on the service", FakeResponse::error(401, QStringLiteral("auth"), QStringLiteral("Auth.")), 2,
         QStringLiteral("Sign in to Marl again to transcribe this meeting. The audio is kept on this computer.")},
        {"an answer of another shape", FakeResponse::json(QJsonObject{{QStringLiteral("data"), 1}}), 1,
         QStringLiteral("Part of this meeting could not be transcribed. The audio is kept on this computer; choose Try Again.")},
    };
    for (const Case &c : cases) {
        // A new recorder for each case, so that neither the warning nor the queue of the case
        // before carries over. The requests are cleared for the same reason, as sends is compared
        // with the whole count.
        make();
        service.route("POST", QStringLiteral("/v1/transcripts/batch"), c.response);
        service.clearRequests();
        signIn();
        startRecording();
        const QString id = *recorder->recordingID();
        feed(MeetingTrack::me, 1);
        ASSERT_TRUE(answerAll()) << c.name;
        // The client's own refresh repeats a 401 once; the recorder does not.
        EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")), c.sends) << c.name;
        EXPECT_EQ(recorder->warning(), c.warning) << c.name;
        const MeetingPartRef ref{MeetingTrack::me, 0, 0};
        // The part is listed as failed and its file is kept; a retry needs both, the reference to
        // find the part and the file to send it.
        EXPECT_EQ(recorder->meeting(id)->failedParts, QList<MeetingPartRef>{ref}) << c.name;
        EXPECT_TRUE(QFile::exists(partFile(id, ref.fileName()))) << c.name;
        // The stop queues the rest of the audio, which meets the same failure. The meeting must
        // still reach done and not wait for parts that cannot be transcribed now.
        stopRecording();
        ASSERT_TRUE(answerAll()) << c.name;
        ASSERT_TRUE(spinUntil([&] { return recorder->meeting(id)->phase == Meeting::Phase::done; })) << c.name;
        // A meeting with failed parts keeps its audio and reports the failure.
        EXPECT_TRUE(QFile::exists(partFile(id, ref.fileName()))) << c.name;
        EXPECT_TRUE(briefs().contains(QStringLiteral("transcribe/failed"))) << c.name;
        // Meetings are stored on disk and would be loaded again by the next case's recorder.
        recorder->deleteMeeting(id);
    }
}

TEST_F(RecorderTest, NoAnswerGivesTheOfflineMessage)
{
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::dropped());
    signIn();
    startRecording();
    feed(MeetingTrack::me, 1);
    ASSERT_TRUE(answerAll());
    // A dropped connection is retried like a 503: one attempt and four repeats.
    EXPECT_EQ(transcriptions, 5);
    EXPECT_EQ(recorder->warning(), QStringLiteral("Marl could not reach the server. Choose Try Again when you are online."));
}

TEST_F(RecorderTest, AMissingPartMarksTheMeetingInterrupted)
{
    // The delay holds the first part in flight, which leaves time to remove the second part's file
    // before the queue reads it.
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::json(wordsReply({})).after(1s));
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    feed(MeetingTrack::me, 2);
    // The second part goes before its job runs.
    ASSERT_TRUE(QFile::remove(partFile(id, QStringLiteral("me-1.pcm"))));
    // The first part must be on its way, so that its answer is what moves the queue on to the
    // missing one.
    ASSERT_TRUE(spinUntil([&] { return received() == 1; }));
    clock.advance(1s);
    ASSERT_TRUE(spinUntil([&] { return recorder->warning().has_value(); }));
    EXPECT_EQ(recorder->warning(), QStringLiteral("Part of this meeting\u2019s audio could not be read. The recording has been kept."));
    EXPECT_TRUE(recorder->meeting(id)->interrupted);
    // An empty file is enough, since the check at the end is whether it still exists.
    QFile archive(folder(id) + QStringLiteral("/me.m4a"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    stopRecording();
    ASSERT_TRUE(answerAll());
    ASSERT_TRUE(spinUntil([&] { return recorder->meeting(id)->phase == Meeting::Phase::done; }));
    const Meeting m = *recorder->meeting(id);
    // The second part starts where the first ends: 64,400 samples at 16,000 a second is 4.025
    // seconds.
    EXPECT_FALSE(m.failedParts.contains(MeetingPartRef{MeetingTrack::me, 1, double(livePart) / 16000}));
    // A part without a file cannot be sent again, so it is not listed as failed; the interrupted
    // mark records the loss instead.
    EXPECT_TRUE(m.failedParts.isEmpty());
    // An interrupted meeting keeps its recording.
    EXPECT_TRUE(QFile::exists(folder(id) + QStringLiteral("/me.m4a")));
    // The parts that could be read came back without words, which is reported as no speech and not
    // as a failure.
    EXPECT_TRUE(briefs().contains(QStringLiteral("transcribe/no_speech")));
}

TEST_F(RecorderTest, AnAccountChangeDuringTranscriptionSettlesTheQueueInTheOldFolder)
{
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::json(wordsReply({word(QStringLiteral("late"))})).after(5s));
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    // A copy, because the recorder moves to the second account's library while the test still has
    // to read the first one's folder.
    const MeetingLibrary first = *recorder->library();
    feed(MeetingTrack::me, 2);
    stopRecording();
    // Both conditions are needed: the request has arrived, and its answer is still being held
    // back.
    ASSERT_TRUE(spinUntil([&] { return received() == 1 && service.pendingResponses() > 0; }));
    // More than one part is waiting, so the switch has to settle queued parts as well as the one
    // in flight.
    ASSERT_GT(recorder->waitingParts(), 1);

    // The credentials change before the recorder is told, so what it looks up during the switch is
    // already the new account.
    credentials.signedIn = QStringLiteral("user-2");
    recorder->accountChanged(QStringLiteral("user-2"));
    EXPECT_EQ(recorder->waitingParts(), 0);
    EXPECT_TRUE(recorder->meetings().isEmpty());
    // The answer in flight comes back to nobody.
    clock.advance(5s);
    // The late answer has really come back by now; without this wait the checks below could pass
    // merely because it was still on its way.
    ASSERT_TRUE(spinUntil([&] { return answers == transcriptions; }));
    settle();
    // Still the one request: the parts that were waiting are not sent under the new account.
    EXPECT_EQ(received(), 1);
    EXPECT_TRUE(recorder->meetings().isEmpty());
    EXPECT_FALSE(recorder->warning().has_value());

    // The first account's meeting is done, its parts kept for a retry and none transcribed.
    const std::optional<Meeting> left = first.load(id);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->phase, Meeting::Phase::done);
    EXPECT_TRUE(left->lines.isEmpty());
    // Both parts fed above are kept, including the one in flight, whose answer was not used.
    EXPECT_GE(left->failedParts.size(), 2);
    for (const MeetingPartRef &ref : left->failedParts)
        EXPECT_TRUE(QFile::exists(*first.folder(id) + QStringLiteral("/parts/") + ref.fileName())) << qPrintable(ref.fileName());
}

TEST_F(RecorderTest, APartThatCannotBeSavedInterruptsTheMeeting)
{
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    // The parts folder is a file: no part can be written.
    QFile blocker(folder(id) + QStringLiteral("/parts"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    feed(MeetingTrack::me, 3);
    EXPECT_EQ(recorder->warning(), QStringLiteral("Marl could not save part of this meeting. Check the available space on this computer."));
    EXPECT_TRUE(recorder->meeting(id)->interrupted);
    // Nothing was written, so there is nothing to retry: the parts are neither listed as failed
    // nor queued.
    EXPECT_TRUE(recorder->meeting(id)->failedParts.isEmpty());
    EXPECT_EQ(recorder->waitingParts(), 0);
}

TEST_F(RecorderTest, ARetranscribedPartReplacesOnlyItsOwnLines)
{
    signIn();
    Meeting m = Meeting::create(QStringLiteral("m1"), clock.now(), QStringLiteral("m1"));
    m.phase = Meeting::Phase::done;
    // The ids begin alike on purpose. Matching lines of part 1 by "me-1" would also take
    // "me-10-0"; the match has to include the dash that follows the index.
    m.lines = {MeetingLine{QStringLiteral("me-1-0"), MeetingTrack::me, 1, 2, QStringLiteral("old"), {}, {}},
               MeetingLine{QStringLiteral("me-10-0"), MeetingTrack::me, 50, 51, QStringLiteral("ten"), {}, {}}};
    m.failedParts = {MeetingPartRef{MeetingTrack::me, 1, 1}};
    ASSERT_TRUE(recorder->library()->save(m));
    // The retry reads the part from disk, so the audio is stored along with the reference to it.
    ASSERT_TRUE(recorder->library()->savePart(speech(livePart), m.failedParts.first(), m.id));
    // Made again so that the meeting and its failed part are loaded from disk, as after a restart.
    make();
    signIn();
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::json(wordsReply({word(QStringLiteral("new"))})));
    recorder->setWarning(QStringLiteral("earlier"));
    recorder->retryFailedParts(m.id);
    // The old warning goes as soon as the retry is accepted, before any answer has arrived.
    EXPECT_FALSE(recorder->warning().has_value());
    EXPECT_EQ(recorder->meeting(m.id)->phase, Meeting::Phase::transcribing);
    recorder->retryFailedParts(m.id); // queued already: not twice
    EXPECT_EQ(recorder->waitingParts(), 1);
    ASSERT_TRUE(drainQueue());
    QStringList texts;
    const Meeting retried = *recorder->meeting(m.id);
    for (const MeetingLine &line : retried.lines)
        texts.append(line.text);
    // "old" is gone and "ten" untouched. The new line stands last although its part starts at
    // second 1 and "ten" at 50, so the list is not kept in order of time.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("ten"), QStringLiteral("new")}));
    EXPECT_EQ(recorder->meeting(m.id)->phase, Meeting::Phase::done);
    // Both calls report a retry, even though the second one added nothing to the queue.
    EXPECT_EQ(briefs().count(QStringLiteral("retry/started")), 2);

    // Nothing failed: nothing happens, the banner included.
    recorder->setWarning(QStringLiteral("kept"));
    recorder->retryFailedParts(m.id);
    EXPECT_EQ(recorder->warning(), QStringLiteral("kept"));
}

TEST_F(RecorderTest, TheRecordingGoesFirstAndADeletionStopsItsPart)
{
    // A finished meeting with two failed parts waits in the queue behind a slow answer.
    Meeting old = Meeting::create(QStringLiteral("old"), clock.now().addSecs(-3600), QStringLiteral("old"));
    old.phase = Meeting::Phase::done;
    old.failedParts = {MeetingPartRef{MeetingTrack::me, 0, 0}, MeetingPartRef{MeetingTrack::me, 1, 5}};
    const auto lib = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    ASSERT_TRUE(lib->save(old));
    for (const MeetingPartRef &ref : old.failedParts)
        ASSERT_TRUE(lib->savePart(speech(livePart), ref, old.id));
    service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::json(wordsReply({word(QStringLiteral("w"))})).after(1s));
    signIn();
    recorder->retryFailedParts(old.id);
    // The first old part has to be in flight before the recording starts, or the recording's part
    // would simply be sent first.
    ASSERT_TRUE(spinUntil([&] { return service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")) == 1; }));
    startRecording();
    const QString id = *recorder->recordingID();
    feed(MeetingTrack::me, 1);
    // The count includes the part in flight: two of the old meeting and one of the recording.
    EXPECT_EQ(recorder->waitingParts(), 3);
    clock.advance(1s);
    // After the part in flight, the recording's part goes next.
    ASSERT_TRUE(spinUntil([&] { return service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")) == 2; }));
    // The recording's part was queued last, yet it goes ahead of the old meeting's second part.
    EXPECT_TRUE(service.requests().last().json().object().value(u"requestId").toString().contains(id));

    // Deleting the meeting whose part is in flight drops it; the queue goes on with the others.
    clock.advance(1s);
    ASSERT_TRUE(spinUntil([&] { return service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")) == 3; }));
    // With nothing left from the recording, the queue returns to the old meeting's second part.
    EXPECT_TRUE(service.requests().last().json().object().value(u"requestId").toString().contains(QLatin1String(":old:")));
    recorder->deleteMeeting(old.id);
    // The part in flight was the last one, and it leaves the count at once, without waiting for
    // its answer.
    EXPECT_EQ(recorder->waitingParts(), 0);
    // Lets the held answer come back, to show that it does not bring the deleted meeting back in
    // memory or on disk.
    clock.advance(1s);
    settle();
    EXPECT_FALSE(recorder->meeting(old.id).has_value());
    EXPECT_FALSE(lib->load(old.id).has_value());
    feed(MeetingTrack::me, 1);
    // The fourth request proves that the queue still runs after the deletion: two old parts and
    // two of the recording.
    ASSERT_TRUE(spinUntil([&] { return received() == 4; }));
    clock.advance(1s);
    ASSERT_TRUE(drainQueue());
    // One line for each of the recording's own two parts; the words of the deleted meeting do not
    // end up here.
    EXPECT_EQ(recorder->meeting(id)->lines.size(), 2);
}

TEST_F(RecorderTest, ABatchForAMeetingNoLongerRecordedIsSavedButNotQueued)
{
    signIn();
    startRecording();
    const QString id = *recorder->recordingID();
    // Fetched before the account changes, while it is still the capture of this recording.
    MeetingCapturing *capture = script->current;
    // One live part and one more second of audio, 64,400 + 16,000 samples, so there is a whole
    // part to save and a remainder.
    capture->onSamples(MeetingTrack::me, speech(livePart + 16000)); // posted, not yet delivered
    signIn(QStringLiteral("user-2"));
    // The samples are delivered here, when the recorder already belongs to the other account.
    settle();
    const auto first = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    // The old capture ends on its own time after the switch, and the stored meeting is read after
    // that.
    ASSERT_TRUE(spinUntil([&] { return !recorder->finishingCapture(); }));
    const Meeting m = *first->load(id);
    // The late audio is kept in the first account's folder as failed parts, so it can be retried
    // there.
    EXPECT_FALSE(m.failedParts.isEmpty());
    EXPECT_EQ(m.phase, Meeting::Phase::done);
    EXPECT_EQ(recorder->waitingParts(), 0);
    // Nothing was sent: audio of the first account must not go out under the second one.
    EXPECT_EQ(transcriptions, 0);
}

} // namespace
} // namespace marl::test
