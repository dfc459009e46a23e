/*
 * Plays one long conversation through the real store, client and backend against the development
 * chat served by the fake service. Each step sends something, waits for the store to come to rest
 * and then reads its state, and later steps build on the messages of earlier ones. The message
 * count near the end depends on every send before it, so adding or removing a step changes it.
 */
#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatStore.h"
#include "ChatTestSupport.h"
#include "DevChat.h"
#include "Environment/BackendClient.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

namespace marl {
namespace {

// The store on the real client against the development service's chat: what `./marl run --dev`
// shows when the user chats.
class ChatDevServiceTest : public ::testing::Test {
protected:
    // The same order rule as in any such fixture: the service must be listening before the backend
    // asks for its address, and the store comes last because it holds the client and the clock.
    ChatDevServiceTest()
        : backend(
              [this] {
                  AppEnvironment env;
                  env.apiBaseURL = service.baseUrl();
                  return env;
              }(),
              credentials, nam, QStringLiteral("2.0.1"), clock),
          client(backend), store(client, clock, {})
    {
        // The test does not advance the clock, so the replies are set to come without a pause
        // before the first one is asked for.
        devChat.setPace(0);
    }

    void waitForReply()
    {
        // A finished send is followed by reads of the history and the thread list, so sending
        // alone would turn false too early. A failure here leaves this helper but not the test
        // that called it.
        ASSERT_TRUE(test::spinUntil([&] {
            return !store.sending() && !store.loadingMessages() && !store.pollingMessages() && !store.loadingThreads() && !store.pollingThreads();
        }));
    }

    VirtualClock clock;
    FakeService service{clock};
    bool listening = service.listen();
    // Any request with an Authorization header belongs to one fixed account, and one without it
    // has no account. The header's value is not looked at.
    DevChat devChat{service, [](const RecordedRequest &r) -> std::optional<QString> {
                        if (r.header("Authorization").isEmpty())
                            return std::nullopt;
                        return QStringLiteral("dev-account");
                    }};
    test::ChatCredentials credentials;
    QNetworkAccessManager nam;
    BackendClient backend;
    MarlChatClient client;
    MarlChatStore store;
};

TEST_F(ChatDevServiceTest, ChatsWithNotesAndAComputerTask)
{
    ASSERT_TRUE(listening);
    // The store needs an account before it loads or sends anything.
    store.reset(QStringLiteral("dev-account"));
    QCoro::waitFor(store.refreshThreads(false));
    ASSERT_EQ(store.serverThreads().size(), 1);
    EXPECT_EQ(store.serverThreads().first().displayTitle(), QStringLiteral("Welcome to Marl"));

    // A new chat with a Markdown reply and its sources.
    store.newChat();
    store.setDraft(QStringLiteral("How does the chat work?"));
    store.send();
    waitForReply();
    ASSERT_FALSE(store.error()) << store.error()->toStdString();
    ASSERT_GE(store.messages().size(), 2);
    const MarlChatMessage reply = store.messages().last();
    EXPECT_EQ(reply.status, QStringLiteral("complete"));
    EXPECT_TRUE(reply.content.text.contains(QStringLiteral("```sh")));
    EXPECT_EQ(reply.content.sources.size(), 2);
    // The chat began as a local one; after the reply the service knows it, lists it first and uses
    // the id the store had already chosen.
    EXPECT_FALSE(store.selectedIsLocal());
    EXPECT_EQ(store.serverThreads().first().id, store.selectedID());
    EXPECT_EQ(store.title(), QStringLiteral("How does the chat work?"));

    // Saved notes: a choice, then the chosen note.
    store.setDraft(QStringLiteral("Find my notes"));
    store.send();
    waitForReply();
    ASSERT_EQ(store.messages().last().content.noteChoices.size(), 3);
    // Choosing a note sends a message of its own, so there is a second reply to wait for.
    store.choose(store.messages().last().content.noteChoices.first());
    waitForReply();
    ASSERT_TRUE(store.messages().last().content.noteReference);
    EXPECT_EQ(store.messages().last().savedNotesToOpen().size(), 1);
    QCoro::waitFor(store.previewNote(QStringLiteral("note-weekly")));
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("note-weekly")).state, MarlNotePreview::State::loaded);
    // A note that does not exist ends as unavailable, which is a different state from a read that
    // failed.
    QCoro::waitFor(store.previewNote(QStringLiteral("note-gone")));
    EXPECT_EQ(store.notePreviews().value(QStringLiteral("note-gone")).state, MarlNotePreview::State::unavailable);

    // A computer task that waits for approval, approved from its card.
    store.setDraft(QStringLiteral("Run a task on my computer"));
    store.send();
    waitForReply();
    const QList<MarlComputerTaskReference> tasks = store.openChatTasks();
    ASSERT_EQ(tasks.size(), 1);
    QCoro::waitFor(store.refreshTaskActivity());
    const auto waiting = store.taskFeeds().value(tasks.first().id());
    ASSERT_TRUE(waiting.snapshot);
    EXPECT_EQ(waiting.label(), QStringLiteral("Waiting for your review"));
    // The approval id is taken from what the service reported, as the card would do it. The ASSERT
    // on the snapshot above guards this access.
    const QString approval = waiting.snapshot->controls()->decision->approvalId;
    QCoro::waitFor(store.controlTask(tasks.first(), MarlComputerTaskAction::decision(approval, MarlComputerTaskAction::Choice::approve)));
    EXPECT_FALSE(store.taskControlBusy());
    // The test asks for no further read, so the control call itself must have brought the feed up
    // to date.
    EXPECT_EQ(store.taskFeeds().value(tasks.first().id()).label(), QStringLiteral("Completed"));

    // The history reads back what was said.
    const QString open = store.selectedID();
    store.newChat();
    // Just the id is given, with no title or dates, so the history has to come back from the
    // service by id alone.
    QCoro::waitFor(store.select(MarlChatThread{open, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false));
    EXPECT_TRUE(store.historyReady());
    // Four sends, namely the first question, the search for notes, the chosen note and the task,
    // each with one reply: 4 x 2 = 8.
    EXPECT_EQ(store.messages().size(), 8);
    const auto found = QCoro::waitFor(store.searchThreads(QStringLiteral("notes"), std::nullopt));
    ASSERT_TRUE(found);
    ASSERT_FALSE(found->threads.isEmpty());
    EXPECT_TRUE(found->threads.first().match);
}

} // namespace
} // namespace marl
