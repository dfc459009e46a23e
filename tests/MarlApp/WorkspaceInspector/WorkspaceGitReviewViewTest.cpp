// The git review sheet offscreen in its five commit states, light and dark, on a deferred service
// and a journal over an in-memory secret store.
#include "Appearance/FakeAppearance.h"
#include "DeferredSend.h"
#include "Environment/KeychainStore.h"
#include "InspectorTestSupport.h"
#include "QmlHarness.h"
#include "Secrets/FakeSecretStore.h"
#include "Components/Theme.h"
#include "WorkspaceInspector/WorkspaceGitReviewModel.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace marl {
namespace {


// Takes the commit review sheet from editing to a receipt, and into its blocked and unauthorised
// looks, grabbing an image at each stop. make() builds the model over the fixture's deferred
// service and secret store, and show() binds it to the QML sheet. Calls sent by the model wait in
// the service until the test answers them by index, which is how a state in the middle of a
// request can be held and photographed. Each step is followed by settle(), so that properties and
// images are read after the sheet has caught up. The bool parameter picks the palette.
class GitReviewScreenshots : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Theme::use(&appearance);
        appearance.set(GetParam() ? Appearance::dark : Appearance::light);
    }
    // Theme was given the address of a fixture member, so it is reset before that member is
    // destroyed.
    void TearDown() override { Theme::use(nullptr); }

    // The hooks and the authorisation callback capture this and read the fixture's flag on each
    // call, so a test can flip it after the model is built. The model must therefore not outlive
    // the fixture.
    std::unique_ptr<WorkspaceGitReviewModel> make()
    {
        WorkspaceGitStatus status = test::status(0);
        // The three rows differ in their counts: one has additions and deletions, one has no
        // deletion count, and one has neither.
        status.files = {test::changed(QStringLiteral("src/login.ts"), 12, 3),
                        test::changed(QStringLiteral("src/redirect.ts"), 40, std::nullopt),
                        WorkspaceGitStatus::File{QStringLiteral("assets/logo.png"), QStringLiteral("added"), {}, {}, true}};
        status.reason = QStringLiteral("Commits go to the task's branch on this computer.");
        // Built only after the files and the reason are set, so the review covers these three
        // rows. The dereference relies on make() accepting this status.
        WorkspaceFileReview review = *WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, status);
        WorkspaceCommitFlow::Hooks hooks;
        hooks.authorized = [this] { return authorised; };
        hooks.previewMode = [] { return false; };
        hooks.commit = [this](WorkspaceGitLocation l, WorkspaceCommit c) { return service.api().commit(l, c); };
        auto flow = std::make_unique<WorkspaceCommitFlow>(
            WorkspaceCommitFlow::Inputs{test::gitRequest(), status, review, QStringLiteral("src/login.ts")},
            WorkspaceCommitJournal(store), std::move(hooks));
        // The id is drawn once per fixture, so repeated calls report the same authorisation until
        // the flag turns false, and then none at all.
        return std::make_unique<WorkspaceGitReviewModel>(
            std::move(flow), [this]() -> std::optional<QUuid> { return authorised ? std::optional(auth) : std::nullopt; },
            [] { return false; }, service.api());
    }
    bool show(test::QmlHarness &ui, WorkspaceGitReviewModel &model)
    {
        // Has to come before loadData(), because the QML text refers to reviewModel by name while
        // it is being loaded.
        ui.setContextObject(QStringLiteral("reviewModel"), &model);
        return ui.loadData(QByteArrayLiteral("import QtQuick\nimport Marl\nWorkspaceGitReview { model: reviewModel }\n"), {},
                           QSize(780, 520));
    }
    QString shot(const char *name) const
    {
        // With the parameter true, "workspace-review-editing" becomes
        // "workspace-review-editing-dark", so the two palettes never share a picture name.
        return QString::fromLatin1(name) + (GetParam() ? QStringLiteral("-dark") : QStringLiteral("-light"));
    }
    // Answers for src/login.ts, the file make() passes to the flow as the one to open first.
    void answerDiff(qsizetype index)
    {
        service.answerJson(index, QJsonObject{{"revision", test::rev},
                                              {"path", "src/login.ts"},
                                              {"diff", "@@ -1,3 +1,3 @@\n import { open } from './session';\n"
                                                       "-redirect('/home');\n+redirect(safeTarget(next));\n"},
                                              {"truncated", false},
                                              {"binary", false}});
    }

    FakeAppearance appearance;
    // Stays above the store, which is constructed with it: members are initialised in the order
    // they are declared.
    FakeSecretStore secrets;
    std::shared_ptr<KeychainStore> store = std::make_shared<KeychainStore>(
        WorkspaceCommitJournal::service(QStringLiteral("com.marlworks.marl")),
        WorkspaceCommitJournal::account(AppEnvironment::Kind::production, QStringLiteral("user-1"), test::location()),
        secrets);
    test::DeferredSend service;
    bool authorised = true;
    QUuid auth = QUuid::createUuid();
};

