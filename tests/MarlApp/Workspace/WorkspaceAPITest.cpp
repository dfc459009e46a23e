// The workspace endpoints through the application's real client against the fake service on
// 127.0.0.1: path encoding, refused components, the query and body on the wire, and every check
// that drops a reply with its sentence.
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"
#include "Workspace/WorkspaceAPI.h"
#include "WorkspaceTestSupport.h"
#include "FixedCredentials.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <functional>

namespace marl {
namespace {

using test::envelope;
using test::head40;
using test::stepJson;
using test::taskJson;

// Passed as the revision of diffs and commits; the replies must carry the same value to be
// accepted.
const QString revision64 = QString(64, QLatin1Char('a'));

// The session id holds a slash on purpose: it has to travel as cx%2F1, or it would split into two
// path components. The two folders match those in statusJson(), which the Git status check
// compares.
WorkspaceGitLocation location(WorkspaceGitLocation::Mode mode = WorkspaceGitLocation::Mode::live)
{
    return {"mac-1", {"codex", "cx/1"}, "/home/ada/code/app", "/home/ada/.worktrees/app-1", mode};
}

// A status reply that is accepted for location() as it stands. A case spoils it with one insert(),
// which replaces the key's value, so the refusal can be put down to that key alone.
QJsonObject statusJson()
{
    return QJsonObject{{"folder", "/home/ada/.worktrees/app-1"},
                       {"project", "/home/ada/code/app"},
                       {"branch", "main"},
                       {"commitBranch", "main"},
                       {"head", head40},
                       {"baseCommit", head40},
                       {"files", QJsonArray{}},
                       {"truncated", false},
                       {"canCommit", true},
                       {"working", QJsonObject{{"staged", 0}, {"unstaged", 0}, {"untracked", 0}, {"conflicts", 0}}}};
}

QJsonObject fileJson(const QString &path)
{
    return QJsonObject{{"path", path}, {"status", "modified"}, {"binary", false}};
}

class WorkspaceAPITest : public ::testing::Test {
protected:
    // The environment comes from a lambda called on the spot. It can read the service's address
    // because service and listening are declared, and so initialised, before backend.
    WorkspaceAPITest()
        : backend(
              [this] {
                  AppEnvironment env;
                  env.apiBaseURL = service.baseUrl();
                  return env;
              }(),
              credentials, nam, QStringLiteral("2.0.1"), clock),
          api(backend)
    {
    }
    // A failed listen() is reported here rather than in the constructor, where GoogleTest's fatal
    // assertions cannot be used.
    void SetUp() override { ASSERT_TRUE(listening); }

    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        // Spins a Qt event loop until the task is done, so network events are still handled while
        // the test stands at this line.
        return QCoro::waitFor(std::move(task));
    }

