/*
 * Checks what the sessions page and the decision card show and do, without loading any QML. The
 * fixture signs a user in and applies one snapshot of two Macs, five sessions and a waiting
 * decision; each test then builds a page or card model on the shared fake app model and drives
 * either side. State runs both ways: the page reads its selection, sections and folders from the
 * model, while opening, searching and reviewing write back to it. Expected counts, orders and
 * labels come straight from that snapshot, so a change to it moves many expectations at once.
 */
#include "FakeAppModel.h"
#include "SessionSamples.h"
#include "Sessions/DecisionCardModel.h"
#include "Sessions/SessionsPageModel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace marl;
using namespace sessions_test;

namespace {

class SessionsPageModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.signInReady();
        // The account is set before the snapshot is applied, since a change of user resets state
        // that the page keeps.
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        MacSnapshot snap;
        snap.devices = {mac("mac1", "Studio"), mac("mac2", "Laptop")};
        snap.sessions = {
            S{.id = "busy", .title = "Fix login", .state = MacSessionState::busy}.make(),
            S{.id = "ready", .provider = AssistantProvider::codex, .title = "Refactor", .cwd = "/Users/ada/code/api"}.make(),
            S{.id = "other", .device = "mac2", .title = "Notes", .cwd = ""}.make(),
            S{.id = "prev", .title = "Old work", .cwd = "/Users/ada/old", .state = MacSessionState::offline, .connected = false}.make(),
            S{.id = "closed", .provider = AssistantProvider::codex, .title = "Gone", .state = MacSessionState::offline, .connected = false}.make(),
        };
        // The decision belongs to "closed", a session that no section or folder lists, so the
        // tests can tell being shown from being listed.
        snap.decisions = {question("closed", "Pick a database", "mac1", AssistantProvider::codex)};
        model.applySnapshot(snap);
    }

    QString key(const char *id)
    {
        // Searches the model's current snapshot on each call. An id that is not in it gives an
        // empty string, which is also what selectedKey() returns when nothing is selected.
        for (const auto &s : model.snapshot().sessions)
            if (s.id() == QLatin1String(id))
                return s.conversationKey();
        return {};
    }

    test::FakeAppModel model;
};

} // namespace

TEST_F(SessionsPageModelTest, SelectionFollowsTheDisplayedKeyAndItsQualification)
{
    SessionsPageModel page(&model, nullptr);
    EXPECT_TRUE(page.overviewHighlighted());
    EXPECT_FALSE(page.sidebarInbox());

    page.openSession(key("prev")); // a previous session is shown for reading at once
    EXPECT_EQ(page.selectedKey(), key("prev"));
    EXPECT_TRUE(model.sessionNavigation().isReading);
    EXPECT_FALSE(page.overviewHighlighted());
    EXPECT_TRUE(page.sidebarInbox());

    // Neither live nor previous, but a decision waits in it: shown, though no row lists it.
    model.setOpenSessionKey(key("closed"));
    // selectedKey() is worked out from the model's key and the current snapshot: the waiting
    // decision alone is enough to qualify this session.
    EXPECT_EQ(page.selectedKey(), key("closed"));

    // Gone from the next snapshot: back to the overview, while the model keeps the key.
    MacSnapshot next = model.snapshot();
    next.decisions.clear();
    // With its decision gone, "closed" no longer qualifies. Only the page's answer changes; the
    // open key stays in the model, which is why the two checks below differ.
    model.applySnapshot(next);
    EXPECT_EQ(page.selectedKey(), QString());
    EXPECT_EQ(model.openSessionKey(), key("closed"));

    // The search does not hide an open session, but changing it closes it.
    model.setOpenSessionKey(key("busy"));
    EXPECT_EQ(page.selectedKey(), key("busy"));
    page.setQuery("zzz");
    EXPECT_EQ(model.openSessionKey(), std::nullopt);
    EXPECT_EQ(page.selectedKey(), QString());
    model.setOpenSessionKey(key("busy"));
    EXPECT_EQ(page.selectedKey(), key("busy"));
    // The filter closes the open session just as the query did, so the key had to be set again
    // above.
    page.setFilter("codex");
    EXPECT_EQ(model.openSessionKey(), std::nullopt);
    EXPECT_EQ(page.filterLabel(), "Codex");
}

