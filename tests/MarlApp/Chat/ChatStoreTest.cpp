/*
 * Tests the chat store alone, with a scripted chat in place of the client. Calls the store makes
 * are kept in lists, and the test answers each one when it likes, which lets it put answers late,
 * out of order or after a switch to another chat. After an answer, settle runs the waiting
 * continuations, and the test then reads the store's state and the analytics events it reported.
 * Attachments are the exception: they are prepared on a worker thread, so those tests wait for a
 * condition instead.
 */
#include "Chat/MarlChatStore.h"
#include "ChatTestSupport.h"
#include "Runtime/VirtualClock.h"
#include "ScriptedChat.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace std::chrono_literals;

namespace marl {
namespace {

const QString threadA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString threadB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
const QString taskOne = QStringLiteral("11111111-0000-4000-8000-000000000001");
const QString taskTwo = QStringLiteral("22222222-0000-4000-8000-000000000002");

// A complete assistant text message unless told otherwise. A client id is given just where a test
// needs the stored message to be matched with one that was sent.
MarlChatMessage message(QString id, qint64 seq, QString role = QStringLiteral("assistant"), QString text = QStringLiteral("text"),
                        std::optional<QString> clientId = std::nullopt)
{
    MarlChatMessage m;
    m.id = std::move(id);
    m.seq = seq;
    m.role = std::move(role);
    m.kind = QStringLiteral("text");
    m.status = QStringLiteral("complete");
    m.content.text = std::move(text);
    m.clientMessageId = std::move(clientId);
    return m;
}

// Ids follow the sequence numbers, so page(200, 101) holds m101 to m300. Pages that overlap
// therefore share ids, and merging them can be checked by counting.
QList<MarlChatMessage> page(int count, qint64 firstSeq = 1)
{
    QList<MarlChatMessage> out;
    for (int i = 0; i < count; ++i)
        out.append(message(QStringLiteral("m%1").arg(firstSeq + i), firstSeq + i));
    return out;
}

MarlChatThread storedThread(const QString &id, std::optional<QString> title = std::nullopt)
{
    MarlChatThread t;
    t.id = id;
    t.title = std::move(title);
    return t;
}

MarlChatEvent event(const char *type, std::function<void(MarlChatEvent &)> fill = {})
{
    MarlChatEvent e;
    e.type = QString::fromLatin1(type);
    // An event without extra fields passes no function, and calling an empty std::function would
    // throw.
    if (fill)
        fill(e);
    return e;
}

MarlComputerTaskReference task(const QString &id, const char *provider = "marl")
{
    return {QStringLiteral("computer_task"), id, QString::fromLatin1(provider)};
}

// The call ids are made from the task ids, so the same task in two messages also has the same call
// id.
MarlChatMessage withTasks(QString id, qint64 seq, QList<MarlComputerTaskReference> tasks)
{
    MarlChatMessage m = message(std::move(id), seq);
    for (const auto &t : tasks)
        m.content.toolCalls.append(MarlChatToolCall{QStringLiteral("call-") + t.taskId, t, std::nullopt});
    return m;
}

// Cancelling is offered in every snapshot. withDecision adds the approval "ap-1" and marks the
// task as needing review, so the two agree. The revision is the same text each time and does not
// tell two snapshots apart.
MarlComputerTaskSnapshot snapshot(const MarlComputerTaskReference &ref, MarlComputerTaskSnapshot::Status status, bool withDecision)
{
    MarlComputerTaskSnapshot s;
    s.taskId = ref.taskId;
    s.provider = ref.provider;
    s.status = status;
    s.connected = true;
    s.needsReview = withDecision;
    s.revision = QString(64, QLatin1Char('a'));
    MarlComputerTaskSnapshot::Controls controls;
    controls.cancel = true;
    if (withDecision)
        controls.decision = MarlComputerTaskSnapshot::Controls::Decision{QStringLiteral("ap-1"), QStringLiteral("Open Files"), std::nullopt,
                                                                         QStringList{QStringLiteral("approve"), QStringLiteral("deny")}};
    s.controlsField = Lenient<MarlComputerTaskSnapshot::Controls>{controls};
    return s;
}

struct Captured {
    MacAnalyticsEvent event;
    MacAnalyticsProperties properties;
};

class ChatStoreTest : public ::testing::Test {
protected:
    // Both analytics functions read members of the fixture when they are called. Those members are
    // declared above store, so they exist before it is built and are still there while it is
    // destroyed.
    ChatStoreTest()
        : store(chat, clock,
                MarlChatStore::Analytics{[this] { return analyticsContext; },
                                         [this](MacAnalyticsEvent e, const MacAnalyticsProperties &p) { captured.append({e, p}); }})
    {
    }

