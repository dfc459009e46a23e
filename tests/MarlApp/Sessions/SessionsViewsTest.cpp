/*
 * Drives the real sessions page in an offscreen-style harness and checks what a user sees, clicks,
 * types, tabs through and hears from a screen reader. Each test sets up the fake app model, loads
 * the page, finds items by objectName and acts on them, then compares the items with the model's
 * open session, page name or opened links. Scene changes can come later than the input, so tests
 * call settle() or waitFor() before they read the result. Helpers in the two unnamed namespaces
 * filter out hidden items, find links inside text and judge whether the keyboard focus is usable.
 */
#include "Appearance/FakeAppearance.h"
#include "Desktop/FolderRevealer.h"
#include "AccessibleTree.h"
#include "TabWalk.h"
#include "FakeAppModel.h"
#include "HeldReads.h"
#include "QmlHarness.h"
#include "SessionSamples.h"
#include "Components/Theme.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickWindow>
#include <QDir>
#include <QQuickItem>

using namespace marl;
using namespace sessions_test;

namespace {

// Takes the place of the desktop's file manager: it notes the folder asked for and reports
// success, so no window opens during a test.
class RecordingRevealer : public FolderRevealer
{
public:
    bool reveal(const QString &folder) override
    {
        revealed.append(folder);
        return true;
    }
    QStringList revealed;
};

class SessionsViews : public ::testing::Test
{
protected:
    // The members, the harness among them, are built before this body runs, but no page is loaded
    // until loadPage(), so the page finds the fake theme and revealer in place.
    SessionsViews()
    {
        Theme::use(&appearance);
        FolderRevealer::use(&revealer);
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        model.setPageName(QStringLiteral("sessions"));
    }
    ~SessionsViews() override
    {
        // The scene goes first, while the theme and the revealer it may use are still registered.
        // Members would otherwise be destroyed only after this body, when both registrations are
        // already cleared.
        harness.reset();
        // The registered objects are members of this fixture, so the global pointers are cleared
        // before those members die.
        FolderRevealer::use(nullptr);
        Theme::use(nullptr);
    }

    test::QmlHarness &ui() { return *harness; }
    // The page reads the model as it is at this moment, and later changes to the model reach it
    // live. The size is fixed, so the layout and the grabbed pictures do not vary between tests.
    bool loadPage() { return ui().load(QStringLiteral("Sessions/SessionsPage.qml"), {}, QSize(1120, 720)); }

    // Six sessions: five live ones and "s6", which is offline and counts as previous. Tests refer
    // to them by position, such as sessions[0] for "s1" and sessions[2] for "s3", so new ones
    // belong at the end.
    MacSnapshot many()
    {
        MacSnapshot snap;
        snap.devices = {mac("mac1", "Studio"), mac("mac2", "Laptop")};
        // Paths are built under the real home folder because the detail shortens it to "~", giving
        // "~/code/web". "/srv/ci" lies outside and stays in full.
        const QString home = QDir::homePath();
        snap.sessions = {
            S{.id = "s1", .title = "Fix the login redirect loop", .cwd = home + "/code/web", .state = MacSessionState::busy}.make(),
            S{.id = "s2", .provider = AssistantProvider::codex, .title = "Refactor the billing module into services",
              .cwd = home + "/code/api"}.make(),
            S{.id = "s3", .title = "Write release notes", .cwd = home + "/code/web"}.make(),
            S{.id = "s4", .device = "mac2", .title = "Investigate flaky test", .cwd = "/srv/ci",
              .state = MacSessionState::viewOnly}.make(),
            S{.id = "s5", .provider = AssistantProvider::codex, .title = "Scratch", .cwd = ""}.make(),
            S{.id = "s6", .title = "Migrate to the new router", .cwd = home + "/code/old",
              .state = MacSessionState::offline, .connected = false}.make(),
        };
        return snap;
    }

