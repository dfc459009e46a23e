// The review sheet's commit road: its authorisation, its gates, and its save/complete machine
// against a service whose replies the test hands out and a journal on an in-memory secret store.
#include "DeferredSend.h"
#include "Environment/KeychainStore.h"
#include "InspectorTestSupport.h"
#include "Secrets/FakeSecretStore.h"
#include "WorkspaceInspector/WorkspaceCommitFlow.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace marl {
namespace {

using namespace workspacepanel;

// The first eight digits, 01234567, are what the time-out test compares.
const QString commitId = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// Echoes the request's id, revision, branch and paths, as a confirming reply would. The message is
// not part of it.
QJsonObject receiptJson(const WorkspaceCommit &c)
{
    return QJsonObject{{"requestId", c.requestId},
                       {"revision", c.revision},
                       {"branch", c.branch},
                       {"paths", QJsonArray::fromStringList(c.paths)},
                       {"commit", commitId}};
}

// The flows of one test share the store, the service and the flags. A second make() therefore acts
// like reopening the sheet on the same journal, and a request left there by one flow is found by
// the next.
class WorkspaceCommitFlowTest : public ::testing::Test {
protected:
    // The flow comes back already opened, so whatever the journal and the status cause on opening
    // has happened before the test's first check.
    std::unique_ptr<WorkspaceCommitFlow> make(WorkspaceGitStatus status = test::status(3),
                                              WorkspaceFileReview::Source source = WorkspaceFileReview::Source::changes,
                                              std::optional<QString> initial = std::nullopt)
    {
        // Built before the status is moved into the inputs below; afterwards the status would be
        // empty.
        WorkspaceFileReview review = *WorkspaceFileReview::make(source, status);
        WorkspaceCommitFlow::Hooks hooks;
        // The hooks read the fixture's flags at each call, so a test can sign out or enter preview
        // mode while a flow is open.
        hooks.authorized = [this] { return authorised; };
        hooks.previewMode = [this] { return preview; };
        hooks.refresh = [this] { ++refreshes; };
        // The request passes through a WorkspaceAPI on top of the deferred service, so it shows up
        // in service.calls and stays open until the test answers that index.
        hooks.commit = [this](WorkspaceGitLocation location, WorkspaceCommit commit) {
            return service.api().commit(std::move(location), std::move(commit));
        };
        // Only the properties are recorded; the event itself is dropped.
        hooks.analytics = {[this] { return context; },
                           [this](MacAnalyticsEvent, const MacAnalyticsProperties &p) { events.append(p); }};
        auto flow = std::make_unique<WorkspaceCommitFlow>(
            WorkspaceCommitFlow::Inputs{test::gitRequest(), std::move(status), std::move(review), std::move(initial)},
            WorkspaceCommitJournal(store), std::move(hooks));
        flow->open();
        return flow;
    }
    // Ticks the files, types the message and sends; the request as built.
    WorkspaceCommit send(WorkspaceCommitFlow &flow, QStringList paths = {"src/file2.cpp", "src/file0.cpp"})
    {
        // The default paths are ticked in reverse order, so that sorted paths in the request
        // cannot come from the order of ticking.
        for (const QString &p : paths)
            flow.setSelected(p, true);
        flow.setMessage(QStringLiteral("  Fix the redirect\n"));
        const std::optional<WorkspaceCommit> commit = flow.prepared();
        EXPECT_TRUE(commit);
        flow.save(*commit);
        // Runs posted work, so the request has either reached the service or been held back by the
        // time the test looks.
        QCoreApplication::processEvents();
        return *commit;
    }
    // Reads through a new journal on the shared store, so it shows what was really written and not
    // what a flow remembers. A failed read and an empty journal both give nullopt.
    std::optional<QString> stored() const
    {
        const auto value = WorkspaceCommitJournal(store).pending();
        return value && *value ? std::optional<QString>((*value)->requestId) : std::nullopt;
    }

