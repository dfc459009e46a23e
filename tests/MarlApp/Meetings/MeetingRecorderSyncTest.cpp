// Meeting sync with the account.
#include "RecorderFixture.h"

namespace marl::test {
namespace {

// The tests put meetings on disk, then sign in, which loads them and starts a sync pass, and read
// the outcome from two sides: the requests the fake service received and the accountSync value of
// the meetings. A PUT is an upload, a DELETE a removal. Delays and retries follow the test's
// clock, so waits of minutes cost no real time.
class SyncTest : public RecorderTest {
protected:
    // A finished meeting waiting for upload, stored before the account loads.
    Meeting waiting(const QString &id, int minutesAgo)
    {
        // The start time sets the upload order, so a smaller minutesAgo puts a meeting nearer the
        // front. The save goes through a separate library on the recorder's folder; the returned
        // copy lets a test change a field and save again under the same id.
        Meeting m = Meeting::create(id, clock.now().addSecs(-60 * minutesAgo), QStringLiteral("Meeting ") + id);
        m.phase = Meeting::Phase::done;
        m.accountSync = Meeting::AccountSync::pending;
        EXPECT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(m));
        return m;
    }
    QStringList uploadedIds() const
    {
        // Ids in the order the service received them, whatever it answered: a failed upload
        // counts, and a meeting sent twice appears twice.
        QStringList out;
        for (const RecordedRequest &r : service.requests("PUT", QStringLiteral("/v1/meetings/{id}")))
            out.append(r.path.section(QLatin1Char('/'), -1));
        return out;
    }
    int deletes() const { return service.requestCount("DELETE", QStringLiteral("/v1/meetings/{id}")); }
    // Also true when no pass has begun, so a test that needs to see a request waits for that
    // request first.
    bool passDone() { return spinUntil([&] { return !recorder->syncRunning(); }); }
};

TEST_F(SyncTest, UploadsEveryWaitingMeetingNewestFirst)
{
    waiting(QStringLiteral("old"), 30);
    waiting(QStringLiteral("new"), 5);
    // Saved twice under one id: the second save adds the failed part that holds the upload back.
    // At 12 minutes it would fall between "new" (5) and "old" (30) if it were sent.
    Meeting failed = waiting(QStringLiteral("failed"), 12);
    failed.failedParts = {MeetingPartRef{MeetingTrack::me, 0, 0}};
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(failed));
    Meeting local = waiting(QStringLiteral("local"), 15);
    local.accountSync.reset();
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(local));
    signIn();
    ASSERT_TRUE(passDone());
    EXPECT_EQ(uploadedIds(), (QStringList{QStringLiteral("new"), QStringLiteral("old")}));
    const QJsonObject body = service.requests("PUT", QStringLiteral("/v1/meetings/{id}")).first().json().object();
    EXPECT_EQ(body.value(u"title").toString(), QStringLiteral("Meeting new"));
    EXPECT_TRUE(body.contains(QStringLiteral("transcript")));
    EXPECT_EQ(recorder->meeting(QStringLiteral("new"))->accountSync, Meeting::AccountSync::synced);
    EXPECT_EQ(stored(QStringLiteral("old"))->accountSync, Meeting::AccountSync::synced);
    EXPECT_EQ(recorder->meeting(QStringLiteral("failed"))->accountSync, Meeting::AccountSync::pending);
    EXPECT_FALSE(recorder->meeting(QStringLiteral("local"))->accountSync.has_value());
    EXPECT_EQ(briefs().count(QStringLiteral("sync/completed")), 2);
    EXPECT_FALSE(recorder->syncRetryWaiting());
    // Nothing more to do: a new pass sends nothing.
    recorder->syncPendingMeetings();
    ASSERT_TRUE(passDone());
    EXPECT_EQ(uploadedIds().size(), 2);
}

TEST_F(SyncTest, AMeetingRenamedDuringItsUploadGoesAgain)
{
    waiting(QStringLiteral("m1"), 5);
    service.route("PUT", QStringLiteral("/v1/meetings/{id}"), FakeResponse::json(QJsonObject{}).after(1s));
    signIn();
    ASSERT_TRUE(spinUntil([&] { return uploadedIds().size() == 1; }));
    recorder->rename(QStringLiteral("m1"), QStringLiteral("Renamed"));
    recorder->syncPendingMeetings(); // one pass at a time
    clock.advance(1s);
    ASSERT_TRUE(spinUntil([&] { return uploadedIds().size() == 2; }));
    // The first answer has arrived, but it confirmed the old title, so the meeting stays pending
    // until the second upload is answered.
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->accountSync, Meeting::AccountSync::pending);
    clock.advance(1s);
    ASSERT_TRUE(passDone());
    EXPECT_EQ(uploadedIds().size(), 2);
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->accountSync, Meeting::AccountSync::synced);
    EXPECT_EQ(service.requests("PUT", QStringLiteral("/v1/meetings/{id}")).last().json().object().value(u"title").toString(),
              QStringLiteral("Renamed"));
}

