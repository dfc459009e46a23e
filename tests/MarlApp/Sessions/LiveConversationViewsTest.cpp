/*
 * Drives the sessions page in a QML harness against a fake app model and checks the live part of a
 * session: the composer, the Stop button and the shelf of pending decisions. A conversation state
 * goes in through the fake socket, then keys and clicks act on items found by object name. Results
 * are read back from two sides, as item properties and as the texts, answers and cancels the fake
 * socket has recorded. Two sample sessions are listed; the socket carries the first, so switching
 * to the second takes the composer away.
 */
#include "Appearance/FakeAppearance.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "SessionSamples.h"
#include "TabWalk.h"
#include "Components/Theme.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QQuickItem>

using namespace marl;
using namespace sessions_test;

namespace {

class LiveConversationViews : public ::testing::Test
{
protected:
    // The theme, account, page name and snapshot are in place before a test loads the page. The
    // keys are taken from the same snapshot that is applied, so the open key matches a listed
    // session.
    LiveConversationViews()
    {
        Theme::use(&appearance);
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        model.setPageName(QStringLiteral("sessions"));
        MacSnapshot snap;
        snap.devices = {mac("mac1", "Studio")};
        const QString home = QDir::homePath();
        snap.sessions = {
            S{.id = "s1", .title = "Fix the login redirect loop", .cwd = home + "/code/web", .model = QStringLiteral("opus")}
                .make(),
            S{.id = "s2", .provider = AssistantProvider::codex, .title = "Refactor billing", .cwd = home + "/code/api"}.make(),
        };
        model.applySnapshot(snap);
        first = snap.sessions[0].conversationKey();
        second = snap.sessions[1].conversationKey();
        model.setOpenSessionKey(first);
    }
    // The harness goes first, so the loaded items are gone before the theme loses its appearance.
    // Leaving it to member destruction would be too late, because that happens after this body has
    // run.
    ~LiveConversationViews() override
    {
        harness.reset();
        Theme::use(nullptr);
    }

    test::QmlHarness &ui() { return *harness; }
    bool loadPage() { return ui().load(QStringLiteral("Sessions/SessionsPage.qml"), {}, QSize(1120, 720)); }

    // The idle baseline: connected, terminal ready, no task running and no decisions. Tests copy
    // it and change single fields, and putting it again undoes those changes. Its two messages are
    // why the tests wait for two message rows.
    AssistantConversationState carrying(const QString &key)
    {
        AssistantConversationState state;
        state.connection = AssistantConnection::connected;
        state.sessionKey = key;
        state.selectedProvider = AssistantProvider::claude;
        state.terminal.ready = true;
        const QDateTime at = QDateTime::fromString(QStringLiteral("2026-01-01T10:00:00Z"), Qt::ISODate);
        state.messages = {
            AssistantMessage{QStringLiteral("m1"), std::nullopt, AssistantMessage::Role::user,
                             QStringLiteral("The login page redirects to itself after signing in."), at, std::nullopt},
            AssistantMessage{QStringLiteral("m2"), std::nullopt, AssistantMessage::Role::assistant,
                             QStringLiteral("The redirect target is read before the session cookie is set. I moved the "
                                            "check after `setSession()` and added a test for it."),
                             at.addSecs(30), std::nullopt},
        };
        return state;
    }

    // A name that matches no item counts as not shown, so a negative check passes both for a
    // hidden item and for one that was not created.
    bool shown(const char *name)
    {
        QQuickItem *item = ui().item(QString::fromLatin1(name));
        return item && item->isVisible();
    }

    // Keeps the order in which the harness lists the objects; callers take the first element as
    // the first card.
    std::vector<QQuickItem *> visible(const char *name)
    {
        std::vector<QQuickItem *> out;
        for (QObject *o : ui().objects(QString::fromLatin1(name))) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (item && item->isVisible())
                out.push_back(item);
        }
        return out;
    }

