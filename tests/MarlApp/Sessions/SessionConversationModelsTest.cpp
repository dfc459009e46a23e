/*
 * Checks the model that loads a session's conversation and the row model that shows it, without
 * loading a page. The reading tests run on a virtual clock and hold backend reads open until the
 * test answers them, so the number of reads and the moment of the next one are exact. The usual
 * order is to create a reader, answer its read, advance the clock and count the reads. The
 * transcript tests hand conversation states to the row model, directly or through the fake socket,
 * and compare rows, texts and signals.
 */
#include "FakeAppModel.h"
#include "HeldReads.h"
#include "Runtime/VirtualClock.h"
#include "SessionSamples.h"
#include "Sessions/SessionReadModel.h"
#include "Sessions/SessionTranscriptModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace marl;
using namespace sessions_test;
using namespace std::chrono_literals;

namespace {

// Member order matters here: the model refers to the clock, the held reads to the model's backend
// and the reader to the model, so each is declared after what it uses and destroyed before it.
class SessionReading : public ::testing::Test
{
protected:
    // Both sample sessions are listed before a reader exists. A reader for an unlisted session
    // does not start to read.
    SessionReading()
    {
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        MacSnapshot snap;
        snap.devices = {mac("mac1", "Studio")};
        snap.sessions = {ready, viewOnly};
        model.applySnapshot(snap);
    }
    // The reader is dropped first so that released reads find no one to store for. Releasing and
    // settling happen in this body because the model and the clock are still alive here.
    ~SessionReading() override
    {
        reader.reset();
        reads.releaseAll();
        HeldReads::settle();
    }

    // Replaces the reader of an earlier call, so a reference returned before is dead afterwards.
    // The old reader is gone by the time the key is set, and setting the key is what starts the
    // first read.
    SessionReadModel &read(const MacSession &session)
    {
        reader = std::make_unique<SessionReadModel>(&model, nullptr);
        reader->setConversationKey(session.conversationKey());
        return *reader;
    }

    // Gives an empty list without a reader and without a stored conversation, so it cannot tell
    // those from a conversation with no messages.
    QStringList texts() const
    {
        QStringList out;
        if (reader && reader->state()) {
            for (const AssistantMessage &m : reader->state()->messages)
                out << m.text;
        }
        return out;
    }