    // The order of these members matters: the service takes the clock, listening must have run
    // before the address is read, and api is built on backend. Destruction goes the other way, so
    // api and backend go before what they were built from.
    VirtualClock clock;
    FakeService service{clock};
    bool listening = service.listen();
    test::FixedCredentials credentials;
    QNetworkAccessManager nam;
    BackendClient backend;
    WorkspaceAPI api;
};

TEST_F(WorkspaceAPITest, ComponentsAreEncodedOneByOneAndBadOnesNeverLeave)
{
    service.route("*", QStringLiteral("*"), [](const RecordedRequest &r) {
        // Split first, decoded second: "a%2Fb%20c" is still one component when the path is cut at
        // its slashes, and only then becomes "a/b c". Answering with the id that was asked for
        // lets the reply pass the client's own check of it.
        const QString id = QUrl::fromPercentEncoding(r.rawPath.split('/').last());
        return FakeResponse::json(envelope(taskJson(id)));
    });
    ASSERT_TRUE(run(api.task(QStringLiteral("a/b c"), QStringLiteral("thread-1"))));
    EXPECT_EQ(service.requests().last().rawPath, "/v1/mac/workspace-tasks/a%2Fb%20c");
    EXPECT_EQ(WorkspaceAPI::encodePath({QStringLiteral("caf\u00E9"), QStringLiteral("~x_y-z.1")}).value_or(QString()),
              QStringLiteral("caf\u00E9/~x_y-z.1"))
        << "letters of any script are kept for the client's own check";

    // An empty id, the two dot segments, a letter outside ASCII and a lone surrogate, which has no
    // valid UTF-8 form. The accented word passes encodePath() above but is refused here, when it
    // is part of a request.
    const QList<QString> refused{QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("caf\u00E9"),
                                 QString(QChar(0xD800))};
    // Counted after the one accepted request, so an equal count at the end shows that none of the
    // refused ids reached the service.
    const qsizetype before = service.requests().size();
    for (const QString &id : refused) {
        const auto reply = run(api.task(id, QStringLiteral("thread-1")));
        ASSERT_FALSE(reply) << id.toStdString();
        EXPECT_EQ(reply.error().message(), QStringLiteral("Invalid request.")) << id.toStdString();
    }
    // The same refusal has to cover a session id inside a Git path, not just a task id.
    WorkspaceGitLocation dots = location();
    dots.participant.sessionId = QStringLiteral("..");
    EXPECT_EQ(run(api.git(dots)).error().message(), QStringLiteral("Invalid request."));
    EXPECT_EQ(service.requests().size(), before) << "nothing was sent";
}

TEST_F(WorkspaceAPITest, TaskRepliesAreCheckedAgainstTheRequest)
{
    // One edit to a good task reply, and the sentence it must lead to.
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> change;
        std::optional<QString> error; // none: accepted
    };
    // The first sentence is for a reply that can be read but does not fit the request or breaks a
    // rule, such as revision 0. The second is for one that cannot be decoded, such as the revision
    // sent as the string "3".
    const QString unconfirmed = QStringLiteral("Marl could not confirm the workspace for this chat.");
    const QString unreadable = QStringLiteral("Marl sent a reply this app could not read.");
    const QList<Case> cases{
        {"the asked task", [](QJsonObject &) {}, std::nullopt},
        {"another task", [](QJsonObject &t) { t.insert("id", "task-2"); }, unconfirmed},
        {"another thread", [](QJsonObject &t) { t.insert("threadId", "thread-2"); }, unconfirmed},
        {"revision 0", [](QJsonObject &t) { t.insert("revision", 0); }, unconfirmed},
        {"no steps", [](QJsonObject &t) { t.insert("steps", QJsonArray{}); }, unconfirmed},
        {"two steps of one id", [](QJsonObject &t) { t.insert("steps", QJsonArray{stepJson("s1"), stepJson("s1")}); }, unconfirmed},
        {"a required key missing", [](QJsonObject &t) { t.remove("goal"); }, unreadable},
        {"a mistyped key", [](QJsonObject &t) { t.insert("revision", "3"); }, unreadable},
    };
    // Each round edits a fresh task and sets the route again, so the changes do not add up. This
    // relies on the newest answer for a path being the one served.
    for (const Case &c : cases) {
        QJsonObject task = taskJson();
        c.change(task);
        service.route("GET", QStringLiteral("/v1/mac/workspace-tasks/task-1"), FakeResponse::json(envelope(task)));
        const auto reply = run(api.task(QStringLiteral("task-1"), QStringLiteral("thread-1")));
        EXPECT_EQ(reply.has_value(), !c.error.has_value()) << c.name;
        // A reply accepted against expectation has already failed the check above; the guard keeps
        // error() from being read on a result that holds a value.
        if (!reply && c.error) {
            EXPECT_EQ(reply.error().message(), *c.error) << c.name;
        }
    }
    service.route("GET", QStringLiteral("/v1/mac/workspace-tasks/task-1"), FakeResponse::json(QJsonObject{{"other", 1}}));
    EXPECT_EQ(run(api.task(QStringLiteral("task-1"), QStringLiteral("thread-1"))).error().message(), unreadable)
        << "an envelope without its task";
    service.route("GET", QStringLiteral("/v1/mac/workspace-tasks/task-1"), FakeResponse::text("<html>"));
    EXPECT_EQ(run(api.task(QStringLiteral("task-1"), QStringLiteral("thread-1"))).error().message(), unreadable);
    // Unlike the replies above, a service error keeps its own status, reachable through backend(),
    // instead of becoming one of the two sentences.
    service.route("GET", QStringLiteral("/v1/mac/workspace-tasks/task-1"),
                  FakeResponse::error(409, QStringLiteral("workspace_stale"), QStringLiteral("The task moved on.")));
    const auto refused = run(api.task(QStringLiteral("task-1"), QStringLiteral("thread-1")));
    ASSERT_TRUE(refused.error().backend());
    EXPECT_EQ(refused.error().backend()->status, 409) << "service errors pass through unchanged";
}

TEST_F(WorkspaceAPITest, AnActionIsPostedWithOnlyItsPresentKeys)
{
    service.route("POST", QStringLiteral("/v1/mac/workspace-tasks/task-1/actions"), FakeResponse::json(envelope(taskJson("task-1", 4))));
    // Taken at revision 3 and answered with revision 4: the returned task may be newer than the
    // one the action expected.
    const WorkspaceAction take{QStringLiteral("take_over"), QStringLiteral("0f8e3c1a-1111-4222-8333-444455556666"), 3,
                               std::nullopt, std::nullopt, std::nullopt};
    const auto reply = run(api.task(QStringLiteral("task-1"), QStringLiteral("thread-1"), take));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->revision, 4);
    const QJsonObject body = service.requests().last().json().object();
    // QJsonObject gives its keys sorted, so the lists here are alphabetical. An unset optional
    // must be left out of the body altogether; sent as null, its key would show up in this list.
    EXPECT_EQ(body.keys(), (QStringList{"action", "expectedRevision", "requestId"}));
    EXPECT_EQ(body.value("expectedRevision").toInteger(), 3);

    WorkspaceAction answer = take;
    answer.action = QStringLiteral("answer");
    answer.stepId = QStringLiteral("s1");
    answer.decisionId = QStringLiteral("d1");
    answer.text = QStringLiteral("Yes");
    ASSERT_TRUE(run(api.task(QStringLiteral("task-1"), QStringLiteral("thread-1"), answer)));
    EXPECT_EQ(service.requests().last().json().object().keys(),
              (QStringList{"action", "decisionId", "expectedRevision", "requestId", "stepId", "text"}));
}

