/*
 * Drives the model behind the coding changes sheet, and its reply decoder, against a service that
 * answers from a script. A load is up to two reads: one that lists the turns, then, when the
 * chosen turn is ready, one with that turn's id for its diff; a restore is a POST put before them.
 * The fixture hands out one scripted answer per request in the order queued, so a test must queue
 * replies in the order the sheet will ask. An answer held behind a gate keeps a load running while
 * the test picks, closes or refreshes. The last test swaps the script for a real client talking
 * HTTP to a local service.
 */
#include "Composition/BackendAdapter.h"
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "FakeAppModel.h"
#include "FakeService.h"
#include "Runtime/Waker.h"
#include "SessionSamples.h"
#include "Sessions/CodingChangesModel.h"
#include "Sessions/CodingChangesReview.h"
#include "Sessions/SessionDetailModel.h"
#include "FixedCredentials.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <deque>

using namespace marl;
using namespace sessions_test;
using namespace std::chrono_literals;
using Request = test::FakeSessionBackend::Request;

namespace {

// The one message for a reply that does not decode, whichever rule it broke.
const QString unreadable = QStringLiteral("Marl sent a reply this app could not read.");
// Shown when a path cannot be built from the session; no request goes out in that case.
const QString invalid = QStringLiteral("Invalid request.");
// Matches the default key of sheet(), mac1/claude/s1, whose parts are device, provider and session
// id.
const QString changesPath = QStringLiteral("mac/sessions/mac1/claude/s1/changes");

// Writes all five keys, since decode() refuses a turn that lacks one or has it in the wrong type.
QJsonObject turn(const QString &id, const QString &status, bool ready, bool restored = false, bool recovered = false)
{
    return QJsonObject{{"requestId", id}, {"status", status}, {"ready", ready}, {"restored", restored}, {"recovered", recovered}};
}

// An absent argument leaves its key out, while an empty diff is written as "diff":"". The sheet
// tells the two apart: an empty diff is shown as a diff, a missing one is not.
QByteArray reply(const QList<QJsonObject> &turns, std::optional<QString> diff = std::nullopt,
                 std::optional<bool> truncated = std::nullopt)
{
    QJsonArray list;
    for (const QJsonObject &t : turns)
        list.append(t);
    QJsonObject o{{"turns", list}};
    if (diff)
        o.insert("diff", *diff);
    if (truncated)
        o.insert("truncated", *truncated);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

const QString sampleDiff = QStringLiteral("diff --git a/app.js b/app.js\n-old\n+new\n");

// One scripted answer of the service; a gate holds it until the test fires it.
struct Scripted {
    Result<QByteArray> result;
    // Null means the answer is given at once.
    std::shared_ptr<Waker> gate;
};

// The members outlive each test's own sheets, which are locals of the test body, so a sheet can
// use the model until it is destroyed.
class CodingChanges : public ::testing::Test
{
protected:
    CodingChanges()
    {
        model.signInReady();
        // The workspace is what gives the session changes to view; the detail pane test replaces
        // it with a session without one and loses them.
        putSession(S{.workspace = QStringLiteral("/Users/ada/code/app")});
        // Capturing this is sound because the model holding the callback is itself a member of the
        // fixture.
        model.fakeBackend.onSend = [this](Request r) { return answer(std::move(r)); };
    }
    ~CodingChanges() override
    {
        // Release what the fake still holds, so no request stays suspended.
        for (auto &gate : gates)
            gate->fire(0);
        // Runs the resumed answers now, while the script and the model still exist; members are
        // destroyed only after this body ends. Gates that a test fired earlier are simply fired a
        // second time above.
        settle();
    }

    // Replaces the whole snapshot, so a session put earlier is gone unless the new one has the
    // same key, in which case it is updated.
    void putSession(const MacSession &session)
    {
        MacSnapshot snap;
        snap.devices = {mac("mac1", "Studio")};
        snap.sessions = {session};
        model.applySnapshot(snap);
    }

    // The request itself is ignored: answers depend on order alone, and the tests check what was
    // asked through the fake's list of sent requests.
    QCoro::Task<Result<QByteArray>> answer(Request)
    {
        // A request too many gets an error instead of waiting for ever, so it shows up in the
        // test's checks.
        if (script.empty())
            co_return failUser(QStringLiteral("Nothing scripted."));
        // Copied and popped before the wait below. While this coroutine is suspended another
        // request may come in, and it must find the next entry at the front, not this one.
        Scripted next = script.front();
        script.pop_front();
        if (next.gate)
            co_await wait(next.gate);
        co_return next.result;
    }

    void then(Result<QByteArray> result) { script.push_back({std::move(result), nullptr}); }
    // Queues an answer that stays back until the returned gate is fired. The gate is also kept in
    // the fixture, so that the destructor can release it if the test stops early.
    std::shared_ptr<Waker> held(Result<QByteArray> result)
    {
        auto gate = Waker::make();
        gates.push_back(gate);
        script.push_back({std::move(result), gate});
        return gate;
    }

    // Lets work that is already pending run, with several passes because a resumed coroutine may
    // post more. It does not wait for anything still to come, such as a network reply, which is
    // why the test through the real client has its own timed loop.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Setting the key sends nothing, so the requests a test counts come from its own load, open,
    // pick or refresh.
    std::unique_ptr<CodingChangesModel> sheet(const QString &key = QStringLiteral("mac1/claude/s1"))
    {
        auto m = std::make_unique<CodingChangesModel>(&model, nullptr);
        m->setConversationKey(key);
        return m;
    }

    // Blocks, running the event loop, until the load ends. With a held answer in its way it would
    // not return, so tests that use gates start loads with open(), refresh() or pick() instead.
    void load(CodingChangesModel &m, bool restore = false) { QCoro::waitFor(m.load(restore)); }

    // Keeps only the session action events, so other events the model captures do not upset the
    // comparisons.
    QList<QVariantMap> sessionActions() const
    {
        QList<QVariantMap> out;
        for (const auto &c : model.captured) {
            if (c.event == QLatin1String("mac_session_action"))
                out.append(c.properties);
        }
        return out;
    }

    // The complete property map of an event: compared with ==, an event with a further property
    // would not match.
    static QVariantMap action(const QString &action, const QString &outcome)
    {
        return {{"action", action}, {"outcome", outcome}};
    }

    test::FakeAppModel model;
    // Taken from the front, one per request. A test that finds it empty afterwards knows that each
    // queued reply was asked for.
    std::deque<Scripted> script;
    std::vector<std::shared_ptr<Waker>> gates;
};

TEST(CodingChangesReviewTest, DecodesKeysExactlyAndRefusesWrongShapes)
{
    // Unknown keys are passed over, at the top and inside a turn, and a null diff or truncated
    // counts as absent.
    const auto ok = CodingChangesReview::decode(
        R"({"turns":[{"requestId":"t1","status":"ready","ready":true,"restored":false,"recovered":true,"extra":1}],
            "diff":null,"truncated":null,"other":"x"})");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->turns, (QList<CodingChangesReview::Turn>{{"t1", "ready", true, false, true}}));
    EXPECT_EQ(ok->diff, std::nullopt);
    EXPECT_EQ(ok->truncated, std::nullopt);

    // An empty diff and a false flag are values of their own and must not decode as absent.
    const auto full = CodingChangesReview::decode(R"({"turns":[],"diff":"","truncated":false})");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->diff, QString(""));
    EXPECT_EQ(full->truncated, false);