    MacSession ready = S{.id = "s1", .title = "Fix the login loop"}.make();
    MacSession viewOnly = S{.id = "s2", .title = "Write notes", .state = MacSessionState::viewOnly}.make();
    VirtualClock clock;
    test::FakeAppModel model{clock};
    HeldReads reads{model.fakeBackend};
    std::unique_ptr<SessionReadModel> reader;
};

TEST_F(SessionReading, ReloadsFiveSecondsAfterEachStoredResult)
{
    SessionReadModel &r = read(ready);
    EXPECT_TRUE(r.loading());
    // The read is already out when the key has been set; no time has to pass.
    ASSERT_EQ(reads.count(), 1);
    EXPECT_EQ(reads.session(0), ready);

    reads.answerNext(conversation(ready, {user("m1", "Fix it")}));
    EXPECT_FALSE(r.loading());
    EXPECT_EQ(texts(), QStringList{"Fix it"});
    EXPECT_EQ(r.transcript()->messages().size(), 1);
    // The two steps pin the wait to the millisecond: nothing at 4999 ms, the next read at 5000 ms.
    clock.advance(4999ms);
    EXPECT_EQ(reads.count(), 1);
    clock.advance(1ms);
    ASSERT_EQ(reads.count(), 2);

    // The wait is measured from storing: a slow read does not bring the next one closer.
    clock.advance(12s);
    EXPECT_EQ(reads.count(), 2);
    reads.answerNext(conversation(ready, {user("m1", "Fix it"), assistant("m2", "Done.")}));
    EXPECT_EQ(texts(), (QStringList{"Fix it", "Done."}));
    clock.advance(5s);
    EXPECT_EQ(reads.count(), 3);
}

TEST_F(SessionReading, FirstFailureStopsReloadingAndDecidesWhetherTheTranscriptStays)
{
    // The expected results of one failing reload: whether the transcript stays and which text is
    // shown.
    struct Case {
        const char *name;
        Error error;
        bool keepsTranscript;
        QString shown;
    };
    const QString unreadable = QStringLiteral("Marl could not read this session\u2019s messages.");
    const QString offline = QStringLiteral("Could not reach Marl. Check your connection.");
    // Errors 401, 403 and 404 take the transcript away, since the session is no longer this user's
    // to see. A lost connection, a server error or an answer that was not accepted leaves the last
    // good transcript in place beside the error.
    const std::vector<Case> cases = {
        {"not found", backendError(404, QStringLiteral("That session is gone.")), false, QStringLiteral("That session is gone.")},
        {"signed out", backendError(401, QStringLiteral("Sign in again.")), false, QStringLiteral("Sign in again.")},
        {"forbidden", backendError(403, QStringLiteral("Not yours.")), false, QStringLiteral("Not yours.")},
        {"network", backendError(0, offline, QStringLiteral("network")), true, offline},
        {"server", backendError(500, QStringLiteral("Marl is having trouble.")), true, QStringLiteral("Marl is having trouble.")},
        {"not accepted", Error::user(unreadable), true, unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count of reads runs on over all cases, so each case measures from its own start.
        const int before = reads.count();
        SessionReadModel &r = read(ready);
        reads.answerNext(conversation(ready, {user("m1", "Fix it")}));
        // The first read has to succeed, otherwise there would be no transcript to keep or drop
        // when the reload fails.
        clock.advance(5s);
        reads.answerNext(fail(c.error));
        EXPECT_EQ(r.hasConversation(), c.keepsTranscript);
        EXPECT_EQ(r.transcript()->present(), c.keepsTranscript);
        EXPECT_EQ(r.errorText(), c.shown);
        EXPECT_FALSE(r.loading());
        // Time for twelve reloads passes, yet the count stays at two: the first read and the
        // failed one.
        clock.advance(60s);
        EXPECT_EQ(reads.count(), before + 2);

        // Retry keeps what is shown until the new read ends, then starts reloading again.
        r.retry();
        ASSERT_EQ(reads.count(), before + 3);
        // The retry is still open here. The error stays on screen, and a transcript that was
        // dropped does not come back before the answer.
        EXPECT_EQ(r.errorText(), c.shown);
        EXPECT_EQ(r.hasConversation(), c.keepsTranscript);
        reads.answerNext(conversation(ready, {user("m1", "Fix it"), assistant("m2", "On it.")}));
        EXPECT_EQ(r.errorText(), QString());
        EXPECT_EQ(texts(), (QStringList{"Fix it", "On it."}));
        clock.advance(5s);
        // The fourth read of the case proves that the success restarted the loop that the failure
        // had ended.
        EXPECT_EQ(reads.count(), before + 4);
        // That fourth read is still open. It is let go so that the next case answers its own first
        // read and not this one.
        reads.releaseAll();
    }
}

TEST_F(SessionReading, OnlyTheLatestRetryStores)
{
    SessionReadModel &r = read(ready);
    // The failed first read is number 0, so the two retries below are reads 1 and 2.
    reads.answerNext(fail(backendError(0, QStringLiteral("offline"))));
    r.retry();
    r.retry();
    ASSERT_EQ(reads.count(), 3);
    EXPECT_EQ(r.retryCount(), 2);

    // The first retry's answer comes late and is dropped, also when it arrives after the latest.
    reads.answer(1, conversation(ready, {user("m1", "stale")}));
    EXPECT_FALSE(r.hasConversation());
    // The dropped answer leaves the error alone too; a late success must not look like the end of
    // the newer retry.
    EXPECT_EQ(r.errorText(), "offline");
    reads.answer(2, conversation(ready, {user("m1", "fresh")}));
    EXPECT_EQ(texts(), QStringList{"fresh"});
    EXPECT_EQ(r.errorText(), QString());

    // One reload loop runs, not two.
    clock.advance(5s);
    // Three reads came before and one is added. A loop left over from the first retry would have
    // made it five.
    EXPECT_EQ(reads.count(), 4);
    EXPECT_EQ(reads.open(), 1);
}

TEST_F(SessionReading, AHiddenOrClosedViewStoresNothing)
{
    SessionReadModel &r = read(ready);
    // The first read is still out when the view is hidden, so its answer arrives with nobody to
    // take it.
    r.setActive(false);
    reads.answerNext(conversation(ready, {user("m1", "late")}));
    EXPECT_FALSE(r.hasConversation());
    // Six waits of five seconds: a dropped answer does not start the reload loop either.
    clock.advance(30s);
    EXPECT_EQ(reads.count(), 1);

    // Shown again: loading starts over.
    r.setActive(true);
    ASSERT_EQ(reads.count(), 2);
    reads.answerNext(conversation(ready, {user("m1", "now")}));
    EXPECT_EQ(texts(), QStringList{"now"});

    // Hidden while sleeping: no further read.
    r.setActive(false);
    // Lets the stopped loop finish before time moves on, so that the clock finds no sleeper to
    // wake.
    HeldReads::settle();
    clock.advance(30s);
    EXPECT_EQ(reads.count(), 2);

    // Closed while a read is out, and closed while sleeping.
    r.setActive(true);
    ASSERT_EQ(reads.count(), 3);
    // Destroys the reader with the third read open; the answer on the next line must not reach the
    // dead object.
    reader.reset();
    reads.answerNext(conversation(ready, {user("m1", "after close")}));
    // A new reader brings the fourth read. Its answer is stored, so the next close happens during
    // the wait between reads.
    read(ready);
    reads.answerNext(conversation(ready, {user("m1", "x")}));
    reader.reset();
    HeldReads::settle();
    clock.advance(30s);
    // Four in all: the first, one for each time the view was shown again, and one for the new
    // reader.
    EXPECT_EQ(reads.count(), 4);
}

TEST_F(SessionReading, ASessionStartsReadingOnceListedAndANewSessionStartsOver)
{
    // This session is not in the snapshot yet, so the reader knows its key but has nothing to
    // read.
    SessionReadModel &r = read(S{.id = "s9"}.make());
    EXPECT_EQ(reads.count(), 0);
    // Adds to the current snapshot instead of starting from an empty one, since the view-only
    // session must still be listed for the switch below.
    MacSnapshot snap = model.snapshot();
    snap.sessions.append(S{.id = "s9"}.make());
    model.applySnapshot(snap);
    ASSERT_EQ(reads.count(), 1);
    reads.answerNext(fail(backendError(0, QStringLiteral("offline"))));
    // Raises the retry count to one, so the zero after the switch shows a real reset.
    r.retry();
    reads.answerNext(conversation(ready, {user("m1", "old")}));
    ASSERT_TRUE(r.hasConversation());

    r.setConversationKey(viewOnly.conversationKey());
    EXPECT_FALSE(r.hasConversation());
    EXPECT_TRUE(r.loading());
    EXPECT_EQ(r.retryCount(), 0);
    // The failed read, the retry, and the first read of the other session, which starts at once
    // without waiting for the old loop.
    ASSERT_EQ(reads.count(), 3);
    EXPECT_EQ(reads.session(2), viewOnly);
}

TEST_F(SessionReading, ViewOnlyBarChoices)
{
    // The five flags with defaults are the situation, the five without are the expected bar. In
    // "copy while copying" the situation reads true, true, true, false, false: control allowed, on
    // this Mac, copying. The bar then shows the note and the copy button, but the button is
    // disabled.
    struct Case {
        const char *name;
        MacSession session;
        bool allowsControl = true;
        bool onThisMac = true;
        bool copying = false;
        bool opening = false;
        bool otherActive = false;
        bool note, copyOffered, copyEnabled, continueShown, continueEnabled;
    };
    const MacSession codexViewOnly = S{.id = "s3", .provider = AssistantProvider::codex, .state = MacSessionState::viewOnly}.make();
    // Two rules run through the table. A copy or an open in progress leaves a button visible but
    // disabled, while another active session, another Mac, another provider or missing control
    // takes the copy offer away altogether. The note depends on control alone and stays when no
    // copy is offered.
    const std::vector<Case> cases = {
        {"copy offered", viewOnly, true, true, false, false, false, true, true, true, false, false},
        {"copy while copying", viewOnly, true, true, true, false, false, true, true, false, false, false},
        {"copy while opening", viewOnly, true, true, false, true, false, true, true, false, false, false},
        {"view only on another Mac", viewOnly, true, false, false, false, false, true, false, false, false, false},
        {"view only, not Claude", codexViewOnly, true, true, false, false, false, true, false, false, false, false},
        {"view only, other session active", viewOnly, true, true, false, false, true, true, false, false, false, false},
        {"view only, no control", viewOnly, false, true, false, false, false, false, false, false, false, false},
        {"continue chat", ready, true, true, false, false, false, false, false, false, true, true},
        {"continue while opening", ready, true, true, false, true, false, false, false, false, true, false},
        {"continue, other session active", ready, true, true, false, false, true, false, false, false, false, false},
        {"continue, no control", ready, false, true, false, false, false, false, false, false, false, false},
    };
    MacSnapshot snap = model.snapshot();
    // The fixture lists only the two Claude sessions, and the reader needs this one listed as
    // well.
    snap.sessions.append(codexViewOnly);
    model.applySnapshot(snap);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sample sessions belong to mac1, so any other id puts them on another Mac.
        model.putThisDeviceId(c.onThisMac ? QStringLiteral("mac1") : QStringLiteral("mac7"));
        model.putCopyingSessionKey(c.copying ? std::optional<QString>(c.session.conversationKey()) : std::nullopt);
        SessionNavigation navigation;
        // The attempt is for a different conversation: one open in flight blocks the buttons of
        // the others too.
        if (c.opening)
            navigation.opening = SessionNavigation::Attempt{QStringLiteral("mac1/claude/other")};
        model.putNavigation(navigation);
        // Put in every case, also when it is empty, so that the busy session of an earlier case
        // does not leak into the next.
        AssistantConversationState other;
        if (c.otherActive) {
            other.sessionKey = QStringLiteral("mac1/claude/other");
            other.busy = true;
        }
        model.fakeSocket.putState(other);

        // A fresh reader for each case, created after the model's state is set, so nothing carries
        // over from the case before.
        SessionReadModel &r = read(c.session);
        r.setAllowsControl(c.allowsControl);
        EXPECT_EQ(r.showsViewOnlyNote(), c.note);
        EXPECT_EQ(r.copyOffered(), c.copyOffered);
        EXPECT_EQ(r.copyEnabled(), c.copyEnabled);
        EXPECT_EQ(r.showsContinueChat(), c.continueShown);
        EXPECT_EQ(r.continueChatEnabled(), c.continueEnabled);
    }
}

TEST_F(SessionReading, ContinueActionsGoThroughTheModel)
{
    // The copy in the second half is offered only for a session on this Mac.
    model.putThisDeviceId(QStringLiteral("mac1"));
    SessionReadModel &r = read(ready);
    r.setProjectPath(QStringLiteral("/Users/ada/code/app"));
    // Created after the project path is set, so the count below starts with the continue action.
    QSignalSpy changed(&r, &SessionReadModel::changed);
    r.continueChat();
    ASSERT_EQ(model.opened.size(), 1);
    EXPECT_EQ(model.opened[0].session, ready);
    // The request asks for control of the session and carries the project path given to the
    // reader.
    EXPECT_TRUE(model.opened[0].requireControl);
    EXPECT_EQ(model.opened[0].inProject, QStringLiteral("/Users/ada/code/app"));

    // The bar follows the model: an open in flight disables the button.
    SessionNavigation navigation;
    navigation.opening = SessionNavigation::Attempt{ready.conversationKey()};
    model.putNavigation(navigation);
    EXPECT_GT(changed.count(), 0);
    EXPECT_FALSE(r.continueChatEnabled());
    // A disabled button is not the only guard: the action itself does nothing while an open is in
    // flight.
    r.continueChat();
    EXPECT_EQ(model.opened.size(), 1);
    // Ends the open in flight, which would otherwise disable the copy button as well.
    model.putNavigation({});

    // The copy starts through the model's connector (the stand-in refuses, as a notice).
    SessionReadModel &copy = read(viewOnly);
    ASSERT_TRUE(copy.copyEnabled());
    copy.continueAsCopy();
    // The refusal arrives later and not within the call, so pending work has to run before the
    // notice is read.
    HeldReads::settle();
    EXPECT_EQ(model.noticeText(), QStringLiteral("This is not available in the preview."));
    // A refused copy also clears the copying mark; if it stayed, the copy button would remain
    // disabled.
    EXPECT_EQ(model.copyingSessionKey(), std::nullopt);
}

// ---- the transcript ----

QStringList kinds(const SessionTranscriptModel &t)
{
    QStringList out;
    for (int i = 0; i < t.rowCount(); ++i)
        out << t.data(t.index(i), SessionTranscriptModel::KindRole).toString();
    return out;
}

// The tests pair this with an assistant message that ends in the choices Postgres and SQLite; that
// message is the one left out as a repeat.
PendingDecision databaseQuestion()
{
    return question(QStringLiteral("s1"), QStringLiteral("Pick a database"));
}

TEST(SessionTranscript, RowsCarryTheShownMessagesAndHideARepeatedQuestion)
{
    test::FakeAppModel model;
    SessionTranscriptModel t(&model, nullptr);
    const MacSession s = S{}.make();
    AssistantConversationState state =
        conversation(s, {user("m1", "Set up the database", AssistantMessage::Delivery::sending), assistant("m2", "Sure."),
                         user("m3", "Use Postgres", AssistantMessage::Delivery::failed),
                         assistant("m4", "Which database should I use? Both are installed.\n\n- Postgres\n- SQLite")});
    t.setConversation(state);
    // Without a decision the question is an ordinary message: four rows, and the first showing
    // goes to the last of them, row 3.
    ASSERT_EQ(t.rowCount(), 4);
    EXPECT_EQ(t.initialRow(), 3);

    state.decisions = {databaseQuestion().decision};
    // Clears the model so that the next call counts as a first showing again and the initial row
    // is worked out anew.
    t.setConversation(std::nullopt);
    t.setConversation(state);
    ASSERT_EQ(t.rowCount(), 3);
    const auto at = [&](int row, int role) { return t.data(t.index(row), role).toString(); };
    EXPECT_EQ(kinds(t), (QStringList{"message", "message", "message"}));
    EXPECT_EQ(at(0, SessionTranscriptModel::MessageIdRole), "m1");
    EXPECT_EQ(at(0, SessionTranscriptModel::RoleRole), "user");
    EXPECT_EQ(at(0, SessionTranscriptModel::DeliveryRole), "sending");
    EXPECT_EQ(at(1, SessionTranscriptModel::RoleRole), "assistant");
    EXPECT_EQ(at(1, SessionTranscriptModel::TextRole), "Sure.");
    // A message without a delivery state gives an empty text, so a view can compare strings
    // without a special case.
    EXPECT_EQ(at(1, SessionTranscriptModel::DeliveryRole), "");
    EXPECT_EQ(at(2, SessionTranscriptModel::DeliveryRole), "failed");
    EXPECT_EQ(t.roleNames().value(SessionTranscriptModel::MessageIdRole), "messageId");
    // The last message has no row: the first showing does not jump.
    EXPECT_EQ(t.initialRow(), -1);
}

TEST(SessionTranscript, EmptyStateActivityAndErrorLines)
{
    // Fields that a case leaves out mean that nothing of the kind is expected. An empty activity
    // text also stands for a model that is not working.
    struct Case {
        const char *name;
        bool viewOnly = false;
        bool withMessage = false;
        bool withDecision = false;
        bool busy = false;
        std::optional<QString> tool;
        std::optional<QString> error;
        std::optional<QString> stopError;
        QString empty, activity, errorLine;
        QStringList rows;
    };
    const QString liveEmpty =
        QStringLiteral("No messages yet. Send a request below. You can also type in the terminal; Marl follows both.");
    // At most one of the extra lines is expected per case. A pending decision hides both the empty
    // text and the activity line, even while a tool runs, and an error takes precedence over a
    // failed stop.
    const std::vector<Case> cases = {
        {.name = "read, empty", .viewOnly = true, .empty = QStringLiteral("No recent messages in this session."), .rows = {"empty"}},
        {.name = "live, empty", .empty = liveEmpty, .rows = {"empty"}},
        {.name = "empty with a pending decision", .withDecision = true, .rows = {}},
        {.name = "with a message", .viewOnly = true, .withMessage = true, .rows = {"message"}},
        {.name = "working", .withMessage = true, .busy = true, .activity = QStringLiteral("Working\u2026"), .rows = {"message", "activity"}},
        {.name = "running a tool", .withMessage = true, .busy = true, .tool = QStringLiteral("Bash"),
         .activity = QStringLiteral("Running Bash\u2026"), .rows = {"message", "activity"}},
        {.name = "busy behind a decision card", .withMessage = true, .withDecision = true, .busy = true, .tool = QStringLiteral("Bash"),
         .rows = {"message"}},
        {.name = "error before stop error", .withMessage = true, .error = QStringLiteral("The session ended."),
         .stopError = QStringLiteral("Could not stop."), .errorLine = QStringLiteral("The session ended."), .rows = {"message", "error"}},
        {.name = "stop error", .withMessage = true, .stopError = QStringLiteral("Could not stop."),
         .errorLine = QStringLiteral("Could not stop."), .rows = {"message", "error"}},
    };
    test::FakeAppModel model;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model per case, so the check for an empty text before the first conversation holds
        // each time.
        SessionTranscriptModel t(&model, nullptr);
        t.setViewOnly(c.viewOnly);
        AssistantConversationState state = conversation(S{}.make(), {}, c.busy);
        if (c.withMessage)
            state.messages = {user("m1", "Run the tests")};
        if (c.withDecision)
            state.decisions = {databaseQuestion().decision};
        state.tool = c.tool;
        state.error = c.error;
        state.stopError = c.stopError;
        // With no conversation set there is no empty text yet; it belongs to a conversation that
        // is known to have no messages.
        EXPECT_EQ(t.emptyText(), QString());
        t.setConversation(state);
        EXPECT_EQ(t.emptyText(), c.empty);
        // Derived from the expected text: busy behind a decision card expects none, so the model
        // must not report that it is working.
        EXPECT_EQ(t.working(), !c.activity.isEmpty());
        EXPECT_EQ(t.activityText(), c.activity);
        EXPECT_EQ(t.errorText(), c.errorLine);
        EXPECT_EQ(kinds(t), c.rows);
        // The activity and error rows carry their texts.
        const QString lastText = t.data(t.index(t.rowCount() - 1), SessionTranscriptModel::TextRole).toString();
        if (!c.errorLine.isEmpty()) {
            EXPECT_EQ(lastText, c.errorLine);
        } else if (!c.activity.isEmpty()) {
            EXPECT_EQ(lastText, c.activity);
        }
    }
}

