/*
 * Drives ChatSearchController through typing, paging, failures, highlighting and activation, with
 * time held by a virtual clock. In the fixture tests a scripted service answers the search path: a
 * test sets a query, moves the clock 250 ms past the debounce, then spins the event loop until
 * loading() is false and reads rows, messages and request counts. Advancing the clock alone
 * delivers no reply, and spinning alone lets no debounce pass, so a typed search needs both, in
 * that order. One test without the fixture uses ScriptedChat instead, because it has to look at
 * the cancellation token of each request and answer it by hand.
 */
#include "ChatViews/ChatSearchController.h"
#include "ChatViewsFixture.h"
#include "../Chat/ScriptedChat.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace marl {
namespace {

// Pads n with zeros to twelve digits, so 2 ends in 000000000002 and the id has the shape of a
// UUID. The same n gives the same id, which lets a test compare store.selectedID() with
// threadId(2).
QString threadId(int n)
{
    return QStringLiteral("7e0a1c2b-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

QJsonObject threadJson(int n, const QString &title, const QString &excerpt = {})
{
    QJsonObject t{{QStringLiteral("id"), threadId(n)}, {QStringLiteral("title"), title}};
    // Without an excerpt the match object is left out altogether, not sent with an empty passage.
    if (!excerpt.isEmpty())
        t.insert(QStringLiteral("match"), QJsonObject{{QStringLiteral("messageId"), QStringLiteral("m%1").arg(n)},
                                                      {QStringLiteral("excerpt"), excerpt}});
    return t;
}

// Builds one reply page, with titles and passages made from the numbers, so a row's title tells
// which page it came from.
FakeResponse pageOf(const QList<int> &threads, const std::optional<QString> &next = std::nullopt)
{
    QJsonArray list;
    for (int n : threads)
        list.append(threadJson(n, QStringLiteral("Chat %1").arg(n), QStringLiteral("passage %1").arg(n)));
    QJsonObject page{{QStringLiteral("threads"), list}};
    // The key is sent on the last page too, as JSON null; a null cursor is what makes hasMore()
    // false.
    page.insert(QStringLiteral("nextCursor"), next ? QJsonValue(*next) : QJsonValue());
    return FakeResponse::json(QJsonObject{{QStringLiteral("data"), page}});
}

class ChatSearchControllerTest : public test::ChatViewsFixture {
protected:
    // The service's search: `answer` decides each page from the query and the cursor.
    void searchRoute(std::function<FakeResponse(const QString &query, const QString &cursor)> answer)
    {
        // The handler holds its own copy of answer, so the argument may be a temporary. Locals
        // that answer captures by reference must still live whenever a request comes in.
        service.route("GET", QStringLiteral("/v1/chat/threads/page"), [answer](const RecordedRequest &r) {
            return answer(r.queryValue(QStringLiteral("q")), r.queryValue(QStringLiteral("cursor")));
        });
    }
    // Counts first pages and later pages alike, whatever their query, so tests compare it with an
    // earlier count or with a running total.
    int searches() const { return service.requestCount("GET", QStringLiteral("/v1/chat/threads/page")); }
    QString lastQuery() const
    {
        const auto r = service.lastRequest("GET", QStringLiteral("/v1/chat/threads/page"));
        // No request gives an empty string, so a match with a non-empty query also proves that a
        // request was made.
        return r ? r->queryValue(QStringLiteral("q")) : QString();
    }
    QStringList titles() const
    {
        QStringList out;
        for (const MarlChatThread &t : search.results())
            out.append(t.displayTitle());
        return out;
    }
    // Types a query and lets the debounce pass, then waits for the reply.
    void searchFor(const QString &query)
    {
        // A query that equals the current one after trimming starts no search: loading() stays
        // false and the old rows remain. Callers that need a fresh reply must change the text
        // first.
        search.setQuery(query);
        clock.advance(250ms);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
    }

    // As a member of the derived class it is built after the base fixture and destroyed before it,
    // so the fixture's model and clock outlive it.
    ChatSearchController search{model, clock};
};

TEST_F(ChatSearchControllerTest, QueriesOf3To100ScalarsSearch)
{
    ASSERT_TRUE(listening);
    searchRoute([](const QString &, const QString &) { return pageOf({1}); });
    // Length is counted in Unicode scalars after trimming. An e with a combining accent looks like
    // one letter but counts two, so it is too short; 50 accented letters and 50 x are 150 bytes in
    // UTF-8 but 100 scalars, so they pass. Blank text is valid, as it asks for the recent chats.
    const struct {
        QString query;
        bool valid;
        QString message;
    } cases[] = {
        {QString(), true, QString()},
        {QStringLiteral("   \n "), true, QString()},
        {QStringLiteral("ab"), false, ChatSearchController::tooShort},
        {QStringLiteral("  ab  "), false, ChatSearchController::tooShort},
        {QStringLiteral("abc"), true, QString()},
        {QStringLiteral("e\u0301"), false, ChatSearchController::tooShort}, // a letter and its accent: two scalars
        {QStringLiteral("e\u0301e"), true, QString()},
        {QStringLiteral("\U0001F600\U0001F600\U0001F600"), true, QString()},
        {QString(100, QLatin1Char('x')), true, QString()},
        {QString(101, QLatin1Char('x')), false, ChatSearchController::tooLong},
        {QString(50, QChar(0x00E9)) + QString(50, QLatin1Char('x')), true, QString()},
        {QStringLiteral("\U0001F600").repeated(101), false, ChatSearchController::tooLong},
    };
    for (const auto &c : cases) {
        // A different valid query before each case makes the case a real change. The first two
        // cases both trim to nothing, so without this step the second would send no request and
        // its count would be 0 instead of 1.
        search.setQuery(QStringLiteral("reset"));
        clock.advance(250ms);
        ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
        const int before = searches();
        search.setQuery(c.query);
        // Read before the clock moves: setQuery itself decides validity and turns loading on,
        // without waiting for the debounce.
        EXPECT_EQ(search.validQuery(), c.valid) << c.query.toStdString();
        EXPECT_EQ(search.loading(), c.valid) << c.query.toStdString();
        // Longer than the debounce, so a request wrongly scheduled for an invalid query would have
        // fallen due before the count below.
        clock.advance(300ms);
        ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
        EXPECT_EQ(searches() - before, c.valid ? 1 : 0) << c.query.toStdString();
        EXPECT_EQ(search.stateMessage(), c.valid ? QString() : c.message) << c.query.toStdString();
        if (!c.valid) {
            // The row that the reset query loaded must be gone, or it would stand beside a message
            // about another text.
            EXPECT_TRUE(search.results().isEmpty());
        }
    }
}

TEST_F(ChatSearchControllerTest, OneRequestAQuarterSecondAfterTheLastChange)
{
    ASSERT_TRUE(listening);
    // Two rows for the empty query and one for a typed one, so the titles show which reply was
    // applied.
    searchRoute([](const QString &query, const QString &) { return query.isEmpty() ? pageOf({1, 2}) : pageOf({3}); });

    // Opening lists the recent chats at once.
    search.open();
    EXPECT_TRUE(search.loading());
    // The clock has not been advanced here: opening skips the debounce that typing goes through.
    ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(titles(), (QStringList{"Chat 1", "Chat 2"}));
    EXPECT_EQ(search.sectionTitle(), QStringLiteral("Recent chats"));

    // Typing: the spinner from the first valid keystroke, rows cleared, no request until the pause.
    search.setQuery(QStringLiteral("rel"));
    EXPECT_TRUE(search.loading());
    EXPECT_TRUE(search.results().isEmpty());
    clock.advance(100ms);
    search.setQuery(QStringLiteral("rele"));
    clock.advance(200ms);
    search.setQuery(QStringLiteral("relea"));
    // Each change restarts the wait. By now 549 ms have passed since the first keystroke but 249
    // since the last, so the count is still the 1 from opening; one more millisecond sends the
    // request, with the final text.
    clock.advance(249ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(searches(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
    EXPECT_EQ(searches(), 2);
    EXPECT_EQ(lastQuery(), QStringLiteral("relea"));
    EXPECT_EQ(titles(), QStringList{"Chat 3"});
    EXPECT_EQ(search.sectionTitle(), QStringLiteral("Chats"));

    // White space at the ends changes no search.
    const QUuid request = search.requestID();
    search.setQuery(QStringLiteral("  relea \n"));
    clock.advance(300ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(search.requestID(), request);
    EXPECT_EQ(searches(), 2);
    EXPECT_EQ(titles(), QStringList{"Chat 3"});
}

// Covers two kinds of stale reply: one whose query differs from the current text, and one for the
// same query from an earlier request, which a comparison of the texts could not detect.
TEST_F(ChatSearchControllerTest, RepliesOfAnOlderQueryOrRequestAreDropped)
{
    ASSERT_TRUE(listening);
    searchRoute([](const QString &query, const QString &cursor) {
        if (query == QLatin1String("slow")) {
            FakeResponse late = pageOf({9});
            // The delay runs on the virtual clock, so the reply stays pending until the test
            // advances it.
            late.delay = 1000ms;
            return late;
        }
        if (cursor == QLatin1String("3")) {
            FakeResponse late = pageOf({4});
            late.delay = 1000ms;
            return late;
        }
        if (cursor == QLatin1String("fail")) {
            FakeResponse late = FakeResponse::error(500, QStringLiteral("boom"), QStringLiteral("Broken."));
            late.delay = 1000ms;
            return late;
        }
        return query == QLatin1String("paged") ? pageOf({1, 2, 3}, QStringLiteral("3")) : pageOf({5});
    });

    // An older query's reply, arriving after the newer one's, changes nothing.
    search.setQuery(QStringLiteral("slow"));
    clock.advance(250ms);
    // The slow request has to reach the service before the next query is typed; otherwise the
    // debounce would swallow it and no late reply would exist to drop.
    ASSERT_TRUE(spinUntil([&] { return service.pendingResponses() == 1; }));
    searchFor(QStringLiteral("fast"));
    EXPECT_EQ(titles(), QStringList{"Chat 5"});
    // searchFor used 250 ms of the slow reply's 1000, so it was still pending when Chat 5 arrived.
    // This step makes it due.
    clock.advance(1000ms);
    ASSERT_TRUE(spinUntil([&] { return service.pendingResponses() == 0; }));
    // The condition is never true, so this spends its full 100 ms running events, giving a wrongly
    // accepted reply time to change the rows.
    test::ChatViewsFixture::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(titles(), QStringList{"Chat 5"});

    // "Show more results" still on its way when "Try again" starts a newer search of the same query.
    searchFor(QStringLiteral("paged"));
    ASSERT_EQ(titles(), (QStringList{"Chat 1", "Chat 2", "Chat 3"}));
    search.showMore();
    ASSERT_TRUE(spinUntil([&] { return service.pendingResponses() == 1; }));
    // The text is still "paged", so just the request's identity tells the pending page with Chat 4
    // from the new search.
    search.tryAgain();
    EXPECT_TRUE(search.results().isEmpty());
    // Trying again waits for the debounce like typing does. It takes 250 ms of the late page's
    // 1000, so the fresh first page lands before it.
    clock.advance(250ms);
    ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
    EXPECT_EQ(titles(), (QStringList{"Chat 1", "Chat 2", "Chat 3"}));
    clock.advance(1000ms);
    ASSERT_TRUE(spinUntil([&] { return service.pendingResponses() == 0; }));
    test::ChatViewsFixture::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(titles(), (QStringList{"Chat 1", "Chat 2", "Chat 3"}));
    EXPECT_FALSE(search.error());
}

// Serves the test that has no fixture; inside the fixture tests the inherited member of the same
// name is found first. The condition is checked before any event runs, so one that already holds
// succeeds at once.
bool spinUntil(const std::function<bool()> &done)
{
    // Real time, not the virtual clock: a condition that never comes true ends in a failed
    // assertion after 5 s instead of a hang.
    QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs events for the whole time given, for work whose end leaves nothing to wait on.
void settle(std::chrono::milliseconds time)
{
    QDeadlineTimer deadline(time);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(ChatSearchCancel, ANewerQueryStopsTheOlderRequest)
{
    VirtualClock clock;
    test::ScriptedChat chat;
    MarlChatStore store(chat, clock, {});
    test::FakeAppModel model(clock, store);
    model.signInReady();
    store.reset(QStringLiteral("account"));
    // Declared last and so destroyed first, while the model, store and clock it was built with
    // still exist.
    ChatSearchController search(model, clock);
    search.setQuery(QStringLiteral("slow one"));
    clock.advance(250ms);
    ASSERT_TRUE(spinUntil([&] { return chat.searchCalls.size() == 1; }));
    EXPECT_FALSE(chat.searchCalls[0]->token.isCancelled());

    // The next query cancels the request the first one made, not only its wait.
    search.setQuery(QStringLiteral("other"));
    // Checked straight after setQuery, with no clock step or event in between: the cancelling
    // happens in the call itself, not when the new query's debounce ends.
    EXPECT_TRUE(chat.searchCalls[0]->token.isCancelled());
    clock.advance(250ms);
    ASSERT_TRUE(spinUntil([&] { return chat.searchCalls.size() == 2; }));
    EXPECT_EQ(chat.searchCalls[1]->argument, QStringLiteral("other"));
    EXPECT_FALSE(chat.searchCalls[1]->token.isCancelled());
    // "Show more results" and "Try again" are not cancelled by typing; closing ends the typed one.
    chat.searchCalls[0]->answer(failCancelled());
    // A page without rows but with a cursor, since showMore does nothing when there is no cursor
    // to continue from.
    chat.searchCalls[1]->answer(MarlChatPage{{}, QStringLiteral("next")});
    ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
    search.showMore();
    ASSERT_TRUE(spinUntil([&] { return chat.searchCalls.size() == 3; }));
    search.setQuery(QStringLiteral("third"));
    // The third call came from showMore, so typing leaves its token alone, unlike that of the
    // first call.
    EXPECT_FALSE(chat.searchCalls[2]->token.isCancelled());
    chat.searchCalls[2]->answer(MarlChatPage{});
    clock.advance(250ms);
    // The fourth call is the typed "third", sent after its debounce; it must be under way before
    // close() can cancel it.
    ASSERT_TRUE(spinUntil([&] { return chat.searchCalls.size() == 4; }));
    search.close();
    EXPECT_TRUE(chat.searchCalls[3]->token.isCancelled());
    chat.searchCalls[3]->answer(failCancelled());
    // Lets the reaction to the last answer run while the controller, store and model are still
    // alive.
    settle(50ms);
}

TEST_F(ChatSearchControllerTest, AFailureKeepsTheRowsAndMoreResultsAreAppendedOnce)
{
    ASSERT_TRUE(listening);
    bool failing = false;
    // Captured by reference, so the test switches the service between failing and working from one
    // request to the next.
    searchRoute([&failing](const QString &, const QString &cursor) {
        if (failing)
            return FakeResponse::error(503, QStringLiteral("unavailable"), QStringLiteral("Try later."));
        // The second page repeats thread 3, which gives the appending a duplicate to drop: 1, 2, 3
        // and then 3, 4 must list four chats, not five.
        return cursor.isEmpty() ? pageOf({1, 2, 3}, QStringLiteral("3")) : pageOf({3, 4});
    });
    searchFor(QStringLiteral("plans"));
    ASSERT_EQ(search.resultCount(), 3);
    EXPECT_TRUE(search.hasMore());
    // Three found rows at 54 each, a fixed 44, and 42 because more results can be loaded: 248 in
    // all, below the limit of 300.
    EXPECT_EQ(search.resultHeight(), 3 * 54 + 44 + 42);

    // A failed "Show more results": the rows and the button stay, the error and "Try again" show.
    failing = true;
    search.showMore();
    ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
    // The controller's own sentence, not the service's "Try later."
    EXPECT_EQ(search.error(), ChatSearchController::couldNotLoad);
    EXPECT_EQ(search.stateMessage(), QStringLiteral("Chats could not load. Try again."));
    EXPECT_TRUE(search.showsTryAgain());
    EXPECT_EQ(search.resultCount(), 3);
    EXPECT_TRUE(search.hasMore());

    // Appending: only threads not yet listed, and the highlight keeps its number.
    failing = false;
    // After the rows come "New chat" and "Settings". With three rows, three steps from 0 reach
    // index 3. The highlight is kept as an index, not as an entry, so Chat 4 takes it over once
    // appended.
    search.move(1);
    search.move(1);
    search.move(1);
    ASSERT_EQ(search.selected(), 3); // "New chat"
    search.showMore();
    ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
    EXPECT_EQ(titles(), (QStringList{"Chat 1", "Chat 2", "Chat 3", "Chat 4"}));
    EXPECT_EQ(search.selected(), 3); // now the appended row
    EXPECT_FALSE(search.hasMore());
    EXPECT_FALSE(search.error());

    // Without a cursor, "Show more results" does nothing.
    const QUuid request = search.requestID();
    search.showMore();
    EXPECT_EQ(search.requestID(), request);

    // "Try again" after an error runs a fresh first page.
    failing = true;
    search.tryAgain();
    clock.advance(250ms);
    ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));
    // A failed first page leaves no rows, because a new search clears them at the start; a failed
    // later page, as above, keeps them.
    EXPECT_TRUE(search.results().isEmpty());
    EXPECT_EQ(search.stateMessage(), ChatSearchController::couldNotLoad);
}

TEST_F(ChatSearchControllerTest, ListHeightFollowsTheCounts)
{
    ASSERT_TRUE(listening);
    QList<int> threads;
    std::optional<QString> cursor;
    searchRoute([&](const QString &, const QString &) { return pageOf(threads, cursor); });
    // A found row takes 54 and a recent one 38; each list adds 44, and 42 if there is more. No
    // rows still take the space of one 54 row, so the empty list is 98, or 140 with more. Ten
    // found rows would need 584 and are held at 300.
    const struct {
        QString query;
        int count;
        bool more;
        int height;
    } cases[] = {
        {QStringLiteral("abc"), 3, true, 248},
        {QStringLiteral("abd"), 10, false, 300},
        {QStringLiteral("abe"), 4, false, 4 * 54 + 44},
        {QString(), 0, false, 98},
        {QString(), 5, false, 5 * 38 + 44},
        {QString(), 0, true, 44 + 54 + 42},
    };
    for (const auto &c : cases) {
        threads.clear();
        for (int i = 1; i <= c.count; ++i)
            threads.append(i);
        cursor = c.more ? std::optional(QStringLiteral("next")) : std::nullopt;
        // Replaced before its debounce ends, so it is not sent; it just makes the next query a
        // change, which the three empty ones in a row would not be.
        search.setQuery(QStringLiteral("xyz"));
        searchFor(c.query);
        EXPECT_EQ(search.resultHeight(), c.height) << c.count;
    }
    // The last case leaves an empty query without rows. An empty result for typed text has a
    // different sentence, checked below.
    EXPECT_EQ(search.stateMessage(), ChatSearchController::noChats);
    searchFor(QStringLiteral("nothing"));
    threads.clear();
    cursor.reset();
    searchFor(QStringLiteral("nothing here"));
    EXPECT_EQ(search.stateMessage(), ChatSearchController::noneFound);
}

TEST_F(ChatSearchControllerTest, TheHighlightMovesWithinTheEntries)
{
    ASSERT_TRUE(listening);
    searchRoute([](const QString &, const QString &) { return pageOf({1, 2}); });
    searchFor(QStringLiteral("two"));
    // Two rows and the two actions give indexes 0 to 3. Steps past either end stay there rather
    // than wrap: the second step to 3 changes nothing, nor does the last one at 0.
    const struct {
        int step;
        int selected;
    } moves[] = {{-1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 3}, {-1, 2}, {-1, 1}, {-1, 0}, {-1, 0}};
    for (const auto &m : moves) {
        search.move(m.step);
        EXPECT_EQ(search.selected(), m.selected);
    }
    // A new first page puts the highlight back on the first entry.
    search.move(1);
    searchFor(QStringLiteral("three"));
    EXPECT_EQ(search.selected(), 0);
}

TEST_F(ChatSearchControllerTest, ActivatingOpensTheEntryOnlyWhenItCan)
{
    ASSERT_TRUE(listening);
    searchRoute([](const QString &query, const QString &) {
        if (query == QLatin1String("nothing"))
            return pageOf({});
        return pageOf({1, 2});
    });
    model.setShowingChatSearch(true);

    // While a search without rows runs, nothing activates, not even the quick actions.
    search.setQuery(QStringLiteral("waiting"));
    // The clock has not moved, so the search is still in its debounce and the old rows are gone.
    // Indexes 0 and 1 would now mean "New chat" and "Settings", which is why both are tried.
    ASSERT_TRUE(search.loading());
    const QString opened = store.selectedID();
    search.activate(0);
    search.activate(1);
    EXPECT_EQ(store.selectedID(), opened);
    EXPECT_EQ(model.settingsCalls, 0);
    EXPECT_TRUE(model.showingChatSearch());
    clock.advance(250ms);
    ASSERT_TRUE(spinUntil([&] { return !search.loading(); }));

    // Out of range does nothing.
    search.activate(-1);
    // With two rows the last entry is 3, so 4 is the first index past the end.
    search.activate(4);
    EXPECT_TRUE(model.showingChatSearch());

    // No rows: Return on index 0 starts a new chat.
    searchFor(QStringLiteral("nothing"));
    // Leaves the home page first, so the return to it can be seen.
    model.setPage(AppPage::profile);
    search.activate(search.selected());
    EXPECT_NE(store.selectedID(), opened);
    EXPECT_TRUE(store.selectedIsLocal());
    EXPECT_EQ(model.page(), AppPage::home);
    EXPECT_FALSE(model.showingChatSearch());

    // A row opens its chat a moment later, for the account that chose it.
    model.setShowingChatSearch(true);
    searchFor(QStringLiteral("rows"));
    search.activate(1);
    EXPECT_FALSE(model.showingChatSearch());
    // The palette closes inside activate, but the chat opens later from the event loop. Index 1 is
    // the second row, hence thread 2.
    ASSERT_TRUE(spinUntil([&] { return store.selectedID() == threadId(2) && !store.loadingMessages(); }));
}

TEST_F(ChatSearchControllerTest, ASignOutBetweenTheClickAndTheOpeningOpensNothing)
{
    ASSERT_TRUE(listening);
    searchRoute([](const QString &, const QString &) { return pageOf({1, 2}); });
    searchFor(QStringLiteral("rows"));
    const QString opened = store.selectedID();
    search.activate(0);
    // No event runs between the click and this call, so the pending opening finds the account
    // already gone.
    model.setSignedOut();
    test::ChatViewsFixture::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(store.selectedID(), opened);

    // Another account signing in between is no better.
    model.signInReady();
    searchFor(QStringLiteral("again"));
    search.activate(0);
    // Being signed in is not enough: the opening must find the same account that made the choice.
    model.setSignedIn(QStringLiteral("user-2"), QStringLiteral("grace@example.com"), QStringLiteral("Grace"), QStringLiteral("G"));
    test::ChatViewsFixture::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(store.selectedID(), opened);
}

TEST_F(ChatSearchControllerTest, WhileAReplyStreamsOnlySettingsWorks)
{
    ASSERT_TRUE(listening);
    searchRoute([](const QString &, const QString &) { return pageOf({1, 2}); });
    // The rows must be there before the reply starts, so that index 0 below is a chat and not "New
    // chat".
    searchFor(QStringLiteral("rows"));
    // A reply that streams until the test lets its clock run.
    devChat.setPace(60'000);
    store.newChat();
    store.setDraft(QStringLiteral("Tell me about the chat"));
    store.send();
    ASSERT_TRUE(store.sending());
    EXPECT_TRUE(search.sending());
    EXPECT_EQ(search.footerText(), QStringLiteral("Finish the reply to open another chat."));
    const QString opened = store.selectedID();
    model.setShowingChatSearch(true);
    search.activate(0);
    // The index equal to the row count is "New chat", blocked like the rows; the next one is
    // "Settings", which still works.
    search.activate(search.resultCount());
    test::ChatViewsFixture::spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(store.selectedID(), opened);
    EXPECT_TRUE(model.showingChatSearch());
    search.activate(search.resultCount() + 1);
    EXPECT_EQ(model.settingsCalls, 1);
    EXPECT_FALSE(model.showingChatSearch());
    EXPECT_EQ(model.page(), AppPage::profile);
    store.stop();
    EXPECT_EQ(search.footerText(), QStringLiteral("Search titles and messages"));
}

} // namespace
} // namespace marl