    // Each body breaks the shape in its own way. Keys are case-sensitive ("Turns" is refused),
    // values are not converted (1 is not true, 0 is not false), and null is accepted for diff and
    // truncated but not for turns or a turn's fields.
    const char *const bad[] = {
        "",
        "not json",
        "[]",
        R"({"data":{"turns":[]}})",
        R"({"turns":null})",
        R"({"turns":{}})",
        R"({"Turns":[]})",
        R"({"turns":[1]})",
        R"({"turns":[{"status":"ready","ready":true,"restored":false,"recovered":false}]})",
        R"({"turns":[{"requestId":7,"status":"ready","ready":true,"restored":false,"recovered":false}]})",
        R"({"turns":[{"requestId":"t1","ready":true,"restored":false,"recovered":false}]})",
        R"({"turns":[{"requestId":"t1","status":"ready","ready":1,"restored":false,"recovered":false}]})",
        R"({"turns":[{"requestId":"t1","status":"ready","ready":true,"restored":"no","recovered":false}]})",
        R"({"turns":[{"requestId":"t1","status":"ready","ready":true,"restored":false}]})",
        R"({"turns":[{"requestId":"t1","status":"ready","ready":true,"restored":false,"recovered":null}]})",
        R"({"turns":[],"diff":3})",
        R"({"turns":[],"truncated":"yes"})",
        R"({"turns":[],"truncated":0})",
    };
    for (const char *body : bad) {
        const auto result = CodingChangesReview::decode(body);
        ASSERT_FALSE(result.has_value()) << body;
        EXPECT_EQ(result.error(), Error::user(unreadable)) << body;
    }
}