    FakeAppearance appearance;
    RecordingRevealer revealer;
    test::FakeAppModel model;
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

std::vector<QQuickItem *> visible(test::QmlHarness &ui, const QString &name)
{
    std::vector<QQuickItem *> out;
    // The harness finds hidden items and plain objects under a name too. Only shown items are
    // kept, in the order in which the harness lists them.
    for (QObject *o : ui.objects(name)) {
        auto *item = qobject_cast<QQuickItem *>(o);
        if (item && item->isVisible())
            out.push_back(item);
    }
    return out;
}

QStringList texts(test::QmlHarness &ui, const QString &name)
{
    QStringList out;
    for (QObject *o : ui.objects(name)) {
        auto *item = qobject_cast<QQuickItem *>(o);
        // Hidden items are skipped as in visible(), so an empty list means that nothing with this
        // name is on screen.
        if (item && item->isVisible())
            out.append(o->property("text").toString());
    }
    return out;
}

// A point of `item` (its own coordinates) over the link to `target`, found by asking the text.
std::optional<QPointF> linkPoint(QQuickItem *item, const QString &target)
{
    // Probes a grid with a step of 3, starting at 1. An item of 100 by 20 gets 33 columns and 7
    // rows, so at most 231 probes; a link narrower than the step could slip through.
    for (qreal y = 1; y < item->height(); y += 3) {
        for (qreal x = 1; x < item->width(); x += 3) {
            QString link;
            // Called by name through the meta-object, so the test needs no private Qt Quick header
            // for the text type.
            QMetaObject::invokeMethod(item, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (link == target)
                return QPointF(x, y);
        }
    }
    return std::nullopt;
}

} // namespace

TEST_F(SessionsViews, EmptyLoadingAndErrorStates)
{
    // Loaded before any snapshot arrives, which is what makes this first state the loading one.
    ASSERT_TRUE(loadPage());
    EXPECT_EQ(ui().property("sessions.overviewTitle", "text").toString(), "Live sessions");
    ui().grab(QStringLiteral("sessions-loading"));

    model.applySnapshot(MacSnapshot{});
    ui().settle();
    EXPECT_EQ(texts(ui(), "emptyState.title"), QStringList{"No connected sessions"});
    ui().grab(QStringLiteral("sessions-empty"));

    // The snapshot is still the empty one; the error now replaces the "no sessions" text and
    // offers a retry.
    model.setSnapshotError(QStringLiteral("Could not reach Marl. Check your connection."));
    ui().settle();
    EXPECT_EQ(texts(ui(), "emptyState.title"), QStringList{"Sessions could not load"});
    EXPECT_EQ(ui().property("sessions.emptyAction", "text").toString(), "Try again");
    ui().grab(QStringLiteral("sessions-error"));
}

TEST_F(SessionsViews, ManySessionsSearchFilterAndOpen)
{
    model.applySnapshot(many());
    ASSERT_TRUE(loadPage());
    // The three projects are web, which holds two sessions, api and ci. "Scratch" has no folder
    // and "old" holds only a previous session, so neither is counted.
    EXPECT_EQ(ui().property("sessions.overviewSubtitle", "text").toString(), "5 live \u00B7 3 projects");
    EXPECT_EQ(texts(ui(), "sessions.sectionTitle"),
              (QStringList{"Working now", "Ready", "View only", "Previous sessions"}));
    // Folders with live sessions come first, then those without a path, and the previous-only one
    // last.
    EXPECT_EQ(texts(ui(), "sessions.folderName"), (QStringList{"web", "api", "ci", "Other sessions", "old"}));
    EXPECT_TRUE(ui().property("sessions.overview", "checked").toBool());
    ui().grab(QStringLiteral("sessions-many"));

    ASSERT_TRUE(ui().type(QStringLiteral("sessions.search"), QStringLiteral("billing")));
    ui().settle();
    // A search replaces the overview with results, so its sidebar entry is no longer marked
    // although no session is open.
    EXPECT_FALSE(ui().property("sessions.overview", "checked").toBool());
    EXPECT_EQ(ui().property("sessions.overviewTitle", "text").toString(), "Session results");
    // "billing" occurs only in the title of "s2", whose folder is api.
    EXPECT_EQ(texts(ui(), "sessions.folderName"), QStringList{"api"});
    ASSERT_TRUE(ui().click(QStringLiteral("sessions.clearSearch")));
    ui().settle();
    EXPECT_EQ(texts(ui(), "sessions.folderName").size(), 5);

    // A row opens its session in the detail area (a view-only one at once, for reading).
    QQuickItem *viewOnly = nullptr;
    // All rows share one objectName, so the wanted one is told apart by the title in its model
    // data.
    for (QQuickItem *row : visible(ui(), QStringLiteral("sessions.row"))) {
        if (row->property("modelData").toMap().value("title") == QStringLiteral("Investigate flaky test"))
            viewOnly = row;
    }
    ASSERT_TRUE(ui().click(viewOnly));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("sessionDetail")) != nullptr; }));
    EXPECT_EQ(ui().property("sessionDetail.title", "text").toString(), "Investigate flaky test");
    EXPECT_EQ(ui().property("sessionDetail.subtitle", "text").toString(), "Claude Code \u00B7 /srv/ci");
    ui().grab(QStringLiteral("sessions-open"));

    ASSERT_TRUE(ui().click(QStringLiteral("sessions.overview")));
    ui().settle();
    // Going to the overview clears the open key in the model as well, not just the view.
    EXPECT_EQ(model.openSessionKey(), std::nullopt);
    EXPECT_NE(ui().item(QStringLiteral("sessions.liveOverview")), nullptr);
}

