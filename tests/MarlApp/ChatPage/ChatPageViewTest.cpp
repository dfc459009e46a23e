// The chat page on the real store and client against the scripted service at 127.0.0.1, on the
// virtual view clock, rendered offscreen.
#include "Appearance/FakeAppearance.h"
#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatStore.h"
#include "ChatPage/ChatPageModel.h"
#include "AccessibleTree.h"
#include "DevChat.h"
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "FakeAppModel.h"
#include "FakeService.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "FixedCredentials.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

namespace marl {
namespace {

using test::QmlHarness;

// The smallest scene that holds the page. The objectName "page" is what the fixture's page() looks
// up, so renaming it here breaks every test that reaches the model through it.
const QByteArray kPage = R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    MarlChatPageView { objectName: "page"; anchors.fill: parent }
}
)";

// An item as a failure message names it: its type and objectName, and its nearest named ancestor.
std::string describe(const QQuickItem *item)
{
    // Callers pass the window's active focus item, or null when no stop has been recorded yet, so
    // a null item must give a printable word rather than a crash inside a failure message.
    if (!item)
        return "nothing";
    // The climb starts at the parent and stops at the first named ancestor. An unnamed item two
    // levels inside the transcript therefore reads as its class name, an empty pair of quotes,
    // then in "chat.transcript".
    std::string text = std::string(item->metaObject()->className()) + " \"" + item->objectName().toStdString() + "\"";
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            return text + " in \"" + up->objectName().toStdString() + "\"";
    }
    return text;
}

// Wraps a value the way the service's JSON replies are shaped here, under a single "data" key: an
// empty array becomes {"data": []}. The routes that tests replace must answer through it, or the
// client gets a body of another shape than the scripted service's.
FakeResponse envelope(const QJsonValue &value)
{
    return FakeResponse::json(QJsonObject{{QStringLiteral("data"), value}});
}

// Builds the whole chain from the scripted service up to the page's model. Members are constructed
// in the order they are declared and destroyed in reverse, whatever the constructor's initializer
// list says, so moving a declaration can hand a later member something that does not exist yet.
class ChatPageViewTest : public ::testing::Test {
protected:
    ChatPageViewTest()
        : backend(
              [this] {
                  // This lambda runs while backend is being constructed. The service and the
                  // listening flag are declared above backend, so listen() has already been called
                  // when the base URL is read.
                  AppEnvironment env;
                  env.apiBaseURL = service.baseUrl();
                  return env;
              }(),
              credentials, nam, QStringLiteral("2.0.1"), clock),
          client(backend), store(client, clock, {}), model(clock, store)
    {
        // The clock and the theme are installed through static calls, not passed to the page, so
        // they have to be in place before load() creates any QML that reads them.
        ViewClock::use(&clock);
        Theme::use(&appearance);
        // Half past nine is taken in the machine's own time zone and then converted to UTC. The
        // local hour is thus a morning one wherever the test runs, which the "Good morning, Ada"
        // check depends on; a fixed UTC time would greet differently in other zones.
        clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 30), QTimeZone::systemTimeZone()).toUTC());
        model.signInReady();
        store.reset(QStringLiteral("user-1"));
    }
    // The order matters: the QML goes first, while the clock and the appearance it uses are still
    // installed, and then both static pointers are cleared. This body runs before any member is
    // destroyed, so neither pointer is left aimed at a dead object for the next test.
    ~ChatPageViewTest() override
    {
        harness.reset();
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }

    // Returns false when the QML does not load or when the first thread and message loads do not
    // finish. Tests that replace a route for the list or the messages do so before calling this,
    // because the first requests go out during it.
    bool load(QSize size = QSize(1100, 760))
    {
        if (!ui().loadData(kPage, {}, size))
            return false;
        // The offscreen window never becomes the active one: the page counts as in the foreground.
        page().setActive(true);
        ui().settle();
        return ui().waitFor([&] { return !store.loadingThreads() && !store.loadingMessages(); });
    }
    // Valid until the destructor's body resets the harness.
    QmlHarness &ui() { return *harness; }
    // The model is created by the page item itself and found as its child, which is not the
    // fixture's FakeAppModel. Both lookups are dereferenced unchecked, so call this only after
    // load() has returned true.
    ChatPageModel &page() { return *ui().object(QStringLiteral("page"))->findChild<ChatPageModel *>(); }
    // QQuickItem's visibility takes the ancestors into account, so an item inside a hidden parent
    // counts as hidden. An item that does not exist also gives false: an expected false means "not
    // shown", whether or not the item was made.
    bool visible(const char *name)
    {
        QQuickItem *item = ui().item(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // Popups are not items, so they are asked for their "opened" property instead. It becomes true
    // only when the popup is fully open, after any enter transition.
    bool opened(const char *name) { return ui().property(QString::fromLatin1(name), "opened").toBool(); }
    QString text(const char *name) { return ui().property(QString::fromLatin1(name), "text").toString(); }
    // Runs the reply stream on the virtual clock until the store is done.
    bool streamToEnd()
    {
        // At most 400 steps of 20 ms, which is 8 seconds of virtual time. The bound keeps a reply
        // that never ends from hanging the test.
        for (int i = 0; i < 400 && store.sending(); ++i) {
            clock.advance(std::chrono::milliseconds(20));
            // The predicate is never true, so this runs the event loop for the full 2 ms. The
            // virtual clock drives timers but not the sockets, which need real turns of the loop
            // to carry each piece from the service to the client.
            ui().waitFor([] { return false; }, std::chrono::milliseconds(2));
        }
        // False here means the reply was still being sent after all the steps. When nothing is
        // being sent the loop is skipped and the result is true at once, so a true result alone
        // does not prove that a message went out.
        return ui().waitFor([&] { return !store.sending(); });
    }
    // Returns the live objects themselves, so comparing two results compares identity: a delegate
    // destroyed and made again is a different pointer even if it shows the same text.
    std::vector<QObject *> bubbles() { return ui().objects(QStringLiteral("chat.message")); }

    // Declared first because the service, the client side and the model all take it by reference;
    // it is therefore also destroyed last.
    VirtualClock clock;
    FakeAppearance appearance;
    FakeService service{clock};
    // Starting the service in a member initializer places it between the service and the members
    // that need its address. Google Test's ASSERT macros cannot be used in a constructor, so the
    // result is kept and each test asserts it first.
    bool listening = service.listen();
    // The callback turns a request into the account it acts for. Without an Authorization header
    // there is none; with one, whatever its content, the account is the same, so all signed-in
    // requests of a test share one set of chats.
    DevChat devChat{service, [](const RecordedRequest &r) -> std::optional<QString> {
                        if (r.header("Authorization").isEmpty())
                            return std::nullopt;
                        return QStringLiteral("dev-account");
                    }};
    test::FixedCredentials credentials{QStringLiteral("t1"), 7};
    QNetworkAccessManager nam;
    // From here each member is built on the ones above: the client on the backend, the store on
    // the client, the model on the store. Keep them in this order.
    BackendClient backend;
    MarlChatClient client;
    MarlChatStore store;
    test::FakeAppModel model;
    // Last, so that the QML is destroyed before everything it reads even where the destructor's
    // explicit reset has already left this empty.
    std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();
};

TEST_F(ChatPageViewTest, WelcomeScreenGreetsAndHoldsTheComposerAndTheOverview)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    // Nothing has been sent and no chat chosen, so the page is in its empty state; the checks
    // below hold only for that state, and the header's chat title and workspace button must be
    // absent.
    ASSERT_TRUE(page().empty());
    EXPECT_TRUE(visible("home.overview"));
    EXPECT_EQ(text("chat.greeting"), QStringLiteral("Good morning, Ada"));
    EXPECT_TRUE(visible("chat.composer"));
    EXPECT_TRUE(visible("connectionPill"));
    EXPECT_FALSE(visible("home.macStatus")) << "no popover on the welcome screen";
    EXPECT_FALSE(visible("chat.title"));
    EXPECT_FALSE(visible("chat.openWorkspace"));
    EXPECT_TRUE(visible("chat.history.Welcome to Marl") || ui().objects(QStringLiteral("chat.history.list")).size() == 1u);
    ui().grab(QStringLiteral("chat-welcome"));
    // The theme reads the fake appearance, so the running page is recoloured in place without a
    // reload. The settle lets the change be drawn before the picture is taken.
    appearance.set(Appearance::dark);
    ui().settle();
    ui().grab(QStringLiteral("chat-welcome-dark"));
}