    // Opens thread A as a service chat with the given history.
    void openA(QList<MarlChatMessage> history = page(3))
    {
        store.reset(QStringLiteral("user-1"));
        store.select(storedThread(threadA, QStringLiteral("Budget")), false);
        // Expects the first history read of the test, so this helper is meant to be called once,
        // on a fresh fixture. Its ASSERTs leave the helper and not the calling test.
        ASSERT_EQ(chat.messageCalls.size(), 1);
        chat.messageCalls.last()->answer(history);
        settle();
        ASSERT_TRUE(store.historyReady());
    }
    // Runs the events that are waiting right now, which is enough for the continuation of a
    // scripted answer. It does not wait for worker threads.
    void settle() { QCoreApplication::processEvents(); }
    QStringList ids() const
    {
        QStringList out;
        for (const auto &m : store.messages())
            out.append(m.id);
        return out;
    }
    // Collects one property from the captured events of one kind, oldest first, so last() gives
    // the newest. Events of that kind without the property are left out, so the size may be
    // smaller than the number of events.
    QList<MacAnalyticsValue> values(MacAnalyticsEvent e, MacAnalyticsProperty key) const
    {
        QList<MacAnalyticsValue> out;
        for (const Captured &c : captured) {
            if (c.event == e && c.properties.count(key))
                out.append(c.properties.at(key));
        }
        return out;
    }
    // A text file prepared as an attachment (on a worker) for the open chat.
    void attachText(int count = 1)
    {
        QList<MarlChatAttachment::Source> sources;
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("file%1.txt").arg(i));
            // The file is local to the loop body, so it is closed and its text written out before
            // the store's worker opens it.
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("notes");
            sources.append(MarlChatAttachment::File{QUrl::fromLocalFile(path)});
        }
        // Counted first so that the helper also works when something is already attached.
        const qsizetype before = store.attachments().size();
        store.addAttachments(sources, store.attachmentContext());
        ASSERT_TRUE(test::spinUntil([&] { return !store.preparingAttachments(); }));
        ASSERT_EQ(store.attachments().size(), before + count);
    }

    VirtualClock clock;
    test::ScriptedChat chat;
    QUuid analyticsContext = QUuid::createUuid();
    QList<Captured> captured;
    // Declared after the chat, the clock and the analytics members it was given, so it is
    // destroyed before them.
    MarlChatStore store;
    QTemporaryDir dir;
};

TEST_F(ChatStoreTest, GatesBeforeAndAfterAnAccount)
{
    store.setDraft(QStringLiteral("hello"));
    EXPECT_FALSE(store.canSend());
    EXPECT_FALSE(store.canAttach());
    const QString before = store.selectedID();
    store.reset(QStringLiteral("user-1"));
    // An account starts with a fresh chat, so the id changes and text typed before the account is
    // not carried over.
    EXPECT_NE(store.selectedID(), before);
    EXPECT_EQ(store.selectedID(), store.selectedID().toLower());
    EXPECT_EQ(store.draft(), QString());
    struct Case {
        const char *name;
        QString draft;
        bool canSend;
    };
    // One emoji outside the basic plane takes two UTF-16 units, so 2,000 of them are 4,000 units
    // and just fit. The limit counts units and not visible characters.
    const QString emoji = QStringLiteral("\U0001F600");
    const Case cases[] = {
        {"4,000 units", QString(4000, QLatin1Char('a')), true},
        {"4,001 units", QString(4001, QLatin1Char('a')), false},
        {"2,000 emoji", emoji.repeated(2000), true},
        {"blanks", QStringLiteral(" \n \t"), false},
    };
    for (const Case &c : cases) {
        store.setDraft(c.draft);
        EXPECT_EQ(store.canSend(), c.canSend) << c.name;
    }
    // The draft still holds the blanks from the last case, which could not be sent alone.
    attachText();
    EXPECT_TRUE(store.canSend()); // blanks and an attachment
    EXPECT_EQ(store.title(), QStringLiteral("New chat"));
    // Without an account the store goes back to an empty local chat and drops the drafts of the
    // account before.
    store.reset(std::nullopt);
    EXPECT_TRUE(store.historyReady());
    EXPECT_TRUE(store.selectedIsLocal());
    EXPECT_TRUE(store.drafts().isEmpty());
    EXPECT_EQ(store.activity(), MarlChatStore::thinking);
}