TEST_F(SessionsViews, PendingDecisionCardsInTheOverviewAndTheDetail)
{
    MacSnapshot snap = many();
    // Two decisions in two different sessions, so the overview's inbox has to gather them across
    // sessions.
    snap.decisions = {question("s1", "Pick a database"), approval("s3", "Run the test suite")};
    model.applySnapshot(snap);
    ASSERT_TRUE(loadPage());
    EXPECT_TRUE(ui().item(QStringLiteral("sessions.overviewInbox"))->isVisible());
    EXPECT_EQ(visible(ui(), QStringLiteral("approvalsInbox.entry")).size(), 2u);
    ui().grab(QStringLiteral("sessions-inbox"));

    ASSERT_TRUE(ui().click(visible(ui(), QStringLiteral("approvalsInbox.entry"))[0]));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("decisionCard")) != nullptr; }));
    // The first entry belongs to "s1", the first decision in the snapshot.
    EXPECT_EQ(model.openSessionKey(), snap.sessions[0].conversationKey());
    // With a session open the overview and its inbox are gone, so the decisions move to the
    // sidebar.
    EXPECT_TRUE(ui().waitFor([&] {
        auto *inbox = ui().item(QStringLiteral("sessions.sidebarInbox"));
        return inbox && inbox->isVisible();
    }));
    EXPECT_FALSE(ui().property("decisionCard.send", "enabled").toBool());
    // Picking an option enables the reply; the card answers through the model.
    QQuickItem *option = nullptr;
    // Every option has the same objectName; its title property picks the one to click.
    for (QObject *o : ui().objects(QStringLiteral("decisionCard.option"))) {
        if (o->property("title").toString() == QLatin1String("SQLite"))
            option = qobject_cast<QQuickItem *>(o);
    }
    ASSERT_TRUE(ui().click(option));
    ui().settle();
    EXPECT_TRUE(ui().property("decisionCard.send", "enabled").toBool());
    ui().grab(QStringLiteral("sessions-decision"));
    ASSERT_TRUE(ui().click(QStringLiteral("decisionCard.send")));
    // The stand-in service refuses: the card shows the sentence above its footer.
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("decisionCard.error"))->isVisible(); }));

    // Own reply shows the field.
    ASSERT_TRUE(ui().click(QStringLiteral("decisionCard.writeOwn")));
    ui().settle();
    ASSERT_TRUE(ui().type(QStringLiteral("decisionCard.reply"), QStringLiteral("MySQL 8")));
    ui().settle();
    // Choosing to write a reply drops the picked option, so it is the typed text that makes the
    // card sendable again.
    EXPECT_TRUE(ui().property("decisionCard.send", "enabled").toBool());
    ui().grab(QStringLiteral("sessions-decision-own"));
}