TEST_F(ChatPageViewTest, ASentMessageStreamsItsReplyAndCanBeCopied)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    store.setDraft(QStringLiteral("How does the chat work?"));
    page().submit();
    // Asserted before any turn of the event loop: submit() marks the store as sending
    // synchronously, so a second submit or a new chat is already held off at this point.
    ASSERT_TRUE(store.sending());
    ui().settle();
    EXPECT_FALSE(page().empty());
    ASSERT_GE(bubbles().size(), 1u);
    // Nothing has come from the service yet, so the label is the store's own placeholder. The
    // escape is the single ellipsis character, not three dots.
    EXPECT_EQ(text("chat.activity"), QStringLiteral("Thinking\u2026"));
    EXPECT_EQ(ui().property(QStringLiteral("chat.send"), "Accessible.name"), QVariant()); // not a property
    // The predicate itself moves the virtual clock by 10 ms each time it is tried. Without that
    // the service's timed script would stand still and the wait could only time out.
    EXPECT_TRUE(ui().waitFor([&] { clock.advance(std::chrono::milliseconds(10)); return store.activity() != MarlChatStore::thinking; }));
    ui().settle();
    EXPECT_EQ(text("chat.activity"), store.activity()) << "the service's label, verbatim";
    EXPECT_TRUE(visible("chat.activitySpinner"));
    ui().grab(QStringLiteral("chat-streaming-reply"));

    // Ctrl+N is refused while the reply streams.
    const QString open = store.selectedID();
    page().newChat();
    EXPECT_EQ(store.selectedID(), open);

    ASSERT_TRUE(streamToEnd());
    ui().settle();
    // The optional is dereferenced in the message only, and Google Test evaluates a streamed
    // message only when the assertion fails, which here is exactly when an error is present.
    ASSERT_FALSE(store.error()) << store.error()->toStdString();
    EXPECT_FALSE(visible("chat.activityRow"));
    EXPECT_TRUE(visible("chat.copyReply"));
    EXPECT_EQ(ui().objects(QStringLiteral("chat.source")).size(), 2u);

    // The tail is in view.
    auto *list = qobject_cast<QQuickItem *>(ui().object(QStringLiteral("chat.transcript")));
    ASSERT_TRUE(list);
    // atYEnd is the list's own statement that it cannot scroll further down, so the newest line is
    // in view although the reply grew after the message was sent.
    EXPECT_TRUE(list->property("atYEnd").toBool());
    ui().grab(QStringLiteral("chat-streamed-reply"));
    appearance.set(Appearance::dark);
    ui().settle();
    ui().grab(QStringLiteral("chat-streamed-reply-dark"));

    ASSERT_TRUE(ui().click(QStringLiteral("chat.copyReply")));
    // The clipboard receives the stored text as it is, Markdown marks included, unlike what a
    // screen reader is told, which goes through spokenText().
    EXPECT_EQ(QGuiApplication::clipboard()->text(), store.messages().last().content.text);
}

// A screen reader finds the transcript as a list of messages, each named by who speaks, hears the
// user's own words, and is told when the reply has arrived.
TEST_F(ChatPageViewTest, TheTranscriptIsReadWithItsSpeakersAndTheArrivingReply)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    store.setDraft(QStringLiteral("How does the chat work?"));
    page().submit();
    ui().settle();
    // The interface is fetched once, while the reply streams, and read again after it ends: the
    // same accessible element has to change its name, which is how a reader notices the arrival.
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("chat.replyStatus")));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Marl is replying"));
    ASSERT_TRUE(streamToEnd());
    // Timers on the view clock do not run down by themselves, so the clock is moved on past the
    // end of the stream before the page is read.
    clock.advance(std::chrono::milliseconds(150));
    ui().settle();
    const QString reply = store.messages().last().content.text;
    ASSERT_FALSE(reply.isEmpty());
    // The words of the reply, not its Markdown: no fence, no language hint, no emphasis marks.
    const QString said = status->text(QAccessible::Name);
    // Compares the fixed prefix and the first 40 characters of the spoken form. The checks that
    // follow look at the whole announcement for marks that should be gone and for words that
    // should remain.
    EXPECT_TRUE(said.startsWith(QStringLiteral("Marl replied: ") + page().spokenText(reply).left(40))) << said.toStdString();
    // Guards the next check: if the scripted reply had no code fence, finding none in the
    // announcement would prove nothing.
    ASSERT_TRUE(reply.contains(QStringLiteral("```")));
    EXPECT_FALSE(said.contains(QStringLiteral("```"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("**"))) << said.toStdString();
    // Removing the fence must not remove the code between its marks; the command is still spoken.
    EXPECT_TRUE(said.contains(QStringLiteral("./marl run --dev"))) << said.toStdString();

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("chat.transcript")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    QStringList speakers;
    for (QObject *bubble : bubbles()) {
        QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(bubble);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->role(), QAccessible::ListItem);
        speakers.append(entry->text(QAccessible::Name));
    }
    EXPECT_EQ(speakers, (QStringList{QStringLiteral("You"), QStringLiteral("Marl")}));
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("chat.userText")));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->role(), QAccessible::StaticText);
    EXPECT_EQ(own->text(QAccessible::Name), QStringLiteral("How does the chat work?"));
}