TEST_F(SyncTest, AMeetingDeletedFromTheAccountStaysHereOnly)
{
    waiting(QStringLiteral("m1"), 5);
    // A 410 is not treated as a failure: accountSync is cleared, which makes the meeting local, so
    // no failure event is sent and no retry waits.
    service.route("PUT", QStringLiteral("/v1/meetings/{id}"), FakeResponse::error(410, QStringLiteral("meeting_deleted"), QStringLiteral("Gone.")));
    signIn();
    ASSERT_TRUE(passDone());
    EXPECT_FALSE(recorder->meeting(QStringLiteral("m1"))->accountSync.has_value());
    EXPECT_FALSE(briefs().contains(QStringLiteral("sync/failed")));
    EXPECT_FALSE(recorder->syncRetryWaiting());
    // Deleting it later queues nothing for the account.
    recorder->deleteMeeting(QStringLiteral("m1"));
    EXPECT_TRUE(recorder->pendingDeletions().isEmpty());
    ASSERT_TRUE(passDone());
    EXPECT_EQ(deletes(), 0);
}

TEST_F(SyncTest, FailedPassesWaitLongerEachTime)
{
    waiting(QStringLiteral("m1"), 5);
    waiting(QStringLiteral("m2"), 10);
    service.route("PUT", QStringLiteral("/v1/meetings/m1"), FakeResponse::error(500, QStringLiteral("x"), QStringLiteral("Down.")));
    signIn();
    ASSERT_TRUE(passDone());
    // The failure is not retried within the pass; the other meeting still goes.
    EXPECT_EQ(uploadedIds(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(briefs().count(QStringLiteral("sync/failed")), 1);
    // The wait doubles from 60 up to 480; the next doubling would give 960 and is held at 900. A
    // round stops one second before the retry is due, sees nothing sent, then takes the last
    // second: 59 s and 1 s in the first round. One request comes per round because m2 is already
    // synced.
    for (const int wait : {60, 120, 240, 480, 900, 900}) {
        const qsizetype before = uploadedIds().size();
        clock.advance(std::chrono::seconds(wait - 1));
        settle();
        EXPECT_EQ(uploadedIds().size(), before) << wait;
        clock.advance(1s);
        ASSERT_TRUE(spinUntil([&] { return uploadedIds().size() == before + 1; })) << wait;
        ASSERT_TRUE(passDone());
    }
    // A clean pass brings the wait back to 60 seconds.
    service.route("PUT", QStringLiteral("/v1/meetings/m1"), FakeResponse::json(QJsonObject{}));
    clock.advance(900s);
    ASSERT_TRUE(spinUntil([&] { return recorder->meeting(QStringLiteral("m1"))->accountSync == Meeting::AccountSync::synced; }));
    ASSERT_TRUE(passDone());
    EXPECT_EQ(recorder->syncRetrySeconds(), 60);
}

TEST_F(SyncTest, ARequestWhileARetryWaitsStartsThePassAtOnce)
{
    waiting(QStringLiteral("m1"), 5);
    service.route("PUT", QStringLiteral("/v1/meetings/m1"), FakeResponse::error(500, QStringLiteral("x"), QStringLiteral("Down.")));
    signIn();
    ASSERT_TRUE(passDone());
    EXPECT_TRUE(recorder->syncRetryWaiting());
    // The value is the wait for the next failure, not the one under way: the first failure started
    // a 60 s wait and doubled the figure to 120.
    EXPECT_EQ(recorder->syncRetrySeconds(), 120);
    recorder->syncPendingMeetings();
    // The clock has not moved since the failure, so this second upload comes from the request
    // above and not from the retry timer.
    ASSERT_TRUE(spinUntil([&] { return uploadedIds().size() == 2; }));
    ASSERT_TRUE(passDone());
    EXPECT_EQ(recorder->syncRetrySeconds(), 240); // the doubled wait stays
}

TEST_F(SyncTest, QueuedDeletions)
{
    waiting(QStringLiteral("kept"), 5);
    waiting(QStringLiteral("listed"), 6);
    // The queue is kept in the defaults per account and is filled before signIn() so that the
    // first pass finds it. Its three ids cover three outcomes: a 404, a 500 and the service's
    // normal answer.
    defaults.setValue(MeetingRecorder::deletionsKey(QStringLiteral("user-1")),
                      QVariantList{QStringLiteral("gone-404"), QStringLiteral("fails"), QStringLiteral("listed")});
    service.route("DELETE", QStringLiteral("/v1/meetings/gone-404"), FakeResponse::error(404, QStringLiteral("not_found"), QStringLiteral("No.")));
    service.route("DELETE", QStringLiteral("/v1/meetings/fails"), FakeResponse::error(500, QStringLiteral("x"), QStringLiteral("Down.")));
    signIn();
    ASSERT_TRUE(passDone());
    // A meeting still listed goes from this computer before the account is asked.
    EXPECT_FALSE(recorder->meeting(QStringLiteral("listed")).has_value());
    EXPECT_FALSE(QFile::exists(folder(QStringLiteral("listed"))));
    EXPECT_EQ(deletes(), 3);
    // Already gone at the service counts as done; a failure stays queued.
    EXPECT_EQ(recorder->pendingDeletions(), QSet<QString>{QStringLiteral("fails")});
    EXPECT_TRUE(recorder->syncRetryWaiting());
    // "listed" was waiting for upload too, but its queued deletion wins and it is not sent.
    EXPECT_EQ(uploadedIds(), QStringList{QStringLiteral("kept")});

    // Deletions go on with sync turned off, and only those.
    recorder->setSyncMeetings(false);
    waiting(QStringLiteral("later"), 1);
    clock.advance(60s);
    // The fourth DELETE is the retry of "fails", due 60 s after the first failed pass.
    ASSERT_TRUE(spinUntil([&] { return deletes() == 4; }));
    ASSERT_TRUE(passDone());
    EXPECT_EQ(uploadedIds(), QStringList{QStringLiteral("kept")});
}

TEST_F(SyncTest, TurningSyncOffDuringAnUploadFailsOnlyARequestItCancelled)
{
    struct Case {
        const char *name;
        bool requestHonoursTheCancel; // else the request had finished when sync went off
        Meeting::AccountSync after;
    };
    for (const Case &c : {Case{"finished", false, Meeting::AccountSync::synced},
                          Case{"cancelled on its way", true, Meeting::AccountSync::pending}}) {
        // Signed out between the cases, so that m1 can be stored as pending again and loaded
        // afresh by signIn().
        recorder->accountChanged(std::nullopt);
        waiting(QStringLiteral("m1"), 5);
        auto gate = Waker::make();
        int calls = 0;
        // The token is looked at after the gate opens, so a cancel made during the wait is seen.
        // The same cancel is ignored in the "finished" case, which returns success.
        recorder->uploadMeeting = [&, gate](Meeting, QString, CancelToken token) -> QCoro::Task<Result<>> {
            ++calls;
            co_await wait(gate);
            if (c.requestHonoursTheCancel && token.isCancelled())
                co_return failCancelled();
            co_return Result<>{};
        };
        captured.clear();
        signIn();
        ASSERT_TRUE(spinUntil([&] { return calls == 1; })) << c.name;
        recorder->setSyncMeetings(false);
        gate->fire(0);
        ASSERT_TRUE(passDone()) << c.name;
        // A success counts even though sync went off meanwhile. A cancelled upload leaves the
        // meeting pending but is not a failure, so no failure event and no retry follow.
        EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->accountSync, c.after) << c.name;
        EXPECT_EQ(briefs().contains(QStringLiteral("sync/completed")), !c.requestHonoursTheCancel) << c.name;
        EXPECT_FALSE(briefs().contains(QStringLiteral("sync/failed"))) << c.name;
        EXPECT_FALSE(recorder->syncRetryWaiting()) << c.name;
        // Back on: only a meeting that was not sent goes again.
        recorder->setSyncMeetings(true);
        ASSERT_TRUE(passDone()) << c.name;
        EXPECT_EQ(calls, c.requestHonoursTheCancel ? 2 : 1) << c.name;
        gate = Waker::make();
    }
}

TEST_F(SyncTest, AnotherAccountDuringAnUploadAbandonsIt)
{
    waiting(QStringLiteral("m1"), 5);
    service.route("PUT", QStringLiteral("/v1/meetings/{id}"), FakeResponse::json(QJsonObject{}).after(5s));
    signIn();
    ASSERT_TRUE(spinUntil([&] { return uploadedIds().size() == 1; }));
    captured.clear();
    signIn(QStringLiteral("user-2"));
    // The answer to the first account's upload falls due after user-2 has signed in, which is when
    // a result could land in the wrong account.
    clock.advance(5s);
    settle();
    ASSERT_TRUE(passDone());
    const auto first = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    // Read from disk, because the recorder now works for user-2. Still pending, so the abandoned
    // upload was not counted as done.
    EXPECT_EQ(first->load(QStringLiteral("m1"))->accountSync, Meeting::AccountSync::pending);
    EXPECT_FALSE(briefs().contains(QStringLiteral("sync/completed")));
    EXPECT_FALSE(briefs().contains(QStringLiteral("sync/failed")));
    EXPECT_EQ(recorder->syncRetrySeconds(), 60);
    EXPECT_FALSE(recorder->syncRetryWaiting());
}

TEST_F(SyncTest, NoPassInPreviewModeOrWithoutAnAccount)
{
    waiting(QStringLiteral("m1"), 5);
    // m1 is on disk and pending, so it is the missing account here, and preview mode further down,
    // that keeps a pass from starting.
    recorder->syncPendingMeetings();
    EXPECT_FALSE(recorder->syncRunning());
    recorder->previewMode = true;
    signIn();
    recorder->syncPendingMeetings();
    EXPECT_FALSE(recorder->syncRunning());
    settle();
    EXPECT_TRUE(uploadedIds().isEmpty());
}

} // namespace
} // namespace marl::test
