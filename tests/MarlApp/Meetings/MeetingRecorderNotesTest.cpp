// Meeting notes, on this computer or through the service.
#include "RecorderFixture.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

namespace marl::test {
namespace {

// An on-device model that answers at once, or waits until the test lets it.
class ScriptedNotesModel final : public MeetingNotesModel {
public:
    MeetingNotesWriter::Availability availability() const override { return MeetingNotesWriter::Availability::available(); }
    std::expected<GeneratedMeetingNotes, MeetingNotesWriter::GenerationError> generate(const Request &) override
    {
        // Counted before the gate, so a test that sees calls reach 1 knows a call has entered the
        // model, even while it is still held there.
        ++calls;
        // The flag is read once on entry. Clearing it later does not free a call already waiting
        // in acquire(); that takes a release() of the gate.
        if (gated)
            gate.acquire();
        // Read after the gate, so a held call takes the value that is set by the time it gets
        // through.
        if (fail)
            return std::unexpected(MeetingNotesWriter::GenerationError::refusal);
        return GeneratedMeetingNotes{QStringLiteral("On device title"), QStringLiteral("Local summary."), {QStringLiteral("Point")}, {}, {}};
    }
    // Atomic because generate() may run on a worker thread while the test thread sets the flags
    // and reads the count.
    std::atomic<bool> gated{false};
    std::atomic<bool> fail{false};
    std::atomic<int> calls{0};
    // Starts with no permits, so a gated call blocks until the test releases one; one release lets
    // one call through.
    QSemaphore gate;
};

// Joined by single spaces, which lets the tests cut off an exact number of words with section().
const QString twentyFive = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
                                          "sixteen seventeen eighteen nineteen twenty twentyone twentytwo twentythree twentyfour twentyfive");

class NotesTest : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        // The default answer of the notes service. It carries no title, so notes from here leave a
        // meeting unnamed; a test that wants a failure or a delay routes the same path again.
        service.route("POST", QStringLiteral("/v1/meetings/notes"),
                      FakeResponse::json(QJsonObject{{QStringLiteral("data"),
                                                      QJsonObject{{QStringLiteral("summary"), QStringLiteral("Cloud summary.")},
                                                                  {QStringLiteral("keyPoints"), QJsonArray{QStringLiteral("k")}},
                                                                  {QStringLiteral("decisions"), QJsonArray()},
                                                                  {QStringLiteral("actionItems"), QJsonArray()}}}}));
    }
    // Puts the model in place and then calls make(), so a test calls this before it signs in.
    // Tests that skip it have no on-device model.
    void useModel()
    {
        notesModel = &model;
        make();
    }
    // A finished meeting with a transcript of `text`, stored before the account loads.
    Meeting finished(const QString &id, const QString &text, std::optional<Meeting::AccountSync> sync = std::nullopt,
                     bool named = false)
    {
        // Passing a title is what makes the meeting count as named by the user; without one,
        // on-device notes may title it.
        Meeting m = named ? Meeting::create(id, clock.now(), QStringLiteral("Mine")) : Meeting::create(id, clock.now());
        m.phase = Meeting::Phase::done;
        m.accountSync = sync;
        m.lines = {MeetingLine{QStringLiteral("me-0-0"), MeetingTrack::me, 0, 5, text, {}, {}}};
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. The meeting goes to the folder of user-1, the account the tests find it
        // under after a plain signIn().
        EXPECT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(m));
        return m;
    }
    // Waits until no task runs and the state has left "writing". It is also true at once for a
    // meeting whose notes were never started, so a test must check the state afterwards. The
    // meeting has to exist, as the optional is dereferenced.
    bool notesDone(const QString &id)
    {
        return spinUntil([&] { return !recorder->notesRunning(id) && recorder->meeting(id)->notesState != Meeting::NotesState::writing; });
    }

    ScriptedNotesModel model;
};