TEST_F(SessionsPageModelTest, OverviewCountsSectionsAndEmptyStates)
{
    SessionsPageModel page(&model, nullptr);
    EXPECT_EQ(page.overviewTitle(), "Live sessions");
    // Three live sessions; "Other sessions" and the previous-only folder do not count.
    EXPECT_EQ(page.overviewSubtitle(), "3 live \u00B7 2 projects");
    QStringList titles;
    for (const auto &s : page.sections())
        titles.append(s.toMap().value("title").toString());
    // "busy" fills the first section, "ready" and "other" the second, "prev" the third. "closed"
    // appears in none of them.
    EXPECT_EQ(titles, (QStringList{"Working now", "Ready", "Previous sessions"}));
    // Two Macs: rows name theirs.
    const QVariantMap ready = page.sections()[1].toMap()["rows"].toList()[0].toMap();
    EXPECT_EQ(ready["details"].toString(), "Codex \u00B7 api \u00B7 Studio");
    EXPECT_EQ(ready["accessibleLabel"].toString(), "Open Refactor, Codex, Ready");
    const QVariantMap other = page.sections()[1].toMap()["rows"].toList()[1].toMap();
    // This session has an empty cwd, so the project part drops out and only the assistant and the
    // Mac remain.
    EXPECT_EQ(other["details"].toString(), "Claude Code \u00B7 Laptop");

    page.setQuery("nothing-matches");
    EXPECT_EQ(page.overviewTitle(), "Session results");
    EXPECT_EQ(page.overviewSubtitle(), QString());
    EXPECT_EQ(page.emptyState(), "noMatches");
    model.setSnapshotError(QStringLiteral("Could not reach Marl."));
    EXPECT_EQ(page.emptyState(), "error"); // the error comes before everything else
    // With no rows to show, the error takes the whole empty state, and the banner stays off so
    // that it is not reported twice.
    EXPECT_FALSE(page.refreshBanner());
    page.clearFilters();
    // Clearing the query brings the rows back. The error is still set, but it now moves to the
    // banner above them.
    EXPECT_EQ(page.emptyState(), QString());
    EXPECT_TRUE(page.refreshBanner());

    model.setSnapshotError(std::nullopt);
    model.applySnapshot(MacSnapshot{});
    EXPECT_EQ(page.emptyState(), "noSessions");
    // The snapshot is just as empty as before; not being loaded outranks having no sessions.
    model.setSnapshotLoaded(false);
    EXPECT_EQ(page.emptyState(), "loading");
}

TEST_F(SessionsPageModelTest, FoldersCollapsePerModeAndUserChangesResetTheState)
{
    SessionsPageModel page(&model, nullptr);
    // Reads page.folders() afresh on every call, so each check sees the state after the last
    // toggle. An unknown name gives an empty map, whose values read as false or empty.
    const auto folder = [&](const QString &name) {
        for (const auto &f : page.folders())
            if (f.toMap()["name"].toString() == name)
                return f.toMap();
        return QVariantMap{};
    };
    // The id is taken once and used again under other queries, so it has to stay the same while
    // the folder list is filtered.
    const QString app = folder("app")["id"].toString();
    EXPECT_EQ(folder("app")["accessibleLabel"].toString(), "app, 1 session");
    EXPECT_EQ(folder("app")["tooltip"].toString(), "/Users/ada/code/app \u00B7 Studio");
    // These sessions have no path, so the text begins with the separator.
    EXPECT_EQ(folder("Other sessions")["tooltip"].toString(), " \u00B7 Laptop");
    page.toggleFolder(app);
    EXPECT_FALSE(folder("app")["expanded"].toBool());
    EXPECT_TRUE(folder("app")["dot"].toBool()); // collapsed with a working session
    // A collapsed folder hands out no rows; the dot above is what still tells of the working
    // session inside.
    EXPECT_TRUE(folder("app")["sessions"].toList().isEmpty());

    page.setQuery("a");
    EXPECT_TRUE(folder("app")["expanded"].toBool()); // searches start expanded
    page.toggleFolder(app);
    EXPECT_FALSE(folder("app")["expanded"].toBool());
    page.setQuery("ap");
    EXPECT_TRUE(folder("app")["expanded"].toBool()); // a new search forgets its choices
    page.setQuery("");
    // Collapsed by the first toggle. The toggle made during the search "a" was kept apart from it
    // and dropped when the query became "ap".
    EXPECT_FALSE(folder("app")["expanded"].toBool()); // the unfiltered choice survived

    page.setDraft(key("busy"), "keep going");
    EXPECT_EQ(page.draft(key("busy")), "keep going");
    page.setFilter("claude");
    // A copy taken before the switch of user, so the same folders can be applied again and any
    // difference comes from the page's own state.
    const MacSnapshot snapshotBefore = model.snapshot();
    model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-2"), {}, {}, {}}));
    EXPECT_EQ(page.filter(), QString());
    EXPECT_EQ(page.draft(key("busy")), QString());
    model.applySnapshot(snapshotBefore); // the new account sees the same folders, all expanded
    EXPECT_TRUE(folder("app")["expanded"].toBool());
}