TEST_F(ChatStoreTest, DraftsFollowTheChatsTheyBelongTo)
{
    store.reset(QStringLiteral("user-1"));
    const QString first = store.selectedID();
    store.setDraft(QStringLiteral(" \n"));
    store.newChat();
    EXPECT_FALSE(store.drafts().contains(first)); // blanks are not kept
    const QString second = store.selectedID();
    store.setDraft(QStringLiteral("  hello "));
    clock.advance(1s);
    store.newChat();
    ASSERT_TRUE(store.drafts().contains(second));
    EXPECT_TRUE(store.drafts().value(second).local);
    ASSERT_EQ(store.allThreads().size(), 1);
    // The line in the list shows the trimmed text, while the draft keeps its spaces, as the check
    // after the return to it shows.
    EXPECT_EQ(store.allThreads().first().title, QStringLiteral("Draft \u00B7 hello"));

    // The open chat is blank: a new chat takes the user back to the unsent draft.
    store.newChat();
    EXPECT_EQ(store.selectedID(), second);
    EXPECT_EQ(store.draft(), QStringLiteral("  hello "));
    EXPECT_TRUE(store.historyReady());
    // The draft's chat exists on this device alone, so going back to it must not ask the service
    // for a history.
    EXPECT_TRUE(chat.messageCalls.isEmpty());
    // Three calls so far: the first two opened new chats, and the third went back to the draft and
    // is reported as that.
    EXPECT_EQ(values(MacAnalyticsEvent::chatAction, MacAnalyticsProperty::action),
              (QList<MacAnalyticsValue>{MacAnalyticsValue::newChat, MacAnalyticsValue::newChat, MacAnalyticsValue::resumeDraft}));

    // A single blank is not blank: a new id, and the draft that was open is kept.
    store.newChat();
    const QString third = store.selectedID();
    EXPECT_NE(third, second);
    store.setDraft(QStringLiteral(" "));
    store.newChat();
    EXPECT_NE(store.selectedID(), third);
    EXPECT_NE(store.selectedID(), second);
    EXPECT_FALSE(store.drafts().contains(third));

    // A thread page that lists a draft's chat hides the draft line.
    store.refreshThreads(false);
    // The service now lists the id under which the draft was kept, so the chat is no longer a
    // local one.
    chat.threadCalls.last()->answer(MarlChatPage{{storedThread(second, QStringLiteral("Hello"))}, std::nullopt});
    settle();
    for (const auto &t : store.allThreads())
        EXPECT_FALSE(t.title->startsWith(QStringLiteral("Draft"))) << t.title->toStdString();
    EXPECT_FALSE(store.drafts().value(second).local);
}

TEST_F(ChatStoreTest, HistoryMergesTheServiceCopyAndPagesBack)
{
    // The page holds 200 messages, m101 to m300. A full page means there may be more before it.
    openA(page(200, 101));
    EXPECT_TRUE(store.hasOlder());
    EXPECT_FALSE(store.selectedIsLocal());
    EXPECT_EQ(store.title(), QStringLiteral("Budget"));

    store.refreshMessages(true);
    // Older messages are asked for from the lowest sequence number shown, which is 101.
    ASSERT_EQ(chat.messageCalls.last()->before, 101);
    // 199 messages, of which m101 to m199 are already shown.
    chat.messageCalls.last()->answer(page(199, 1));
    settle();
    // 200 shown plus 199 read, less the 99 that are in both, makes 300.
    EXPECT_EQ(store.messages().size(), 300);
    EXPECT_EQ(store.messages().first().id, QStringLiteral("m1"));
    // 199 is less than a full page, so the beginning of the chat has been reached.
    EXPECT_FALSE(store.hasOlder());
    // A newest page after an older one keeps the older messages and hasOlder.
    store.refreshMessages(false);
    // A full page of m102 to m301. Taken alone it would say that older messages exist, but the
    // store has already read back to m1 and must keep that knowledge.
    chat.messageCalls.last()->answer(page(200, 102));
    settle();
    EXPECT_EQ(store.messages().first().id, QStringLiteral("m1"));
    EXPECT_FALSE(store.hasOlder());

}

TEST_F(ChatStoreTest, TheServiceCopyReplacesThePendingOne)
{
    // One short of a full page, so that the single message added later makes exactly 200.
    openA(page(199));
    EXPECT_FALSE(store.hasOlder());
    store.setDraft(QStringLiteral("hi"));
    store.send();
    const QString clientId = chat.sentBodies.last().clientMessageId;
    chat.streamCalls.last()->answer(failUser(QStringLiteral("Marl could not finish this reply.")));
    settle();
    // The message stays on screen under its local id after the send has failed.
    ASSERT_TRUE(store.messages().last().isLocal());
    // A failed send reads the history again, and this answers that read. The stored message has
    // another id, so the client message id is the one thing that ties it to the local copy;
    // without the match the text would show twice.
    chat.messageCalls.last()->answer(page(199) + QList<MarlChatMessage>{message(QStringLiteral("u-200"), 200, QStringLiteral("user"),
                                                                                 QStringLiteral("hi"), clientId)});
    settle();
    EXPECT_EQ(store.messages().last().id, QStringLiteral("u-200"));
    EXPECT_EQ(std::count_if(store.messages().cbegin(), store.messages().cend(), [](const auto &m) { return m.isLocal(); }), 0);
    // With u-200 the page holds 200 messages and counts as full.
    EXPECT_TRUE(store.hasOlder());
    // The failed send stays offered until the reply shows up complete.
    EXPECT_TRUE(store.retryBody());
}