TEST_F(NotesTest, TwentyFourWordsAreTooFewAndCountOnlySpaces)
{
    useModel();
    // section() includes both ends: fields 0 to 23 are 24 words, one below the limit.
    const QString twentyFour = twentyFive.section(QLatin1Char(' '), 0, 23);
    finished(QStringLiteral("short"), twentyFour);
    // Line breaks and tabs do not separate words.
    finished(QStringLiteral("tabs"), twentyFive.section(QLatin1Char(' '), 0, 22) + QStringLiteral(" a\tb\nc"));
    // With 25 words this one just reaches the limit. The text before it has 23 words plus
    // "a\tb\nc": 24 when split at spaces, but 26 if tabs and line breaks counted too.
    finished(QStringLiteral("enough"), twentyFive);
    signIn();
    // Asked for as the user's own request, which does not lift the word limit either.
    for (const char *id : {"short", "tabs", "enough"})
        recorder->writeNotes(QString::fromLatin1(id), true);
    ASSERT_TRUE(notesDone(QStringLiteral("enough")));
    // Too short a transcript leaves the state at none, neither failed nor unavailable.
    EXPECT_EQ(recorder->meeting(QStringLiteral("short"))->notesState, Meeting::NotesState::none);
    EXPECT_EQ(recorder->meeting(QStringLiteral("tabs"))->notesState, Meeting::NotesState::none);
    EXPECT_EQ(recorder->meeting(QStringLiteral("enough"))->notesState, Meeting::NotesState::ready);
    // One call for three requests: the two short meetings did not reach the model.
    EXPECT_EQ(model.calls, 1);
}

TEST_F(NotesTest, OnDeviceNotesNameAnUnnamedMeetingOnce)
{
    useModel();
    finished(QStringLiteral("m1"), twentyFive, Meeting::AccountSync::synced);
    finished(QStringLiteral("mine"), twentyFive, std::nullopt, true);
    signIn();
    // The sync that follows signing in has to end first, or its uploads would be counted below as
    // the upload caused by the notes.
    ASSERT_TRUE(spinUntil([&] { return !recorder->syncRunning(); }));
    captured.clear();
    const qsizetype uploadsBefore = service.requests("PUT", QStringLiteral("/v1/meetings/{id}")).size();
    // The model is held until both calls are made: a worker may finish it before the second.
    model.gated = true;
    recorder->writeNotes(QStringLiteral("m1"), false);
    recorder->writeNotes(QStringLiteral("m1"), false); // one task
    // No event loop runs between the call and this check, so writeNotes() itself must set the
    // state before it returns.
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->notesState, Meeting::NotesState::writing);
    EXPECT_TRUE(recorder->notesRunning(QStringLiteral("m1")));
    // Cleared before the release. A worker already at the gate uses the permit; one that has not
    // read the flag yet passes by and leaves the permit unused, which matters to nobody since the
    // gate stays open from here on.
    model.gated = false;
    model.gate.release();
    ASSERT_TRUE(notesDone(QStringLiteral("m1")));
    Meeting m = *recorder->meeting(QStringLiteral("m1"));
    EXPECT_EQ(m.notes->summary, QStringLiteral("Local summary."));
    EXPECT_EQ(m.cloudNotes, false);
    EXPECT_EQ(m.title, QStringLiteral("On device title"));
    // Taking the title of the model also sets named, so the title is given once and later notes
    // leave it alone.
    EXPECT_TRUE(m.named);
    EXPECT_EQ(model.calls, 1);
    // The last word tells who asked: false as the second argument of writeNotes() gives
    // "automatic", true gives "manual".
    EXPECT_EQ(briefs().first(), QStringLiteral("notes/completed/automatic"));
    EXPECT_EQ(captured.first().value(MacAnalyticsProperty::mode), QStringLiteral("on_device"));
    EXPECT_EQ(stored(QStringLiteral("m1"))->notesState, Meeting::NotesState::ready);
    // The meeting is uploaded again, with its new title, and counts as synced once more. (The sync
    // may already have run by now, so the pending state between is not looked at.)
    ASSERT_TRUE(spinUntil([&] {
        const auto puts = service.requests("PUT", QStringLiteral("/v1/meetings/{id}"));
        return puts.size() > uploadsBefore
               && puts.last().json().object().value(u"title").toString() == QStringLiteral("On device title")
               && recorder->meeting(QStringLiteral("m1"))->accountSync == Meeting::AccountSync::synced;
    }));

    // The model goes on answering "On device title", so a title that stays "Chosen" shows that new
    // notes do not overwrite a name.
    recorder->rename(QStringLiteral("m1"), QStringLiteral("Chosen"));
    recorder->writeNotes(QStringLiteral("m1"), true);
    ASSERT_TRUE(notesDone(QStringLiteral("m1")));
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, QStringLiteral("Chosen"));
    // This meeting had its title from the start and was never named by the model; it keeps it as
    // well.
    recorder->writeNotes(QStringLiteral("mine"), true);
    ASSERT_TRUE(notesDone(QStringLiteral("mine")));
    EXPECT_EQ(recorder->meeting(QStringLiteral("mine"))->title, QStringLiteral("Mine"));

    // A refusal of the model reads as its own sentence; the notes from before stay.
    model.fail = true;
    recorder->writeNotes(QStringLiteral("m1"), true);
    ASSERT_TRUE(notesDone(QStringLiteral("m1")));
    m = *recorder->meeting(QStringLiteral("m1"));
    EXPECT_EQ(m.notesState, Meeting::NotesState::failed);
    EXPECT_EQ(m.notesError, QStringLiteral("The on-device model declined to write notes for this meeting. You can still ask Marl about it."));
    // The state and the notes are separate: failed describes the last attempt, and older notes can
    // still be there to show.
    EXPECT_EQ(m.notes->summary, QStringLiteral("Local summary."));
}