    // The theme is given this object's address, so it has to outlive the loaded page.
    FakeAppearance appearance;
    test::FakeAppModel model;
    QString first;
    QString second;
    // Declared last, so it is built after the model and the appearance that a loaded page uses.
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

} // namespace

TEST_F(LiveConversationViews, ComposerSendsWithReturnAndKeepsDraftsPerSession)
{
    model.fakeSocket.putState(carrying(first));
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return shown("sessionDetail.composer"); }));
    EXPECT_FALSE(shown("sessionDetail.shelf"));
    EXPECT_FALSE(shown("sessionDetail.stop"));
    EXPECT_EQ(ui().property("sessionDetail.followUp", "placeholderText").toString(), "Send a follow-up to Claude Code");
    EXPECT_TRUE(ui().property("sessionDetail.followUp", "enabled").toBool());
    EXPECT_FALSE(ui().property("sessionDetail.send", "enabled").toBool());
    // The transcript above it shows the live conversation.
    ASSERT_TRUE(ui().waitFor([&] { return visible("messageRow").size() == 2; }));
    ui().grab(QStringLiteral("live-composer-empty"));

    // Blank text: the button stays off and Return goes to the model, which refuses it.
    ASSERT_TRUE(ui().type(QStringLiteral("sessionDetail.followUp"), QStringLiteral("   ")));
    EXPECT_FALSE(ui().property("sessionDetail.send", "enabled").toBool());
    ui().keyClick(Qt::Key_Return);
    // Nothing was sent, and the blanks stay in the field: a refused send does not clear the text.
    EXPECT_TRUE(model.fakeSocket.sentTexts.isEmpty());
    EXPECT_EQ(ui().property("sessionDetail.followUp", "text").toString(), "   ");

    // Typing adds to what the field holds, so the three blanks have to be removed first or the
    // draft would start with them.
    ASSERT_TRUE(ui().setProperty(QStringLiteral("sessionDetail.followUp"), "text", QString()));
    ASSERT_TRUE(ui().type(QStringLiteral("sessionDetail.followUp"), QStringLiteral("Also check")));
    ui().keyClick(Qt::Key_Return, Qt::ShiftModifier); // a new line, not a send
    ASSERT_TRUE(ui().type(QStringLiteral("sessionDetail.followUp"), QStringLiteral("the logout page")));
    EXPECT_EQ(ui().property("sessionDetail.followUp", "text").toString(), "Also check\nthe logout page");
    EXPECT_TRUE(model.fakeSocket.sentTexts.isEmpty());
    EXPECT_TRUE(ui().property("sessionDetail.send", "enabled").toBool());
    ui().grab(QStringLiteral("live-composer-draft"));

    // The draft waits while another session is shown.
    model.setOpenSessionKey(second);
    ASSERT_TRUE(ui().waitFor([&] { return !shown("sessionDetail.composer"); }));
    model.setOpenSessionKey(first);
    ASSERT_TRUE(ui().waitFor([&] { return shown("sessionDetail.composer"); }));
    EXPECT_EQ(ui().property("sessionDetail.followUp", "text").toString(), "Also check\nthe logout page");

    ASSERT_TRUE(ui().click(QStringLiteral("sessionDetail.send")));
    // One list entry with the line break inside: the two typed lines go out as a single message.
    EXPECT_EQ(model.fakeSocket.sentTexts, QStringList{"Also check\nthe logout page"});
    EXPECT_EQ(ui().property("sessionDetail.followUp", "text").toString(), QString());

    ASSERT_TRUE(ui().type(QStringLiteral("sessionDetail.followUp"), QStringLiteral("Thanks")));
    ui().keyClick(Qt::Key_Return);
    // The count runs over the whole test: the two-line draft sent by click, then this one sent by
    // Return.
    EXPECT_EQ(model.fakeSocket.sentTexts.size(), 2);
    EXPECT_EQ(ui().property("sessionDetail.followUp", "text").toString(), QString());

    // A running task on an unbound terminal: the field waits.
    AssistantConversationState busy = carrying(first);
    // Only this flag differs from the idle state, so the new placeholder, the disabled field and
    // the Stop button all follow from it.
    busy.busy = true;
    model.fakeSocket.putState(busy);
    ui().settle();
    EXPECT_EQ(ui().property("sessionDetail.followUp", "placeholderText").toString(), "Wait for the current task to finish");
    EXPECT_FALSE(ui().property("sessionDetail.followUp", "enabled").toBool());
    EXPECT_TRUE(shown("sessionDetail.stop"));
    ui().grab(QStringLiteral("live-composer-busy"));
}