// After several exchanges in a short window, a screen reader gets every message in the order of
// the conversation, and Tab walks the replies' controls in that order, the ones scrolled away (and
// not made) too.
TEST_F(ChatPageViewTest, TheTranscriptIsReadAndTabbedInConversationOrder)
{
    ASSERT_TRUE(listening);
    // At 420 pixels high the transcript cannot show four exchanges, so some rows are scrolled away
    // and have no delegate. That is the case this test is about; in a tall window it would test
    // less.
    ASSERT_TRUE(load(QSize(1100, 420)));
    // This switch is process-wide, so it is turned off again at the end for the tests that run
    // afterwards.
    QAccessible::setActive(true);
    const QStringList questions{QStringLiteral("How does the chat work?"), QStringLiteral("And the history?"),
                                QStringLiteral("What about links?"), QStringLiteral("Can I copy a reply?")};
    for (const QString &question : questions) {
        store.setDraft(question);
        page().submit();
        // Each reply must end before the next question goes out, as the store handles one reply at
        // a time; this also fixes the conversation as strictly alternating rows.
        ASSERT_TRUE(streamToEnd());
        clock.advance(std::chrono::milliseconds(150));
        ui().settle();
    }
    QQuickItem *transcript = ui().item(QStringLiteral("chat.transcript"));
    ASSERT_NE(transcript, nullptr);

    // The list's children as the bridge hands them to a reader: its message rows in order, each
    // with its words whether or not its row is made.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(transcript);
    ASSERT_NE(list, nullptr);
    QStringList heard;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        // The list can have other accessible children besides its message rows, and a child may be
        // null; both are passed over so that only messages are compared.
        if (!child || child->role() != QAccessible::ListItem)
            continue;
        QString said = child->text(QAccessible::Name);
        // The words of a question come from one of two places. If the row is made, its visible
        // text item holds them; if not, the accessible child standing for the row's text does.
        // Either way the entry becomes, for example, "You And the history?", while a reply stays
        // "Marl".
        if (said == u"You") {
            QQuickItem *own = child->object() ? child->object()->findChild<QQuickItem *>(QStringLiteral("chat.userText")) : nullptr;
            if (own && own->isVisible())
                said += u' ' + own->property("text").toString();
            else if (child->childCount() > 0)
                said += u' ' + child->child(0)->text(QAccessible::Name);
        }
        heard.append(said);
    }
    // Four questions give eight entries, a "You" line and "Marl" for each, so a missing, doubled
    // or misplaced row shows up as a difference between the lists.
    QStringList expected;
    for (const QString &question : questions)
        expected << QStringLiteral("You ") + question << QStringLiteral("Marl");
    EXPECT_EQ(heard, expected);

    // Tab from the top of the transcript reaches each reply's "Copy reply" in turn, the rows not
    // made when it starts included.
    transcript->setProperty("contentY", transcript->property("originY").toReal() - transcript->property("topMargin").toReal());
    // Being at the very top lets the list make the first rows and drop those far below, so the
    // walk starts with later replies not yet made.
    ui().settle();
    // Climbs from a focused control to the item directly under the list's content item, which is
    // the row's delegate, and reads its index. The climb ends at null for an item outside the
    // content, which gives -1.
    const auto rowOf = [&](QQuickItem *item) -> int {
        auto *content = transcript->property("contentItem").value<QQuickItem *>();
        while (item && item->parentItem() != content)
            item = item->parentItem();
        return item ? item->property("index").toInt() : -1;
    };
    QQuickItem *first = nullptr;
    // Follows the focus chain forward from the list to the first item that is inside the
    // transcript, visible and a Tab stop. Containers also appear in the chain, so all three
    // conditions are needed.
    for (QQuickItem *item = transcript->nextItemInFocusChain(true); item && !first; item = item->nextItemInFocusChain(true))
        if (transcript->isAncestorOf(item) && item->isVisible() && item->activeFocusOnTab())
            first = item;
    ASSERT_NE(first, nullptr);
    first->forceActiveFocus(Qt::TabFocusReason);
    std::vector<int> copiedRows;
    int lastRow = -1;
    for (int i = 0; i < 200; ++i) {
        QQuickItem *focus = ui().window()->activeFocusItem();
        // Leaving the transcript is the normal end of the walk; the 200 presses are only an upper
        // bound.
        if (!focus || !transcript->isAncestorOf(focus))
            break;
        const int row = rowOf(focus);
        EXPECT_GE(row, lastRow) << "Tab went back from message " << lastRow << " to " << row << " (" << describe(focus) << ")";
        // Keeps the furthest row reached, not the latest. With rows 1, 5, 2, 3 both 2 and 3 are
        // reported as going back, whereas comparing with the previous row would report only 2.
        lastRow = std::max(lastRow, row);
        if (focus->objectName() == u"chat.copyReply")
            copiedRows.push_back(row);
        ui().keyClick(Qt::Key_Tab);
        ui().settle();
    }
    // Rows count from 0 and alternate between question and reply, so the four replies are at 1, 3,
    // 5 and 7. A button visited twice would appear twice and fail the comparison.
    EXPECT_EQ(copiedRows, (std::vector<int>{1, 3, 5, 7})) << "every reply's copy button, oldest first";
    QAccessible::setActive(false);
}

// Each control of the sidebar and of a reply draws the focus ring when Tab gives it the focus:
// its drawing focused differs from its drawing unfocused by the ring around it.
TEST_F(ChatPageViewTest, TheSidebarAndReplyControlsDrawTheFocusRing)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    // Three of the controls checked below are in the sidebar, which has to be showing for them to
    // be visible.
    page().setShowingHistory(true);
    store.setDraft(QStringLiteral("How does the chat work?"));
    page().submit();
    ASSERT_TRUE(streamToEnd());
    clock.advance(std::chrono::milliseconds(150));
    ui().settle();
    // Cuts the control out of a picture of the whole window, with 5 pixels more on every side
    // because the ring is drawn around the control, outside its bounds. A 30 by 30 control at (10,
    // 10) gives a 40 by 40 cut from (5, 5).
    const auto drawing = [&](QQuickItem *control) {
        const QRect around = control->mapRectToScene(QRectF(0, 0, control->width(), control->height())).toAlignedRect().adjusted(-5, -5, 5, 5);
        return ui().window()->grabWindow().copy(around);
    };
    for (const char *name : {"chat.history.search", "chat.history.newChat", "chat.history.reload", "chat.source", "chat.copyReply"}) {
        SCOPED_TRACE(name);
        QQuickItem *control = ui().item(QString::fromLatin1(name));
        ASSERT_TRUE(control && control->isVisible());
        // Parks the focus in the composer first. Otherwise the control could still hold focus when
        // its unfocused picture is taken, and the two pictures would be equal.
        ui().item(QStringLiteral("chat.composerText"))->forceActiveFocus(Qt::TabFocusReason);
        ui().settle();
        const QImage unfocused = drawing(control);
        control->forceActiveFocus(Qt::TabFocusReason);
        ui().settle();
        ASSERT_TRUE(control->hasActiveFocus());
        const QImage focused = drawing(control);
        // The loops index both images by the focused one's size, so the sizes must match first; a
        // control that changed size with focus stops the test here.
        ASSERT_EQ(focused.size(), unfocused.size());
        // Counts differing pixels. For a control 100 wide and 30 high at least 130 must differ,
        // which a small change such as a blinking cursor or a shade on a few pixels does not
        // reach.
        int changed = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x)
                changed += focused.pixel(x, y) != unfocused.pixel(x, y);
        // A ring two pixels wide around the control changes at least its outline's length.
        EXPECT_GE(changed, int(control->width() + control->height())) << changed << " pixels changed";
        // mid(5) drops the leading "chat.", so "chat.history.search" is saved as
        // "chat-focus-history.search".
        ui().grab(QStringLiteral("chat-focus-") + QString::fromLatin1(name).mid(5));
    }
}