TEST(SessionTranscript, UpdatesRowsInPlaceAndFollowsTheLastShownText)
{
    test::FakeAppModel model;
    SessionTranscriptModel t(&model, nullptr);
    // Sent once for the first conversation, while the next signal is sent for later changes and
    // carries the row to scroll to.
    QSignalSpy shown(&t, &SessionTranscriptModel::shown);
    QSignalSpy follow(&t, &SessionTranscriptModel::followRequested);
    QSignalSpy inserted(&t, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&t, &QAbstractItemModel::rowsRemoved);
    QSignalSpy dataChanged(&t, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&t, &QAbstractItemModel::modelReset);
    const MacSession s = S{}.make();
    // Names a row by its message id, or by its kind when it has none, so the activity row shows up
    // in the same list.
    const auto ids = [&] {
        QStringList out;
        for (int i = 0; i < t.rowCount(); ++i) {
            const QString id = t.data(t.index(i), SessionTranscriptModel::MessageIdRole).toString();
            out << (id.isEmpty() ? t.data(t.index(i), SessionTranscriptModel::KindRole).toString() : id);
        }
        return out;
    };

    t.setConversation(conversation(s, {user("m1", "Run the tests"), assistant("m2", "Running")}));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(t.initialRow(), 1);
    EXPECT_EQ(follow.count(), 0);
    // Filling the model inserted rows; from here on the counts are about updates alone.
    inserted.clear();

    // The streaming reply grows: only its row changes, and the view follows it.
    t.setConversation(conversation(s, {user("m1", "Run the tests"), assistant("m2", "Running the suite")}));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(dataChanged[0][0].toModelIndex().row(), 1);
    // The third argument lists the changed roles. Naming the text alone keeps a view from
    // refreshing the rest of the row.
    EXPECT_EQ(dataChanged[0][2].value<QList<int>>(), QList<int>{SessionTranscriptModel::TextRole});
    ASSERT_EQ(follow.count(), 1);
    EXPECT_EQ(follow[0][0].toInt(), 1);

    // Nothing shown changed: no redraw, no scroll.
    AssistantConversationState same = conversation(s, {user("m1", "Run the tests"), assistant("m2", "Running the suite")});
    // The time differs but no row shows it, so the state counts as unchanged.
    same.messages[0].at = QDateTime::currentDateTimeUtc();
    t.setConversation(same);
    EXPECT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(follow.count(), 1);

    // Working: the activity row comes at the end and the view follows it.
    t.setConversation(conversation(s, {user("m1", "Run the tests"), assistant("m2", "Running the suite…")}, true));
    EXPECT_EQ(ids(), (QStringList{"m1", "m2", "activity"}));
    EXPECT_EQ(inserted.count(), 1);
    ASSERT_EQ(follow.count(), 2);
    EXPECT_EQ(follow[1][0].toInt(), 2);

    // A new last message with the same text does not scroll; one with another text does.
    t.setConversation(conversation(s, {user("m1", "Run the tests"), assistant("m2", "Running the suite…"),
                                       assistant("m3", "Running the suite…")}));
    EXPECT_EQ(ids(), (QStringList{"m1", "m2", "m3"}));
    EXPECT_EQ(follow.count(), 2);
    // The follow count is not cleared and runs on, so the next request is the third.
    removed.clear();
    inserted.clear();
    dataChanged.clear();
    t.setConversation(conversation(s, {assistant("m2", "Running the suite…"), assistant("m3", "Running the suite…"),
                                       user("m4", "Thanks")}));
    // The oldest row left at the front, the new one came at the end; the kept rows were not touched.
    EXPECT_EQ(ids(), (QStringList{"m2", "m3", "m4"}));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // Index 2 shows that the removal comes first: with m1 gone, m2 and m3 are rows 0 and 1.
    // Inserted before the removal, the new row would have been at 3.
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(dataChanged.count(), 0);
    ASSERT_EQ(follow.count(), 3);
    EXPECT_EQ(follow[2][0].toInt(), 2);
    // Six updates without a reset: a reset would make a view rebuild its rows and lose its scroll
    // position.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(shown.count(), 1);
}

