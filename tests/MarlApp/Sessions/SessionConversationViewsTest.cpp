/*
 * Drives the session read view, the live transcript and the sessions page through real QML scenes
 * over fake services. There are two paths for messages: the read view asks the backend, where
 * HeldReads keeps each request until a test answers it, and the live transcript takes states
 * pushed through the fake socket. Time moves when a test advances the virtual clock, so reloads
 * happen at known points and can be counted. A test loads a scene, answers or pushes a
 * conversation, waits for the items, then checks them by object name.
 */
#include "AccessibleTree.h"
#include "Appearance/FakeAppearance.h"
#include "FakeAppModel.h"
#include "HeldReads.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "SessionSamples.h"
#include "Components/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

using namespace marl;
using namespace sessions_test;
using namespace std::chrono_literals;

namespace {

// Shared scene setup: a signed-in model with one Mac and two sessions, one ready and one
// view-only. Each test gets a fresh fixture, so read counts start at zero.
class ConversationViews : public ::testing::Test
{
protected:
    ConversationViews()
    {
        // Members are built before this body runs, so appearance, model and both sessions already
        // exist here.
        Theme::use(&appearance);
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        model.putThisDeviceId(QStringLiteral("mac1"));
        MacSnapshot snap;
        // The id mac1 is the device that S gives both sessions by default and also the one set as
        // this device, so both sessions belong to the local Mac.
        snap.devices = {mac("mac1", "Studio")};
        snap.sessions = {ready, viewOnly};
        model.applySnapshot(snap);
    }
    ~ConversationViews() override
    {
        // Teardown order matters: the scene goes first, so no view is left to react when the held
        // reads are released. Settling then runs while model and clock still exist.
        harness.reset();
        reads.releaseAll();
        HeldReads::settle();
        // Appearance dies with the fixture, so Theme is detached from it before the members are
        // destroyed.
        Theme::use(nullptr);
    }

    test::QmlHarness &ui() { return *harness; }
    // Loads the read view alone, outside the page. Nothing is answered yet, so the caller sees the
    // loading state until it answers the first read.
    bool loadReadView(const MacSession &session)
    {
        return ui().load(QStringLiteral("Sessions/SessionReadView.qml"), {{"conversationKey", session.conversationKey()}},
                         QSize(900, 620));
    }

    // Counts the items of that name that are really on screen. isVisible() is also false when a
    // parent is hidden, so rows in a hidden pane do not count.
    int visibleCount(const QString &name)
    {
        int n = 0;
        for (QObject *o : ui().objects(name)) {
            auto *item = qobject_cast<QQuickItem *>(o);
            n += item && item->isVisible();
        }
        return n;
    }
    // False covers both a hidden item and one that does not exist, so EXPECT_FALSE(shown(...))
    // does not prove that the item was created.
    bool shown(const QString &name)
    {
        QQuickItem *item = ui().item(name);
        return item && item->isVisible();
    }

    // Four messages: three from the user and one from the assistant with Markdown. The last two
    // user messages carry the failed and sending states, so exactly two rows should show a
    // delivery line.
    QList<AssistantMessage> sample() const
    {
        return {user("m1", "Add a dark mode toggle to the settings page."),
                assistant("m2", "I added a toggle under **Appearance**. It follows the system setting until you change it:\n\n"
                                "- the choice is stored with the other preferences\n- `prefers-color-scheme` decides at first"),
                user("m3", "Also remember the choice per window", AssistantMessage::Delivery::failed),
                user("m4", "Run the tests", AssistantMessage::Delivery::sending)};
    }

