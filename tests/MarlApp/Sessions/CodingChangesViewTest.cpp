/*
 * Drives the changes sheet of an open coding session through the loaded SessionsPage QML, on a
 * fake app model with a scripted backend. The fixture signs in, applies a snapshot with one
 * session and routes what the model sends to answer(), which hands out the replies queued by
 * setScript() in order. A test therefore queues its replies before the click that causes the
 * requests, then polls with waitFor(), because the sheet fills in asynchronously. The optional
 * gate holds replies back so that the loading state can be checked.
 */
#include "Appearance/FakeAppearance.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "SessionSamples.h"
#include "Runtime/Waker.h"
#include "Components/Theme.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>

#include <deque>

using namespace marl;
using namespace sessions_test;
using Request = test::FakeSessionBackend::Request;

namespace {

// One turn in the JSON shape of the backend's list. "recovered" is fixed to false, so no reply
// built here contains a recovered turn.
QJsonObject viewTurn(const QString &id, const QString &status, bool ready, bool restored = false)
{
    return QJsonObject{{"requestId", id}, {"status", status}, {"ready", ready}, {"restored", restored}, {"recovered", false}};
}

// The body of one reply: three turns, newest first, with t2 already restored and t1 not ready.
// Only the restored flag of t3 varies, so reply(false) and reply(true) are the states before and
// after restoring the latest turn.
QByteArray reply(bool latestRestored, std::optional<QString> diff = std::nullopt)
{
    QJsonObject o{{"turns", QJsonArray{viewTurn("t3", "ready", true, latestRestored), viewTurn("t2", "ready", true, true),
                                       viewTurn("t1", "unrecorded", false)}}};
    // Leaving the key out differs from sending an empty diff: reply(false) has no "diff", while
    // reply(false, QString()) has one that is the empty string, which leads to the no-changes
    // text.
    if (diff)
        o.insert("diff", *diff);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Compared whole with the text in the sheet, so the final newline and the leading space of the
// context lines count too.
const QString diffText = QStringLiteral(
    "diff --git a/src/login.ts b/src/login.ts\n"
    "index 3b18e51..a9c2f04 100644\n"
    "--- a/src/login.ts\n"
    "+++ b/src/login.ts\n"
    "@@ -12,9 +12,11 @@ export async function signIn(request: Request, session: SessionStore): Promise<Response> {\n"
    "   const next = request.query.next ?? \"/\";\n"
    "-  if (session.user) return redirect(next);\n"
    "+  if (session.user && isSameOrigin(next, request.origin)) {\n"
    "+    return redirect(next);\n"
    "+  }\n"
    "   return render(\"login\", { next });\n"
    " }\n");

class CodingChangesViews : public ::testing::Test
{
protected:
    // The members, the harness included, already exist when this body runs, but no QML is loaded
    // until a test calls load(). The page thus first appears with this appearance, account and
    // snapshot in place.
    CodingChangesViews()
    {
        Theme::use(&appearance);
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        model.setPageName(QStringLiteral("sessions"));
        MacSnapshot snap;
        snap.devices = {mac("mac1", "Studio")};
        snap.sessions = {S{.title = "Stop the login redirect loop", .workspace = QStringLiteral("/Users/ada/code/app")}.make()};
        model.applySnapshot(snap);
        // The key comes from the snapshot's own session, so it matches what was applied whatever
        // make() filled in.
        model.setOpenSessionKey(snap.sessions[0].conversationKey());
        model.fakeBackend.onSend = [this](Request r) { return answer(std::move(r)); };
    }
    ~CodingChangesViews() override
    {
        // If an ASSERT ended the test early, a request may still be suspended on the gate. Firing
        // lets it finish while the model and the harness exist; after a complete run this is a
        // second fire.
        if (gate)
            gate->fire(0);
        // The QML goes while the model and the appearance still exist, and the theme then lets go
        // of &appearance before that member is destroyed.
        harness.reset();
        Theme::use(nullptr);
    }

    // The request itself is ignored: replies are matched to requests by order alone. The reply is
    // popped before the wait, so requests held at the same gate each keep their own.
    QCoro::Task<Result<QByteArray>> answer(Request)
    {
        // A request beyond the script fails at once, even with a gate set, instead of leaving the
        // test waiting.
        if (script.empty())
            co_return failUser(QStringLiteral("Nothing scripted."));
        Result<QByteArray> next = script.front();
        script.pop_front();
        if (gate)
            co_await wait(gate);
        co_return next;
    }

    bool visible(const QString &name)
    {
        // False for a missing object as well as for a hidden one. Where a test must know that the
        // sheet does not exist, it compares object() with nullptr.
        QObject *o = ui().object(name);
        return o && o->property("visible").toBool();
    }

    QList<QVariantMap> sessionActions() const
    {
        // Keeps the order of capture, so last() is the newest action.
        QList<QVariantMap> out;
        for (const auto &c : model.captured) {
            if (c.event == QLatin1String("mac_session_action"))
                out.append(c.properties);
        }
        return out;
    }

    test::QmlHarness &ui() { return *harness; }

    FakeAppearance appearance;
    test::FakeAppModel model;
    // Made afresh each time: assigning over the old replies has GCC 12 guess at an uninitialised
    // error inside std::expected's assignment.
    void setScript(std::initializer_list<Result<QByteArray>> replies)
    {
        // Replies left over from an earlier step are dropped, so a step cannot consume them by
        // accident.
        script.clear();
        for (const Result<QByteArray> &r : replies)
            script.push_back(r);
    }

    std::deque<Result<QByteArray>> script;
    // When set, requests wait for it.
    std::shared_ptr<Waker> gate;
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

TEST_F(CodingChangesViews, TheSheetShowsTheTurnsRestoresAndReportsErrors)
{
    // Opening the sheet takes two requests, one answered with the turns alone and one with the
    // diff added; the count of 2 further down confirms it.
    setScript({reply(false), reply(false, diffText)});
    ASSERT_TRUE(ui().load(QStringLiteral("Sessions/SessionsPage.qml"), {}, QSize(1120, 720)));
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("sessionDetail.changes")); }));
    EXPECT_EQ(ui().object(QStringLiteral("codingChanges")), nullptr);

    ASSERT_TRUE(ui().click(QStringLiteral("sessionDetail.changes")));
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("codingChanges.restore")); }));
    EXPECT_EQ(sessionActions(), (QList<QVariantMap>{{{"action", "view_changes"}, {"outcome", "selected"}}}));
    EXPECT_EQ(ui().property("codingChanges.title", "text").toString(), "Stop the login redirect loop");
    EXPECT_EQ(ui().property("codingChanges.turn", "displayText").toString(), "Latest turn \u00B7 Ready");
    // The label depends on position and flags. t2 has the status "ready" but is also restored, and
    // it reads "Restored", so that flag wins over the status.
    EXPECT_EQ(ui().property("codingChanges.turn", "model").toStringList(),
              (QStringList{"Latest turn \u00B7 Ready", "Earlier turn 1 \u00B7 Restored", "Earlier turn 2 \u00B7 Unrecorded"}));
    EXPECT_EQ(ui().property("codingChanges.diff", "text").toString(), diffText);
    EXPECT_TRUE(ui().property("codingChanges.diff", "readOnly").toBool());
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.noChanges")));
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.error")));
    EXPECT_EQ(model.fakeBackend.sent.size(), 2);
    ui().grab(QStringLiteral("coding-changes-diff"));

    // The confirmation, then the restore and the reload that shows the turn restored.
    ASSERT_TRUE(ui().click(QStringLiteral("codingChanges.restore")));
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("codingChanges.confirm")); }));
    ui().grab(QStringLiteral("coding-changes-confirm"));
    // Escape is "Cancel": nothing is sent, and the alert can be asked for again.
    ui().keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui().waitFor([&] { return !visible(QStringLiteral("codingChanges.confirm")); }));
    EXPECT_TRUE(visible(QStringLiteral("codingChanges")));
    // Still the two requests from opening the sheet.
    EXPECT_EQ(model.fakeBackend.sent.size(), 2);
    ASSERT_TRUE(ui().click(QStringLiteral("codingChanges.restore")));
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("codingChanges.confirm")); }));
    // Three replies for three requests: an empty body is enough for the restore to succeed, then
    // the turns and the diff are loaded again.
    setScript({QByteArray(), reply(true), reply(true, diffText)});
    ASSERT_TRUE(ui().click(QStringLiteral("codingChanges.confirmRestore")));
    ASSERT_TRUE(ui().waitFor([&] { return !visible(QStringLiteral("codingChanges.confirm")); }));
    ASSERT_TRUE(ui().waitFor([&] {
        return ui().property("codingChanges.turn", "displayText").toString() == "Latest turn \u00B7 Restored";
    }));
    // Index 2 is the first request after the two that opened the sheet.
    EXPECT_EQ(model.fakeBackend.sent[2].path, "mac/sessions/mac1/claude/s1/changes/restore");
    // t3 still has ready set to true in this reply, so it is the restored flag that removes the
    // button.
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.restore")));
    EXPECT_EQ(sessionActions().last(), (QVariantMap{{"action", "restore_files"}, {"outcome", "completed"}}));

    // A failed refresh: the sentence in place of the turns.
    setScript({fail(Error(BackendError{0, "network", "Could not reach Marl. Check your connection."}))});
    ASSERT_TRUE(ui().click(QStringLiteral("codingChanges.refresh")));
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("codingChanges.error")); }));
    EXPECT_EQ(ui().property("codingChanges.error", "text").toString(), "Could not reach Marl. Check your connection.");
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.turn")));
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.diff")));
    // Refresh stays enabled after a failure, so the user can try again from the same sheet.
    EXPECT_TRUE(ui().property("codingChanges.refresh", "enabled").toBool());
    ui().grab(QStringLiteral("coding-changes-error"));

    // "Done" closes it; opening again starts fresh.
    ASSERT_TRUE(ui().click(QStringLiteral("codingChanges.done")));
    ASSERT_TRUE(ui().waitFor([&] { return ui().object(QStringLiteral("codingChanges")) == nullptr; }));
    setScript({reply(false), reply(false, QString())});
    ASSERT_TRUE(ui().click(QStringLiteral("sessionDetail.changes")));
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("codingChanges.noChanges")); }));
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.error")));
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.restore")));
    ui().grab(QStringLiteral("coding-changes-empty-diff"));
}