// The open chat's 8-second poll that brings nothing new changes nothing that draws: no loading
// row, no dimmed refresh button, no new list of chats for the sidebar, every row and delegate kept.
TEST_F(ChatPageViewTest, AnUnchangedPollKeepsEveryDelegate)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    store.setDraft(QStringLiteral("Hello"));
    page().submit();
    ASSERT_TRUE(streamToEnd());
    // Sending a message can leave polls and a thread load running. They must be over before the
    // spies are attached, or their late signals would be counted against the poll under test.
    ASSERT_TRUE(ui().waitFor([&] { return !store.pollingMessages() && !store.pollingThreads() && !store.loadingThreads(); }));
    ui().settle();
    const auto before = bubbles();
    ASSERT_GE(before.size(), 2u);
    // Together with the pointers in "before" this covers both ways a row can change: being made
    // again, or being updated in place.
    const int updates = page().transcript()->rowUpdates();
    QSignalSpy messages(&store, &MarlChatStore::messagesChanged);
    QSignalSpy threads(&store, &MarlChatStore::allThreadsChanged);
    QSignalSpy loading(&store, &MarlChatStore::loadingMessagesChanged);
    QSignalSpy reset(page().transcript(), &QAbstractItemModel::modelReset);
    QSignalSpy refreshEnabled(ui().item(QStringLiteral("chat.refreshConversation")), &QQuickItem::enabledChanged);
    QSignalSpy loadingRow(ui().item(QStringLiteral("chat.loadingMessages")), &QQuickItem::visibleChanged);
    const QString path = QStringLiteral("/v1/chat/threads/") + store.selectedID() + QStringLiteral("/messages");
    // The count before the clock moves; only a number above it shows that a new request was made
    // rather than an earlier one seen again.
    const int polled = service.requestCount("GET", path);

    // The poll reads the chat again.
    clock.advance(ChatPageModel::messagePoll);
    // Two waits are needed, first for the request to reach the service, then for the store to take
    // in the answer. Without them the checks below would run before the poll had done anything and
    // would hold trivially.
    ASSERT_TRUE(ui().waitFor([&] { return service.requestCount("GET", path) > polled; }));
    ASSERT_TRUE(ui().waitFor([&] { return !store.pollingMessages(); }));
    ui().settle();
    EXPECT_EQ(bubbles(), before);
    EXPECT_EQ(page().transcript()->rowUpdates(), updates);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(threads.count(), 0);
    EXPECT_EQ(loading.count(), 0) << "a poll is not a load anyone waits on";
    EXPECT_EQ(reset.count(), 0);
    // A button that was disabled and enabled again would end in the same state, so the signal is
    // counted instead of comparing the state before and after.
    EXPECT_EQ(refreshEnabled.count(), 0);
    EXPECT_EQ(loadingRow.count(), 0);
}

TEST_F(ChatPageViewTest, StopAndFollowing)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    store.setDraft(QStringLiteral("Explain the composer"));
    page().submit();
    ASSERT_TRUE(store.sending());
    ui().settle();
    ASSERT_TRUE(visible("chat.follow"));
    // The same button works both ways: the first click lets go of the reply's tail, the second
    // takes it up again.
    ASSERT_TRUE(ui().click(QStringLiteral("chat.follow")));
    EXPECT_FALSE(page().followingReply());
    ASSERT_TRUE(ui().click(QStringLiteral("chat.follow")));
    EXPECT_TRUE(page().followingReply());
    // Left off on purpose, so that finding it on after the second submit can only come from that
    // submit.
    page().setFollowingReply(false);
    // Ctrl+Return while streaming stops the reply.
    page().sendOrStop();
    ASSERT_TRUE(ui().waitFor([&] { return !store.sending(); }));
    // A stop by the user is kept in the same error field as a failure, with its own fixed text,
    // and so has to be discarded before the next message.
    EXPECT_EQ(store.error(), MarlChatStore::stoppedReply);
    // Sending again follows the new reply.
    store.discardFailedReply();
    store.setDraft(QStringLiteral("Again"));
    page().submit();
    EXPECT_TRUE(page().followingReply());
    ASSERT_TRUE(streamToEnd());
}

TEST_F(ChatPageViewTest, LinksInsideTheTranscript)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    store.setDraft(QStringLiteral("Hello"));
    page().submit();
    ASSERT_TRUE(streamToEnd());
    ui().settle();
    // The returned word says who took the link: "mac" for this page's own popover, "external" for
    // the system's browser by way of the app model, "ignored" for a link that is refused.
    EXPECT_EQ(page().activateLink(QStringLiteral("marl://connect?target=claude")), QStringLiteral("mac"));
    ui().settle();
    EXPECT_TRUE(page().showingMac());
    EXPECT_TRUE(opened("home.macPopover"));
    ui().grab(QStringLiteral("chat-this-computer-popover"));
    // Closed again so that the later check can show that none of the refused links opened it.
    page().setShowingMac(false);
    // Three refusals for different reasons: a marl link that is not a connect link, a connect link
    // with a target the page does not take, and a web link that carries a user name and password.
    EXPECT_EQ(page().activateLink(QStringLiteral("marl://auth-callback?code=1")), QStringLiteral("ignored"));
    EXPECT_EQ(page().activateLink(QStringLiteral("marl://connect?target=grok")), QStringLiteral("ignored"));
    EXPECT_EQ(page().activateLink(QStringLiteral("https://user:pw@example.com/")), QStringLiteral("ignored"));
    EXPECT_TRUE(model.openedLinks.isEmpty());
    EXPECT_FALSE(page().showingMac());
    EXPECT_EQ(page().activateLink(QStringLiteral("https://example.com/marl/chat")), QStringLiteral("external"));
    // Exactly one link has reached the app model, which also shows that the refused ones left
    // nothing queued.
    ASSERT_EQ(model.openedLinks.size(), 1);
    EXPECT_EQ(model.openedLinks.first(), QUrl(QStringLiteral("https://example.com/marl/chat")));
}

