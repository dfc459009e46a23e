/*
 * Checks how a session's pane and its decision cards follow the conversation carried by the
 * socket. Tests publish a state with fakeSocket.putState() and read the result from
 * SessionDetailModel or DecisionCardModel; sends, stops and answers go the other way and are
 * recorded by the fake socket. The fixture offers three sessions on one model: "work", which is
 * opened at first, "other" with a different provider, and the view-only "watch". A state makes a
 * pane live only if its sessionKey is that pane's key, so states are built from key().
 */
#include "FakeAppModel.h"
#include "SessionSamples.h"
#include "Sessions/DecisionCardModel.h"
#include "Sessions/SessionDetailModel.h"
#include "Sessions/SessionsPageModel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

using namespace marl;
using namespace sessions_test;

namespace {

// A conversation the socket carries for `key`, connected with a ready terminal, idle.
AssistantConversationState carrying(const QString &key)
{
    // The common starting point, from which a message can be sent. Tests change single fields of
    // it, so a different result can be traced to that change.
    AssistantConversationState state;
    state.connection = AssistantConnection::connected;
    state.sessionKey = key;
    state.selectedProvider = AssistantProvider::claude;
    state.terminal.ready = true;
    return state;
}

class LiveConversationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        MacSnapshot snap;
        snap.devices = {mac("mac1", "Studio")};
        snap.sessions = {
            S{.id = "work", .title = "Fix login"}.make(),
            S{.id = "other", .provider = AssistantProvider::codex, .title = "Refactor"}.make(),
            S{.id = "watch", .title = "Watching", .state = MacSessionState::viewOnly}.make(),
        };
        model.applySnapshot(snap);
        // key() searches the applied snapshot, so this has to follow applySnapshot().
        model.setOpenSessionKey(key("work"));
    }

    QString key(const char *id) const
    {
        // An unknown id gives an empty key and no failure here, so a misspelt id shows up only in
        // later checks.
        for (const auto &s : model.snapshot().sessions)
            if (s.id() == QLatin1String(id))
                return s.conversationKey();
        return {};
    }

    std::unique_ptr<SessionDetailModel> detailFor(const char *id)
    {
        // The pane keeps a pointer to the fixture's model and so must not outlive the test.
        auto detail = std::make_unique<SessionDetailModel>(&model, nullptr);
        detail->setConversationKey(key(id));
        return detail;
    }

    test::FakeAppModel model;
};

TerminalDecision commandDecision(const char *id)
{
    // The decisions made here share their session and text and differ only in id, which is what
    // answers and errors refer to.
    TerminalDecision d = approval(QStringLiteral("work"), QStringLiteral("Run the tests")).decision;
    d.id = QString::fromLatin1(id);
    return d;
}

} // namespace