    MacSession ready = S{.id = "s1", .title = "Dark mode"}.make();
    MacSession viewOnly = S{.id = "s2", .title = "Write notes", .state = MacSessionState::viewOnly}.make();
    FakeAppearance appearance;
    VirtualClock clock;
    // Declaration order is a dependency order: model takes clock, and reads takes the backend
    // inside model. Reversing them would hand over objects that are not built yet.
    test::FakeAppModel model{clock};
    HeldReads reads{model.fakeBackend};
    // Declared last, so it is built after everything the scene uses and would be destroyed first
    // even without the explicit reset.
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

TEST_F(ConversationViews, ReadViewShowsTheMessagesAndOffersTheCopy)
{
    ASSERT_TRUE(loadReadView(viewOnly));
    // The first read is still held, which makes the loading state stable enough to check and grab.
    EXPECT_TRUE(shown(QStringLiteral("sessionReadView.loading")));
    ui().grab(QStringLiteral("read-view-loading"));

    reads.answerNext(conversation(viewOnly, sample()));
    ASSERT_TRUE(ui().waitFor([&] { return visibleCount(QStringLiteral("messageRow")) == 4; }));
    EXPECT_FALSE(shown(QStringLiteral("sessionReadView.loading")));
    QStringList delivery;
    for (QObject *o : ui().objects(QStringLiteral("messageRow.delivery"))) {
        // Rows without a delivery state also have this item, only hidden, so hidden ones are
        // skipped before the texts are compared in order: m3 gives "Not sent", m4 gives
        // "Sending…".
        if (qobject_cast<QQuickItem *>(o)->isVisible())
            delivery << o->property("text").toString();
    }
    EXPECT_EQ(delivery, (QStringList{"Not sent", "Sending…"}));
    EXPECT_TRUE(shown(QStringLiteral("sessionReadView.closeNote")));
    EXPECT_TRUE(shown(QStringLiteral("sessionReadView.copyNote")));
    EXPECT_TRUE(shown(QStringLiteral("sessionReadView.continueAsCopy")));
    EXPECT_TRUE(ui().property(QStringLiteral("sessionReadView.continueAsCopy"), "enabled").toBool());
    EXPECT_FALSE(shown(QStringLiteral("sessionReadView.continueChat")));
    // The bubble leaves room on its left and stays right-aligned.
    for (QObject *o : ui().objects(QStringLiteral("messageRow.bubble"))) {
        auto *bubble = qobject_cast<QQuickItem *>(o);
        if (!bubble->isVisible())
            continue;
        // The row is two parents above the bubble; an extra wrapper item in the QML would make
        // this measure the wrong item.
        auto *row = bubble->parentItem()->parentItem();
        EXPECT_LE(bubble->width(), row->width() - 80);
        // Maps the bubble's right edge into the row's coordinates. It must meet the row's right
        // edge, with half a pixel allowed for rounding.
        EXPECT_NEAR(bubble->mapToItem(row, QPointF(bubble->width(), 0)).x(), row->width(), 0.5);
    }
    ui().grab(QStringLiteral("read-view-copy"));

    // While a copy of this session is under way the button must stay visible but refuse a second
    // click; it was enabled a few lines above.
    model.putCopyingSessionKey(viewOnly.conversationKey());
    ui().settle();
    EXPECT_FALSE(ui().property(QStringLiteral("sessionReadView.continueAsCopy"), "enabled").toBool());

    // A closed window stops the reloading; shown again, the view reads at once.
    ASSERT_EQ(reads.count(), 1);
    ui().window()->hide();
    ui().settle();
    // Far longer than the 5 s that bring the next read in the tests below, so an unchanged count
    // shows that reloading has stopped and is not merely waiting.
    clock.advance(30s);
    EXPECT_EQ(reads.count(), 1);
    ui().window()->show();
    ui().settle();
    EXPECT_EQ(reads.count(), 2);
}

TEST_F(ConversationViews, AFailedReadShowsTheErrorWithRetry)
{
    ASSERT_TRUE(loadReadView(ready));
    reads.answerNext(conversation(ready, sample()));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("sessionTranscript")); }));
    EXPECT_TRUE(shown(QStringLiteral("sessionReadView.continueChat")));
    EXPECT_FALSE(shown(QStringLiteral("sessionReadView.closeNote")));

    // A network failure keeps the transcript above the error.
    clock.advance(5s);
    // Answers the second read, which the 5 s step started. Status 0 with the "network" code stands
    // for no reply at all, so the messages already loaded are still worth showing.
    reads.answerNext(fail(backendError(0, QStringLiteral("Could not reach Marl. Check your connection."), QStringLiteral("network"))));
    ui().settle();
    EXPECT_TRUE(shown(QStringLiteral("sessionTranscript")));
    EXPECT_TRUE(shown(QStringLiteral("sessionReadView.errorRow")));
    ui().grab(QStringLiteral("read-view-network-error"));

    ASSERT_TRUE(ui().click(QStringLiteral("sessionReadView.retry")));
    // First load, timed reload, retry: the click itself must start the third read, as the clock
    // has not moved.
    ASSERT_EQ(reads.count(), 3);
    // Unlike the network failure, a 404 means the session is gone, so the old transcript must
    // disappear and the error stands alone.
    reads.answerNext(fail(backendError(404, QStringLiteral("This session is no longer available."))));
    ui().settle();
    EXPECT_FALSE(shown(QStringLiteral("sessionTranscript")));
    EXPECT_FALSE(shown(QStringLiteral("sessionReadView.loading")));
    EXPECT_EQ(ui().property(QStringLiteral("sessionReadView.error"), "text").toString(),
              "This session is no longer available.");
    ui().grab(QStringLiteral("read-view-error"));

    ASSERT_TRUE(ui().click(QStringLiteral("sessionReadView.retry")));
    // A successful read with no messages is not an error: the error row goes and the empty text
    // takes its place.
    reads.answerNext(conversation(ready, {}));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("sessionTranscript.empty")); }));
    EXPECT_FALSE(shown(QStringLiteral("sessionReadView.errorRow")));
    EXPECT_EQ(ui().property(QStringLiteral("sessionTranscript.empty"), "text").toString(),
              "No recent messages in this session.");
    ui().grab(QStringLiteral("read-view-empty"));
}