// The header's popovers open from the keyboard on their buttons: the focus goes into them, Tab
// walks their controls without leaving, a reader hears them as dialogs named by their titles,
// and Escape closes them with the focus back on the button.
TEST_F(ChatPageViewTest, TheHeaderPopoversWorkFromTheKeyboard)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    store.setDraft(QStringLiteral("Hello"));
    page().submit();
    ASSERT_TRUE(streamToEnd());
    ui().settle();

    // One row of the table per popover. "showing" points to the page's getter for its flag, so
    // that the same steps can check the model's state next to the popup's own.
    struct Popover {
        const char *button;
        const char *popup;
        const char *title;
        bool (ChatPageModel::*showing)() const;
        bool hasControls;
    };
    for (const Popover &p : {Popover{"home.macStatus", "home.macPopover", "This computer", &ChatPageModel::showingMac, true},
                             Popover{"chat.about", "chat.aboutPopover", "About Marl Chat", &ChatPageModel::showingInfo, false}}) {
        SCOPED_TRACE(p.title);
        QQuickItem *button = ui().item(QString::fromLatin1(p.button));
        QObject *popup = ui().object(QString::fromLatin1(p.popup));
        ASSERT_TRUE(button && popup);
        button->forceActiveFocus(Qt::TabFocusReason);
        ui().keyClick(Qt::Key_Space);
        ASSERT_TRUE(ui().waitFor([&] { return popup->property("opened").toBool(); }));
        EXPECT_TRUE((page().*p.showing)());
        // The parent of the content item is the popup's own item, which also covers its padding.
        // The focus may rest on that item itself before the first Tab, so containment is measured
        // from there.
        QQuickItem *popupItem = popup->property("contentItem").value<QQuickItem *>()->parentItem();
        const auto focus = [&] { return ui().window()->activeFocusItem(); };
        // Asks for the focus anew at each call, as it changes with every key press; no focus at
        // all counts as outside.
        const auto inside = [&] { return focus() && (focus() == popupItem || popupItem->isAncestorOf(focus())); };
        ASSERT_TRUE(ui().waitFor(inside)) << "the focus stayed on " << describe(focus());

        QList<QQuickItem *> stops;
        for (int i = 0; i < 30; ++i) {
            ui().keyClick(Qt::Key_Tab);
            ui().settle();
            ASSERT_TRUE(inside()) << "Tab left the popover at press " << i << " for " << describe(focus()) << " after "
                                  << describe(stops.isEmpty() ? nullptr : stops.last());
            // Meeting a stop a second time means the walk has gone full circle. With two controls
            // A and B the presses land on A, B, A, and the third ends the loop; 30 is only a
            // bound.
            if (stops.contains(focus()))
                break;
            stops.append(focus());
        }
        // The second popover is marked as having no controls, so for it the walk proves only that
        // Tab stays inside.
        if (p.hasControls) {
            EXPECT_GE(stops.size(), 2) << "its controls are Tab stops";
            EXPECT_TRUE(focus()->property("visualFocus").toBool() || focus()->property("activeFocus").toBool());
        }
        ui().grab(QStringLiteral("chat-popover-keyboard-") + QString::fromLatin1(p.popup));
        EXPECT_NE(test::findAccessible(ui().window(), QAccessible::Dialog, QString::fromLatin1(p.title)), nullptr)
            << test::dumpAccessibleTree(ui().window()).toStdString();

        ui().keyClick(Qt::Key_Escape);
        // Waits on "visible" rather than "opened": a closing popup stops counting as opened while
        // its exit transition may still be drawing it.
        ASSERT_TRUE(ui().waitFor([&] { return !popup->property("visible").toBool(); }));
        EXPECT_FALSE((page().*p.showing)());
        EXPECT_TRUE(ui().waitFor([&] { return button->hasActiveFocus(); })) << "the focus is on " << describe(focus());

        // With the mouse the button opens it and a second press on the button closes it.
        ASSERT_TRUE(ui().click(button));
        ASSERT_TRUE(ui().waitFor([&] { return popup->property("opened").toBool(); }));
        // A press on the button is also a press outside the popup, so one click could close it and
        // then open it again. Waiting for it to disappear and then reading the page's flag shows
        // that the click ends with it closed.
        ASSERT_TRUE(ui().click(button));
        EXPECT_TRUE(ui().waitFor([&] { return !popup->property("visible").toBool(); }));
        EXPECT_FALSE((page().*p.showing)());
    }
}

TEST_F(ChatPageViewTest, AChooserAnswerAfterAChatSwitchIsDropped)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    // The context is taken when the chooser opens and handed back with the answer, which lets the
    // page tell whether the answer still belongs to the chat on screen.
    const QVariantMap context = page().beginChoosing();
    ASSERT_FALSE(context.isEmpty());
    store.setDraft(QStringLiteral("Hello"));
    page().submit();
    ASSERT_TRUE(streamToEnd());
    store.newChat();
    // The fixtures macro has to expand to a string literal, because it is joined to the file name
    // at compile time.
    const QString file = QStringLiteral(CHAT_PAGE_FIXTURES "/notes.txt");
    page().chosen({QUrl::fromLocalFile(file)}, context);
    // The result is not checked: the expected case is that no preparation ever starts. The wait is
    // there so that a file wrongly taken would have time to appear in the attachments.
    ui().waitFor([&] { return !store.preparingAttachments(); });
    EXPECT_TRUE(store.attachments().isEmpty());
    // With a fresh context the same file is taken.
    page().chosen({QUrl::fromLocalFile(file)}, page().beginChoosing());
    // Both conditions are needed. Preparation runs asynchronously, so "not preparing" alone could
    // be true before the file has been added.
    ASSERT_TRUE(ui().waitFor([&] { return !store.preparingAttachments() && !store.attachments().isEmpty(); }));
    // A drop without local files is refused.
    EXPECT_FALSE(page().attachFiles({QUrl(QStringLiteral("https://example.com/a.png"))}));
}

TEST_F(ChatPageViewTest, AComputerTaskAwaitingApproval)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    store.setDraft(QStringLiteral("Start a task on my computer"));
    page().submit();
    ASSERT_TRUE(streamToEnd());
    // The page's activity poll reads the task.
    clock.advance(ChatPageModel::activityPoll);
    // The button exists only once the task has been read and its card made, so the lookup may give
    // null and is tested before use. Moving the clock inside the predicate lets timed work go on
    // during the wait.
    ASSERT_TRUE(ui().waitFor([&] {
        clock.advance(std::chrono::milliseconds(50));
        return ui().item(QStringLiteral("chat.task.approve")) && ui().item(QStringLiteral("chat.task.approve"))->isVisible();
    }));
    ui().settle();
    EXPECT_TRUE(visible("chat.task.decision"));
    EXPECT_EQ(text("chat.task.label"), QStringLiteral("Waiting for your review"));
    ui().grab(QStringLiteral("chat-task-awaiting-approval"));
    appearance.set(Appearance::dark);
    ui().settle();
    ui().grab(QStringLiteral("chat-task-awaiting-approval-dark"));
}