// A question's own reply does not keep the keyboard: "Write my own reply" by Space puts the focus
// in the field; Tab goes on to the card's next control, Shift+Tab back to "Write my own reply",
// and neither types a tab into the reply.
TEST_F(SessionsViews, TabAndShiftTabLeaveTheDecisionsReply)
{
    MacSnapshot snap = many();
    snap.decisions = {question("s1", "Pick a database")};
    model.applySnapshot(snap);
    model.setOpenSessionKey(snap.sessions[0].conversationKey());
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return !visible(ui(), QStringLiteral("decisionCard.writeOwn")).empty(); }));
    QQuickItem *writeOwn = visible(ui(), QStringLiteral("decisionCard.writeOwn")).front();
    // The tab reason makes this count as keyboard focus, as if the user had tabbed here.
    writeOwn->forceActiveFocus(Qt::TabFocusReason);
    ui().keyClick(Qt::Key_Space);
    ui().settle();
    QQuickItem *field = ui().item(QStringLiteral("decisionCard.reply"));
    // Pressing the button has to move the focus by itself; the test never clicks into the field.
    ASSERT_TRUE(field && field->hasActiveFocus());
    ui().typeText(QStringLiteral("MySQL 8"));
    ui().settle();
    // Leaves the field by Tab, comes back, and leaves by Shift+Tab, noting where the focus lands
    // and what the field holds.
    const test::FieldExit exit = test::leaveField(ui(), field);
    ASSERT_NE(exit.afterTab, nullptr);
    EXPECT_NE(exit.afterTab, field);
    // Moving off the field is not enough: Tab must stay inside the same card.
    EXPECT_TRUE(ui().item(QStringLiteral("decisionCard"))->isAncestorOf(exit.afterTab)) << exit.afterTab->objectName().toStdString();
    EXPECT_EQ(exit.backIn, field);
    EXPECT_EQ(exit.afterShiftTab, writeOwn);
    // The text is unchanged in all three readings, so neither key typed a tab character.
    EXPECT_EQ(exit.texts, QStringList(3, QStringLiteral("MySQL 8")));
}

TEST_F(SessionsViews, ApprovalCardAndSecretQuestion)
{
    // Starts from the ordinary sample question and changes its first question. Without options
    // there is nothing to pick, and being secret makes the card use the masked field.
    PendingDecision secret = question("s3", "Enter the API token");
    (*secret.decision.questions)[0].options.reset();
    (*secret.decision.questions)[0].isSecret = true;
    (*secret.decision.questions)[0].question = QStringLiteral("Paste the deploy token?");
    MacSnapshot snap = many();
    // Both decisions belong to "s3", so its detail shows two cards at once.
    snap.decisions = {approval("s3", "Run the test suite"), secret};
    model.applySnapshot(snap);
    model.setOpenSessionKey(snap.sessions[2].conversationKey());
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return ui().objects(QStringLiteral("decisionCard")).size() == 2; }));
    // Only the approval has choice buttons, so the list holds one card's worth although two are
    // shown.
    EXPECT_EQ(texts(ui(), "decisionCard.choice"), (QStringList{"Allow once", "Always allow", "Deny"}));
    ASSERT_TRUE(ui().item(QStringLiteral("decisionCard.secretField"))->isVisible());
    EXPECT_EQ(ui().item(QStringLiteral("decisionCard.secretField"))->property("echoMode").toInt(), 2); // Password
    ASSERT_TRUE(ui().type(QStringLiteral("decisionCard.secretField"), QStringLiteral("tok-123")));
    ui().settle();
    ui().grab(QStringLiteral("sessions-approval"));
    // Before "Allow once" or "Deny", a screen reader reads what is asked, what would run and where.
    const struct {
        const char *item;
        QAccessible::Role role;
        const char *name;
    } readable[] = {
        {"sessionDetail.title", QAccessible::Heading, "Write release notes"},
        {"sessionDetail.subtitle", QAccessible::StaticText, "Claude Code \u00B7 ~/code/web"},
        {"decisionCard.title", QAccessible::Heading, "Run the test suite"},
        {"decisionCard.message", QAccessible::StaticText, "Claude wants to run a command."},
        {"decisionCard.commandText", QAccessible::StaticText, "npm test -- --watch=false"},
        {"decisionCard.cwd", QAccessible::StaticText, "/Users/ada/code/app"},
        {"decisionCard.prompt", QAccessible::StaticText, "Paste the deploy token?"},
    };
    for (const auto &r : readable) {
        SCOPED_TRACE(r.item);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ui().item(QString::fromLatin1(r.item)));
        // An item without an accessible interface stops the test here; the scoped trace says which
        // entry of the table it was.
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), r.role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(r.name));
    }

    // Another decision of the session arrives: the card being written in keeps what was typed.
    snap.decisions.prepend(approval("s3", "Deploy to staging"));
    // Its own id keeps it distinct from the other approval of the same session, and so it gets a
    // third card.
    snap.decisions.first().decision.id = QStringLiteral("deploy");
    model.applySnapshot(snap);
    ASSERT_TRUE(ui().waitFor([&] { return ui().objects(QStringLiteral("decisionCard")).size() == 3; }));
    EXPECT_EQ(ui().property("decisionCard.secretField", "text").toString(), QStringLiteral("tok-123"));
    // Whatever is typed into the masked field must not turn up in the messages that the scene
    // logs.
    for (const QString &w : ui().warnings())
        EXPECT_FALSE(w.contains(QStringLiteral("tok-123")));
}