// The follow-up field does not keep the keyboard: Tab goes on to Send, Shift+Tab back past the
// field into the session, and neither types a tab into the draft.
TEST_F(LiveConversationViews, TabAndShiftTabLeaveTheFollowUpField)
{
    model.fakeSocket.putState(carrying(first));
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return shown("sessionDetail.composer"); }));
    ASSERT_TRUE(ui().waitFor([&] { return visible("messageRow").size() == 2; }));
    // The text is needed for the next stop as well: with a blank field Send is disabled, and a
    // disabled item cannot take the focus from Tab.
    ASSERT_TRUE(ui().type(QStringLiteral("sessionDetail.followUp"), QStringLiteral("Also check")));
    ui().settle();
    QQuickItem *field = ui().item(QStringLiteral("sessionDetail.followUp"));
    ASSERT_TRUE(field && field->hasActiveFocus());
    // Leaves the field with Tab, comes back into it, then leaves with Shift+Tab, and records where
    // the focus was and what the field held on the way.
    const test::FieldExit exit = test::leaveField(ui(), field);
    ASSERT_NE(exit.afterTab, nullptr);
    EXPECT_EQ(exit.afterTab->objectName(), QStringLiteral("sessionDetail.send"));
    EXPECT_EQ(exit.backIn, field);
    ASSERT_NE(exit.afterShiftTab, nullptr);
    EXPECT_NE(exit.afterShiftTab, field);
    // Asks for some item inside the page, not a certain one, so the controls before the field may
    // change without breaking this.
    EXPECT_TRUE(ui().item(QStringLiteral("sessionsPage"))->isAncestorOf(exit.afterShiftTab)) << exit.afterShiftTab->objectName().toStdString();
    // Three samples of the text, all equal to the draft; a tab character typed by either key would
    // make one differ.
    EXPECT_EQ(exit.texts, QStringList(3, QStringLiteral("Also check")));
    EXPECT_TRUE(model.fakeSocket.sentTexts.isEmpty());
}