TEST_F(WorkspaceAPITest, GitStatusDiffAndCommitChecks)
{
    // The expected path as sent, with the slash of the session id encoded; the routes use {s} in
    // that component's place.
    const QByteArray base = "/v1/mac/sessions/mac-1/codex/cx%2F1/workspace";
    service.route("GET", QStringLiteral("/v1/mac/sessions/mac-1/codex/{s}/workspace"), FakeResponse::json(statusJson()));
    ASSERT_TRUE(run(api.git(location()))) << "an empty file list passes";
    EXPECT_EQ(service.requests().last().rawPath, base);

    const QString worktree = QStringLiteral("Marl could not confirm this task\u2019s Git worktree.");
    // Three replies that decode but must be refused with the same sentence: one file listed twice,
    // a folder other than the worktree asked about, and another project.
    QJsonObject twice = statusJson();
    twice.insert("files", QJsonArray{fileJson("a.txt"), fileJson("a.txt")});
    QJsonObject elsewhere = statusJson();
    elsewhere.insert("folder", "/home/ada/other");
    QJsonObject otherProject = statusJson();
    otherProject.insert("project", "/home/ada/other");
    for (const QJsonObject &bad : {twice, elsewhere, otherProject}) {
        service.route("GET", QStringLiteral("/v1/mac/sessions/mac-1/codex/{s}/workspace"), FakeResponse::json(bad));
        EXPECT_EQ(run(api.git(location())).error().message(), worktree);
    }

    // The client sorts every query: path before revision.
    service.route("GET", QStringLiteral("/v1/mac/sessions/mac-1/codex/{s}/workspace/diff"), [](const RecordedRequest &r) {
        // The revision is echoed from the query but the path is fixed. The first request, for
        // "src/a b.ts", therefore matches, while the later one for "src/other.ts" gets a diff of
        // the wrong file and is refused.
        return FakeResponse::json(QJsonObject{{"revision", r.queryValue("revision")}, {"path", "src/a b.ts"},
                                              {"diff", "@@ -1 +1 @@\n"}, {"truncated", false}, {"binary", false}});
    });
    ASSERT_TRUE(run(api.diff(location(), revision64, QStringLiteral("src/a b.ts"))));
    EXPECT_EQ(service.requests().last().query.toString(QUrl::FullyEncoded),
              QStringLiteral("path=src%2Fa%20b.ts&revision=") + revision64);
    EXPECT_EQ(run(api.diff(location(), revision64, QStringLiteral("src/other.ts"))).error().message(),
              QStringLiteral("This file is from a different Git review."));

    const WorkspaceCommit commit{QStringLiteral("req-1"), revision64, QStringLiteral("main"),
                                 {QStringLiteral("a.txt"), QStringLiteral("b.txt")}, QStringLiteral("Fix the login")};
    const qsizetype before = service.requests().size();
    // Saved mode is refused before anything is sent, which the unchanged request count confirms.
    EXPECT_EQ(run(api.commit(location(WorkspaceGitLocation::Mode::saved), commit)).error().message(),
              QStringLiteral("This saved task worktree is read-only."));
    EXPECT_EQ(service.requests().size(), before) << "a saved worktree is never asked to commit";

    // Request id, revision and branch repeat those of the commit, so only the paths and the commit
    // id can decide whether a receipt is accepted.
    const auto receipt = [&](QJsonArray paths, QString commitId) {
        return FakeResponse::json(QJsonObject{{"requestId", "req-1"}, {"revision", revision64}, {"branch", "main"},
                                              {"paths", paths}, {"commit", commitId}});
    };
    service.route("POST", QStringLiteral("/v1/mac/sessions/mac-1/codex/{s}/workspace/commit"),
                  receipt(QJsonArray{"b.txt", "a.txt"}, head40));
    ASSERT_TRUE(run(api.commit(location(), commit))) << "paths in another order still match";
    EXPECT_EQ(service.requests().last().rawPath, base + "/commit");
    // The body sent must decode back to an equal commit, which checks all the compared fields at
    // once.
    EXPECT_EQ(WorkspaceCommit::decode(QJsonDocument(service.requests().last().json()).toJson()), commit);
    // The first receipt leaves out b.txt; the second names both files but gives forty zeros as the
    // commit id. Neither may be taken as proof that the commit was made.
    for (const FakeResponse &bad : {receipt(QJsonArray{"a.txt"}, head40), receipt(QJsonArray{"a.txt", "b.txt"}, QString(40, QLatin1Char('0')))}) {
        service.route("POST", QStringLiteral("/v1/mac/sessions/mac-1/codex/{s}/workspace/commit"), bad);
        EXPECT_EQ(run(api.commit(location(), commit)).error().message(),
                  QStringLiteral("The computer has not confirmed this local commit."));
    }
}

} // namespace
} // namespace marl