TEST_F(CodingChangesViews, NoTurnsYetAndTheFirstLoad)
{
    ASSERT_TRUE(ui().load(QStringLiteral("Sessions/SessionsPage.qml"), {}, QSize(1120, 720)));
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("sessionDetail.changes")); }));
    setScript({QByteArray(R"({"turns":[]})")});
    // Must be set before the click, because answer() looks at the gate when the request arrives.
    gate = Waker::make();
    ASSERT_TRUE(ui().click(QStringLiteral("sessionDetail.changes")));
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("codingChanges.progress")); }));
    // While a load is running the user can close the sheet but cannot start another load.
    EXPECT_FALSE(ui().property("codingChanges.refresh", "enabled").toBool());
    EXPECT_TRUE(ui().property("codingChanges.done", "enabled").toBool());
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.turn")));
    // The spinner fades in.
    ui().waitFor([&] {
        // The outcome of this wait is not asserted: it only gives the spinner up to a second to
        // reach full opacity before the picture is taken.
        auto *spinner = ui().item(QStringLiteral("codingChanges.progress"))->property("contentItem").value<QQuickItem *>();
        return spinner && spinner->opacity() == 1.0;
    }, std::chrono::milliseconds(1000));
    ui().grab(QStringLiteral("coding-changes-loading"));
    // Releases the one scripted reply. An empty list of turns is enough to reach the final state,
    // with no diff reply queued.
    gate->fire(0);
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("codingChanges.noTurns")); }));
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.turn")));
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.restore")));
    EXPECT_FALSE(visible(QStringLiteral("codingChanges.progress")));
    ui().grab(QStringLiteral("coding-changes-no-turns"));
}

} // namespace