// A send whose answer was lost is done once the page shows it answered, whatever id the reply has.
TEST(ChatStoreAnswered, TheUsersMessageFollowedByAWholeReply)
{
    const QString sent = QStringLiteral("client-1");
    const auto user = [](QString id, qint64 seq, std::optional<QString> client) {
        return message(std::move(id), seq, QStringLiteral("user"), QStringLiteral("hi"), std::move(client));
    };
    // A reply that has begun but is not complete; it must not count as an answer.
    auto streaming = message(QStringLiteral("a-2"), 2);
    streaming.status = QStringLiteral("streaming");
    struct Case {
        const char *name;
        QList<MarlChatMessage> page;
        bool answered;
    };
    // The search must stop at the next message of the user. With u-1, u-2 and a-3 the reply
    // belongs to u-2, so u-1 still counts as unanswered although a whole reply comes later on the
    // page.
    const Case cases[] = {
        {"not on the page", {message(QStringLiteral("a-0"), 0)}, false},
        {"no reply yet", {user(QStringLiteral("u-1"), 1, sent)}, false},
        {"whole reply", {user(QStringLiteral("u-1"), 1, sent), message(QStringLiteral("a-2"), 2)}, true},
        {"reply still streaming", {user(QStringLiteral("u-1"), 1, sent), streaming}, false},
        {"a later question's reply", {user(QStringLiteral("u-1"), 1, sent), user(QStringLiteral("u-2"), 2, QStringLiteral("client-2")),
                                      message(QStringLiteral("a-3"), 3)}, false},
        {"another message's id", {user(QStringLiteral("u-1"), 1, QStringLiteral("client-2")), message(QStringLiteral("a-2"), 2)}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarlChatStore::answeredOnPage(c.page, sent), c.answered) << c.name;
}

TEST_F(ChatStoreTest, GoneChatsAndFailedLoads)
{
    struct Case {
        const char *name;
        Error error;
        bool gone;
        const char *text;
    };
    // 403, 404 and 410 mean that the chat is gone, and the service's message is shown as it came.
    // Status 0 means that no answer was had: the chat may well exist, so it stays open, and the
    // store uses its own text in place of "x".
    const Case cases[] = {
        {"403", BackendError{403, std::nullopt, QStringLiteral("This account cannot open this chat.")}, true, "This account cannot open this chat."},
        {"410", BackendError{410, std::nullopt, QStringLiteral("Closed.")}, true, "Closed."},
        {"404", BackendError{404, std::nullopt, QStringLiteral("Missing.")}, true, "Missing."},
        {"offline", BackendError{0, QStringLiteral("network"), QStringLiteral("x")}, false, "Could not reach Marl. Check your connection."},
        {"time-out", BackendError{0, QStringLiteral("timeout"), QStringLiteral("x")}, false,
         "Marl stopped responding. Refresh this chat before trying again."},
    };
    for (const Case &c : cases) {
        store.reset(QStringLiteral("user-1"));
        chat.messageCalls.clear();
        store.select(storedThread(threadA), false);
        // Typed while the history is still loading, so the failure arrives with words that could
        // be lost.
        store.setDraft(QStringLiteral("kept?"));
        chat.messageCalls.last()->answer(fail(c.error));
        settle();
        // Nothing typed is lost: a gone chat's words move to a new chat, which says why.
        EXPECT_EQ(store.draft(), QStringLiteral("kept?")) << c.name;
        EXPECT_EQ(store.selectedID() != threadA, c.gone) << c.name;
        EXPECT_EQ(store.error(), c.gone ? MarlChatStore::chatGoneMovedDraft : QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(store.historyReady(), c.gone) << c.name; // the new chat is ready to send from
        if (c.gone) {
            // Nothing typed: the chat just says it is gone.
            store.select(storedThread(threadA), false);
            chat.messageCalls.last()->answer(fail(c.error));
            settle();
            EXPECT_EQ(store.selectedID(), threadA) << c.name;
            EXPECT_EQ(store.error(), QString::fromUtf8(c.text)) << c.name;
            // The history stays not ready, unlike in the new chat above.
            EXPECT_FALSE(store.historyReady()) << c.name;
        }
        if (!c.gone) {
            // The next load that works opens the chat.
            store.refreshMessages(false);
            chat.messageCalls.last()->answer(page(2));
            settle();
            EXPECT_TRUE(store.historyReady()) << c.name;
            EXPECT_FALSE(store.error()) << c.name;
        }
    }
}

TEST_F(ChatStoreTest, LateAnswersChangeNothing)
{
    store.reset(QStringLiteral("user-1"));
    store.select(storedThread(threadA), false);
    // Keeping the call lets the test answer it after the store has moved on to another chat.
    auto late = chat.messageCalls.last();
    store.select(storedThread(threadB), false);
    EXPECT_TRUE(store.loadingMessages());
    // Five messages for chat A arrive while B is open. They must neither appear in B nor end B's
    // loading state.
    late->answer(page(5));
    settle();
    EXPECT_TRUE(store.messages().isEmpty());
    EXPECT_TRUE(store.loadingMessages()); // B's load still owns the flag
    chat.messageCalls.last()->answer(page(1));
    settle();
    EXPECT_FALSE(store.loadingMessages());
    EXPECT_EQ(ids(), QStringList{QStringLiteral("m1")});

    // A history answer that arrives after a send began.
    store.refreshMessages(false);
    auto beforeSend = chat.messageCalls.last();
    store.setDraft(QStringLiteral("now"));
    store.send();
    // Sending takes over from the running read, so the loading state ends at once and not when the
    // old answer comes in.
    EXPECT_FALSE(store.loadingMessages());
    // If this were accepted, the nine messages would replace or surround the pending one.
    beforeSend->answer(page(9));
    settle();
    EXPECT_EQ(store.messages().size(), 2); // m1 and the pending message
    EXPECT_TRUE(store.sending());
    // Ends the send so that the next part starts from a store at rest.
    store.stop();

    // A thread page answered after an account change.
    store.refreshThreads(false);
    auto pageCall = chat.threadCalls.last();
    // The page asked for by the first account must not fill the list of the second, nor leave its
    // cursor behind.
    store.reset(QStringLiteral("user-2"));
    pageCall->answer(MarlChatPage{{storedThread(threadA)}, QStringLiteral("next")});
    settle();
    EXPECT_TRUE(store.serverThreads().isEmpty());
    EXPECT_FALSE(store.nextCursor());
    EXPECT_FALSE(store.loadingThreads());
}

TEST_F(ChatStoreTest, SendStreamsTheReplyAndRecordsOneResult)
{
    openA();
    // Given in upper case to show that the body carries the device id in lower case.
    store.currentDeviceID = [] { return std::optional<QString>(QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678")); };
    store.setDraft(QStringLiteral("  What changed?  "));
    store.send();
    ASSERT_EQ(chat.streamCalls.size(), 1);
    const MarlChatSend body = chat.sentBodies.last();
    EXPECT_EQ(body.text, QStringLiteral("What changed?"));
    EXPECT_EQ(body.clientContext.deviceId, QStringLiteral("abcdef01-2345-4678-9abc-def012345678"));
    EXPECT_TRUE(store.sending());
    EXPECT_EQ(store.draft(), QString());
    // Until the reply begins, the last message is the user's own, waiting for the service to
    // confirm it.
    EXPECT_EQ(store.messages().last().status, QStringLiteral("pending"));

    // The function the store passed to the chat. Calling it here plays the part of the stream
    // delivering events one by one.
    auto &receive = chat.streamCalls.last()->receive;
    // Gives the pending message its stored id. No id comes for the reply, so the store has to make
    // one, which is checked below to be in lower case.
    receive(event("start", [](MarlChatEvent &e) { e.userMessageId = QStringLiteral("u-1"); }));
    // An empty label must not blank the activity line, so the default text stays.
    receive(event("status", [](MarlChatEvent &e) { e.label = QString(); }));
    EXPECT_EQ(store.activity(), MarlChatStore::thinking);
    receive(event("status", [](MarlChatEvent &e) {
        e.label = QStringLiteral("Looking");
        e.toolCallId = QStringLiteral("c1");
        e.activity = task(taskOne);
    }));
    // The same tool call again with another task. It must add no second entry and must not replace
    // the first task. It has no label either, so "Looking" stays.
    receive(event("status", [](MarlChatEvent &e) {
        e.toolCallId = QStringLiteral("c1");
        e.activity = task(taskTwo);
    }));
    receive(event("delta", [](MarlChatEvent &e) { e.text = QStringLiteral("Two "); }));
    receive(event("delta", [](MarlChatEvent &e) { e.text = QStringLiteral("files."); }));
    receive(event("done"));
    EXPECT_EQ(store.activity(), QStringLiteral("Looking"));
    const MarlChatMessage &user = store.messages().at(store.messages().size() - 2);
    EXPECT_EQ(user.id, QStringLiteral("u-1"));
    EXPECT_EQ(user.status, QStringLiteral("complete"));
    const MarlChatMessage &reply = store.messages().last();
    EXPECT_EQ(reply.id, reply.id.toLower());
    EXPECT_EQ(reply.content.text, QStringLiteral("Two files."));
    EXPECT_EQ(reply.status, QStringLiteral("complete"));
    ASSERT_EQ(reply.content.toolCalls.size(), 1);
    EXPECT_EQ(reply.content.toolCalls.first().activity, task(taskOne)); // the first reference stays

    // The only time that passes between sending and the answer, so the reported duration is 6 s.
    clock.advance(6s);
    chat.streamCalls.last()->answer(Result<>());
    settle();
    EXPECT_FALSE(store.sending());
    EXPECT_FALSE(store.retryBody());
    ASSERT_FALSE(chat.messageCalls.isEmpty()); // the history is read again
    // Each list is compared whole, so one start and one result were reported and no more.
    EXPECT_EQ(values(MacAnalyticsEvent::chatSendStarted, MacAnalyticsProperty::attachmentCount), QList<MacAnalyticsValue>{MacAnalyticsValue::zero});
    EXPECT_EQ(values(MacAnalyticsEvent::chatSendResult, MacAnalyticsProperty::outcome), QList<MacAnalyticsValue>{MacAnalyticsValue::completed});
    EXPECT_EQ(values(MacAnalyticsEvent::chatSendResult, MacAnalyticsProperty::duration), QList<MacAnalyticsValue>{MacAnalyticsValue::duration(6)});
}

TEST_F(ChatStoreTest, FailedSendsOfferRetryAndDiscard)
{
    openA();
    store.setDraft(QStringLiteral("hello"));
    store.send();
    // The id gives the store a placeholder reply, r-1, which the retry will have to clear away.
    chat.streamCalls.last()->receive(event("start", [](MarlChatEvent &e) { e.assistantMessageId = QStringLiteral("r-1"); }));
    chat.streamCalls.last()->answer(fail(BackendError{429, std::nullopt, QStringLiteral("Too many requests. Wait a moment, then try again.")}));
    settle();
    ASSERT_TRUE(store.retryBody());
    EXPECT_EQ(store.error(), QStringLiteral("Too many requests. Wait a moment, then try again."));
    EXPECT_EQ(values(MacAnalyticsEvent::chatSendResult, MacAnalyticsProperty::reason), QList<MacAnalyticsValue>{MacAnalyticsValue::rateLimited});
    EXPECT_FALSE(store.canSend());
    EXPECT_TRUE(store.canRetry());
    const QString clientId = store.retryBody()->clientMessageId;

    store.retry();
    ASSERT_EQ(chat.sentBodies.size(), 2);
    // The retry goes out under the same client message id, so both attempts count as one message
    // and a stored copy can be matched with either.
    EXPECT_EQ(chat.sentBodies.last().clientMessageId, clientId);
    EXPECT_EQ(values(MacAnalyticsEvent::chatSendStarted, MacAnalyticsProperty::action).last(), MacAnalyticsValue::retry);
    // The next start removes the old placeholder reply.
    chat.streamCalls.last()->receive(event("start", [](MarlChatEvent &e) { e.assistantMessageId = QStringLiteral("r-2"); }));
    EXPECT_FALSE(ids().contains(QStringLiteral("r-1")));
    chat.streamCalls.last()->answer(failUser(QStringLiteral("The reply was interrupted. Refresh this chat before sending again.")));
    settle();
    ASSERT_EQ(chat.messageCalls.size(), 3); // opening, and after each failed attempt
    // The stored message has the same text but no client id, so nothing ties it to the local copy.
    chat.messageCalls.last()->answer(page(3) + QList<MarlChatMessage>{message(QStringLiteral("u-stored"), 4, QStringLiteral("user"), QStringLiteral("hello"))});
    settle();

    // Discard removes only the local copies.
    store.discardFailedReply();
    EXPECT_FALSE(store.retryBody());
    EXPECT_TRUE(ids().contains(QStringLiteral("u-stored")));
    for (const auto &m : store.messages())
        EXPECT_FALSE(m.isLocal()) << m.id.toStdString();
    // One result for each of the two attempts; discarding adds none.
    EXPECT_EQ(values(MacAnalyticsEvent::chatSendResult, MacAnalyticsProperty::outcome).size(), 2);
    EXPECT_EQ(values(MacAnalyticsEvent::chatAction, MacAnalyticsProperty::action).last(), MacAnalyticsValue::discardReply);
}

TEST_F(ChatStoreTest, StopDropsTheRestOfTheStream)
{
    openA();
    store.setDraft(QStringLiteral("long answer please"));
    store.send();
    // Kept so that events and an answer can still arrive after the stop.
    auto call = chat.streamCalls.last();
    call->receive(event("start", [](MarlChatEvent &e) { e.assistantMessageId = QStringLiteral("r-1"); }));
    call->receive(event("delta", [](MarlChatEvent &e) { e.text = QStringLiteral("Part"); }));
    store.stop();
    // The store has to drop this itself: cancelling asks the call to end, but something already on
    // its way can still arrive.
    call->receive(event("delta", [](MarlChatEvent &e) { e.text = QStringLiteral(" more"); }));
    call->answer(Result<>());
    settle();
    EXPECT_EQ(store.messages().last().content.text, QStringLiteral("Part"));
    EXPECT_EQ(store.messages().last().status, QStringLiteral("interrupted"));
    EXPECT_EQ(store.error(), MarlChatStore::stoppedReply);
    // A stop was the user's wish and not a failure, so no retry is offered.
    EXPECT_FALSE(store.retryBody());
    EXPECT_TRUE(call->token.isCancelled());
    // The successful answer that came after the stop adds no second result.
    EXPECT_EQ(values(MacAnalyticsEvent::chatSendResult, MacAnalyticsProperty::outcome), QList<MacAnalyticsValue>{MacAnalyticsValue::cancelled});
}

TEST_F(ChatStoreTest, AttachmentBatches)
{
    store.reset(QStringLiteral("user-1"));
    attachText(2);
    QList<MarlChatAttachment::Source> two{MarlChatAttachment::File{QUrl::fromLocalFile(dir.filePath(QStringLiteral("file0.txt")))},
                                          MarlChatAttachment::File{QUrl::fromLocalFile(dir.filePath(QStringLiteral("file1.txt")))}};
    // 2 attached and 2 more make 4, which is over the limit. The whole batch is refused at once,
    // before any preparation starts, and not cut down to what would fit.
    store.addAttachments(two, store.attachmentContext());
    EXPECT_FALSE(store.preparingAttachments());
    EXPECT_EQ(store.attachmentError(), MarlChatStore::attachmentLimit);
    EXPECT_EQ(values(MacAnalyticsEvent::chatAttachmentResult, MacAnalyticsProperty::outcome).last(), MacAnalyticsValue::limitReached);

    store.removeAttachment(store.attachments().first().id);
    const QString docx = dir.filePath(QStringLiteral("a.docx"));
    // Creates the file, so the error that follows is about its type and not about a missing file.
    QFile(docx).open(QIODevice::WriteOnly);
    // 1 attached and 2 more make 3, which the limit allows, so this batch does get prepared. One
    // unsuitable file fails all of it: file0.txt is not attached either, and the count stays at 1.
    store.addAttachments({two.first(), MarlChatAttachment::File{QUrl::fromLocalFile(docx)}}, store.attachmentContext());
    ASSERT_TRUE(test::spinUntil([&] { return !store.preparingAttachments(); }));
    EXPECT_EQ(store.attachments().size(), 1);
    EXPECT_EQ(store.attachmentError(), QStringLiteral("Choose an image, PDF, TXT, Markdown, or CSV file."));

    // Another chat opened while a preparation runs: its result is dropped. The one worker is held
    // busy so the preparation cannot finish before the switch.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The pool is shared by the whole process, so its size is remembered and put back afterwards.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore gate;
    // Takes the single worker and holds it, so the preparation started next has to queue behind
    // it.
    pool->start([&gate] { gate.acquire(); });
    store.addAttachments({two.first()}, store.attachmentContext());
    EXPECT_TRUE(store.preparingAttachments());
    store.newChat();
    EXPECT_FALSE(store.preparingAttachments());
    // Must come before waitForDone, which would otherwise wait for a worker that is itself waiting
    // for the gate.
    gate.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    // The condition stays false, so this runs for the full 100 ms and gives a late result time to
    // show up.
    test::spinUntil([] { return false; }, 100ms);
    EXPECT_TRUE(store.attachments().isEmpty());

    const qsizetype events = captured.size();
    store.removeAttachment(QStringLiteral("missing"));
    // Removing an attachment that is not there reports nothing.
    EXPECT_EQ(captured.size(), events);
    EXPECT_FALSE(store.attachmentError());
}

TEST_F(ChatStoreTest, NotePreviews)
{
    openA();
    MarlSavedNote note;
    note.title = QStringLiteral("Weekly review");
    store.previewNote(QStringLiteral("n1"));
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("n1")).state, MarlNotePreview::State::loading);
    chat.noteCalls.last()->answer(std::optional(note));
    settle();
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("n1")), MarlNotePreview::loaded(note));

    store.previewNote(QStringLiteral("n1"));
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("n1")).state, MarlNotePreview::State::loaded); // kept while reading
    chat.noteCalls.last()->answer(fail(BackendError{500, std::nullopt, QStringLiteral("x")}));
    settle();
    // After a failed second read the note already shown is kept and marked as stale.
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("n1")), MarlNotePreview::stale(note));
    store.previewNote(QStringLiteral("n1"));
    chat.noteCalls.last()->answer(fail(BackendError{401, std::nullopt, QStringLiteral("x")}));
    settle();
    // A 401 is treated differently from the 500 above: the note is taken away, and the preview
    // ends as failed.
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("n1")), MarlNotePreview::failed());

    // Two quick reads: only the second writes.
    store.previewNote(QStringLiteral("n2"));
    auto first = chat.noteCalls.last();
    store.previewNote(QStringLiteral("n2"));
    first->answer(std::optional(note));
    settle();
    // The first read returned a note, but a newer read of the same id has taken its place, so the
    // state still waits for that one.
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("n2")).state, MarlNotePreview::State::loading);
    // An empty answer is a read that worked and found no note, hence unavailable and not failed.
    chat.noteCalls.last()->answer(std::optional<MarlSavedNote>());
    settle();
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("n2")), MarlNotePreview::unavailable());

    // The card goes away during its first read: nothing stays behind.
    CancelSource card;
    store.previewNote(QStringLiteral("n3"), card.token());
    card.cancel();
    // A usable note arrives after the cancel. Neither it nor the loading entry may remain, or a
    // card opened later would find a state that no read will finish.
    chat.noteCalls.last()->answer(std::optional(note));
    settle();
    EXPECT_FALSE(store.notePreviews().contains(QStringLiteral("n3")));
}