TEST(CodingChangesReviewTest, LabelsTextsAndTheRestoreRule)
{
    using Turn = CodingChangesReview::Turn;
    // Newest first: index 0 is "Latest turn", and any other index is itself the number shown, so
    // t1 at index 2 reads "Earlier turn 2". The second turn is restored, which takes the place of
    // its status in the label.
    const QList<Turn> turns{{"t3", "ready", true, false, false},
                            {"t2", "in PROGRESS now", true, true, false},
                            {"t1", "unrecorded", false, false, false}};
    QStringList labels;
    for (qsizetype i = 0; i < turns.size(); ++i)
        labels.append(CodingChangesReview::label(i, turns[i]));
    EXPECT_EQ(labels, (QStringList{"Latest turn \u00B7 Ready", "Earlier turn 1 \u00B7 Restored",
                                   "Earlier turn 2 \u00B7 Unrecorded"}));
    // The first letter of each word goes up and the rest go down, with the double space kept.
    EXPECT_EQ(CodingChangesReview::capitalized("in PROGRESS  now"), "In Progress  Now");
    EXPECT_EQ(CodingChangesReview::capitalized("\u00E9tat"), "\u00C9tat");

    // Only the exact lower-case status "unrecorded" gets this sentence. The loop below shows that
    // "Unrecorded" and "UNRECORDED" get the waiting text, although their labels would look the
    // same.
    EXPECT_EQ(CodingChangesReview::notReadyText(turns[2]),
              "The assistant did not confirm this turn before the next turn started.");
    for (const char *status : {"Unrecorded", "UNRECORDED", "pending", ""})
        EXPECT_EQ(CodingChangesReview::notReadyText({"t", status, false, false, false}),
                  "Waiting for the assistant to confirm this turn.")
            << status;

    struct Case {
        const char *name;
        Turn latest;
        std::optional<QString> diff;
        std::optional<QString> selected;
        bool restorable;
    };
    const Turn ready{"t3", "ready", true, false, false};
    // The first row meets the whole rule: the latest turn is selected, ready, neither restored nor
    // recovered, and has a non-empty diff. Each later row changes one of these and must lose the
    // restore.
    const Case cases[] = {
        {"latest, ready, diff on screen", ready, sampleDiff, "t3", true},
        {"earlier turn selected", ready, sampleDiff, "t2", false},
        {"nothing selected", ready, sampleDiff, std::nullopt, false},
        {"empty diff", ready, QString(""), "t3", false},
        {"no diff", ready, std::nullopt, "t3", false},
        {"not ready", {"t3", "ready", false, false, false}, sampleDiff, "t3", false},
        {"restored", {"t3", "ready", true, true, false}, sampleDiff, "t3", false},
        {"recovered", {"t3", "ready", true, false, true}, sampleDiff, "t3", false},
    };
    for (const Case &c : cases) {
        // The second turn is t2, so the row that selects t2 picks a turn that is really listed and
        // fails only for not being the latest.
        CodingChangesReview review{{c.latest, turns[1]}, c.diff, std::nullopt};
        EXPECT_EQ(review.canRestore(c.selected), c.restorable) << c.name;
    }
    // With no turns there is no latest one to restore, even if a diff and a selection are present.
    EXPECT_FALSE((CodingChangesReview{{}, sampleDiff, std::nullopt}).canRestore(QString("t3")));
}