TEST_F(LiveConversationTest, HeaderComposerAndShelfFollowTheConversation)
{
    struct Case {
        const char *name;
        // Edits a fresh idle state; the fields from live on are what the pane must then report.
        std::function<void(AssistantConversationState &)> change;
        bool live;
        QString pill;
        bool awaiting;
        bool canSend;
        QString placeholder;
        bool stopVisible;
        QString stopLabel;
        bool stopping;
        qsizetype shelf;
    };
    const QString follow = QStringLiteral("Send a follow-up to Claude Code");
    const QString wait = QStringLiteral("Wait for the current task to finish");
    const QString notReady = QStringLiteral("This session is not ready");
    // A busy session can take a message only if its terminal is bound: unbound, the field asks to
    // wait. A terminal that is not ready blocks sending whether or not the session is busy.
    // Reconnecting, an open decision and stopping block it too, but leave the follow-up text in
    // place.
    const Case cases[] = {
        {"idle", [](auto &) {}, true, "ready", false, true, follow, false, "Stop", false, 0},
        {"busy, terminal not bound", [](auto &s) { s.busy = true; }, true, "busy", false, false, wait, true, "Stop", false, 0},
        {"busy, bound terminal", [](auto &s) { s.busy = s.terminal.bound = true; }, true, "busy", false, true, follow, true,
         "Stop", false, 0},
        {"busy, bound terminal not ready", [](auto &s) { s.busy = s.terminal.bound = true; s.terminal.ready = false; }, true,
         "busy", false, false, notReady, true, "Stop", false, 0},
        {"terminal not ready", [](auto &s) { s.terminal.ready = false; }, true, "ready", false, false, notReady, false, "Stop",
         false, 0},
        {"reconnecting", [](auto &s) { s.connection = AssistantConnection::reconnecting; }, true, "ready", false, false, follow,
         false, "Stop", false, 0},
        {"open decision", [](auto &s) { s.decisions = {commandDecision("a1")}; }, true, "ready", true, false, follow, false,
         "Stop", false, 1},
        {"open decisions while busy",
         [](auto &s) {
             // The pill stays "busy" although a reply is awaited. The field still asks to wait,
             // because the terminal is unbound, not because of the decisions.
             s.busy = true;
             s.decisions = {commandDecision("a1"), commandDecision("a2")};
         },
         true, "busy", true, false, wait, true, "Stop", false, 2},
        {"stopping", [](auto &s) { s.busy = s.terminal.bound = s.stopping = true; }, true, "busy", false, false, follow, true,
         "Stopping\u2026", true, 0},
        {"another session on the socket",
         [this](auto &s) {
             // The state belongs to "other", so its activity and its decision must not appear in
             // the pane of "work": no busy pill, no Stop, an empty shelf. Only the placeholder
             // reads as it does for a busy session.
             s.sessionKey = key("other");
             s.busy = true;
             s.decisions = {commandDecision("a1")};
         },
         false, "ready", false, false, wait, false, "Stop", false, 0},
    };
    // One pane goes through all the cases, so a value left over from the previous state would be
    // noticed.
    auto detail = detailFor("work");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AssistantConversationState state = carrying(key("work"));
        c.change(state);
        model.fakeSocket.putState(state);
        EXPECT_EQ(detail->live(), c.live);
        // The body is "live" exactly when live() is true, so the cases check both directions.
        EXPECT_EQ(detail->body() == QLatin1String("live"), c.live);
        EXPECT_EQ(detail->state(), c.pill);
        EXPECT_EQ(detail->awaitingReply(), c.awaiting);
        EXPECT_EQ(detail->canSend(), c.canSend);
        EXPECT_EQ(detail->placeholder(), c.placeholder);
        EXPECT_EQ(detail->stopVisible(), c.stopVisible);
        EXPECT_EQ(detail->stopLabel(), c.stopLabel);
        EXPECT_EQ(detail->stopping(), c.stopping);
        EXPECT_EQ(detail->shelfDecisions().size(), c.shelf);
    }
}

TEST_F(LiveConversationTest, PlaceholderNamesTheSessionsAssistant)
{
    // carrying() sets claude as the selected provider while the session "other" has codex, so the
    // expected name shows that the pane goes by the session.
    AssistantConversationState state = carrying(key("other"));
    model.fakeSocket.putState(state);
    EXPECT_EQ(detailFor("other")->placeholder(), "Send a follow-up to Codex");
    EXPECT_EQ(SessionDetailModel::placeholder(state, AssistantProvider::grok), "Send a follow-up to Revudad");
}

TEST_F(LiveConversationTest, AViewOnlySessionOnTheSocketIsNeverLive)
{
    // The key matches and the session is busy, which would make any other pane live with a Stop
    // button; being view-only overrules both.
    AssistantConversationState state = carrying(key("watch"));
    state.busy = true;
    model.fakeSocket.putState(state);
    auto detail = detailFor("watch");
    EXPECT_FALSE(detail->live());
    EXPECT_EQ(detail->body(), "read");
    EXPECT_EQ(detail->state(), "viewOnly");
    EXPECT_FALSE(detail->stopVisible());
    EXPECT_FALSE(detail->canSend());

    // Its open decision reaches the pane through the model's pending decisions, as an inbox card.
    state.decisions = {commandDecision("a1")};
    model.fakeSocket.putState(state);
    EXPECT_EQ(detail->body(), "inbox");
    EXPECT_EQ(detail->decisions().size(), 1);
    // The decision is listed in decisions() alone: the shelf and the awaiting state belong to live
    // panes.
    EXPECT_FALSE(detail->awaitingReply());
    EXPECT_TRUE(detail->shelfDecisions().isEmpty());
}