TEST_F(ChatStoreTest, ChoosingANoteSendsIt)
{
    MarlChatMessage offer = message(QStringLiteral("m9"), 9);
    MarlChatNoteReference weekly;
    weekly.id = QStringLiteral("note-weekly");
    weekly.title = QStringLiteral("Weekly review");
    offer.content.noteChoices = {weekly};
    openA({offer});
    store.setDraft(QStringLiteral("typed"));
    // The same id with another title. It is not among the offered choices, so a match by id alone
    // is not enough and nothing is sent.
    MarlChatNoteReference other = weekly;
    other.title = QStringLiteral("Other");
    store.choose(other);
    EXPECT_TRUE(chat.sentBodies.isEmpty());
    store.choose(weekly);
    ASSERT_EQ(chat.sentBodies.size(), 1);
    EXPECT_EQ(chat.sentBodies.last().text, QStringLiteral("Use \"Weekly review\""));
    EXPECT_EQ(chat.sentBodies.last().note, MarlChatSend::NoteSelection{QStringLiteral("note-weekly")});
    // The message text is made from the note's title, so what the user was typing is left alone.
    EXPECT_EQ(store.draft(), QStringLiteral("typed"));
    EXPECT_FALSE(store.canChoose());
}

TEST_F(ChatStoreTest, TaskActivityPollsOneTaskAtATime)
{
    // The tasks of the newest message come first. taskTwo is in both messages and is listed once,
    // and the task of the "workspace" provider is left out.
    openA({withTasks(QStringLiteral("old"), 1, {task(taskTwo)}),
           withTasks(QStringLiteral("new"), 2, {task(taskOne), task(taskTwo), task(taskOne, "workspace")})});
    EXPECT_EQ(store.openChatTasks(), (QList<MarlComputerTaskReference>{task(taskOne), task(taskTwo)}));
    store.refreshTaskActivity();
    ASSERT_EQ(chat.activityCalls.size(), 1);
    EXPECT_EQ(chat.activityCalls.last()->argument, taskOne);
    store.refreshTaskActivity(); // one read at a time
    EXPECT_EQ(chat.activityCalls.size(), 1);
    chat.activityCalls.last()->answer(snapshot(task(taskOne), MarlComputerTaskSnapshot::Status::running, false));
    settle();
    clock.advance(1s);
    store.refreshTaskActivity();
    // taskOne has just been read, so the turn passes to the other task.
    EXPECT_EQ(chat.activityCalls.last()->argument, taskTwo);
    chat.activityCalls.last()->answer(fail(BackendError{500, std::nullopt, QStringLiteral("x")}));
    settle();
    // The feed shows its own text for a failed read and not the service's "x".
    EXPECT_EQ(store.taskFeeds().value(task(taskTwo).id()).error, MarlComputerTaskFeed::readError);
    // Asking for this task by name does not help: its provider is not one the store reads, so the
    // number of calls stays at 2.
    store.refreshTaskActivity(task(taskOne, "workspace"));
    EXPECT_EQ(chat.activityCalls.size(), 2);
}