TEST_F(ChatPageViewTest, SidebarListsDraftsAndPinnedChats)
{
    ASSERT_TRUE(listening);
    // The scripted service already has a handler for this path, so it is removed before the new
    // one is added.
    service.unroute("GET", QStringLiteral("/v1/chat/threads/page"));
    service.route("GET", QStringLiteral("/v1/chat/threads/page"), [](const RecordedRequest &) {
        // Three chats, one for each case of a row: plain, pinned and with an empty title. The
        // cursor that is not null tells the store that there are more chats, which is why the
        // "more" control is expected.
        return envelope(QJsonObject{
            {QStringLiteral("threads"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("11111111-1111-4111-8111-111111111111")},
                                    {QStringLiteral("title"), QStringLiteral("Trip to Lisbon")}},
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("22222222-2222-4222-8222-222222222222")},
                                    {QStringLiteral("title"), QStringLiteral("Weekly groceries")},
                                    {QStringLiteral("pinned"), true}},
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("33333333-3333-4333-8333-333333333333")},
                                    {QStringLiteral("title"), QStringLiteral("")}}}},
            {QStringLiteral("nextCursor"), QStringLiteral("3")}});
    });
    service.unroute("GET", QStringLiteral("/v1/chat/threads/{id}/messages"));
    service.route("GET", QStringLiteral("/v1/chat/threads/{id}/messages"), [](const RecordedRequest &) { return envelope(QJsonArray{}); });
    ASSERT_TRUE(load());
    // A draft left in a new chat is listed above the service's chats.
    store.setDraft(QStringLiteral("A draft not yet sent"));
    // Choosing another chat leaves the new one with its unsent draft, and that is what turns the
    // draft into an entry in the list.
    store.selectThread(QStringLiteral("11111111-1111-4111-8111-111111111111"));
    ASSERT_TRUE(ui().waitFor([&] { return !store.loadingMessages(); }));
    ui().settle();
    // Three chats from the service and the one local draft.
    ASSERT_EQ(store.allThreads().size(), 4);
    EXPECT_TRUE(store.allThreads().first().id != QStringLiteral("11111111-1111-4111-8111-111111111111"));
    EXPECT_EQ(ui().objects(QStringLiteral("chat.history.pin")).size(), 4u); // one per row, shown on the pinned one
    int shownPins = 0;
    for (QObject *pin : ui().objects(QStringLiteral("chat.history.pin")))
        shownPins += qobject_cast<QQuickItem *>(pin)->isVisible() ? 1 : 0;
    EXPECT_EQ(shownPins, 1);
    EXPECT_TRUE(visible("chat.history.more"));
    ui().grab(QStringLiteral("chat-sidebar"));

    // While a reply is sent the rows and New chat are disabled; search and reload stay.
    page().setShowingHistory(false);
    // With the sidebar hidden, the header offers New chat and search instead.
    ui().settle();
    EXPECT_TRUE(visible("chat.header.newChat"));
    EXPECT_TRUE(visible("chat.header.search"));
    page().setShowingHistory(true);
}

TEST_F(ChatPageViewTest, TheLengthNoticeAndTheSendButton)
{
    ASSERT_TRUE(listening);
    ASSERT_TRUE(load());
    // The limit is inclusive: 4000 characters can be sent, 4001 cannot.
    store.setDraft(QString(4000, QLatin1Char('a')));
    ui().settle();
    EXPECT_FALSE(visible("chat.lengthNotice"));
    EXPECT_TRUE(page().sendEnabled());
    // The character over the limit is a space, which shows that the draft is measured as typed and
    // not after trimming.
    store.setDraft(QString(4000, QLatin1Char('a')) + QLatin1Char(' '));
    ui().settle();
    EXPECT_TRUE(visible("chat.lengthNotice"));
    EXPECT_FALSE(page().sendEnabled());
    // A submit that goes through turns following on, so starting from off lets the later check
    // show that this one was refused before that step.
    page().setFollowingReply(false);
    page().submit();
    EXPECT_FALSE(store.sending()) << "nothing is sent and nothing is cut";
    EXPECT_FALSE(page().followingReply());
    EXPECT_EQ(store.draft().size(), 4001);
}

TEST_F(ChatPageViewTest, AFailedReplyOffersDiscardAndRetryWithTheSameMessage)
{
    ASSERT_TRUE(listening);
    // The failure is set up before the page loads, but only for POST: the list and message reads
    // keep working, so the page reaches its normal state first.
    service.unroute("POST", QStringLiteral("/v1/chat/threads/{id}/messages"));
    service.route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"), [](const RecordedRequest &) {
        return FakeResponse::error(503, QStringLiteral("unavailable"), QStringLiteral("The assistant is busy."));
    });
    ASSERT_TRUE(load());
    store.setDraft(QStringLiteral("Will this fail?"));
    page().submit();
    ASSERT_TRUE(ui().waitFor([&] { return !store.sending(); }));
    ui().settle();
    ASSERT_TRUE(store.error());
    EXPECT_TRUE(visible("chat.errorRow"));
    ASSERT_TRUE(visible("chat.retry"));
    EXPECT_TRUE(visible("chat.discard"));
    ui().grab(QStringLiteral("chat-failed-reply"));

    // Reads the service's record anew at each call and returns the client message id of each
    // posted message, oldest first. Its size is therefore also the number of attempts.
    const auto posts = [&] {
        QStringList ids;
        for (const RecordedRequest &r : service.requests())
            if (r.method == "POST" && r.path.endsWith(QLatin1String("/messages")))
                ids.append(r.json().object().value(QStringLiteral("clientMessageId")).toString());
        return ids;
    };
    // One post only: a failed reply is not sent again until the user asks for it.
    ASSERT_EQ(posts().size(), 1);
    ASSERT_TRUE(ui().click(QStringLiteral("chat.retry")));
    ASSERT_TRUE(ui().waitFor([&] { return posts().size() == 2 && !store.sending(); }));
    // The retry repeats the id of the first attempt, so the two posts can be recognised as one
    // message instead of two.
    EXPECT_EQ(posts()[1], posts()[0]);
    // A missing field reads as an empty string, and two missing ids would be equal, so the check
    // above means something only together with this one.
    EXPECT_FALSE(posts()[0].isEmpty());

    ui().settle();
    ASSERT_TRUE(ui().click(QStringLiteral("chat.discard")));
    ui().settle();
    // Discarding also drops the body kept for a retry, and with it the Retry button.
    EXPECT_FALSE(store.hasRetryBody());
    EXPECT_FALSE(visible("chat.retry"));
}

// Shared by the task's JSON, the routes and the checks; the card appears only if the ids agree
// across them.
const QString kThread = QStringLiteral("44444444-4444-4444-8444-444444444444");
const QString kWorkspaceTask = QStringLiteral("55555555-5555-4555-8555-555555555555");