    // Declared before the store, whose initialiser uses it: members are built in order of
    // declaration.
    FakeSecretStore secrets;
    // Account and service name are fixed for the test, so the flows and stored() all meet at one
    // entry.
    std::shared_ptr<KeychainStore> store = std::make_shared<KeychainStore>(
        WorkspaceCommitJournal::service(QStringLiteral("com.marlworks.marl")),
        WorkspaceCommitJournal::account(AppEnvironment::Kind::production, QStringLiteral("user-1"), test::location()),
        secrets);
    test::DeferredSend service;
    bool authorised = true;
    bool preview = false;
    int refreshes = 0;
    QUuid context = QUuid::createUuid();
    QList<MacAnalyticsProperties> events;
};

// A review opened with one request may go on only while the chat still refers to the task and the
// current request names the same place and checkpoint. The result is then the current request's
// authorisation, not the one the review was opened with.
TEST(WorkspaceReviewRules, AuthorizationFollowsTheChatAndAFreshRequest)
{
    // Carries a checkpoint, so that the cases below can drop it or change its revision.
    const GitRequest r = test::gitRequest(0, WorkspaceTask::Checkpoint{QStringLiteral("cp-1"), test::rev});
    const QList<MarlChatMessage> messages{test::referring(QStringLiteral("task-1"))};
    GitRequest fresh = r;
    fresh.authorization = QUuid::createUuid();
    fresh.taskRevision = 9;
    fresh.refresh = 4;
    EXPECT_EQ(reviewAuthorization(r, QStringLiteral("user-1"), QStringLiteral("thread-1"), messages, fresh),
              fresh.authorization)
        << "the fresh authorisation; revision and counter play no part";

    // Each case changes a new copy of the accepted request, so a refusal has just that one change
    // as its cause.
    const auto with = [&](auto change) {
        GitRequest f = fresh;
        change(f);
        return reviewAuthorization(r, QStringLiteral("user-1"), QStringLiteral("thread-1"), messages, f);
    };
    EXPECT_FALSE(with([](GitRequest &f) { f.location.folder = QStringLiteral("/elsewhere"); }));
    EXPECT_FALSE(with([](GitRequest &f) { f.location.mode = WorkspaceGitLocation::Mode::saved; }));
    EXPECT_FALSE(with([](GitRequest &f) { f.checkpoint.reset(); }));
    EXPECT_FALSE(with([](GitRequest &f) { f.checkpoint->revision = QString(64, QLatin1Char('b')); }));
    EXPECT_FALSE(reviewAuthorization(r, std::nullopt, QStringLiteral("thread-1"), messages, fresh)) << "signed out";
    EXPECT_FALSE(reviewAuthorization(r, QStringLiteral("user-2"), QStringLiteral("thread-1"), messages, fresh));
    EXPECT_FALSE(reviewAuthorization(r, QStringLiteral("user-1"), QStringLiteral("thread-2"), messages, fresh));
    // Without messages nothing in the chat refers to the task.
    EXPECT_FALSE(reviewAuthorization(r, QStringLiteral("user-1"), QStringLiteral("thread-1"), {}, fresh));
    EXPECT_FALSE(reviewAuthorization(r, QStringLiteral("user-1"), QStringLiteral("thread-1"), messages, std::nullopt));
}

// The review lists src/file0.cpp and src/file1.cpp. A request for file1 carries the given
// authorisation and the status's revision; a missing authorisation, an unlisted path or no path
// gives no request.
TEST(WorkspaceReviewRules, DiffRequestNeedsAListedFileAndARevision)
{
    const GitRequest r = test::gitRequest();
    const WorkspaceFileReview review = *WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, test::status(2));
    const QUuid auth = QUuid::createUuid();
    const auto d = reviewDiff(r, review, auth, QStringLiteral("src/file1.cpp"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->authorization, auth);
    EXPECT_EQ(d->revision, test::rev);
    EXPECT_FALSE(d->commit);
    EXPECT_FALSE(reviewDiff(r, review, std::nullopt, QStringLiteral("src/file1.cpp")));
    EXPECT_FALSE(reviewDiff(r, review, auth, QStringLiteral("src/other.cpp")));
    EXPECT_FALSE(reviewDiff(r, review, auth, std::nullopt));
}

// The limit is 2000 units, inclusive, and a message of nothing but white space counts as empty.
TEST(WorkspaceReviewRules, MessageLimitInUtf16Units)
{
    EXPECT_FALSE(WorkspaceCommitFlow::messageOK(QString()));
    EXPECT_FALSE(WorkspaceCommitFlow::messageOK(QStringLiteral(" \n\t")));
    EXPECT_TRUE(WorkspaceCommitFlow::messageOK(QString(2000, QLatin1Char('m'))));
    EXPECT_FALSE(WorkspaceCommitFlow::messageOK(QString(2001, QLatin1Char('m'))));
    QString emoji;
    for (int i = 0; i < 1000; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x94\xA7"); // two units each
    // 1000 characters of two units make exactly 2000 and pass; one more letter makes 2001.
    // Counting characters would see 1001 and let it through.
    EXPECT_TRUE(WorkspaceCommitFlow::messageOK(emoji));
    EXPECT_FALSE(WorkspaceCommitFlow::messageOK(emoji + QLatin1Char('x')));
}

// Starts from a flow that can save and takes away one condition at a time, putting each back
// before the next, so every refusal has a single cause.
TEST_F(WorkspaceCommitFlowTest, CanSaveNeedsEveryCondition)
{
    auto flow = make();
    EXPECT_EQ(flow->file(), QStringLiteral("src/file0.cpp")) << "the first file shows first";
    EXPECT_FALSE(flow->canSave()) << "nothing selected";
    flow->setSelected(QStringLiteral("src/file1.cpp"), true);
    EXPECT_FALSE(flow->canSave()) << "no message";
    flow->setMessage(QStringLiteral("Fix"));
    EXPECT_TRUE(flow->canSave());
    preview = true;
    EXPECT_FALSE(flow->canSave());
    preview = false;
    authorised = false;
    EXPECT_FALSE(flow->canSave());
    authorised = true;

    // Here the status itself forbids committing, and setSelected() leaves the selection empty.
    WorkspaceGitStatus cannot = test::status(2);
    cannot.canCommit = false;
    auto refused = make(cannot);
    refused->setSelected(QStringLiteral("src/file1.cpp"), true);
    EXPECT_TRUE(refused->selected().isEmpty()) << "the check boxes are disabled";

    // Built by hand because make() uses gitRequest(), whose location is live.
    GitRequest savedRequest = test::gitRequest();
    savedRequest.location.mode = WorkspaceGitLocation::Mode::saved;
    WorkspaceCommitFlow saved(
        WorkspaceCommitFlow::Inputs{savedRequest, test::status(1),
                                    *WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, test::status(1)), {}},
        WorkspaceCommitJournal(store), WorkspaceCommitFlow::Hooks{[] { return true; }, {}, {}, {}, {}});
    saved.open();
    saved.setSelected(QStringLiteral("src/file0.cpp"), true);
    saved.setMessage(QStringLiteral("Fix"));
    EXPECT_FALSE(saved.selectionAllowed()) << "a saved worktree is read-only";
    EXPECT_FALSE(saved.canSave());

    auto initial = make(test::status(3), WorkspaceFileReview::Source::changes, QStringLiteral("src/file2.cpp"));
    EXPECT_EQ(initial->file(), QStringLiteral("src/file2.cpp"));
    // An initial path that the review does not list falls back to the first file; with no files at
    // all there is none to show.
    auto unknown = make(test::status(3), WorkspaceFileReview::Source::changes, QStringLiteral("gone.cpp"));
    EXPECT_EQ(unknown->file(), QStringLiteral("src/file0.cpp"));
    auto empty = make(test::status(0));
    EXPECT_FALSE(empty->file());
}

// A time-out does not tell whether the commit was made. The flow keeps the journal entry and
// offers the identical request again, and only a matching receipt ends it.
TEST_F(WorkspaceCommitFlowTest, TimeOutThenTheSameRequestIsCheckedAgain)
{
    auto flow = make();
    const WorkspaceCommit commit = send(*flow);
    EXPECT_EQ(commit.paths, (QStringList{"src/file0.cpp", "src/file2.cpp"})) << "sorted";
    EXPECT_EQ(commit.message, QStringLiteral("Fix the redirect")) << "trimmed";
    // A UUID without braces: 32 hex digits and four hyphens.
    EXPECT_EQ(commit.requestId.size(), 36);
    EXPECT_EQ(commit.requestId, commit.requestId.toLower());
    EXPECT_TRUE(flow->saving());
    EXPECT_EQ(stored(), commit.requestId) << "written to the journal before it is sent";
    ASSERT_EQ(service.calls.size(), 1);

    service.answer(0, failUser(QStringLiteral("The request timed out.")));
    EXPECT_FALSE(flow->saving());
    ASSERT_TRUE(flow->replay());
    EXPECT_EQ(*flow->replay(), commit);
    EXPECT_EQ(flow->operationError(), QStringLiteral("The request timed out."));
    EXPECT_EQ(stored(), commit.requestId);
    // While a request waits for confirmation no new one can be saved, which could otherwise commit
    // twice.
    EXPECT_FALSE(flow->canSave());

    flow->save(*flow->replay()); // "Check the same commit"
    QCoreApplication::processEvents();
    ASSERT_EQ(service.calls.size(), 2);
    // The second call must carry the same id; a new one would make it a different request.
    EXPECT_EQ(service.calls[1].body->value("requestId").toString(), commit.requestId);
    service.answerJson(1, receiptJson(commit));
    ASSERT_TRUE(flow->receipt());
    EXPECT_EQ(flow->receipt()->commit.left(8), QStringLiteral("01234567"));
    EXPECT_FALSE(flow->replay());
    EXPECT_FALSE(stored()) << "the entry is removed once confirmed";
    // One refresh over both attempts.
    EXPECT_EQ(refreshes, 1);
    // One event for each attempt, in order.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].at(MacAnalyticsProperty::outcome), MacAnalyticsValue::failed);
    EXPECT_EQ(events[1].at(MacAnalyticsProperty::outcome), MacAnalyticsValue::completed);
}

// The receipt differs from the request in its id alone, and that is enough to leave the commit
// unconfirmed and the entry in place.
TEST_F(WorkspaceCommitFlowTest, UnmatchedReceiptKeepsTheEntry)
{
    auto flow = make();
    const WorkspaceCommit commit = send(*flow);
    WorkspaceCommit other = commit;
    other.requestId = QStringLiteral("11111111-2222-4333-8444-555555555555");
    service.answerJson(0, receiptJson(other));
    EXPECT_EQ(flow->operationError(), WorkspaceAPI::unconfirmedCommit);
    EXPECT_TRUE(flow->replay());
    EXPECT_EQ(stored(), commit.requestId);
}

TEST_F(WorkspaceCommitFlowTest, ReopeningCompletesACommitTheStatusReports)
{
    auto first = make();
    const WorkspaceCommit commit = send(*first);
    // Set before the answer, so the receipt arrives when the flow is no longer authorised. The
    // entry must outlive this, since it is what lets the reopened sheet recognise the commit.
    authorised = false; // signed out mid-request
    service.answerJson(0, receiptJson(commit));
    EXPECT_FALSE(first->receipt()) << "the receipt is dropped";
    EXPECT_EQ(stored(), commit.requestId) << "the entry stays";
    authorised = true;

    WorkspaceGitStatus later = test::status(1);
    // The status now reports the very commit the journal holds.
    later.lastCommit = *WorkspaceCommitReceipt::decode(receiptJson(commit));
    // No reply is handed out after this, so the receipt comes from the status on opening.
    auto reopened = make(later);
    ASSERT_TRUE(reopened->receipt());
    EXPECT_FALSE(reopened->replay());
    EXPECT_FALSE(stored());

    // A stored request the status does not report waits for confirmation.
    ASSERT_TRUE(WorkspaceCommitJournal(store).prepare(commit));
    // Same entry, but status(1) on its own has no last commit to match it with.
    auto waiting = make(test::status(1));
    ASSERT_TRUE(waiting->replay());
    EXPECT_EQ(waiting->replay()->requestId, commit.requestId);
    EXPECT_FALSE(waiting->receipt());
}

// These two codes settle the request as not committed, so the entry goes and nothing is left to
// check again. The flow stays blocked, with the service's message as its error.
TEST_F(WorkspaceCommitFlowTest, SettledFailureBlocksAndClears)
{
    for (const char *code : {"workspace_review_stale", "workspace_commit_rejected"}) {
        // Each round needs the entry of the round before to be gone, as both flows use one store.
        auto flow = make();
        send(*flow);
        // Calls pile up across the rounds, so the newest is the last one.
        service.answerStatus(service.calls.size() - 1, 409, QString::fromLatin1(code));
        EXPECT_TRUE(flow->blocked()) << code;
        EXPECT_FALSE(flow->replay());
        EXPECT_FALSE(stored());
        EXPECT_EQ(flow->operationError(), QStringLiteral("Service said 409."));
        EXPECT_FALSE(flow->canSave());
    }
    // One refresh for each settled failure.
    EXPECT_EQ(refreshes, 2);
    auto other = make();
    send(*other);
    // Same 409 as above: the code decides, not the HTTP status.
    service.answerStatus(service.calls.size() - 1, 409, QStringLiteral("workspace_busy"));
    EXPECT_FALSE(other->blocked()) << "another code keeps the entry";
    EXPECT_TRUE(other->replay());
}

TEST_F(WorkspaceCommitFlowTest, JournalFailures)
{
    // Unreadable entry on opening: blocked, nothing sent.
    ASSERT_TRUE(store->write("{\"requestId\":\"req-1\"}"));
    // The stored JSON has an id but none of the other fields of a request, so it cannot be
    // restored.
    auto blocked = make();
    EXPECT_TRUE(blocked->blocked());
    EXPECT_EQ(blocked->operationError(), WorkspaceCommitFlow::unreadable);
    // Without this the next flow would open blocked as well.
    store->remove();

    // A journal that cannot be written: nothing is sent and the sheet stays editable.
    auto flow = make();
    // Set after opening, so that the write in save() is what fails.
    secrets.failWrites(secret_status::locked);
    send(*flow);
    EXPECT_EQ(flow->operationError(), WorkspaceCommitFlow::notSaved);
    EXPECT_FALSE(flow->saving());
    EXPECT_TRUE(service.calls.isEmpty());
    // The earlier request below has to be written for real.
    secrets.failWrites(std::nullopt);

    // Another request stored meanwhile (a second sheet): that one waits, nothing is sent.
    auto second = make();
    WorkspaceCommit earlier{QStringLiteral("aaaaaaaa-0000-4000-8000-000000000000"), test::rev, QStringLiteral("main"),
                            {"src/file0.cpp"}, QStringLiteral("Earlier")};
    // Stored after the second flow has opened, so it is save() that comes upon it, not open().
    ASSERT_TRUE(WorkspaceCommitJournal(store).prepare(earlier));
    send(*second);
    EXPECT_TRUE(service.calls.isEmpty());
    // The flow takes up the stored request in place of its own, which never reaches the service,
    // and reports no error.
    ASSERT_TRUE(second->replay());
    EXPECT_EQ(second->replay()->requestId, earlier.requestId);
    EXPECT_FALSE(second->operationError());
}

// The entry is the one that blocks a flow in JournalFailures, so an unblocked flow shows that
// opening did not read it.
TEST_F(WorkspaceCommitFlowTest, PreviewModeNeitherReadsNorSends)
{
    preview = true;
    ASSERT_TRUE(store->write("{\"requestId\":\"req-1\"}"));
    auto flow = make();
    EXPECT_FALSE(flow->blocked()) << "no journal access in preview mode";
    // Calls save() directly with a handmade request, going past canSave(), which already refuses
    // in preview mode; save() must hold back by itself.
    flow->save(WorkspaceCommit{QStringLiteral("x"), test::rev, QStringLiteral("main"), {"a"}, QStringLiteral("m")});
    EXPECT_TRUE(service.calls.isEmpty());
}

} // namespace
} // namespace marl
