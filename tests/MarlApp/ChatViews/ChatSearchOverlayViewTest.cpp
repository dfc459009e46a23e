/*
 * Loads the chat search palette from its QML and works it with keys and clicks, checking what is
 * shown and what reaches the model and store. The fixture's service gives four recent chats for an
 * empty query and three found ones for other text, or an error while failing is set. A test loads
 * the overlay, which waits for the recent rows, advances the virtual clock 100 ms where the field
 * needs its focus, then types or clicks. Searches wait for the same clock, so they need another
 * 250 ms before their rows can appear.
 */
#include "Appearance/FakeAppearance.h"
#include "ChatViewsFixture.h"
#include "QmlHarness.h"
#include "Components/Theme.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>

using namespace std::chrono_literals;
using marl::test::QmlHarness;

namespace marl {
namespace {

// Zero-padded to twelve digits, so the row for chat 5 can be matched with the store's selected id.
QString overlayThreadId(int n)
{
    return QStringLiteral("5c1d7a30-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

struct Chat {
    int n;
    const char *title;
    // An empty string means no passage; it must not be null, since pageOf reads its first
    // character.
    const char *excerpt;
};

const Chat kRecent[] = {
    {1, "Release notes for 2.1", ""},
    {2, "Trip to Lisbon", ""},
    {3, "Weekly review", ""},
    {4, "Sign-in page ideas", ""},
};

// The numbers differ from the positions: the second row is chat 5, so opening by position and
// opening by id cannot be confused.
const Chat kFound[] = {
    {1, "Release notes for 2.1", "\u2026the release notes mention the new composer and the search palette\u2026"},
    {5, "Launch checklist", "Write the release notes before Friday"},
    {6, "Support questions", "Where are the release notes for the beta?"},
};

FakeResponse pageOf(const Chat *chats, qsizetype count, bool more = false)
{
    QJsonArray list;
    for (qsizetype i = 0; i < count; ++i) {
        QJsonObject t{{QStringLiteral("id"), overlayThreadId(chats[i].n)}, {QStringLiteral("title"), QString::fromUtf8(chats[i].title)}};
        // Tests the first character, so an empty excerpt sends no match object and the row stays a
        // plain title.
        if (*chats[i].excerpt)
            t.insert(QStringLiteral("match"), QJsonObject{{QStringLiteral("excerpt"), QString::fromUtf8(chats[i].excerpt)}});
        list.append(t);
    }
    QJsonObject page{{QStringLiteral("threads"), list}};
    // The cursor's text is arbitrary here; being non-null is what brings up "Show more results".
    page.insert(QStringLiteral("nextCursor"), more ? QJsonValue(QStringLiteral("more")) : QJsonValue());
    return FakeResponse::json(QJsonObject{{QStringLiteral("data"), page}});
}

class ChatSearchOverlayViewTest : public test::ChatViewsFixture {
protected:
    ChatSearchOverlayViewTest()
    {
        // Captures the fixture and reads failing at each request, so a test can change the outcome
        // after the overlay has loaded.
        service.route("GET", QStringLiteral("/v1/chat/threads/page"), [this](const RecordedRequest &r) {
            const QString q = r.queryValue(QStringLiteral("q"));
            if (failing)
                return FakeResponse::error(500, QStringLiteral("server_error"), QStringLiteral("Broken."));
            if (q.isEmpty())
                return pageOf(kRecent, std::size(kRecent));
            // The typed text is not matched against the titles: "budget" finds the same three
            // chats as "release".
            return pageOf(kFound, std::size(kFound), true);
        });
        // The palette counts as open from the start, so a later false shows that the action under
        // test closed it.
        model.setShowingChatSearch(true);
    }

    bool load(QmlHarness &ui)
    {
        if (!ui.load(QStringLiteral("ChatViews/ChatSearchOverlay.qml"), {}, QSize(900, 680)))
            return false;
        // Waits for the four recent rows, so failing must still be false when this is called.
        return spinUntil([&] { return ui.objects(QStringLiteral("chat.searchResult")).size() == std::size(kRecent); });
    }
    void typeQuery(QmlHarness &ui, const QString &text)
    {
        ASSERT_TRUE(ui.type(QStringLiteral("chat.searchField"), text));
        // Typing alone sends nothing; this ends the debounce, and the hidden spinner then marks
        // the end of the search, whether it succeeded or failed.
        clock.advance(250ms);
        ASSERT_TRUE(spinUntil([&] { return !ui.item(QStringLiteral("chat.searchSpinner"))->isVisible(); }));
        ui.settle();
    }
    std::vector<QQuickItem *> rows(QmlHarness &ui)
    {
        std::vector<QQuickItem *> out;
        for (QObject *o : ui.objects(QStringLiteral("chat.searchResult")))
            if (auto *item = qobject_cast<QQuickItem *>(o); item && item->isVisible())
                out.push_back(item);
        // The lookup order need not be the order on screen; sorting by y makes index 0 the top
        // row. Fetch the rows again after a new search rather than keep the old pointers.
        std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return out;
    }
    QString message(QmlHarness &ui)
    {
        QQuickItem *item = ui.item(QStringLiteral("chat.searchMessage"));
        // A hidden message counts as none, even if its item still holds a text.
        return item->isVisible() ? item->property("text").toString() : QString();
    }

    bool failing = false;
};

TEST_F(ChatSearchOverlayViewTest, ListsRecentChatsThenSearchesAsTheUserTypes)
{
    ASSERT_TRUE(listening);
    QmlHarness ui;
    ASSERT_TRUE(load(ui));
    ui.settle();

    // Recent chats: one-line rows with "Marl", the first highlighted; the field focused after 0.1 s.
    EXPECT_FALSE(ui.item(QStringLiteral("chat.searchField"))->hasActiveFocus());
    // The field takes the focus on the virtual clock, so it is without focus until this step,
    // however long the loading took.
    clock.advance(100ms);
    EXPECT_TRUE(ui.item(QStringLiteral("chat.searchField"))->hasActiveFocus());
    EXPECT_EQ(ui.property(QStringLiteral("chat.searchSection"), "text").toString(), QStringLiteral("Recent chats"));
    auto list = rows(ui);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0]->property("selected").toBool());
    // Four one-line rows at 38 and the fixed 44 make 196.
    EXPECT_EQ(ui.item(QStringLiteral("chat.searchResults"))->height(), 4 * 38 + 44);
    for (QObject *o : ui.objects(QStringLiteral("chat.searchResultMarl")))
        EXPECT_TRUE(qobject_cast<QQuickItem *>(o)->isVisible());
    EXPECT_EQ(ui.property(QStringLiteral("chat.searchFooter"), "text").toString(), QStringLiteral("Search titles and messages"));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-search-recent")).isEmpty());

    // Two characters: the limit message and no rows.
    ASSERT_TRUE(ui.type(QStringLiteral("chat.searchField"), QStringLiteral("re")));
    ui.settle();
    // The clock has not been advanced: a query that is too short clears the rows and shows its
    // message without waiting for the debounce.
    EXPECT_TRUE(rows(ui).empty());
    EXPECT_EQ(message(ui), QStringLiteral("Enter at least 3 characters to search all chats."));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-search-too-short")).isEmpty());

    // A search: titles with their passages, no "Marl"; the arrows move the highlight.
    typeQuery(ui, QStringLiteral("lease notes"));
    list = rows(ui);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(ui.property(QStringLiteral("chat.searchSection"), "text").toString(), QStringLiteral("Chats"));
    for (QObject *o : ui.objects(QStringLiteral("chat.searchResultMarl")))
        EXPECT_FALSE(qobject_cast<QQuickItem *>(o)->isVisible());
    EXPECT_TRUE(ui.item(QStringLiteral("chat.searchShowMore"))->isVisible());
    // Three rows with passages at 54, plus 44 and 42 for "Show more results".
    EXPECT_EQ(ui.item(QStringLiteral("chat.searchResults"))->height(), 248);
    ui.keyClick(Qt::Key_Down);
    EXPECT_TRUE(list[1]->property("selected").toBool());
    // 2 characters from "re" and 11 from "lease notes" put the cursor at 13, where Down must leave
    // it.
    EXPECT_EQ(ui.property(QStringLiteral("chat.searchField"), "cursorPosition").toInt(), 13); // the key stayed in the palette
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-search-results")).isEmpty());

    // Down past the rows: "New chat", then "Settings", then it stays.
    ui.keyClick(Qt::Key_Down);
    // The highlight stands on index 1. Two steps lead past the last row to "New chat" at 3, one
    // more to "Settings" at 4, and the extra one stays there.
    ui.keyClick(Qt::Key_Down);
    EXPECT_TRUE(ui.property(QStringLiteral("chat.searchNewChat"), "selected").toBool());
    ui.keyClick(Qt::Key_Down);
    ui.keyClick(Qt::Key_Down);
    EXPECT_TRUE(ui.property(QStringLiteral("chat.searchSettings"), "selected").toBool());
    ui.keyClick(Qt::Key_Up);
    EXPECT_TRUE(ui.property(QStringLiteral("chat.searchNewChat"), "selected").toBool());

    // Return on a row opens its chat and closes the palette.
    ui.keyClick(Qt::Key_Up);
    // From "New chat" at 3 two steps up reach index 1, the second found row, which is chat 5.
    ui.keyClick(Qt::Key_Up);
    ui.keyClick(Qt::Key_Return);
    EXPECT_FALSE(model.showingChatSearch());
    // The palette closes at once but the chat is opened a little later, so this has to wait.
    ASSERT_TRUE(spinUntil([&] { return store.selectedID() == overlayThreadId(5); }));
}

// The keys stay in the field, so a screen reader hears the highlighted row as the field's description,
// which follows every move of the highlight.
TEST_F(ChatSearchOverlayViewTest, TheHighlightedRowIsHeardOnTheField)
{
    QmlHarness ui;
    ASSERT_TRUE(load(ui));
    // The keys go to whatever has the focus, so the field must have taken it before the first one
    // is sent.
    clock.advance(100ms);
    ui.settle();
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(ui.item(QStringLiteral("chat.searchField")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Search chats"));
    const char *const heard[] = {"Release notes for 2.1", "Trip to Lisbon", "Weekly review", "Sign-in page ideas", "New chat",
                                 "Settings"};
    // Each entry is checked before the key is pressed, so the first check covers the highlight as
    // loaded. The sixth Down finds no entry below "Settings" and stays; had it wrapped to the top,
    // the Up after the loop could not give "New chat".
    for (const char *row : heard) {
        SCOPED_TRACE(row);
        EXPECT_EQ(field->text(QAccessible::Description), QString::fromUtf8(row));
        ui.keyClick(Qt::Key_Down);
    }
    ui.keyClick(Qt::Key_Up);
    EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("New chat"));
}

TEST_F(ChatSearchOverlayViewTest, AFailureShowsItsSentenceWithTryAgain)
{
    ASSERT_TRUE(listening);
    QmlHarness ui;
    ASSERT_TRUE(load(ui));
    // Set after loading, because load() waits for recent rows that a failing service would not
    // send.
    failing = true;
    typeQuery(ui, QStringLiteral("budget"));
    EXPECT_EQ(message(ui), QStringLiteral("Chats could not load. Try again."));
    EXPECT_TRUE(ui.item(QStringLiteral("chat.searchTryAgain"))->isVisible());
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-search-error")).isEmpty());
    failing = false;
    ASSERT_TRUE(ui.click(QStringLiteral("chat.searchTryAgain")));
    // The retry goes through the debounce like a typed search, so the click alone brings no rows.
    clock.advance(250ms);
    ASSERT_TRUE(spinUntil([&] { return rows(ui).size() == 3; }));
    EXPECT_EQ(message(ui), QString());
}

TEST_F(ChatSearchOverlayViewTest, WhileAReplyStreamsOnlySettingsWorks)
{
    ASSERT_TRUE(listening);
    devChat.setPace(60'000);
    // The reply starts before the overlay is loaded, so the palette has to come up in its blocked
    // state and not just change to it.
    store.newChat();
    store.setDraft(QStringLiteral("Summarise the release notes"));
    store.send();
    ASSERT_TRUE(store.sending());
    QmlHarness ui;
    ASSERT_TRUE(load(ui));
    clock.advance(100ms);
    ui.settle();
    EXPECT_EQ(ui.property(QStringLiteral("chat.searchFooter"), "text").toString(),
              QStringLiteral("Finish the reply to open another chat."));
    // The rows stay in view while blocked; they are disabled, not removed.
    for (QQuickItem *row : rows(ui))
        EXPECT_FALSE(row->isEnabled());
    EXPECT_FALSE(ui.item(QStringLiteral("chat.searchNewChat"))->isEnabled());
    EXPECT_TRUE(ui.item(QStringLiteral("chat.searchSettings"))->isEnabled());
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-search-sending")).isEmpty());

    const QString opened = store.selectedID();
    // Neither key may get round the disabled items: Ctrl+N would start a new chat and Return would
    // open the highlighted first row. An unchanged selection and an open palette show that both
    // were ignored.
    ui.keyClick(Qt::Key_N, Qt::ControlModifier);
    ui.keyClick(Qt::Key_Return);
    EXPECT_TRUE(model.showingChatSearch());
    EXPECT_EQ(store.selectedID(), opened);
    ASSERT_TRUE(ui.click(QStringLiteral("chat.searchSettings")));
    EXPECT_FALSE(model.showingChatSearch());
    EXPECT_EQ(model.settingsCalls, 1);
    // The slow pace would leave the reply streaming, so it is ended here.
    store.stop();
}

TEST_F(ChatSearchOverlayViewTest, EscTheBackdropAndCtrlN)
{
    ASSERT_TRUE(listening);
    {
        // A harness of its own for each way of closing: the block destroys the overlay before the
        // next one is loaded, and the model is set to showing again in between.
        QmlHarness ui;
        ASSERT_TRUE(load(ui));
        clock.advance(100ms);
        ui.keyClick(Qt::Key_Escape);
        EXPECT_FALSE(model.showingChatSearch());
    }
    model.setShowingChatSearch(true);
    {
        QmlHarness ui;
        ASSERT_TRUE(load(ui));
        // A point near the top left corner of the 900 by 680 window, outside the panel, which
        // would take the click for itself.
        ASSERT_TRUE(ui.click(ui.item(QStringLiteral("chat.searchBackdrop")), Qt::LeftButton, {}, QPointF(20, 20)));
        EXPECT_FALSE(model.showingChatSearch());
    }
    model.setShowingChatSearch(true);
    {
        QmlHarness ui;
        ASSERT_TRUE(load(ui));
        clock.advance(100ms);
        // A click on the panel is not a click on the backdrop.
        ASSERT_TRUE(ui.click(ui.item(QStringLiteral("chat.search.panel")), Qt::LeftButton, {}, QPointF(270, 30)));
        EXPECT_TRUE(model.showingChatSearch());
        const QString opened = store.selectedID();
        // After the click on the panel the focus is put back in the field, so this Ctrl+N starts
        // from there; the next test sends it from outside the field.
        ui.item(QStringLiteral("chat.searchField"))->forceActiveFocus();
        ui.keyClick(Qt::Key_N, Qt::ControlModifier);
        EXPECT_FALSE(model.showingChatSearch());
        EXPECT_NE(store.selectedID(), opened);
    }
}

TEST_F(ChatSearchOverlayViewTest, ReturnAndCtrlNWorkWhereverTheFocusIsInThePalette)
{
    ASSERT_TRUE(listening);
    // The focus on the palette itself, not the field: before the field takes it, or after it left.
    const auto focusThePalette = [](QmlHarness &ui) {
        // The field gives up its focus first, so that the overlay does not pass it straight back.
        // The result checks both items, and the test stops if the focus ended up elsewhere.
        ui.item(QStringLiteral("chat.searchField"))->setFocus(false);
        ui.item(QStringLiteral("chat.searchOverlay"))->forceActiveFocus();
        return ui.item(QStringLiteral("chat.searchOverlay"))->hasActiveFocus()
               && !ui.item(QStringLiteral("chat.searchField"))->hasActiveFocus();
    };
    {
        QmlHarness ui;
        ASSERT_TRUE(load(ui));
        // The clock has not moved since loading, so this is the time before the field takes the
        // focus. Return must already open the highlighted first row, chat 1.
        ASSERT_TRUE(focusThePalette(ui));
        ui.keyClick(Qt::Key_Return);
        EXPECT_FALSE(model.showingChatSearch());
        ASSERT_TRUE(spinUntil([&] { return store.selectedID() == overlayThreadId(1); }));
    }
    model.setShowingChatSearch(true);
    {
        QmlHarness ui;
        ASSERT_TRUE(load(ui));
        // Now the field does take the focus and then loses it, the other way for the palette to be
        // without a focused field.
        clock.advance(100ms);
        ASSERT_TRUE(focusThePalette(ui));
        const QString opened = store.selectedID();
        ui.keyClick(Qt::Key_N, Qt::ControlModifier);
        EXPECT_FALSE(model.showingChatSearch());
        EXPECT_NE(store.selectedID(), opened);
    }
}

TEST_F(ChatSearchOverlayViewTest, FollowsTheDarkAppearance)
{
    ASSERT_TRUE(listening);
    FakeAppearance appearance;
    appearance.set(Appearance::dark);
    // Set before the overlay loads, so it is dark from the start and not switched while shown.
    Theme::use(&appearance);
    {
        QmlHarness ui;
        ASSERT_TRUE(load(ui));
        clock.advance(100ms);
        typeQuery(ui, QStringLiteral("release"));
        EXPECT_FALSE(ui.grab(QStringLiteral("chat-search-results-dark")).isEmpty());
    }
    // Comes after the inner block has destroyed the overlay and before the local appearance goes,
    // so nothing is drawn with an appearance that no longer exists and later tests do not inherit
    // the dark one.
    Theme::use(nullptr);
}

} // namespace
} // namespace marl