TEST_P(GitReviewScreenshots, FiveStates)
{
    auto model = make();
    // Declared after the model, so it is destroyed first and the sheet never refers to a dead
    // model.
    test::QmlHarness ui;
    ASSERT_TRUE(show(ui, *model));
    ui.settle();
    // Loading the sheet has to request a diff by itself. This is an assertion because the next
    // line answers call 0.
    ASSERT_GE(service.calls.size(), 1);
    answerDiff(0);
    ui.settle();
    EXPECT_EQ(model->area(), QStringLiteral("editing"));
    model->include(QStringLiteral("src/redirect.ts"), true);
    model->include(QStringLiteral("src/login.ts"), true);
    // Two included files and a message make the commit button usable, and its label counts the
    // files: "(2)".
    model->setMessage(QStringLiteral("Send users back where they came from"));
    ui.settle();
    EXPECT_EQ(ui.property(QStringLiteral("workspace.review.commit"), "text").toString(),
              QStringLiteral("Commit selected (2)"));
    EXPECT_TRUE(ui.property(QStringLiteral("workspace.review.commit"), "enabled").toBool());
    EXPECT_FALSE(ui.grab(shot("workspace-review-editing")).isEmpty());

    // The commit leaves through the hook and stays unanswered, so the model has to report saving
    // and pending at once.
    model->create();
    ui.settle();
    EXPECT_TRUE(model->saving());
    EXPECT_EQ(model->area(), QStringLiteral("pending"));
    // Shown as soon as the journal holds it, while the request is still out.
    EXPECT_EQ(ui.property(QStringLiteral("workspace.review.area"), "text").toString(),
              QStringLiteral("Confirmation pending \u00B7 2 selected \u00B7 main"));
    // There is nothing to check while the first request may still be answered.
    EXPECT_FALSE(ui.property(QStringLiteral("workspace.review.check"), "enabled").toBool());
    EXPECT_FALSE(ui.grab(shot("workspace-review-sending")).isEmpty());

    // The commit is the newest call, hence the last index. A timeout doesn't tell whether the
    // commit was made, so the sheet must stay pending instead of going back to editing.
    service.answer(service.calls.size() - 1, failUser(QStringLiteral("The request timed out.")));
    ui.settle();
    EXPECT_EQ(ui.property(QStringLiteral("workspace.review.area"), "text").toString(),
              QStringLiteral("Confirmation pending \u00B7 2 selected \u00B7 main"));
    EXPECT_FALSE(ui.grab(shot("workspace-review-pending")).isEmpty());

    // Copied before check(), so the answer below can repeat the fields of the kept commit whatever
    // the flow does with it meanwhile.
    const WorkspaceCommit sent = *model->flow().replay();
    model->check();
    ui.settle();
    // The receipt repeats the request id, revision, branch and paths of the kept commit. The sheet
    // then shows the first eight digits of the hash, 01234567.
    service.answerJson(service.calls.size() - 1,
                       QJsonObject{{"requestId", sent.requestId},
                                   {"revision", sent.revision},
                                   {"branch", sent.branch},
                                   {"paths", QJsonArray::fromStringList(sent.paths)},
                                   {"commit", "0123456789abcdef0123456789abcdef01234567"}});
    ui.settle();
    EXPECT_EQ(ui.property(QStringLiteral("workspace.review.area"), "text").toString(),
              QStringLiteral("Committed 01234567 to main"));
    EXPECT_FALSE(ui.grab(shot("workspace-review-committed")).isEmpty());
}

TEST_P(GitReviewScreenshots, BlockedAndUnauthorised)
{
    // Written before make(), so the flow starts with a journal entry that has a request id and
    // nothing else. It can't be read as a commit, and the flow blocks instead of allowing a new
    // one.
    ASSERT_TRUE(store->write("{\"requestId\":\"req-1\"}"));
    auto model = make();
    test::QmlHarness ui;
    ASSERT_TRUE(show(ui, *model));
    ui.settle();
    EXPECT_TRUE(model->flow().blocked());
    EXPECT_EQ(ui.property(QStringLiteral("workspace.review.error"), "text").toString(), WorkspaceCommitFlow::unreadable);
    EXPECT_FALSE(ui.property(QStringLiteral("workspace.review.message"), "enabled").toBool());
    EXPECT_FALSE(ui.grab(shot("workspace-review-blocked")).isEmpty());

    // The flag is a plain bool and signals nothing, so revalidate() is needed to make the model
    // ask again.
    authorised = false;
    model->revalidate();
    ui.settle();
    EXPECT_TRUE(ui.property(QStringLiteral("workspace.review.unauthorized"), "visible").toBool());
    EXPECT_FALSE(ui.grab(shot("workspace-review-unauthorised")).isEmpty());
}

// The names replace the index in the test name, as in
// Palette/GitReviewScreenshots.FiveStates/Dark.
INSTANTIATE_TEST_SUITE_P(Palette, GitReviewScreenshots, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace marl
