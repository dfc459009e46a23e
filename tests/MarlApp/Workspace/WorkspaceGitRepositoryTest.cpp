// The Git endpoints through the real client against the fake service answering from a real
// repository that the test makes with git: binary files, a detached head, real commit ids.
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"
#include "Workspace/WorkspaceAPI.h"
#include "Workspace/WorkspaceFileReview.h"
#include "WorkspaceRepository.h"
#include "FixedCredentials.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace marl {
namespace {

// Replaces the whole content, since WriteOnly truncates. The parent folder must exist, because
// QFile does not create it. A failed ASSERT_TRUE returns from this helper alone; the calling test
// records the failure and runs on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The constructor wires the real client to the fake service, and SetUp makes the repository that
// the service answers from. Tests then change files in location.folder and send requests through
// api with run().
class WorkspaceGitRepositoryTest : public ::testing::Test {
protected:
    WorkspaceGitRepositoryTest()
        : backend(
              [this] {
                  // The environment is built inside the initializer because the base URL is known
                  // from the service at run time.
                  AppEnvironment env;
                  env.apiBaseURL = service.baseUrl();
                  return env;
              }(),
              credentials, nam, QStringLiteral("2.0.1"), clock),
          api(backend)
    {
    }
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the tests can use repository
        // without checking it.
        if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
            GTEST_SKIP() << "needs git";
        // listen() ran in a member initializer, where a failure could not be asserted, so its
        // result is checked here before the first request.
        ASSERT_TRUE(listening && dir.isValid());
        location = {"mac-1", {"codex", "cx-1"}, "/home/ada/code/app", dir.path() + QStringLiteral("/app-1"),
                    WorkspaceGitLocation::Mode::live};
        // The length 7 is passed explicitly because the image bytes contain a zero, where a plain
        // C string would end. Both files are committed, so a worktree without edits lists no
        // changes.
        test::WorkspaceRepository::create(location.folder, {{QStringLiteral("src/login.ts"), "one\ntwo\nthree\n"},
                                                            {QStringLiteral("logo.png"), QByteArray("\x89PNG\0\1\2", 7)}});
        // Built late, hence the optional: it needs the location that was filled in above.
        repository.emplace(service, location);
    }

    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        // waitFor runs the event loop until the task is done, so a test can use the network client
        // in plain sequential code.
        return QCoro::waitFor(std::move(task));
    }

    // The order of these members matters. The service takes the clock, listening starts the
    // service before backend asks for its base URL, and api is built on backend.
    VirtualClock clock;
    FakeService service{clock};
    bool listening = service.listen();
    test::FixedCredentials credentials;
    QNetworkAccessManager nam;
    BackendClient backend;
    WorkspaceAPI api;
    QTemporaryDir dir;
    WorkspaceGitLocation location;
    std::optional<test::WorkspaceRepository> repository;
};

TEST_F(WorkspaceGitRepositoryTest, StatusDiffAndCommitOfARealWorktree)
{
    write(location.folder + QStringLiteral("/src/login.ts"), "one\n2\nthree\nfour\n");
    write(location.folder + QStringLiteral("/logo.png"), QByteArray("\x89PNG\0\3\4\5", 8));
    // Not known to git, so it shows up both as the third entry of files and as the one untracked
    // file.
    write(location.folder + QStringLiteral("/notes.md"), "new\n");

    const auto status = run(api.git(location));
    ASSERT_TRUE(status) << status.error().message().toStdString();
    EXPECT_EQ(status->branch, QStringLiteral("main"));
    EXPECT_TRUE(isGitObjectID(status->head));
    EXPECT_EQ(status->checkoutLabel(location, std::nullopt), QStringLiteral("main"));
    ASSERT_EQ(status->files.size(), 3);
    // Keyed by path so that the checks do not depend on the order of the list.
    QHash<QString, WorkspaceGitStatus::File> byPath;
    for (const auto &f : status->files)
        byPath.insert(f.path, f);
    EXPECT_TRUE(byPath.value(QStringLiteral("logo.png")).binary);
    EXPECT_EQ(byPath.value(QStringLiteral("src/login.ts")).additions, 2);
    EXPECT_EQ(byPath.value(QStringLiteral("src/login.ts")).deletions, 1);
    EXPECT_EQ(status->working.untracked, 1);

    const auto diff = run(api.diff(location, *status->revision, QStringLiteral("src/login.ts")));
    ASSERT_TRUE(diff);
    const auto preview = diff->inlinePreview();
    ASSERT_FALSE(preview.lines.isEmpty());
    // The preview starts at the hunk header, so the file header lines of a git diff are not part
    // of it.
    EXPECT_TRUE(preview.lines.first().startsWith(QStringLiteral("@@")));
    EXPECT_TRUE(preview.lines.contains(QStringLiteral("+four")));
    EXPECT_FALSE(preview.hasMore);
    const auto image = run(api.diff(location, *status->revision, QStringLiteral("logo.png")));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->binary);

    const auto review = WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, *status);
    ASSERT_TRUE(review);
    EXPECT_TRUE(review->allowsCommitSelection(location));
    // Names two of the three changed files and the revision that the status reported. notes.md is
    // left out on purpose, which is why one file remains at the end of the test.
    const WorkspaceCommit commit{QStringLiteral("0f8e3c1a-1111-4222-8333-444455556666"), *status->revision,
                                 status->commitBranch, {QStringLiteral("logo.png"), QStringLiteral("src/login.ts")},
                                 QStringLiteral("Fix the login")};
    const auto receipt = run(api.commit(location, commit));
    ASSERT_TRUE(receipt) << receipt.error().message().toStdString();
    EXPECT_TRUE(receipt->matches(commit));
    // Asks git itself, so the receipt is compared with the commit that really exists. rev-parse
    // ends its output with a newline, hence trimmed().
    EXPECT_EQ(receipt->commit, QString::fromUtf8(repository->git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")})).trimmed());
    EXPECT_NE(receipt->commit, status->head);

    // The same request again is stale: the service refuses it.
    const auto again = run(api.commit(location, commit));
    ASSERT_FALSE(again);
    ASSERT_TRUE(again.error().backend());
    EXPECT_EQ(again.error().backend()->code, QStringLiteral("workspace_review_stale"));

    const auto after = run(api.git(location));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->files.size(), 1) << "only the untracked note is left";
}

TEST_F(WorkspaceGitRepositoryTest, ADetachedHeadIsLabelledByItsCommit)
{
    // Detaching without naming a commit stays on the current one, so the id read beforehand still
    // holds afterwards.
    const QString head = QString::fromUtf8(repository->git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")})).trimmed();
    repository->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    const auto status = run(api.git(location));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->branch.has_value());
    // With no branch to show, the label uses the first 8 characters of the commit id.
    EXPECT_EQ(status->checkoutLabel(location, std::nullopt), QStringLiteral("Detached at ") + head.left(8));
    EXPECT_TRUE(status->files.isEmpty()) << "an empty list is accepted";
}

} // namespace
} // namespace marl