// A task in the middle of its work: the writing step is completed and the review is running. The
// card's "Working" label and its detail line are checked against this state.
QJsonObject workspaceTaskJson()
{
    const auto step = [](const char *id, const char *kind, const char *role, const char *status, const char *provider,
                         const char *session, const char *title) {
        return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},     {QStringLiteral("kind"), QString::fromLatin1(kind)},
                           {QStringLiteral("role"), QString::fromLatin1(role)}, {QStringLiteral("title"), QString::fromLatin1(title)},
                           {QStringLiteral("provider"), QString::fromLatin1(provider)},
                           {QStringLiteral("sessionId"), QString::fromLatin1(session)},
                           {QStringLiteral("status"), QString::fromLatin1(status)}};
    };
    QJsonObject writer = step("s1", "write", "writer", "completed", "codex", "cx-1", "Write the fix");
    // Only the finished writing step carries a turn, a checkpoint and a patch revision; the
    // running review has none. The task's workspace names this same provider and session.
    writer.insert(QStringLiteral("nativeTurnId"), QStringLiteral("turn-1"));
    writer.insert(QStringLiteral("checkpointId"), QStringLiteral("cp-1"));
    writer.insert(QStringLiteral("patchRevision"), QStringLiteral("r1"));
    return QJsonObject{
        {QStringLiteral("id"), kWorkspaceTask}, {QStringLiteral("threadId"), kThread},
        {QStringLiteral("deviceId"), QStringLiteral("mac1")}, {QStringLiteral("project"), QStringLiteral("/home/ada/code/marl-web")},
        {QStringLiteral("goal"), QStringLiteral("Fix the login redirect loop")}, {QStringLiteral("revision"), 7},
        {QStringLiteral("updatedAt"), 1767225600000.0}, {QStringLiteral("expiresAt"), QJsonValue()},
        {QStringLiteral("status"), QStringLiteral("running")}, {QStringLiteral("control"), QStringLiteral("marl")},
        {QStringLiteral("steps"), QJsonArray{writer, step("s2", "review", "reviewer", "running", "claude", "cl-1", "Review the fix")}},
        {QStringLiteral("actions"), QJsonArray{QStringLiteral("cancel")}},
        {QStringLiteral("workspace"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("codex")}, {QStringLiteral("sessionId"), QStringLiteral("cx-1")}}},
        {QStringLiteral("decision"), QJsonValue()}, {QStringLiteral("completion"), QJsonValue()},
        {QStringLiteral("peerMessages"), QJsonArray{}}};
}

TEST_F(ChatPageViewTest, AWorkspaceTaskCardAndTheInspectorButton)
{
    ASSERT_TRUE(listening);
    // The device's id equals the task's deviceId, which is how the inspector comes to show this
    // computer's name. It is put in the snapshot before the page loads.
    MacDevice mac;
    mac.id = QStringLiteral("mac1");
    mac.name = QStringLiteral("Ada's ThinkPad");
    mac.connected = true;
    MacSnapshot snapshot;
    snapshot.devices = {mac};
    model.putSnapshot(snapshot);
    // The handler is a coroutine, so it takes the request by value, which keeps it alive in the
    // coroutine's frame, and captures nothing, since captures would live in the lambda object and
    // not in the frame.
    model.fakeBackend.onSend = [](test::FakeSessionBackend::Request request) -> QCoro::Task<Result<QByteArray>> {
        EXPECT_TRUE(request.path.contains(kWorkspaceTask)) << request.path.toStdString();
        co_return QJsonDocument(QJsonObject{{QStringLiteral("task"), workspaceTaskJson()}}).toJson();
    };
    service.unroute("GET", QStringLiteral("/v1/chat/threads/page"));
    service.route("GET", QStringLiteral("/v1/chat/threads/page"), [](const RecordedRequest &) {
        return envelope(QJsonObject{{QStringLiteral("threads"), QJsonArray{QJsonObject{{QStringLiteral("id"), kThread},
                                                                                          {QStringLiteral("title"), QStringLiteral("Login loop")}}}},
                                    {QStringLiteral("nextCursor"), QJsonValue()}});
    });
    service.unroute("GET", QStringLiteral("/v1/chat/threads/{id}/messages"));
    service.route("GET", QStringLiteral("/v1/chat/threads/{id}/messages"), [](const RecordedRequest &) {
        // This tool call ties the chat to the task: the message carries only the task's id, and
        // the task itself is then read through the fake backend.
        const QJsonObject call{{QStringLiteral("id"), QStringLiteral("call-1")},
                               {QStringLiteral("activity"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("computer_task")},
                                                                        {QStringLiteral("taskId"), kWorkspaceTask},
                                                                        {QStringLiteral("provider"), QStringLiteral("workspace")}}}};
        return envelope(QJsonArray{
            QJsonObject{{QStringLiteral("id"), QStringLiteral("66666666-6666-4666-8666-666666666661")}, {QStringLiteral("seq"), 1},
                        {QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("kind"), QStringLiteral("text")},
                        {QStringLiteral("status"), QStringLiteral("complete")},
                        {QStringLiteral("content"), QJsonObject{{QStringLiteral("text"), QStringLiteral("Fix the login loop in marl-web")}}}},
            QJsonObject{{QStringLiteral("id"), QStringLiteral("66666666-6666-4666-8666-666666666662")}, {QStringLiteral("seq"), 2},
                        {QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("kind"), QStringLiteral("text")},
                        {QStringLiteral("status"), QStringLiteral("complete")},
                        {QStringLiteral("content"), QJsonObject{{QStringLiteral("text"), QStringLiteral("I started a workspace task for it.")},
                                                                {QStringLiteral("toolCalls"), QJsonArray{call}}}}}});
    });
    // At this width the inspector opens as a popover and not as a column beside the chat, which
    // the checks on the two panels rely on.
    ASSERT_TRUE(load(QSize(1009, 760)));
    store.selectThread(kThread);
    ASSERT_TRUE(ui().waitFor([&] { return store.messages().size() == 2 && !store.loadingMessages(); }));
    // A second wait, because the card's content comes from the separate request for the task,
    // after the messages are already there.
    ASSERT_TRUE(ui().waitFor([&] { return text("workspace.card.title") == QStringLiteral("Fix the login redirect loop"); }));
    ui().settle();
    EXPECT_EQ(text("workspace.card.label"), QStringLiteral("Working"));
    EXPECT_EQ(ui().objects(QStringLiteral("workspace.card.credit")).size(), 2u);
    // Built from the step that is running, not the first one: its provider "claude" by display
    // name, a middle dot, then the step's title.
    EXPECT_EQ(text("workspace.card.detail"), QStringLiteral("Claude Code \u00B7 Review the fix"));
    EXPECT_TRUE(visible("chat.openWorkspace"));
    ui().grab(QStringLiteral("chat-workspace-card"));

    // Opening it: the popover on a narrow page, recorded each time; the label names the project.
    ASSERT_TRUE(ui().click(QStringLiteral("workspace.card.open")));
    // The project's label is the last part of its path: "/home/ada/code/marl-web" gives
    // "marl-web".
    ASSERT_TRUE(ui().waitFor([&] { return page().workspaceProject() == QStringLiteral("marl-web"); }));
    ui().settle();
    EXPECT_TRUE(page().showingWorkspace());
    EXPECT_TRUE(opened("workspace.panel.popover"));
    EXPECT_FALSE(visible("workspace.panel.column"));
    ASSERT_FALSE(model.captured.isEmpty());
    EXPECT_EQ(model.captured.last().event, QStringLiteral("mac_workspace_action"));
    EXPECT_EQ(model.captured.last().properties.value(QStringLiteral("outcome")).toString(), QStringLiteral("selected"));
    // A task is identified by kind, id and provider together, the same three values that the
    // message's activity carries.
    EXPECT_TRUE(page().isCurrentWorkspace(QStringLiteral("computer_task"), kWorkspaceTask, QStringLiteral("workspace")));
    // No terminal target from the stand-in.
    EXPECT_FALSE(visible("workspace.terminal.toggle"));

    // The popover holds the inspector panel on the page's inspection, scope and close action.
    const auto shown = [&](const char *name) -> QQuickItem * {
        // Several objects may have this name, as the same panel can exist in the column and in the
        // popover, so the one that is visible is picked.
        for (QObject *object : ui().objects(QString::fromLatin1(name)))
            if (auto *item = qobject_cast<QQuickItem *>(object); item && item->isVisible())
                return item;
        return nullptr;
    };
    ASSERT_TRUE(ui().waitFor([&] { return shown("workspace.sections") != nullptr; }));
    EXPECT_EQ(shown("workspace.deviceName")->property("text").toString(), QStringLiteral("Ada's ThinkPad"));
    EXPECT_NE(shown("workspace.stopTask"), nullptr);
    ui().grab(QStringLiteral("chat-workspace-popover"));
    ASSERT_TRUE(ui().click(shown("workspace.close")));
    EXPECT_FALSE(page().showingWorkspace());
    // Opened again so that switching chats has something to close; otherwise the last check would
    // hold already.
    page().setShowingWorkspace(true);
    ui().settle();

    // Switching chats closes the inspector and forgets the choice.
    store.newChat();
    ui().settle();
    EXPECT_FALSE(page().showingWorkspace());
}