TEST_F(ConversationViews, LiveTranscriptShowsTheActivityAndTheErrorLine)
{
    AssistantConversationState state = conversation(ready, sample(), true);
    state.tool = QStringLiteral("Bash");
    state.stopError = QStringLiteral("Marl could not stop this task.");
    // The state is in the socket before the scene loads, so the transcript model must pick up an
    // existing conversation and not wait for the next change.
    model.fakeSocket.putState(state);
    // Inline QML builds the transcript with a model that follows the live conversation, without
    // the page around it.
    ASSERT_TRUE(ui().loadData(QByteArrayLiteral("import QtQuick\n"
                                                "import Marl\n"
                                                "SessionTranscript {\n"
                                                "    transcript: SessionTranscriptModel { followsLiveConversation: true }\n"
                                                "}\n"),
                              {}, QSize(900, 560)));
    ui().settle();
    EXPECT_TRUE(shown(QStringLiteral("sessionTranscript.activity")));
    EXPECT_TRUE(shown(QStringLiteral("sessionTranscript.error")));
    EXPECT_FALSE(shown(QStringLiteral("sessionTranscript.empty")));
    ui().grab(QStringLiteral("live-transcript"));

    // An empty state without tool or error replaces the first one. The activity line must go, and
    // the empty text differs from the read view's because here the user can type.
    model.fakeSocket.putState(conversation(ready, {}));
    ui().settle();
    EXPECT_FALSE(shown(QStringLiteral("sessionTranscript.activity")));
    EXPECT_EQ(ui().property(QStringLiteral("sessionTranscript.empty"), "text").toString(),
              "No messages yet. Send a request below. You can also type in the terminal; Marl follows both.");
}