TEST(SessionTranscript, AHiddenLastMessageIsNotJumpedToButTheNextChangeScrolls)
{
    test::FakeAppModel model;
    SessionTranscriptModel t(&model, nullptr);
    QSignalSpy follow(&t, &SessionTranscriptModel::followRequested);
    const MacSession s = S{}.make();
    AssistantConversationState state =
        conversation(s, {user("m1", "Set up the database"),
                         assistant("m2", "Which database should I use? Both are installed.\n- Postgres\n- SQLite")}, true);
    // The last message repeats this question and gets no row, which leaves m1 as the only one.
    state.decisions = {databaseQuestion().decision};
    t.setConversation(state);
    EXPECT_EQ(kinds(t), QStringList{"message"});
    EXPECT_EQ(t.initialRow(), -1);
    // The state is busy, but the card already shows what the session is waiting for.
    EXPECT_FALSE(t.working());

    // Busy behind the card: the follow goes to the last message, not to an activity row.
    state.messages[0].text = QStringLiteral("Set up the database, please");
    t.setConversation(state);
    ASSERT_EQ(follow.count(), 1);
    // Row 0 is the last message that has a row, and no activity row exists to scroll to.
    EXPECT_EQ(follow[0][0].toInt(), 0);
}

TEST(SessionTranscript, FollowsTheLiveConversation)
{
    test::FakeAppModel model;
    const MacSession s = S{}.make();
    model.fakeSocket.putState(conversation(s, {user("m1", "Hello")}));
    SessionTranscriptModel t(&model, nullptr);
    // Takes over the conversation the socket already carries; no new state has to arrive first.
    t.setFollowsLiveConversation(true);
    EXPECT_EQ(t.messages().size(), 1);
    EXPECT_EQ(t.initialRow(), 0);
    model.fakeSocket.putState(conversation(s, {user("m1", "Hello"), assistant("m2", "Hi.")}, true));
    EXPECT_EQ(t.messages().size(), 2);
    EXPECT_EQ(t.activityText(), QStringLiteral("Working\u2026"));
    // Keeps the last conversation and stops listening, so the empty one put next leaves the two
    // messages as they were.
    t.setFollowsLiveConversation(false);
    model.fakeSocket.putState(conversation(s, {}));
    EXPECT_EQ(t.messages().size(), 2);
}

} // namespace