TEST_F(ChatStoreTest, AControlEndsItsBusyStateEvenWhenASendBegins)
{
    openA({withTasks(QStringLiteral("m1"), 1, {task(taskOne)})});
    store.refreshTaskActivity();
    chat.activityCalls.last()->answer(snapshot(task(taskOne), MarlComputerTaskSnapshot::Status::running, true));
    settle();
    const auto approve = MarlComputerTaskAction::decision(QStringLiteral("ap-1"), MarlComputerTaskAction::Choice::approve);

    // Answered elsewhere meanwhile: the re-read shows the decision gone and nothing is sent.
    store.controlTask(task(taskOne), approve);
    EXPECT_TRUE(store.taskControlBusy());
    chat.activityCalls.last()->answer(snapshot(task(taskOne), MarlComputerTaskSnapshot::Status::running, false));
    settle();
    EXPECT_FALSE(store.taskControlBusy());
    EXPECT_TRUE(chat.controlCalls.isEmpty());
    EXPECT_EQ(store.taskControlErrors().value(task(taskOne).id()), MarlChatStore::requestChanged);
    EXPECT_EQ(values(MacAnalyticsEvent::taskControlResult, MacAnalyticsProperty::outcome), QList<MacAnalyticsValue>{MacAnalyticsValue::changed});

    // Brings the decision back into the feed, so that the second attempt starts where the first
    // one did.
    store.refreshTaskActivity(task(taskOne));
    chat.activityCalls.last()->answer(snapshot(task(taskOne), MarlComputerTaskSnapshot::Status::running, true));
    settle();
    store.controlTask(task(taskOne), approve);
    // This time the read still offers ap-1, so the control goes out.
    chat.activityCalls.last()->answer(snapshot(task(taskOne), MarlComputerTaskSnapshot::Status::running, true));
    settle();
    ASSERT_EQ(chat.controlCalls.size(), 1);
    // A send begins while the control is in flight.
    store.setDraft(QStringLiteral("and then?"));
    // Sending makes the control's answer out of date. The busy state must end all the same, or the
    // card would stay locked.
    store.send();
    chat.controlCalls.last()->answer(Result<>());
    settle();
    EXPECT_FALSE(store.taskControlBusy());
    // Its outcome belonged to the chat as it was: nothing is reported or read.
    EXPECT_EQ(values(MacAnalyticsEvent::taskControlResult, MacAnalyticsProperty::outcome).size(), 1);
    const qsizetype reads = chat.activityCalls.size();
    store.refreshTaskActivity(task(taskOne));
    // A new read can start, so the interrupted control has left nothing behind that blocks the
    // feed.
    EXPECT_EQ(chat.activityCalls.size(), reads + 1);
}

} // namespace
} // namespace marl