TEST_F(NotesTest, WithoutAModelTheServiceWritesThemWhenSyncAllows)
{
    // The two differ in accountSync alone, which decides whether an automatic request may send the
    // transcript to the service.
    finished(QStringLiteral("synced"), twentyFive, Meeting::AccountSync::synced);
    finished(QStringLiteral("local"), twentyFive);
    signIn();
    EXPECT_EQ(recorder->notesUnavailableReason(),
              QStringLiteral("This computer can\u2019t write notes on the device. You can still ask Marl about the meeting."));
    captured.clear();
    recorder->writeNotes(QStringLiteral("synced"), false);
    recorder->writeNotes(QStringLiteral("local"), false);
    // Decided inside the call, without a request: a meeting outside the sync is not sent unless
    // the user asks.
    EXPECT_EQ(recorder->meeting(QStringLiteral("local"))->notesState, Meeting::NotesState::unavailable);
    ASSERT_TRUE(notesDone(QStringLiteral("synced")));
    const Meeting m = *recorder->meeting(QStringLiteral("synced"));
    EXPECT_EQ(m.notesState, Meeting::NotesState::ready);
    EXPECT_EQ(m.cloudNotes, true);
    EXPECT_FALSE(m.named); // the service gives no title
    EXPECT_EQ(m.notes->summary, QStringLiteral("Cloud summary."));
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/meetings/notes")), 1);
    // A transcript line is sent as its start in minutes and seconds, the speaker and the text;
    // start 0 on the microphone track gives "[0:00] You: ".
    EXPECT_EQ(service.requests("POST", QStringLiteral("/v1/meetings/notes")).first().json().object().value(u"transcript").toString(),
              QStringLiteral("[0:00] You: ") + twentyFive);
    // The automatic request for "local" also ended as unavailable, but it leaves no event.
    EXPECT_EQ(briefs().filter(QStringLiteral("notes/")), QStringList{QStringLiteral("notes/completed/automatic")});
    // The user's own request writes them for a meeting outside the sync too.
    recorder->writeNotes(QStringLiteral("local"), true);
    ASSERT_TRUE(notesDone(QStringLiteral("local")));
    EXPECT_EQ(recorder->meeting(QStringLiteral("local"))->notesState, Meeting::NotesState::ready);

    // A service failure stores the client's sentence.
    service.route("POST", QStringLiteral("/v1/meetings/notes"), FakeResponse::error(500, QStringLiteral("x"), QStringLiteral("Notes are down.")));
    recorder->writeNotes(QStringLiteral("local"), true);
    ASSERT_TRUE(notesDone(QStringLiteral("local")));
    EXPECT_EQ(recorder->meeting(QStringLiteral("local"))->notesState, Meeting::NotesState::failed);
    // Built with the client's own function from the same status and body, so the test follows that
    // wording instead of repeating it.
    EXPECT_EQ(recorder->meeting(QStringLiteral("local"))->notesError, BackendClient::message(500, BackendErrorBody{QStringLiteral("x"), QStringLiteral("Notes are down.")}));

    // With sync off it is unavailable, and a request says so.
    recorder->setSyncMeetings(false);
    // Cleared after the setting changes, since that change sends an event of its own and the check
    // of captured.first() below needs the notes event in front.
    captured.clear();
    recorder->writeNotes(QStringLiteral("local"), true);
    EXPECT_EQ(recorder->meeting(QStringLiteral("local"))->notesState, Meeting::NotesState::unavailable);
    EXPECT_EQ(briefs().filter(QStringLiteral("notes/")), QStringList{QStringLiteral("notes/unavailable/manual")});
    EXPECT_EQ(captured.first().value(MacAnalyticsProperty::mode), QStringLiteral("cloud"));
}