// Links in a decision card act when clicked, and show their target
// while the pointer is over them: web links open through the model's opener, a connect link that
// names an assistant shows this computer's overview.
TEST_F(SessionsViews, LinksInDecisionCardsAreLive)
{
    PendingDecision linked = question("s1", "Pick a database");
    linked.decision.message = QStringLiteral("Read [the guide](https://example.com/guide) first.");
    (*linked.decision.questions)[0].question = QStringLiteral("Which one? See [the notes](https://example.com/notes).");
    (*(*linked.decision.questions)[0].options)[0].description = QStringLiteral("[Connect Claude](marl://connect?target=claude) first");
    MacSnapshot snap = many();
    snap.decisions = {linked};
    model.applySnapshot(snap);
    model.setOpenSessionKey(snap.sessions[0].conversationKey());
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("decisionCard.optionDetail")) != nullptr; }));

    // One link for each place where a card shows formatted text: the message, the question's
    // detail and an option's description. The flag tells whether the link goes to the opener.
    const struct {
        const char *item;
        const char *target;
        bool opens;
    } cases[] = {
        {"decisionCard.message", "https://example.com/guide", true},
        {"decisionCard.promptDetail", "https://example.com/notes", true},
        {"decisionCard.optionDetail", "marl://connect?target=claude", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        model.openedLinks.clear();
        // The connect link leaves the model on "home", and an earlier link stays recorded, so each
        // round starts from a clean list and the sessions page.
        model.setPageName(QStringLiteral("sessions"));
        ui().settle();
        QQuickItem *text = nullptr;
        for (QObject *o : ui().objects(QString::fromLatin1(c.item))) {
            auto *candidate = qobject_cast<QQuickItem *>(o);
            // Several items can carry this name, one for each option for example. Only a shown one
            // that really contains the link will do.
            if (candidate && candidate->isVisible() && linkPoint(candidate, QString::fromLatin1(c.target)))
                text = candidate;
        }
        ASSERT_TRUE(text);
        // Has a value here, because an item was chosen only after the same search found a point in
        // it.
        const QPointF at = *linkPoint(text, QString::fromLatin1(c.target));
        // The pointer moves there before the click, since the target has to show on hover alone.
        ui().hover(text, at);
        EXPECT_EQ(text->property("hoveredLink").toString(), QString::fromLatin1(c.target));
        // Keeps what follows the first dot, so "decisionCard.message" gives a picture named
        // "sessions-decision-link-message".
        ui().grab(QStringLiteral("sessions-decision-link-") + QString::fromLatin1(c.item).section(u'.', 1));
        ASSERT_TRUE(ui().click(text, Qt::LeftButton, {}, at));
        if (c.opens) {
            EXPECT_EQ(model.openedLinks, QList<QUrl>{QUrl(QString::fromLatin1(c.target))});
            EXPECT_EQ(model.pageName(), QStringLiteral("sessions"));
        } else {
            // The link is handled inside the app: nothing reaches the opener, and the page changes
            // instead.
            EXPECT_TRUE(model.openedLinks.isEmpty());
            EXPECT_EQ(model.pageName(), QStringLiteral("home"));
        }
    }
}

// Every heading of the overview is read with its words.
TEST_F(SessionsViews, OverviewHeadingsAreNamed)
{
    model.applySnapshot(many());
    ASSERT_TRUE(loadPage());
    int headings = 0;
    // Walks the accessibility tree rather than the items, because this is what a screen reader
    // gets.
    for (const marl::test::AccessibleNode &node : marl::test::accessibleTree(ui().window())) {
        if (node.role != QAccessible::Heading)
            continue;
        ++headings;
        EXPECT_FALSE(node.name.isEmpty()) << marl::test::dumpAccessibleTree(ui().window()).toStdString();
    }
    EXPECT_GE(headings, 5); // the title and the four sections
}