TEST_F(ConversationViews, TheTranscriptOpensAtTheNewestMessageAndFollowsIt)
{
    QList<AssistantMessage> many;
    // Even numbers are user messages and odd ones replies, so the last, number 39, is a reply that
    // can grow later. Forty rows are meant to overflow the 620-pixel view.
    for (int i = 0; i < 40; ++i) {
        const QString id = QString::number(i);
        many << (i % 2 ? assistant(id, QStringLiteral("Step %1 is done.").arg(i)) : user(id, QStringLiteral("Do step %1").arg(i)));
    }
    ASSERT_TRUE(loadReadView(ready));
    reads.answerNext(conversation(ready, many));
    QQuickItem *list = ui().item(QStringLiteral("sessionTranscript"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ui().waitFor([&] { return list->property("atYEnd").toBool(); }))
        << list->property("contentY").toDouble() << " " << list->property("contentHeight").toDouble() << " "
        << list->property("originY").toDouble() << " " << list->height();
    // A list shorter than its view is also at its end; a positive contentY proves that it really
    // scrolled.
    EXPECT_GT(list->property("contentY").toDouble(), 0);

    // The reader scrolls up; a longer reply brings the view back down to it.
    list->setProperty("contentY", 0);
    ui().settle();
    // Checks the starting point: if the list were still at its end, the wait below would pass
    // without any following.
    ASSERT_FALSE(list->property("atYEnd").toBool());
    clock.advance(5s);
    // The message keeps its id and the count stays at 40, so the view has to follow a change of
    // text, not just a new row.
    many.last().text += QStringLiteral("\n\nAll forty steps passed, and the report is in the build folder.");
    reads.answerNext(conversation(ready, many));
    EXPECT_TRUE(ui().waitFor([&] { return list->property("atYEnd").toBool(); }));
    ui().grab(QStringLiteral("read-view-followed"));
}

TEST_F(ConversationViews, TheDetailPaneReadsASessionOnlyWhileItShowsTheReadView)
{
    model.setPageName(QStringLiteral("sessions"));
    model.putNavigation(SessionNavigation::reading(viewOnly.conversationKey()));
    ASSERT_TRUE(ui().load(QStringLiteral("Sessions/SessionsPage.qml"), {}, QSize(1120, 720)));
    ASSERT_TRUE(ui().waitFor([&] { return shown(QStringLiteral("sessionReadView")); }));
    // (The page may build its first pane twice; only the shown one's read matters.)
    const int asked = reads.count();
    // Guards the index below: with no read asked, asked - 1 would be -1. If the pane was built
    // twice, asked is 2 and the shown view's read is number 1.
    ASSERT_GE(asked, 1);
    EXPECT_EQ(reads.session(asked - 1), viewOnly);
    reads.answer(asked - 1, conversation(viewOnly, sample()));
    ASSERT_TRUE(ui().waitFor([&] { return visibleCount(QStringLiteral("messageRow")) == 4; }));
    ui().grab(QStringLiteral("detail-read-view"));
    // A reader hears who wrote each message, the assistant by its name, and the user's own words.
    std::vector<QQuickItem *> rows;
    for (QObject *o : ui().objects(QStringLiteral("messageRow")))
        if (auto *row = qobject_cast<QQuickItem *>(o); row && row->isVisible())
            rows.push_back(row);
    // Objects need not come in visual order, so rows are sorted by their top edge in the scene.
    // That gives the order of the four sample messages.
    std::ranges::sort(rows, {}, [](QQuickItem *row) { return row->mapToScene(QPointF()).y(); });
    QStringList authors;
    for (QQuickItem *row : rows)
        authors << QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
    EXPECT_EQ(authors, (QStringList{"You", "Claude Code", "You", "You"}));
    // Looks the message up in the accessible tree by role and name, as a screen reader would; on
    // failure the whole tree is printed.
    QAccessibleInterface *prompt =
        test::findAccessible(ui().window(), QAccessible::StaticText, QStringLiteral("Add a dark mode toggle to the settings page."));
    ASSERT_NE(prompt, nullptr) << test::dumpAccessibleTree(ui().window()).toStdString();
    EXPECT_FALSE(prompt->state().invisible);

    // Another body replaces the read view: its reloading stops with it.
    model.setOpenSessionKey(std::nullopt);
    ui().settle();
    // The item must be gone, not just hidden, and the 30 s after it must add no read to those
    // counted in asked.
    EXPECT_EQ(ui().item(QStringLiteral("sessionReadView")), nullptr);
    clock.advance(30s);
    EXPECT_EQ(reads.count(), asked);
}

TEST_F(ConversationViews, TheLivePaneDrawsTheSocketsConversation)
{
    model.setPageName(QStringLiteral("sessions"));
    model.putNavigation(SessionNavigation::display(ready.conversationKey()));
    model.fakeSocket.putState(conversation(ready, sample()));
    ASSERT_TRUE(ui().load(QStringLiteral("Sessions/SessionsPage.qml"), {}, QSize(1120, 720)));
    ASSERT_TRUE(ui().waitFor([&] { return visibleCount(QStringLiteral("messageRow")) == 4; }));
    // The messages came through the socket, so the live pane must not have asked the backend at
    // all.
    EXPECT_EQ(reads.count(), 0);

    AssistantConversationState working = conversation(ready, sample(), true);
    // Adding m5 to the same four messages must give a fifth row in the open pane, without loading
    // the page again.
    working.messages.append(assistant("m5", "Running the test suite now."));
    working.tool = QStringLiteral("Bash");
    model.fakeSocket.putState(working);
    ASSERT_TRUE(ui().waitFor([&] { return visibleCount(QStringLiteral("messageRow")) == 5; }));
    EXPECT_TRUE(shown(QStringLiteral("sessionTranscript.activity")));
    ui().grab(QStringLiteral("detail-live-transcript"));
}

} // namespace