// What one load from a fresh sheet shows, for the replies the service may give.
TEST_F(CodingChanges, OneLoadShowsWhatTheRepliesSay)
{
    // The expected diff is compared only when showsDiff is true. In the "unrecorded" row the reply
    // does carry a diff, but a turn that is not ready does not show it.
    struct Case {
        const char *name;
        QByteArray first;
        std::optional<QByteArray> second; // asked for only when the chosen turn is ready
        std::optional<QString> selected;
        bool noTurns;
        QString notReady;
        bool showsDiff;
        QString diff;
        bool restorable;
        bool truncatedNote;
        bool recoveredNote;
        QStringList labels;
    };
    // The list reply carries a diff of its own, which must not survive. Rows that use it expect
    // the second reply's diff, or none when that reply has none.
    const QByteArray twoTurns = reply({turn("t2", "ready", true), turn("t1", "ready", true)}, "stale diff");
    const Case cases[] = {
        {"no turns yet", reply({}), std::nullopt, std::nullopt, true, "", false, "", false, false, false, {}},
        {"latest ready: its own diff is read", twoTurns, reply({turn("t2", "ready", true), turn("t1", "ready", true)}, sampleDiff),
         "t2", false, "", true, sampleDiff, true, false, false, {"Latest turn \u00B7 Ready", "Earlier turn 1 \u00B7 Ready"}},
        {"unrecorded", reply({turn("t2", "unrecorded", false)}, sampleDiff), std::nullopt, "t2", false,
         "The assistant did not confirm this turn before the next turn started.", false, sampleDiff, false, false, false,
         {"Latest turn \u00B7 Unrecorded"}},
        {"Unrecorded with a capital", reply({turn("t2", "Unrecorded", false)}), std::nullopt, "t2", false,
         "Waiting for the assistant to confirm this turn.", false, "", false, false, false, {"Latest turn \u00B7 Unrecorded"}},
        {"empty diff", twoTurns, reply({turn("t2", "ready", true)}, QString("")), "t2", false, "", true, "", false, false,
         false, {"Latest turn \u00B7 Ready"}},
        {"no diff", twoTurns, reply({turn("t2", "ready", true)}), "t2", false, "", false, "", false, false, false,
         {"Latest turn \u00B7 Ready"}},
        {"truncated", twoTurns, reply({turn("t2", "ready", true)}, sampleDiff, true), "t2", false, "", true, sampleDiff,
         true, true, false, {"Latest turn \u00B7 Ready"}},
        {"not truncated", twoTurns, reply({turn("t2", "ready", true)}, sampleDiff, false), "t2", false, "", true,
         sampleDiff, true, false, false, {"Latest turn \u00B7 Ready"}},
        {"recovered", twoTurns, reply({turn("t2", "ready", true, false, true)}, sampleDiff), "t2", false, "", true,
         sampleDiff, false, false, true, {"Latest turn \u00B7 Ready"}},
        {"restored", twoTurns, reply({turn("t2", "ready", true, true)}, sampleDiff), "t2", false, "", true, sampleDiff,
         false, false, false, {"Latest turn \u00B7 Restored"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.fakeBackend.sent.clear();
        then(c.first);
        if (c.second)
            then(*c.second);
        // A new sheet for each row has no selection, so the load picks the first turn; a sheet
        // kept from the row before would bring its own.
        auto m = sheet();
        load(*m);
        EXPECT_TRUE(script.empty());
        // Two requests when the chosen turn is ready, otherwise the list read alone.
        ASSERT_EQ(model.fakeBackend.sent.size(), c.second ? 2 : 1);
        const Request &read = model.fakeBackend.sent[0];
        EXPECT_EQ(read.method, "GET");
        EXPECT_EQ(read.path, changesPath);
        EXPECT_TRUE(read.query.isEmpty());
        EXPECT_EQ(read.body, std::nullopt);
        EXPECT_EQ(read.timeout, 35s);
        if (c.second) {
            EXPECT_EQ(model.fakeBackend.sent[1].path, changesPath);
            EXPECT_EQ(model.fakeBackend.sent[1].query, (QMap<QString, QString>{{"requestId", *c.selected}}));
            EXPECT_EQ(model.fakeBackend.sent[1].timeout, 35s);
        }
        EXPECT_FALSE(m->loading());
        EXPECT_EQ(m->error(), std::nullopt);
        EXPECT_TRUE(m->hasReview());
        EXPECT_EQ(m->selected(), c.selected);
        EXPECT_EQ(m->noTurns(), c.noTurns);
        EXPECT_EQ(m->notReadyText(), c.notReady);
        EXPECT_EQ(m->showsDiff(), c.showsDiff);
        if (c.showsDiff) {
            EXPECT_EQ(m->diff(), c.diff);
        }
        EXPECT_EQ(m->canRestore(), c.restorable);
        EXPECT_EQ(m->truncatedNote(), c.truncatedNote);
        EXPECT_EQ(m->recoveredNote(), c.recoveredNote);
        EXPECT_EQ(m->turnLabels(), c.labels);
        // No turns means no selection, and the index is then -1 rather than 0.
        EXPECT_EQ(m->selectedIndex(), c.selected ? 0 : -1);
    }
}

TEST_F(CodingChanges, PickingATurnReloadsItAndAVanishedSelectionFallsBackToTheLatest)
{
    // t1 is listed but not ready, which matters later: picking it must end a load after the list
    // read.
    const QByteArray turns = reply({turn("t3", "ready", true), turn("t2", "ready", true), turn("t1", "working", false)});
    then(turns);
    then(reply({turn("t3", "ready", true), turn("t2", "ready", true), turn("t1", "working", false)}, sampleDiff));
    auto m = sheet();
    load(*m);
    ASSERT_EQ(m->selected(), QString("t3"));
    EXPECT_TRUE(m->canRestore());

    // An earlier ready turn: read again with its id; it can be reviewed, not restored.
    then(turns);
    // Gates the second read of the pick, not the first, so the sheet is stopped with the new list
    // already received and the new diff still out.
    auto gate = held(reply({turn("t3", "ready", true), turn("t2", "ready", true), turn("t1", "working", false)}, "t2 diff"));
    m->pick(1);
    EXPECT_TRUE(m->loading());
    EXPECT_EQ(m->selected(), QString("t2"));
    // Two requests from the first load and two from the pick. The ungated list reply was taken
    // inside pick() itself, so no settle() is needed before counting.
    ASSERT_EQ(model.fakeBackend.sent.size(), 4);
    EXPECT_EQ(model.fakeBackend.sent[3].query.value("requestId"), "t2");
    // The previous reply stays on screen while the requests run.
    EXPECT_EQ(m->diff(), sampleDiff);
    gate->fire(0);
    settle();
    EXPECT_FALSE(m->loading());
    EXPECT_EQ(m->diff(), "t2 diff");
    EXPECT_EQ(m->selectedIndex(), 1);
    EXPECT_FALSE(m->canRestore());

    // Picking the same turn starts nothing; a change while a load runs only moves the selection.
    m->pick(1);
    settle();
    EXPECT_EQ(model.fakeBackend.sent.size(), 4);
    // Holds the refresh's list read, so the next pick falls in the middle of it. The selection is
    // looked at when that reply arrives: it is t1 by then, not the t2 the refresh began with.
    gate = held(turns);
    m->refresh();
    m->pick(2);
    EXPECT_EQ(m->selected(), QString("t1"));
    EXPECT_EQ(model.fakeBackend.sent.size(), 5);
    gate->fire(0);
    settle();
    // t1 is not ready: its text and no second read.
    EXPECT_EQ(model.fakeBackend.sent.size(), 5);
    EXPECT_EQ(m->notReadyText(), "Waiting for the assistant to confirm this turn.");
    EXPECT_FALSE(m->showsDiff());

    // The selected turn is gone from the next reply: back to the latest.
    model.fakeBackend.sent.clear();
    // t1, still selected, is missing here, so the selection goes to t4. That turn is not ready,
    // which makes this single reply the whole load.
    then(reply({turn("t4", "working", false), turn("t3", "ready", true)}));
    m->refresh();
    settle();
    EXPECT_EQ(m->selected(), QString("t4"));
    EXPECT_EQ(model.fakeBackend.sent.size(), 1);
}

TEST_F(CodingChanges, FailuresClearTheReviewAndKeepTheSelection)
{
    struct Case {
        const char *name;
        QList<Result<QByteArray>> replies;
        QString error;
        std::optional<QString> selected;
    };
    // Lists t1 as well as t9, so the selection stays on t1. The last row lists t9 alone, so there
    // the selection has already moved to t9 when the second reply fails to decode.
    const QByteArray first = reply({turn("t9", "ready", true), turn("t1", "ready", true)});
    const Case cases[] = {
        {"service error", {fail(Error(BackendError{500, "oops", "Marl could not complete that request. Try again."}))},
         "Marl could not complete that request. Try again.", "t1"},
        {"undecodable first reply", {QByteArray("{\"turns\":[{}]}")}, unreadable, "t1"},
        {"not JSON", {QByteArray("<html>")}, unreadable, "t1"},
        // The selection moved to the turn chosen before the second read failed.
        {"second read fails", {first, fail(Error(BackendError{0, "network", "Could not reach Marl. Check your connection."}))},
         "Could not reach Marl. Check your connection.", "t1"},
        {"second reply undecodable", {reply({turn("t9", "ready", true)}), QByteArray("{}")}, unreadable, "t9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A sheet showing the earlier turn t1.
        auto m = sheet();
        // Four replies bring the sheet to t1: list and diff for the load, which selects t2, then
        // list and diff for the pick. Starting from an earlier turn lets the rows tell a kept
        // selection from one reset to the latest.
        then(reply({turn("t2", "ready", true), turn("t1", "ready", true)}));
        then(reply({turn("t2", "ready", true), turn("t1", "ready", true)}, sampleDiff));
        load(*m);
        then(reply({turn("t2", "ready", true), turn("t1", "ready", true)}));
        then(reply({turn("t2", "ready", true), turn("t1", "ready", true)}, "t1 diff"));
        m->pick(1);
        settle();
        ASSERT_EQ(m->diff(), "t1 diff");

        for (const auto &r : c.replies)
            then(r);
        load(*m);
        EXPECT_TRUE(script.empty());
        EXPECT_FALSE(m->hasReview());
        EXPECT_FALSE(m->loading());
        EXPECT_EQ(m->error(), c.error);
        EXPECT_EQ(m->selected(), c.selected);
        EXPECT_FALSE(m->canRestore());
        EXPECT_TRUE(m->turnLabels().isEmpty());
        // Keeps replies left over from a failed row from being served to the next one.
        script.clear();
    }
}

TEST_F(CodingChanges, PathsAreBuiltFromEncodedSegments)
{
    struct Case {
        const char *name;
        S session;
        std::optional<QString> path; // nothing: refused before sending
    };
    // Each part is percent-encoded as one segment, so a slash in an id becomes %2F and cannot add
    // a level to the path. A part that is empty, "." or ".." or holds a non-ASCII letter is
    // refused, while "a..b" is an ordinary name.
    const Case cases[] = {
        {"slash in the session id", S{.id = "a/b"}, "mac/sessions/mac1/claude/a%2Fb/changes"},
        {"space and plus", S{.id = "a b+c"}, "mac/sessions/mac1/claude/a%20b%2Bc/changes"},
        {"codex", S{.provider = AssistantProvider::codex}, "mac/sessions/mac1/codex/s1/changes"},
        {"grok", S{.provider = AssistantProvider::grok}, "mac/sessions/mac1/grok/s1/changes"},
        {"session id \".\"", S{.id = "."}, std::nullopt},
        {"session id \"..\"", S{.id = ".."}, std::nullopt},
        {"empty device id", S{.device = ""}, std::nullopt},
        {"non-ASCII letter", S{.id = "caf\u00E9"}, std::nullopt},
        {"dots inside", S{.id = "a..b"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.fakeBackend.sent.clear();
        script.clear();
        // Queued for the refused rows too, where nothing takes it; the clear above removes it in
        // the next round.
        then(reply({}));
        CodingChangesModel m(&model, nullptr);
        // Given directly instead of through a key and the snapshot, so that odd ids reach the path
        // builder as they are.
        m.setSession(c.session);
        QCoro::waitFor(m.load(false));
        if (c.path) {
            ASSERT_EQ(model.fakeBackend.sent.size(), 1);
            EXPECT_EQ(model.fakeBackend.sent[0].path, *c.path);
            EXPECT_EQ(m.error(), std::nullopt);
        } else {
            EXPECT_TRUE(model.fakeBackend.sent.isEmpty());
            EXPECT_EQ(m.error(), invalid);
            EXPECT_FALSE(m.hasReview());
            EXPECT_FALSE(m.loading());
        }
    }
}

TEST_F(CodingChanges, RestoreSendsTheLatestTurnRecordsItsOutcomeAndReloads)
{
    then(reply({turn("t2", "ready", true), turn("t1", "ready", true)}));
    then(reply({turn("t2", "ready", true), turn("t1", "ready", true)}, sampleDiff));
    auto m = sheet();
    load(*m);
    ASSERT_TRUE(m->canRestore());

    // Asking only raises the confirmation. Cancelling lowers it again, and the count still stands
    // at the first load's two requests.
    m->askToRestore();
    EXPECT_TRUE(m->confirm());
    m->cancelRestore();
    EXPECT_FALSE(m->confirm());
    EXPECT_EQ(model.fakeBackend.sent.size(), 2);

    model.fakeBackend.sent.clear();
    // The restore's reply body is not decoded: any success counts, and the state shown comes from
    // the two reads that follow.
    then(QByteArray("ignored, not JSON"));
    then(reply({turn("t2", "ready", true, true), turn("t1", "ready", true)}));
    then(reply({turn("t2", "ready", true, true), turn("t1", "ready", true)}, sampleDiff));
    m->askToRestore();
    m->confirmRestore();
    settle();
    EXPECT_FALSE(m->confirm());
    ASSERT_EQ(model.fakeBackend.sent.size(), 3);
    const Request &restore = model.fakeBackend.sent[0];
    EXPECT_EQ(restore.method, "POST");
    EXPECT_EQ(restore.path, changesPath + "/restore");
    EXPECT_TRUE(restore.query.isEmpty());
    // The id is that of the latest turn on screen, the only one that can be restored.
    EXPECT_EQ(restore.body, (QJsonObject{{"requestId", "t2"}}));
    EXPECT_EQ(restore.timeout, 130s);
    EXPECT_EQ(model.fakeBackend.sent[1].query, (QMap<QString, QString>{}));
    EXPECT_EQ(sessionActions(), (QList<QVariantMap>{action("restore_files", "completed")}));
    EXPECT_EQ(m->turnLabels().first(), "Latest turn \u00B7 Restored");
    // The reload reports t2 as restored, so the same turn cannot be restored a second time.
    EXPECT_FALSE(m->canRestore());
}

TEST_F(CodingChanges, RestoreOutcomesAndTheAnalyticsContext)
{
    const QByteArray listed = reply({turn("t2", "ready", true)});
    const QByteArray shown = reply({turn("t2", "ready", true)}, sampleDiff);
    // The count covers the restore and what follows it: 1 is a refused restore alone, 2 a restore
    // and a list read that fails, 3 a restore with both reads.
    struct Case {
        const char *name;
        Result<QByteArray> restore;
        bool reloadFails;
        bool contextChanges;
        QList<QVariantMap> events;
        int requests;
        std::optional<QString> error;
    };
    const Error refused(BackendError{409, "busy", "Stop the current task before switching sessions."});
    const Case cases[] = {
        {"restore fails: no reload", fail(refused), false, false, {action("restore_files", "failed")}, 1, refused.message()},
        {"restore then failing reload: one event", QByteArray(), true, false, {action("restore_files", "completed")}, 2,
         unreadable},
        {"context changed while restoring", QByteArray(), false, true, {}, 3, std::nullopt},
        {"context changed, restore failed", fail(refused), false, true, {}, 1, refused.message()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows whose restore is refused do not reload, so their two queued reads are still here
        // and would answer the next row's first load.
        script.clear();
        model.captured.clear();
        then(listed);
        then(shown);
        auto m = sheet();
        load(*m);
        ASSERT_TRUE(m->canRestore());
        model.fakeBackend.sent.clear();

        // Held so that the row can change the analytics context between sending the restore and
        // its outcome.
        auto gate = held(c.restore);
        if (c.reloadFails) {
            // Cut-off JSON makes the reload fail after the restore has succeeded. The event must
            // still say completed, and there must be only one.
            then(QByteArray("{"));
        } else {
            then(listed);
            then(shown);
        }
        m->askToRestore();
        m->confirmRestore();
        EXPECT_TRUE(m->loading());
        EXPECT_TRUE(m->hasReview()); // the diff stays while restoring
        // The outcome is recorded only if the context is the same as when the restore began. With
        // a new id here neither a success nor a failure leaves an event.
        if (c.contextChanges)
            model.analyticsContextValue = QUuid::createUuid();
        gate->fire(0);
        settle();
        EXPECT_FALSE(m->loading());
        EXPECT_EQ(model.fakeBackend.sent.size(), c.requests);
        EXPECT_EQ(sessionActions(), c.events);
        EXPECT_EQ(m->error(), c.error);
        // Any error takes the review off the screen, a refused restore included, while the
        // selection stays.
        EXPECT_EQ(m->hasReview(), !c.error.has_value());
        EXPECT_EQ(m->selected(), QString("t2"));
    }
}

TEST_F(CodingChanges, ALoadAskedForWhileOneRunsIsDropped)
{
    then(reply({turn("t2", "ready", true)}));
    then(reply({turn("t2", "ready", true)}, sampleDiff));
    auto m = sheet();
    load(*m);

    // Keeps the refresh in its first read, so the calls below all come while a load is running.
    auto gate = held(reply({turn("t2", "ready", true)}));
    then(reply({turn("t2", "ready", true)}, sampleDiff));
    model.fakeBackend.sent.clear();
    m->refresh();
    ASSERT_TRUE(m->loading());
    // A restore confirmed now, another refresh and a reopening all start nothing.
    m->confirmRestore();
    m->refresh();
    // Returns at once because the load is dropped, not queued. If it waited for the running one,
    // this line would hang on the held gate.
    QCoro::waitFor(m->load(true));
    EXPECT_EQ(model.fakeBackend.sent.size(), 1);
    EXPECT_TRUE(sessionActions().isEmpty());
    // Asking to restore is not offered while loading.
    m->askToRestore();
    EXPECT_FALSE(m->confirm());
    gate->fire(0);
    settle();
    // The refresh's own two reads, with no POST among them.
    EXPECT_EQ(model.fakeBackend.sent.size(), 2);
    EXPECT_EQ(model.fakeBackend.sent[0].method, "GET");
    EXPECT_FALSE(m->loading());
}

TEST_F(CodingChanges, ClosingTheSheetCancelsItsOwnLoad)
{
    // The load that open() starts will wait here, so close() comes in the middle of it.
    auto gate = held(reply({turn("t2", "working", false)}));
    auto m = sheet();
    m->open();
    EXPECT_TRUE(m->loading());
    m->close();
    EXPECT_FALSE(m->loading());
    // The answer still arrives after the close; cancelling the load means that it is no longer
    // applied, not that the service stays silent.
    gate->fire(0);
    settle();
    // Its reply is not applied.
    EXPECT_FALSE(m->hasReview());
    EXPECT_EQ(m->selected(), std::nullopt);

    // Opened again, it loads anew; a sheet that goes away mid-load leaves nothing behind.
    then(reply({turn("t2", "working", false)}));
    m->open();
    settle();
    EXPECT_EQ(m->selected(), QString("t2"));
    // The sheet is destroyed while this read is out. Firing the gate afterwards resumes the answer
    // with no sheet left to receive it, which must not touch the destroyed model.
    auto gone = held(reply({}));
    m->refresh();
    m.reset();
    gone->fire(0);
    settle();
}

TEST_F(CodingChanges, ARefreshStartedAfterClosingStillApplies)
{
    then(reply({turn("t2", "working", false)}));
    auto m = sheet();
    m->open();
    settle();
    // This load comes from refresh(), after the one started by open() has finished. close()
    // cancels only the latter kind, so t3 must still arrive.
    auto gate = held(reply({turn("t3", "working", false)}));
    m->refresh();
    m->close(); // not the sheet's own load: it goes on
    EXPECT_TRUE(m->loading());
    gate->fire(0);
    settle();
    EXPECT_EQ(m->selected(), QString("t3"));
    EXPECT_FALSE(m->loading());
}

TEST_F(CodingChanges, TheSessionComesFromTheSnapshotAndStaysWhenItLeaves)
{
    auto m = sheet();
    EXPECT_EQ(m->title(), "Fix login");
    // The same key with a new title: the sheet follows the snapshot without being given its key
    // again.
    putSession(S{.title = QStringLiteral("Fix the login page"), .workspace = QStringLiteral("/Users/ada/code/app")});
    EXPECT_EQ(m->title(), "Fix the login page");
    // The session is no longer listed, but the sheet keeps the last one it saw, so its title does
    // not go blank.
    model.applySnapshot(MacSnapshot{});
    EXPECT_EQ(m->title(), "Fix the login page");

    // A key that was never listed loads nothing.
    auto unknown = sheet(QStringLiteral("mac9/claude/zz"));
    // With no session behind the key the load ends at once, without a request and without staying
    // in the loading state.
    QCoro::waitFor(unknown->load(false));
    EXPECT_TRUE(model.fakeBackend.sent.isEmpty());
    EXPECT_FALSE(unknown->loading());
}

TEST_F(CodingChanges, TheDetailPaneRecordsOpeningTheChanges)
{
    SessionDetailModel detail(&model, nullptr);
    detail.setConversationKey(QStringLiteral("mac1/claude/s1"));
    ASSERT_TRUE(detail.hasChanges());
    detail.viewChanges();
    EXPECT_EQ(sessionActions(), (QList<QVariantMap>{action("view_changes", "selected")}));

    // The pane follows the snapshot too: the same session without its workspace no longer offers
    // its changes.
    putSession(S{});
    EXPECT_FALSE(detail.hasChanges());
}

// The whole way through the real client to a service on this machine.
QCoro::Task<Result<QByteArray>> forward(BackendAdapter *adapter, Request r)
{
    // The request is a by-value parameter, so it lives in the coroutine's frame until the reply is
    // in. A reference would dangle once the caller's callback had returned.
    co_return co_await adapter->send(r.method, r.path, r.query, r.body, r.timeout);
}

TEST_F(CodingChanges, ReadsAndRestoresThroughTheClient)
{
    // Each object here is built on ones declared above it, and they are destroyed in the reverse
    // order, so keep the order when adding one.
    FakeService service;
    ASSERT_TRUE(service.listen());
    test::FixedCredentials credentials{QStringLiteral("token-1")};
    QNetworkAccessManager network;
    AppEnvironment environment;
    environment.apiBaseURL = service.baseUrl();
    BackendClient client(environment, credentials, network, QStringLiteral("1.2.3"));
    BackendAdapter adapter(client);
    // Replaces the scripted answers: from here on the queue is not used and requests go out over
    // HTTP.
    model.fakeBackend.onSend = [&adapter](Request r) { return forward(&adapter, std::move(r)); };
    putSession(S{.id = "s/1", .workspace = QStringLiteral("/Users/ada/code/app")});

    // The diff is sent only to a request that names a turn, so seeing it on the sheet proves that
    // the second read was made.
    service.route("GET", QStringLiteral("/v1/mac/sessions/mac1/claude/*"), [](const RecordedRequest &r) {
        const QJsonArray turns{turn("t2", "ready", true)};
        QJsonObject o{{"turns", turns}};
        if (r.query.hasQueryItem("requestId"))
            o.insert("diff", sampleDiff);
        return FakeResponse::json(o);
    });
    // An empty body is enough for a restore to count as done.
    service.route("POST", QStringLiteral("/v1/mac/sessions/mac1/claude/*"), FakeResponse::empty());

    // The key holds the session id as it is, slash included; the path checks below show it encoded
    // as s%2F1.
    auto m = sheet(QStringLiteral("mac1/claude/s/1"));
    m->open();
    // Returns once the service has received both requests, when the second reply may still be on
    // its way. The loop below therefore runs events until the load ends, for at most five seconds.
    ASSERT_TRUE(service.waitForRequests(2));
    QElapsedTimer waited;
    waited.start();
    while (m->loading() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(m->loading());
    EXPECT_EQ(m->diff(), sampleDiff);
    // Compared undecoded, since a decoded path would show a plain slash and hide whether the id
    // was sent as one segment.
    EXPECT_EQ(service.requests()[0].rawPath, "/v1/mac/sessions/mac1/claude/s%2F1/changes");
    EXPECT_EQ(service.requests()[0].header("Authorization"), "Bearer token-1");
    EXPECT_EQ(service.requests()[1].queryValue("requestId"), "t2");

    // Loading with true restores first and then reads twice: with the two earlier requests that
    // makes five, the POST being the third.
    QCoro::waitFor(m->load(true));
    ASSERT_EQ(service.requests().size(), 5);
    EXPECT_EQ(service.requests()[2].method, "POST");
    EXPECT_EQ(service.requests()[2].rawPath, "/v1/mac/sessions/mac1/claude/s%2F1/changes/restore");
    EXPECT_EQ(service.requests()[2].json().object(), (QJsonObject{{"requestId", "t2"}}));
    EXPECT_EQ(sessionActions(), (QList<QVariantMap>{action("restore_files", "completed")}));
    EXPECT_EQ(m->error(), std::nullopt);

    // A refusal arrives as the client's sentence.
    service.route("GET", QStringLiteral("/v1/mac/sessions/mac1/claude/*"),
                  FakeResponse::error(403, "forbidden", "No."));
    QCoro::waitFor(m->load(false));
    // The service's own text, "No.", is not what the sheet shows; the client puts its sentence for
    // the 403 in its place.
    EXPECT_EQ(m->error(), QString("This Marl account cannot use computer connections."));
}

} // namespace