TEST_F(LiveConversationViews, FieldGrowsUpToSixLines)
{
    model.fakeSocket.putState(carrying(first));
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return shown("sessionDetail.composer"); }));
    QQuickItem *composer = ui().item(QStringLiteral("sessionDetail.composer"));
    // Heights are compared with each other and not with fixed pixels, so the font may change.
    const qreal oneLine = composer->height();
    ASSERT_TRUE(ui().setProperty(QStringLiteral("sessionDetail.followUp"), "text", QStringLiteral("a\nb\nc")));
    ui().settle();
    const qreal threeLines = composer->height();
    EXPECT_GT(threeLines, oneLine);
    ASSERT_TRUE(ui().setProperty(QStringLiteral("sessionDetail.followUp"), "text", QStringLiteral("1\n2\n3\n4\n5\n6")));
    ui().settle();
    const qreal sixLines = composer->height();
    // Nine lines must give exactly the height of six, while six must still be higher than three;
    // together they show that growth goes past three lines and has ended by six.
    ASSERT_TRUE(ui().setProperty(QStringLiteral("sessionDetail.followUp"), "text", QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9")));
    ui().settle();
    EXPECT_GT(sixLines, threeLines);
    EXPECT_EQ(composer->height(), sixLines);
}

TEST_F(LiveConversationViews, DecisionShelfTakesTheComposersPlaceAndStopStops)
{
    AssistantConversationState state = carrying(first);
    state.busy = true;
    // With a decision pending the shelf replaces the composer even though the session is still
    // connected and its terminal ready.
    state.decisions = {approval("s1", "Run the test suite").decision};
    model.fakeSocket.putState(state);
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return shown("sessionDetail.shelf"); }));
    EXPECT_FALSE(shown("sessionDetail.composer"));
    EXPECT_FALSE(shown("sessionDetail.state"));
    EXPECT_FALSE(shown("sessionDetail.inbox"));
    ASSERT_TRUE(shown("sessionDetail.stop"));
    EXPECT_EQ(ui().property("sessionDetail.stop", "text").toString(), "Stop");

    // One short card: the shelf is exactly as high as its content.
    QQuickItem *live = ui().item(QStringLiteral("sessionDetail.live"));
    QQuickItem *shelf = ui().item(QStringLiteral("sessionDetail.shelf"));
    ASSERT_EQ(visible("decisionCard").size(), 1u);
    QQuickItem *card = visible("decisionCard")[0];
    // The shelf adds 24 to the card's height: a card 100 high would give a shelf of 124.
    EXPECT_EQ(shelf->height(), card->height() + 24);
    // Shows that the height above came from the content and not from the upper limit tested
    // further down.
    EXPECT_LT(shelf->height(), 0.64 * live->height());
    ui().grab(QStringLiteral("live-shelf-stop"));

    // The card answers over the socket.
    QQuickItem *allow = nullptr;
    for (QQuickItem *choice : visible("decisionCard.choice"))
        if (choice->property("text").toString() == QLatin1String("Allow once"))
            allow = choice;
    ASSERT_TRUE(ui().click(allow));
    ASSERT_EQ(model.fakeSocket.answers.size(), 1);
    // What is sent is the value behind the choice, not the label on the button.
    EXPECT_EQ(model.fakeSocket.answers[0].answer.choice, "yes");

    ASSERT_TRUE(ui().click(QStringLiteral("sessionDetail.stop")));
    EXPECT_EQ(model.fakeSocket.cancels, 1);
    // The test puts the stopping state itself, so the label and the disabled button are checked as
    // a result of the state and not of the click.
    state.stopping = true;
    model.fakeSocket.putState(state);
    ui().settle();
    EXPECT_EQ(ui().property("sessionDetail.stop", "text").toString(), "Stopping\u2026");
    EXPECT_FALSE(ui().property("sessionDetail.stop", "enabled").toBool());

    // Many cards: the shelf stops at 64 % of the area and scrolls.
    for (int i = 0; i < 6; ++i) {
        TerminalDecision more = approval("s1", QStringLiteral("Step %1").arg(i)).decision;
        // Gives the six added decisions ids of their own, more-0 to more-5; with the approval
        // already there that makes seven cards.
        more.id = QStringLiteral("more-%1").arg(i);
        state.decisions.append(more);
    }
    // Turns null if the card is destroyed, so the check below can tell a kept card from a rebuilt
    // one without touching a dead object.
    QPointer<QQuickItem> firstCard = card;
    model.fakeSocket.putState(state);
    ui().settle();
    EXPECT_EQ(visible("decisionCard").size(), 7u);
    // The card already shown stays the same card (a reply typed in it is kept).
    ASSERT_TRUE(firstCard);
    EXPECT_EQ(visible("decisionCard")[0], firstCard.data());
    // Half a pixel of tolerance leaves room for rounding: 64 % of 601 is 384.64, and 385 would
    // pass.
    EXPECT_NEAR(shelf->height(), 0.64 * live->height(), 0.5);
    ui().grab(QStringLiteral("live-shelf-full"));

    // The task ends and the decisions are answered: the composer is back.
    model.fakeSocket.putState(carrying(first));
    ui().settle();
    EXPECT_TRUE(shown("sessionDetail.composer"));
    EXPECT_FALSE(shown("sessionDetail.stop"));
    EXPECT_TRUE(shown("sessionDetail.state"));
}