TEST_F(SessionsPageModelTest, InboxListsEveryDecisionAndReviewsIt)
{
    SessionsPageModel page(&model, nullptr);
    page.setFilter("claude"); // the inbox ignores the filter
    ASSERT_EQ(page.inbox().size(), 1);
    const QString id = page.inbox()[0].toMap()["id"].toString();
    // Starts on another page, so the check below proves that review() itself switches to the
    // sessions page.
    model.setPageName(QStringLiteral("home"));
    page.review(id);
    EXPECT_EQ(model.openSessionKey(), key("closed"));
    EXPECT_EQ(model.pageName(), "sessions");

    MacSnapshot gone = model.snapshot();
    // Removes "closed", which the fixture adds last, but leaves its decision in place. Reviewing
    // it then has no session to open and ends in a notice.
    gone.sessions.removeLast();
    model.applySnapshot(gone);
    page.review(id);
    EXPECT_EQ(model.noticeText(), "That session is no longer listed.");
}

TEST_F(SessionsPageModelTest, RowsCarryTheirLabels)
{
    SessionsPageModel page(&model, nullptr);
    // The first folder is "app" and its only row is "busy", following the snapshot's order.
    const QVariantMap row = page.folders()[0].toMap()["sessions"].toList()[0].toMap();
    EXPECT_EQ(row["key"].toString(), key("busy"));
    EXPECT_FALSE(row["opening"].toBool());
    EXPECT_TRUE(row["busy"].toBool());
    EXPECT_EQ(row["accessibleLabel"].toString(), "Claude Code, Fix login, Working");
    EXPECT_EQ(row["tooltip"].toString(), "Fix login\nClaude Code \u00B7 Working");
}

TEST_F(SessionsPageModelTest, DecisionCardAnswersThroughTheModelAndKeepsItsDraft)
{
    DecisionCardModel card(&model, nullptr);
    const QString id = model.pendingDecisions().first().id();
    card.setPendingId(id);
    EXPECT_EQ(card.kind(), "question");
    EXPECT_FALSE(card.canSend());
    // Made after setPendingId(), so the count covers only the pick and the refresh. A changed
    // signal from either would mean the card was rebuilt.
    QSignalSpy rebuilt(&card, &DecisionCardModel::changed);
    card.pick("q1", "SQLite");
    EXPECT_TRUE(card.canSend());
    model.applySnapshot(model.snapshot()); // a refresh keeps the card and its draft
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_TRUE(card.isSelected("q1", "SQLite"));
    QList<DecisionAnswer> sent;
    QObject::connect(&card, &DecisionCardModel::answered, [&](const DecisionAnswer &a) { sent.append(a); });
    card.send();
    ASSERT_EQ(sent.size(), 1);
    // Answers are lists of strings keyed by question id, so a single pick still arrives as a list
    // of one.
    EXPECT_EQ(sent[0].answers->value("q1"), QStringList{"SQLite"});
    // The model could not deliver it: the card shows its sentence and keeps the draft.
    ASSERT_TRUE(model.inboxErrors().contains(id));
    EXPECT_EQ(card.error(), model.inboxErrors().value(id));
    EXPECT_FALSE(card.error().isEmpty());
    // Checked right after send() with no wait: the failure has already come back and the card can
    // be sent again.
    EXPECT_FALSE(card.answering());
    EXPECT_TRUE(card.canSend());

    // Own reply: the field shows, the option is no longer selected, nothing valid yet.
    card.writeOwn("q1");
    EXPECT_TRUE(card.showsField("q1"));
    EXPECT_FALSE(card.isSelected("q1", "SQLite"));
    EXPECT_EQ(card.focusedQuestion(), "q1");
    EXPECT_FALSE(card.canSend());
    card.setText("q1", "MySQL");
    EXPECT_TRUE(card.canSend());
}

TEST_F(SessionsPageModelTest, ApprovalCardSendsTheChoiceAndWaitsWhileAnswering)
{
    DecisionCardModel card(&model, nullptr);
    QList<DecisionAnswer> answered;
    QObject::connect(&card, &DecisionCardModel::answered, [&](const DecisionAnswer &a) { answered.append(a); });
    const TerminalDecision d = approval("busy", "Run tests").decision;
    // The host passes the decision, whether an answer is under way, and an error. This is the
    // other way to fill a card, next to setPendingId(), which looks the decision up in the model.
    card.setDecision(d, false, std::nullopt);
    EXPECT_EQ(card.choices().size(), 3);
    EXPECT_TRUE(card.hasCommand());
    card.choose("always");
    ASSERT_EQ(answered.size(), 1);
    // An approval carries a choice and no answers map, the reverse of a question's reply.
    EXPECT_EQ(answered[0], (DecisionAnswer{std::nullopt, QStringLiteral("always")}));
    EXPECT_TRUE(model.inboxErrors().isEmpty()); // not a listed decision: the host sends it

    card.setDecision(d, true, QStringLiteral("The session did not answer."));
    EXPECT_TRUE(card.answering());
    EXPECT_EQ(card.error(), "The session did not answer.");
    card.choose("yes"); // no answering twice
    EXPECT_EQ(answered.size(), 1);
}