// Shift+Tab from the composer reaches the newest reply's last control, and the transcript scrolls
// it into view instead of leaving it under the composer.
TEST_F(ChatPageViewTest, ShiftTabFromTheComposerBringsTheReplysLastControlIntoView)
{
    ASSERT_TRUE(listening);
    // A short window: the reply is longer than the transcript shows.
    ASSERT_TRUE(load(QSize(1100, 420)));
    store.setDraft(QStringLiteral("How does the chat work?"));
    page().submit();
    ASSERT_TRUE(streamToEnd());
    clock.advance(std::chrono::milliseconds(150));
    ui().settle();
    QQuickItem *transcript = ui().item(QStringLiteral("chat.transcript"));
    QQuickItem *field = ui().item(QStringLiteral("chat.composerText"));
    ASSERT_TRUE(transcript && field);
    // Read back to the top, as after scrolling up.
    transcript->setProperty("contentY", transcript->property("originY").toReal() - transcript->property("topMargin").toReal());
    // The newest reply's last control is now below the visible part, so giving it focus has to
    // scroll the list.
    ui().settle();
    field->forceActiveFocus(Qt::TabFocusReason);
    // Back past the composer's own buttons.
    QQuickItem *focused = nullptr;
    // The number of composer buttons on the way is not fixed here; the loop stops as soon as the
    // focus is inside the transcript and gives up after 8 presses.
    for (int i = 0; i < 8 && !(focused && transcript->isAncestorOf(focused)); ++i) {
        ui().keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
        ui().settle();
        ui().settle();
        focused = ui().window()->activeFocusItem();
    }
    ASSERT_TRUE(focused && transcript->isAncestorOf(focused)) << (focused ? focused->objectName().toStdString() : std::string("none"));
    // Both rectangles are in scene coordinates so that they can be compared, and contains() asks
    // for the whole control: one half under the composer fails.
    const QRectF shown = transcript->mapRectToScene(QRectF(0, 0, transcript->width(), transcript->height()));
    const QRectF at = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
    EXPECT_TRUE(shown.contains(at)) << focused->objectName().toStdString() << " at y " << at.top() << ".." << at.bottom()
                                    << ", the transcript shows y " << shown.top() << ".." << shown.bottom();
    ui().grab(QStringLiteral("chat-shift-tab-into-reply"));
}

// Each piece of a streamed reply is laid out, and the list for its new height, in the turn it
// arrives: the frame that shows it finds nothing left to place, so a piece that makes the reply
// taller asks for no second frame.
TEST_F(ChatPageViewTest, EachPieceOfAReplyIsLaidOutInTheTurnItArrives)
{
    ASSERT_TRUE(listening);
    // Makes the scripted reply long enough for the counts asserted at the end, and must be set
    // before the message is sent.
    devChat.setReplyLength(900);
    ASSERT_TRUE(load());
    auto *list = qobject_cast<QQuickItem *>(ui().object(QStringLiteral("chat.transcript")));
    ASSERT_TRUE(list);
    store.setDraft(QStringLiteral("How does the chat work?"));
    page().submit();
    ASSERT_TRUE(store.sending());
    ui().settle();

    // What the list holds once the turn that brought a piece is over, before any frame.
    struct Sample {
        // The text says which piece the heights belong to, so that they are never compared with
        // the layout of a later one.
        QString text;
        qreal rowHeight = 0;
        qreal contentHeight = 0;
    };
    // Empty means that no piece has come since the last comparison.
    std::optional<Sample> sample;
    // Finds the newest row by its position in the list and not by its place in the vector, whose
    // order is not that of the conversation. Gives 0 when no row is visible.
    const auto lastRowHeight = [&] {
        const auto shown = bubbles();
        QQuickItem *last = nullptr;
        for (QObject *object : shown) {
            auto *item = qobject_cast<QQuickItem *>(object);
            if (item && item->isVisible() && (!last || item->mapToItem(list, QPointF()).y() > last->mapToItem(list, QPointF()).y()))
                last = item;
        }
        return last ? last->height() : 0.0;
    };
    const auto lastText = [&] { return store.messages().isEmpty() ? QString() : store.messages().last().content.text; };
    // The queued connection runs this after the turn that brought the piece has returned to the
    // event loop; a direct one would measure in the middle of the update. Passing the list as
    // context ends the connection with the list.
    QObject::connect(page().transcript(), &ChatTranscriptModel::lastTextChanged, list, [&] {
        sample = Sample{lastText(), lastRowHeight(), list->property("contentHeight").toReal()};
    }, Qt::QueuedConnection);

    int pieces = 0;
    int taller = 0;
    qreal height = lastRowHeight();
    // Steps the stream as streamToEnd() does, with up to 600 steps or 12 virtual seconds, but
    // renders after every step so that each piece can be compared on its own.
    for (int i = 0; i < 600 && store.sending(); ++i) {
        clock.advance(std::chrono::milliseconds(20));
        ui().waitFor([] { return false; }, std::chrono::milliseconds(2));
        ui().settle();
        // A piece that came after the settle is compared on the next step; the reply's end shows
        // its copy button, which is no piece of text.
        if (!sample || sample->text != lastText() || !store.sending())
            continue;
        ++pieces;
        const qreal now = lastRowHeight();
        if (now > height)
            ++taller;
        height = now;
        // The sample was taken before the frame and "now" is read after it. Exact equality is
        // meant: any difference shows that the frame still had layout to do.
        EXPECT_EQ(sample->rowHeight, now) << "piece " << pieces << ": the reply's row took its height in a frame";
        EXPECT_EQ(sample->contentHeight, list->property("contentHeight").toReal()) << "piece " << pieces << ": the list";
        // Cleared so that a step without a new piece does not compare and count the same one
        // again.
        sample.reset();
    }
    ASSERT_TRUE(ui().waitFor([&] { return !store.sending(); }));
    // The comparisons above run only for pieces that were caught in time, so these two minimums
    // make sure that enough of them ran, and that the row really grew in some.
    EXPECT_GT(pieces, 20);
    EXPECT_GT(taller, 5) << "the reply grows by lines as it streams";
}

} // namespace
} // namespace marl