TEST_F(NotesTest, TurningSyncOffCancelsServiceNotes)
{
    // Pending is enough for automatic notes from the service; the meeting need not be synced yet.
    Meeting withNotes = finished(QStringLiteral("had"), twentyFive, Meeting::AccountSync::pending);
    withNotes.notes = MeetingNotes{QStringLiteral("Before."), {}, {}, {}};
    // Saved a second time under the same id, now with notes, to replace the file finished() wrote.
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(withNotes));
    finished(QStringLiteral("none"), twentyFive, Meeting::AccountSync::pending);
    // The long delay keeps both requests in flight until the sync is turned off.
    service.route("POST", QStringLiteral("/v1/meetings/notes"), FakeResponse::json(QJsonObject{}).after(1h));
    signIn();
    recorder->writeNotes(QStringLiteral("had"), false);
    recorder->writeNotes(QStringLiteral("none"), false);
    EXPECT_TRUE(recorder->notesRunning(QStringLiteral("had")));
    captured.clear();
    recorder->setSyncMeetings(false);
    // Checked with no event loop in between: the tasks are cancelled within setSyncMeetings().
    EXPECT_FALSE(recorder->notesRunning(QStringLiteral("had")));
    // A cancelled meeting falls back to what it has: ready if there are older notes, unavailable
    // if there are none.
    EXPECT_EQ(recorder->meeting(QStringLiteral("had"))->notesState, Meeting::NotesState::ready);
    EXPECT_EQ(recorder->meeting(QStringLiteral("none"))->notesState, Meeting::NotesState::unavailable);
    // Gives the cancelled requests time to report back, so that a failure event sent late would be
    // seen below.
    settle();
    EXPECT_FALSE(briefs().contains(QStringLiteral("notes/failed/automatic")));
    EXPECT_EQ(briefs(MacAnalyticsEvent::meetingSettingChanged), QStringList{QStringLiteral("sync/disabled")});
}

TEST_F(NotesTest, AnAccountChangeDropsNotesBeingWritten)
{
    useModel();
    model.gated = true;
    finished(QStringLiteral("m1"), twentyFive);
    signIn();
    recorder->writeNotes(QStringLiteral("m1"), true);
    // The switch must come while the model is working; without this wait it could happen before
    // generate() is entered.
    ASSERT_TRUE(spinUntil([&] { return model.calls == 1; }));
    signIn(QStringLiteral("user-2"));
    model.gate.release();
    // The pool is waited for between two settles: the work has to end first, and the second settle
    // then delivers what it posted to this thread.
    settle();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    // Left "writing" on disk: the account's next load shows the interrupted failure.
    const auto first = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    EXPECT_EQ(first->load(QStringLiteral("m1"))->notesState, Meeting::NotesState::writing);
    signIn();
    // No task survives to finish a stored "writing", so loading turns it into a failure the user
    // can retry.
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->notesState, Meeting::NotesState::failed);
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->notesError, QStringLiteral("Note writing was interrupted. You can try again."));
}

TEST_F(NotesTest, AConsentChangeKeepsTheNotesButNotTheEvent)
{
    useModel();
    model.gated = true;
    finished(QStringLiteral("m1"), twentyFive);
    signIn();
    captured.clear();
    recorder->writeNotes(QStringLiteral("m1"), true);
    // The task has begun under the old analytics context before the next line replaces it.
    ASSERT_TRUE(spinUntil([&] { return model.calls == 1; }));
    analyticsContext = QUuid::createUuid();
    model.gate.release();
    ASSERT_TRUE(notesDone(QStringLiteral("m1")));
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->notesState, Meeting::NotesState::ready);
    // The event belongs to the context the task started in; once that has changed the event is
    // dropped, while the notes are still saved.
    EXPECT_TRUE(captured.isEmpty());
}

TEST_F(NotesTest, NotesWaitForEveryPart)
{
    useModel();
    Meeting m = finished(QStringLiteral("m1"), twentyFive);
    // The transcript has its 25 words, so the failed part is the one thing that holds the notes
    // back.
    m.failedParts = {MeetingPartRef{MeetingTrack::me, 0, 0}};
    ASSERT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(m));
    signIn();
    recorder->writeNotes(QStringLiteral("m1"), true);
    // Stays at none even though the user asked, so notes can still be written once the part is
    // transcribed.
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->notesState, Meeting::NotesState::none);
    EXPECT_FALSE(recorder->notesRunning(QStringLiteral("m1")));
    EXPECT_EQ(model.calls, 0);
}

} // namespace
} // namespace marl::test