namespace {

// An answer that stays under way until its waker fires, then ends as cancelled. The pointer is
// taken by value so that the suspended coroutine owns it; a reference to the vector's last element
// could dangle once the vector grows.
QCoro::Task<Result<MacSnapshot>> heldAnswer(std::shared_ptr<Waker> waker)
{
    co_await wait(waker);
    co_return Result<MacSnapshot>(failCancelled());
}

// The focus item as a failure message names it: type, objectName, and whether shown.
std::string focusName(test::QmlHarness &ui)
{
    QQuickItem *focus = ui.window()->activeFocusItem();
    if (!focus)
        return "nothing";
    // The notes in brackets appear only for what makes the focus useless, so a plain type and name
    // means a shown Tab stop.
    return std::string(focus->metaObject()->className()) + " \"" + focus->objectName().toStdString() + "\"" +
           (focus->isVisible() ? "" : " (hidden)") + (focus->activeFocusOnTab() ? "" : " (no Tab stop)");
}

// The control with the focus, when a key would act on it: shown, enabled and a Tab stop.
QQuickItem *usableFocus(test::QmlHarness &ui)
{
    // The window can still name an item that is hidden or disabled as its focus. That counts as no
    // focus here, so waiting on this function waits for a real landing place.
    QQuickItem *focus = ui.window()->activeFocusItem();
    return focus && focus->isVisible() && focus->isEnabled() && focus->activeFocusOnTab() ? focus : nullptr;
}

} // namespace

// A row of the overview opened from the keyboard goes with the overview: the focus lands in the
// session it opened, not nowhere.
TEST_F(SessionsViews, ARowOpenedByKeyLeavesTheFocusInTheSession)
{
    model.applySnapshot(many());
    ASSERT_TRUE(loadPage());
    QQuickItem *overview = ui().item(QStringLiteral("sessions.liveOverview"));
    ASSERT_NE(overview, nullptr);
    QQuickItem *row = nullptr;
    for (QQuickItem *candidate : visible(ui(), QStringLiteral("sessions.overviewRow"))) {
        // Rows of this name may also exist outside the live overview, so only its own descendants
        // count. The last one found is used.
        if (overview->isAncestorOf(candidate))
            row = candidate;
    }
    ASSERT_NE(row, nullptr);
    row->forceActiveFocus(Qt::TabFocusReason);
    ui().keyClick(Qt::Key_Space);
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("sessionDetail")) != nullptr; }));
    QQuickItem *detail = ui().item(QStringLiteral("sessions.detailArea"));
    // Opening the session removes the row that held the focus. Both parts are needed: a usable
    // control, and one inside the detail area.
    ASSERT_TRUE(ui().waitFor([&] { return usableFocus(ui()) && detail->isAncestorOf(usableFocus(ui())); }))
        << "the focus was left on " << focusName(ui());
    ui().grab(QStringLiteral("sessions-opened-by-key"));
}

// Answering hides the card's buttons: the focus goes to the next decision's first control, and
// after the last one to a control of the session that stays, never to a button that hid itself.
TEST_F(SessionsViews, AnAnsweredDecisionHandsTheFocusOn)
{
    std::vector<std::shared_ptr<Waker>> held;
    // Each answer hangs until its waker fires, so the cards stay in their answering state while
    // the focus is checked. The lambda holds the local vector by reference and must not be called
    // after the test body ends.
    model.fakeBackend.onAnswer = [&](PendingDecision, DecisionAnswer) {
        held.push_back(Waker::make());
        return heldAnswer(held.back());
    };
    MacSnapshot snap = many();
    PendingDecision second = approval("s3", "Deploy to staging");
    second.decision.id = QStringLiteral("deploy");
    snap.decisions = {approval("s3", "Run the test suite"), second};
    model.applySnapshot(snap);
    model.setOpenSessionKey(snap.sessions[2].conversationKey());
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return visible(ui(), QStringLiteral("decisionCard")).size() == 2; }));
    // Taken while both cards are shown. The pointers are used again after the first answer, so the
    // second card's item has to live through it.
    const std::vector<QQuickItem *> cards = visible(ui(), QStringLiteral("decisionCard"));
    const auto firstChoice = [&](QQuickItem *card) -> QQuickItem * {
        // Looks only at shown choices, so a card that is answering, with its buttons hidden, gives
        // null.
        for (QQuickItem *choice : visible(ui(), QStringLiteral("decisionCard.choice"))) {
            if (card->isAncestorOf(choice))
                return choice;
        }
        return nullptr;
    };
    QQuickItem *allow = firstChoice(cards[0]);
    ASSERT_NE(allow, nullptr);
    allow->forceActiveFocus(Qt::TabFocusReason);
    ui().keyClick(Qt::Key_Space);
    // Checked without waiting: the key press alone must have reached the backend.
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(ui().waitFor([&] { return !allow->isVisible(); })) << "the card shows it is answering";
    ASSERT_TRUE(ui().waitFor([&] { return usableFocus(ui()) == firstChoice(cards[1]); }))
        << "the focus is on " << focusName(ui());
    // The focus was moved by the program, yet it must still be drawn, or a keyboard user could not
    // see where it went.
    EXPECT_TRUE(usableFocus(ui())->property("visualFocus").toBool());
    ui().grab(QStringLiteral("sessions-decision-answered-by-key"));

    // The session shows no other control here (its folder cannot be shown): the focus goes to
    // the session's row in the sidebar.
    ui().keyClick(Qt::Key_Space);
    ASSERT_EQ(held.size(), 2u);
    ASSERT_TRUE(ui().waitFor([&] {
        QQuickItem *focus = usableFocus(ui());
        return focus && focus->objectName() == QLatin1String("sessions.row");
    })) << "the focus is on " << focusName(ui());
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(usableFocus(ui()));
    ASSERT_NE(row, nullptr);
    // The row must be that of "s3", the session just answered, and not merely any row of the
    // sidebar.
    EXPECT_TRUE(row->text(QAccessible::Name).contains(QStringLiteral("Write release notes"))) << row->text(QAccessible::Name).toStdString();
    ui().grab(QStringLiteral("sessions-last-decision-answered-by-key"));
    // Both answers are still suspended. They are let go and settled before the fixture takes the
    // model down.
    for (const auto &waker : held)
        waker->fire(0);
    HeldReads::settle();
}