TEST_F(LiveConversationTest, ThePaneRedrawsWhenTheConversationChanges)
{
    auto detail = detailFor("work");
    QSignalSpy changed(detail.get(), &SessionDetailModel::changed);
    QSignalSpy sendEnabled(detail.get(), &SessionDetailModel::sendEnabledChanged);
    EXPECT_FALSE(detail->live());
    model.fakeSocket.putState(carrying(key("work")));
    // At least one, since one new state may be announced more than once without harm to the view.
    EXPECT_GE(changed.size(), 1);
    EXPECT_GE(sendEnabled.size(), 1);
    EXPECT_TRUE(detail->live());
    EXPECT_EQ(detail->body(), "live");
}

TEST_F(LiveConversationTest, SendClearsTheDraftOnlyWhenTheMessageWentOut)
{
    struct Case {
        const char *name;
        QString draft;
        // What the fake socket gives back for a send: a value if it takes the message, nothing if
        // it refuses.
        std::optional<QString> socketAnswer;
        bool displayed;
        // Separate from sent because the button does not foresee everything that stops a send: in
        // the last two rows it is enabled and yet nothing goes out.
        bool buttonEnabled;
        bool sent;
    };
    const Case cases[] = {
        {"text", "Now run the tests", QStringLiteral("r1"), true, true, true},
        {"spaces and newlines", " \n\t \n", QStringLiteral("r1"), true, false, false},
        {"empty", "", QStringLiteral("r1"), true, false, false},
        {"socket refuses", "Now run the tests", std::nullopt, true, true, false},
        {"another session displayed", "Now run the tests", QStringLiteral("r1"), false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fake socket, so texts recorded for the row before would spoil the
        // comparison.
        model.fakeSocket.sentTexts.clear();
        model.fakeSocket.sendResult = c.socketAnswer;
        // In the last row "other" is displayed while the socket still carries "work", and send()
        // must refuse.
        model.setOpenSessionKey(c.displayed ? key("work") : key("other"));
        model.fakeSocket.putState(carrying(key("work")));
        auto detail = detailFor("work");
        detail->setDraft(c.draft);
        EXPECT_EQ(detail->sendEnabled(), c.buttonEnabled);
        // Return in the field sends even when the button is disabled; the model decides.
        EXPECT_EQ(detail->send(), c.sent);
        // A draft that was not sent stays exactly as typed, whitespace included, so the user loses
        // nothing.
        EXPECT_EQ(detail->draft(), c.sent ? QString() : c.draft);
        if (c.sent) {
            EXPECT_EQ(model.fakeSocket.sentTexts, QStringList{c.draft});
        }
    }
}

TEST_F(LiveConversationTest, SendButtonNeedsAConversationThatCanSend)
{
    AssistantConversationState state = carrying(key("work"));
    // Busy with an unbound terminal, so even a proper draft leaves the button off. Binding the
    // terminal turns it on with the draft untouched, and the view learns of it only through the
    // signal.
    state.busy = true;
    model.fakeSocket.putState(state);
    auto detail = detailFor("work");
    detail->setDraft(QStringLiteral("And the docs"));
    EXPECT_FALSE(detail->sendEnabled());
    QSignalSpy sendEnabled(detail.get(), &SessionDetailModel::sendEnabledChanged);
    state.terminal.bound = true;
    model.fakeSocket.putState(state);
    EXPECT_TRUE(detail->sendEnabled());
    EXPECT_GE(sendEnabled.size(), 1);
}

TEST_F(LiveConversationTest, TheHostPageKeepsEachSessionsDraft)
{
    model.fakeSocket.putState(carrying(key("work")));
    // Declared outside the block below, so it outlives the first two panes; the drafts are kept
    // here under the conversation key.
    SessionsPageModel page(&model, nullptr);
    {
        auto work = detailFor("work");
        work->setPage(&page);
        work->setDraft(QStringLiteral("Half a thought"));
        auto other = detailFor("other");
        other->setPage(&page);
        EXPECT_EQ(other->draft(), QString());
    }
    // A new pane for the same session (after switching away and back) finds the draft.
    auto again = detailFor("work");
    // The spy has to exist before setPage(), since that call is what brings the stored draft into
    // the pane and announces it.
    QSignalSpy draftChanged(again.get(), &SessionDetailModel::draftChanged);
    again->setPage(&page);
    EXPECT_EQ(again->draft(), "Half a thought");
    EXPECT_EQ(draftChanged.size(), 1);
    ASSERT_TRUE(again->send());
    // The page's copy must go as well, or the next pane for this session would bring back a
    // message already sent.
    EXPECT_EQ(page.draft(key("work")), QString());
    EXPECT_EQ(again->draft(), QString());
}

TEST_F(LiveConversationTest, StopAsksTheSocketOnceUntilItStops)
{
    AssistantConversationState state = carrying(key("work"));
    auto detail = detailFor("work");
    model.fakeSocket.putState(state);
    detail->stop(); // nothing runs: no Stop button
    EXPECT_EQ(model.fakeSocket.cancels, 0);

    state.busy = true;
    model.fakeSocket.putState(state);
    model.fakeSocket.cancelResult = false; // the result is not the pane's business
    detail->stop();
    EXPECT_EQ(model.fakeSocket.cancels, 1);
    // Asking does not change the label; it waits until the conversation itself reports that it is
    // stopping.
    EXPECT_EQ(detail->stopLabel(), "Stop");

    state.stopping = true;
    model.fakeSocket.putState(state);
    EXPECT_EQ(detail->stopLabel(), "Stopping\u2026");
    EXPECT_TRUE(detail->stopping());
    // The session is still busy and the button still visible, but a stop already under way is not
    // asked for again, so the count stays at 1.
    detail->stop();
    EXPECT_EQ(model.fakeSocket.cancels, 1);
}

TEST_F(LiveConversationTest, ShelfCardsAnswerOverTheSocket)
{
    AssistantConversationState state = carrying(key("work"));
    state.decisions = {commandDecision("a1")};
    model.fakeSocket.putState(state);

    DecisionCardModel card(&model, nullptr);
    // The card is given only an id and finds the decision in the conversation on the socket, which
    // is why the state was published first.
    card.setLiveDecisionId(QStringLiteral("a1"));
    ASSERT_TRUE(card.present());
    EXPECT_EQ(card.title(), "Run the tests");
    EXPECT_FALSE(card.answering());
    EXPECT_EQ(card.error(), QString());

    card.choose(QStringLiteral("yes"));
    ASSERT_EQ(model.fakeSocket.answers.size(), 1);
    EXPECT_EQ(model.fakeSocket.answers[0].decision.id, "a1");
    // An approval is answered with the chosen "yes" alone; the other part of the answer stays
    // empty.
    EXPECT_EQ(model.fakeSocket.answers[0].answer, (DecisionAnswer{std::nullopt, QStringLiteral("yes")}));

    // The conversation reports the answer in flight, then its failure.
    QSignalSpy stateChanged(&card, &DecisionCardModel::stateChanged);
    state.answeringDecisions = {QStringLiteral("a1")};
    model.fakeSocket.putState(state);
    EXPECT_TRUE(card.answering());
    // Ignored while the first answer is in flight, so a second click cannot send a contradicting
    // one.
    card.choose(QStringLiteral("no"));
    EXPECT_EQ(model.fakeSocket.answers.size(), 1);

    state.answeringDecisions.clear();
    state.decisionErrors.insert(QStringLiteral("a1"), QStringLiteral("The session did not take the answer."));
    model.fakeSocket.putState(state);
    EXPECT_FALSE(card.answering());
    EXPECT_EQ(card.error(), "The session did not take the answer.");
    // One signal for each state published since the spy was made: the answer in flight, then its
    // failure. The ignored choice in between adds none.
    EXPECT_EQ(stateChanged.size(), 2);

    // Once the conversation no longer waits on it, the card sends nothing.
    state.decisions.clear();
    state.decisionErrors.clear();
    model.fakeSocket.putState(state);
    card.choose(QStringLiteral("yes"));
    EXPECT_EQ(model.fakeSocket.answers.size(), 1);
}