// Return works the overview's decision rows and session rows as Space does.
TEST_F(SessionsViews, ReturnOpensTheOverviewsRows)
{
    MacSnapshot snap = many();
    snap.decisions = {question("s1", "Pick a database")};
    model.applySnapshot(snap);
    ASSERT_TRUE(loadPage());
    const std::vector<QQuickItem *> entries = visible(ui(), QStringLiteral("approvalsInbox.entry"));
    ASSERT_EQ(entries.size(), 1u);
    entries[0]->forceActiveFocus(Qt::TabFocusReason);
    // Return is pressed on the focused entry without a click, so the row itself has to handle the
    // key.
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("decisionCard")) != nullptr; }));
    EXPECT_EQ(model.openSessionKey(), snap.sessions[0].conversationKey());

    ASSERT_TRUE(ui().click(QStringLiteral("sessions.overview")));
    ui().settle();
    // The open key must be gone first; otherwise the last check could pass on the session opened
    // earlier.
    ASSERT_EQ(model.openSessionKey(), std::nullopt);
    QQuickItem *overview = ui().item(QStringLiteral("sessions.liveOverview"));
    ASSERT_NE(overview, nullptr);
    QQuickItem *row = nullptr;
    for (QQuickItem *candidate : visible(ui(), QStringLiteral("sessions.overviewRow"))) {
        if (overview->isAncestorOf(candidate))
            row = candidate;
    }
    ASSERT_NE(row, nullptr);
    row->forceActiveFocus(Qt::TabFocusReason);
    // The keypad's Enter is a separate key in Qt from Return, so it is tried here on a session row
    // while Return was tried on the decision row.
    ui().keyClick(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("sessionDetail")) != nullptr; }));
    EXPECT_NE(model.openSessionKey(), std::nullopt);
}

// Tab reaches the session search once: its field, not also the pointer's button beside it.
TEST_F(SessionsViews, TheSearchIsOneTabStop)
{
    model.applySnapshot(many());
    ASSERT_TRUE(loadPage());
    // Collects the items that Tab really stops at, which can differ from what is merely visible or
    // clickable.
    const marl::test::TabWalk walk = marl::test::walkTabStops(ui());
    ASSERT_FALSE(walk.stops.isEmpty());
    QStringList names;
    for (QQuickItem *stop : walk.stops) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(stop);
        // A stop without an accessible interface adds an empty name, so it still shows up as a gap
        // in the failure message.
        names.append(iface ? iface->text(QAccessible::Name) : QString());
    }
    EXPECT_FALSE(names.contains(QStringLiteral("Focus session search"))) << names.join(u'|').toStdString();
    // Matches "search" anywhere in a name and in any case. A button such as "Focus session search"
    // would count too, so a result of one leaves room for the field alone.
    EXPECT_EQ(names.filter(QStringLiteral("search"), Qt::CaseInsensitive).size(), 1) << names.join(u'|').toStdString();
}
