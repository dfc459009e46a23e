// The review sheet as the panel presents it, committing through the real client to the fake
// service on 127.0.0.1, which answers from a git repository the test makes: time-outs, retries
// with the same request id, a reopening that finds the commit made, refusals and lost access.
#include "../Workspace/WorkspaceRepository.h"
#include "Appearance/FakeAppearance.h"
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "Environment/KeychainStore.h"
#include "FakeService.h"
#include "InspectorTestSupport.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Secrets/FakeSecretStore.h"
#include "Components/Theme.h"
#include "WorkspaceInspector/WorkspaceGitReviewModel.h"
#include "FixedCredentials.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace marl {
namespace {

using namespace std::chrono_literals;

// The same pattern serves to count the commits, to find the last one and to replace the route in a
// single test.
const QString commitPath = QStringLiteral("/v1/mac/sessions/{device}/{provider}/{session}/workspace/commit");

// Replaces the whole file or creates it, but the folder must already be there. A failure to open
// it ends this helper and not the test that called it.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A commit here travels the whole way: from clicks in the sheet through the commit flow, the
// journal and the real client to the fake service, which answers from a git repository in a
// temporary folder. open() can be called again within a test to play a later visit. It builds a
// new sheet and reads a new status, while the journal's store, the account and the repository
// carry on from before.
class GitReviewRepositoryTest : public ::testing::Test {
protected:
    GitReviewRepositoryTest()
        : backend(
              [this] {
                  AppEnvironment env;
                  env.apiBaseURL = service.baseUrl();
                  return env;
              }(),
              credentials, nam, QStringLiteral("2.0.1"), clock),
          api(backend)
    {
        Theme::use(&appearance);
    }
    // The QML refers to the sheet's model and has to go before it. The theme is released last,
    // while appearance still exists.
    ~GitReviewRepositoryTest() override
    {
        ui.reset();
        model.reset();
        Theme::use(nullptr);
    }

    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running, so a computer without git
        // reports these tests as skipped and not as failed.
        if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
            GTEST_SKIP() << "needs git";
        ASSERT_TRUE(listening && dir.isValid());
        location = test::location();
        // The space in the folder name sends a path that needs care through git and through the
        // requests.
        location.folder = dir.path() + QStringLiteral("/app 1");
        test::WorkspaceRepository::create(location.folder, {{QStringLiteral("src/login.ts"), "one\ntwo\nthree\n"},
                                                            {QStringLiteral("src/redirect.ts"), "home\n"}});
        // The service can answer from the repository only after it has been created, which is why
        // this member is optional and filled in here.
        repository.emplace(service, location);
        // These edits leave three changed files: two that git knows and notes.md, which it does
        // not. commit() counts on exactly three tick boxes.
        write(location.folder + QStringLiteral("/src/login.ts"), "one\n2\nthree\nfour\n");
        write(location.folder + QStringLiteral("/src/redirect.ts"), "next\n");
        write(location.folder + QStringLiteral("/notes.md"), "<b>not bold</b>\n");
        // Every sheet in a test gets a journal over this one store. That is how an entry left by
        // one opening is found by the next.
        store = std::make_shared<KeychainStore>(
            WorkspaceCommitJournal::service(QStringLiteral("com.marlworks.marl")),
            WorkspaceCommitJournal::account(AppEnvironment::Kind::production, QStringLiteral("user-1"), location), secrets);
    }

    // The error text is built only when the check fails, so error() is read just when there is
    // one. After a failure the caller gets an empty status and runs on.
    WorkspaceGitStatus readStatus()
    {
        const auto status = QCoro::waitFor(api.git(location));
        EXPECT_TRUE(status) << status.error().message().toStdString();
        return status.value_or(WorkspaceGitStatus{});
    }

    // Presents the sheet with the status just read, the way the panel does.
    void open()
    {
        // The old QML is taken down before the model it points to, and both are gone before the
        // status for the new sheet is read.
        ui.reset();
        model.reset();
        // The sheet works from this one reading. Files changed after it make the review stale, and
        // a commit already made by then shows up in it.
        const WorkspaceGitStatus status = readStatus();
        WorkspaceFileReview review = *WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, status);
        request = test::gitRequest();
        request.location = location;
        // The sheet's own authorisation over what the test holds as the account, chat and inspection.
        auto authorization = [this]() -> std::optional<QUuid> {
            // The request the sheet was opened with is compared with a copy that carries the
            // present generation, for the present user. Both members are read at the time of the
            // call, so clearing user takes access away from an open sheet.
            workspacepanel::GitRequest fresh = request;
            fresh.authorization = generation;
            return workspacepanel::reviewAuthorization(request, user, QStringLiteral("thread-1"),
                                                       {test::referring(QStringLiteral("task-1"))}, fresh);
        };
        WorkspaceCommitFlow::Hooks hooks;
        hooks.authorized = [authorization] { return authorization().has_value(); };
        hooks.previewMode = [] { return false; };
        hooks.refresh = [this] { ++refreshes; };
        hooks.commit = [this](WorkspaceGitLocation l, WorkspaceCommit c) { return api.commit(std::move(l), std::move(c)); };
        // The flow and the model get the same authorisation, one as a yes or no and the other as
        // the id itself, so they lose access together.
        model = std::make_unique<WorkspaceGitReviewModel>(
            std::make_unique<WorkspaceCommitFlow>(
                WorkspaceCommitFlow::Inputs{request, status, std::move(review), QStringLiteral("src/login.ts")},
                WorkspaceCommitJournal(store), std::move(hooks)),
            authorization, [] { return false; }, api);
        ui = std::make_unique<test::QmlHarness>();
        ui->setContextObject(QStringLiteral("reviewModel"), model.get());
        ASSERT_TRUE(ui->loadData(QByteArrayLiteral(R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.sidebar
    WorkspaceGitReviewSheet { model: reviewModel }
}
)"),
                                 {}, QSize(900, 640)));
        QMetaObject::invokeMethod(ui->object(QStringLiteral("workspace.review.sheet")), "open");
        // A popup counts as opened once its opening transition is over. Clicks sent before that
        // could miss controls that are still moving.
        ASSERT_TRUE(ui->waitFor([&] { return ui->property(QStringLiteral("workspace.review.sheet"), "opened").toBool(); }));
        ui->settle();
    }

    QString text(const char *name) const { return ui->property(QString::fromLatin1(name), "text").toString(); }
    bool enabled(const char *name) const { return ui->property(QString::fromLatin1(name), "enabled").toBool(); }
    // An item that does not exist counts as not visible, so a check that something is hidden also
    // passes when it was not created.
    bool visible(const char *name) const
    {
        QQuickItem *item = ui->item(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // git ends its output with a newline, which has to go before the id is compared with text on
    // the sheet.
    QString head() const
    {
        return QString::fromUtf8(repository->git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")})).trimmed();
    }
    // Asks the store through a new journal, so the answer does not depend on what the open sheet
    // has in memory.
    std::optional<WorkspaceCommit> stored() const { return *WorkspaceCommitJournal(store).pending(); }

    // Ticks both source files, writes the message and confirms "Create local commit".
    void commit()
    {
        const auto boxes = ui->objects(QStringLiteral("workspace.review.include"));
        ASSERT_EQ(boxes.size(), 3u);
        // Ticked in reverse order; the request lists them sorted.
        for (const QString &path : {QStringLiteral("src/redirect.ts"), QStringLiteral("src/login.ts")}) {
            // The boxes are matched by their path property, so their order on the sheet does not
            // matter.
            const auto box = std::find_if(boxes.begin(), boxes.end(),
                                          [&](QObject *b) { return b->property("path").toString() == path; });
            ASSERT_NE(box, boxes.end());
            auto *item = qobject_cast<QQuickItem *>(*box);
            ASSERT_TRUE(ui->click(item));
            // The size is printed on failure because a box that was laid out with no area can't be
            // hit by a click.
            ASSERT_TRUE(item->property("checked").toBool()) << item->width() << "x" << item->height();
        }
        ASSERT_TRUE(ui->type(QStringLiteral("workspace.review.message"), QStringLiteral("Send users back")));
        ui->settle();
        // The number counts ticked files and not changed ones: two of the three are included.
        ASSERT_EQ(text("workspace.review.commit"), QStringLiteral("Commit selected (2)"));
        // This button only opens the confirmation. The request goes out after the dialog's own
        // button is clicked.
        ASSERT_TRUE(ui->click(QStringLiteral("workspace.review.commit")));
        ASSERT_TRUE(ui->waitFor([&] { return ui->property(QStringLiteral("workspace.review.confirm"), "opened").toBool(); }));
        EXPECT_EQ(ui->property(QStringLiteral("workspace.review.confirm"), "title").toString(),
                  QStringLiteral("Commit 2 selected files to main?"));
        ASSERT_TRUE(ui->click(QStringLiteral("confirmDialog.action")));
        // Returns once the service has the request, not once it has answered, so a test with a
        // delayed reply finds the sheet still saving. Requests counted earlier would end this wait
        // at once.
        ASSERT_TRUE(ui->waitFor([&] { return service.requestCount("POST", commitPath) >= 1; }));
    }
    // A commit must have been received already, because the result of lastRequest() is used
    // without a check.
    QString lastRequestId() const
    {
        return service.lastRequest("POST", commitPath)->json().object().value("requestId").toString();
    }

    VirtualClock clock;
    FakeAppearance appearance;
    FakeService service{clock};
    bool listening = service.listen();
    test::FixedCredentials credentials;
    QNetworkAccessManager nam;
    BackendClient backend;
    WorkspaceAPI api;
    QTemporaryDir dir;
    WorkspaceGitLocation location;
    std::optional<test::WorkspaceRepository> repository;
    FakeSecretStore secrets;
    std::shared_ptr<KeychainStore> store;
    workspacepanel::GitRequest request;
    // An empty value means signed out. The model does not watch this member, so a test has to call
    // revalidate() after changing it.
    std::optional<QString> user = QStringLiteral("user-1");
    QUuid generation = QUuid::createUuid();
    int refreshes = 0;
    std::unique_ptr<WorkspaceGitReviewModel> model;
    std::unique_ptr<test::QmlHarness> ui;
};

// Both rounds lose the answer to a commit that was really made. The first round settles it by
// sending the same request again, the second by closing the sheet and opening a new one, which
// finds the commit in the status.
TEST_F(GitReviewRepositoryTest, ATimedOutCommitIsCheckedWithTheSameRequestOrCompletedOnReopening)
{
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "reopened" : "checked again");
        // The first round committed both source files, so they need new contents before they can
        // be chosen again. notes.md was left out and is still untracked, so there are three boxes
        // once more.
        if (reopen) {
            // A fresh change set on top of the first round's commit.
            write(location.folder + QStringLiteral("/src/login.ts"), "one\n2\nthree\nfour\nfive\n");
            write(location.folder + QStringLiteral("/src/redirect.ts"), "next again\n");
        }
        // The first round's requests would otherwise satisfy the wait in commit() and spoil the
        // exact counts further down.
        service.clearRequests();
        open();
        ASSERT_EQ(model->area(), QStringLiteral("editing"));
        // The computer commits, but its answer comes after the client has given up.
        repository->commitDelay = 200s;
        repository->answersRepeats = false;
        commit();
        EXPECT_TRUE(model->saving());
        EXPECT_TRUE(visible("workspace.review.waiting"));
        ASSERT_TRUE(stored()) << "written before it was sent";
        const QString requestId = lastRequestId();
        EXPECT_EQ(stored()->requestId, requestId);
        // The boxes were ticked with redirect.ts first, and the entry still lists login.ts first.
        EXPECT_EQ(stored()->paths, (QStringList{QStringLiteral("src/login.ts"), QStringLiteral("src/redirect.ts")}));

        // Escape does not close the sheet while the request runs.
        ui->keyClick(Qt::Key_Escape);
        ui->settle();
        EXPECT_TRUE(ui->property(QStringLiteral("workspace.review.sheet"), "opened").toBool());
        EXPECT_FALSE(enabled("workspace.review.done"));

        // 116 seconds is enough for the client to give up, but short of the 200 seconds after
        // which the answer would come. The outcome is therefore unknown and not refused.
        clock.advance(116s);
        ASSERT_TRUE(ui->waitFor([&] { return !model->saving(); }));
        EXPECT_EQ(text("workspace.review.area"), QStringLiteral("Confirmation pending \u00B7 2 selected \u00B7 main"));
        EXPECT_EQ(text("workspace.review.error"), QStringLiteral("Could not reach Marl. Check your connection."));
        EXPECT_TRUE(visible("workspace.review.check"));
        EXPECT_TRUE(enabled("workspace.review.check"));
        EXPECT_FALSE(visible("workspace.review.message"));
        ASSERT_TRUE(stored()) << "an unconfirmed request stays in the journal";
        // The commit exists although the sheet could not learn of it. Its first eight characters
        // must appear in the sheet's heading later on.
        const QString made = head();

        repository->commitDelay = 0ms;
        repository->answersRepeats = true;
        if (reopen) {
            // The next opening reads a status that reports the commit, and completes it by itself.
            open();
            EXPECT_EQ(service.requestCount("POST", commitPath), 1) << "nothing is sent again";
        } else {
            ASSERT_TRUE(ui->click(QStringLiteral("workspace.review.check")));
            // The count goes up when the request arrives, which is before the reply has been
            // handled, so the wait also needs saving to be over.
            ASSERT_TRUE(ui->waitFor([&] { return service.requestCount("POST", commitPath) == 2 && !model->saving(); }));
            EXPECT_EQ(lastRequestId(), requestId) << "the same request id";
        }
        ASSERT_TRUE(ui->waitFor([&] { return model->area() == QStringLiteral("committed"); }));
        EXPECT_EQ(text("workspace.review.area"), QStringLiteral("Committed ") + made.left(8) + QStringLiteral(" to main"));
        EXPECT_TRUE(text("workspace.review.error").isEmpty());
        EXPECT_FALSE(stored()) << "a confirmed commit leaves the journal";
        EXPECT_FALSE(visible("workspace.review.check"));
        for (QObject *box : ui->objects(QStringLiteral("workspace.review.include")))
            EXPECT_FALSE(box->property("enabled").toBool());
        EXPECT_GE(refreshes, 1);
        // With nothing running any more, the key that was ignored during the request now closes
        // the sheet.
        ui->keyClick(Qt::Key_Escape);
        ui->settle();
        EXPECT_FALSE(ui->property(QStringLiteral("workspace.review.sheet"), "opened").toBool());
    }
}

// A refusal is a definite answer, unlike a time-out: no commit was made, so the entry is removed
// at once. The review itself can't be used any more, and the sheet stays in its editing area with
// its controls off.
TEST_F(GitReviewRepositoryTest, AStaleReviewRemovesTheEntryAndBlocksTheSheet)
{
    open();
    // The worktree moves on after the status was read: the service refuses the request.
    write(location.folder + QStringLiteral("/src/login.ts"), "moved\n");
    // Taken before the attempt, so that the comparison afterwards shows the repository has gained
    // no commit.
    const QString before = head();
    commit();
    ASSERT_TRUE(ui->waitFor([&] { return !model->saving(); }));
    EXPECT_EQ(text("workspace.review.error"), QStringLiteral("The changes moved on."));
    EXPECT_FALSE(stored());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(head(), before);
    EXPECT_EQ(model->area(), QStringLiteral("editing"));
    EXPECT_FALSE(enabled("workspace.review.message"));
    EXPECT_FALSE(enabled("workspace.review.commit"));
    for (QObject *box : ui->objects(QStringLiteral("workspace.review.include")))
        EXPECT_FALSE(box->property("enabled").toBool());
    // Typing again does not unblock it.
    model->setMessage(QStringLiteral("Try again"));
    // The new message goes straight to the model, since the field is disabled. An otherwise valid
    // message and two ticked files must still leave the button off.
    ui->settle();
    EXPECT_FALSE(enabled("workspace.review.commit"));
}

TEST_F(GitReviewRepositoryTest, SigningOutMidRequestHidesTheSheetAndKeepsTheEntryForTheNextOpening)
{
    open();
    // Ten seconds on the virtual clock hold the answer back until the test moves the clock, so
    // signing out falls in the middle of the request.
    repository->commitDelay = 10s;
    commit();
    ASSERT_TRUE(model->saving());

    user.reset();
    // Stands for the panel noticing the change of account. Without this call the sheet would have
    // no reason to ask for its authorisation again.
    model->revalidate();
    ui->settle();
    EXPECT_TRUE(visible("workspace.review.unauthorized"));
    EXPECT_EQ(text("workspace.review.unauthorized"), QStringLiteral("Access to this workspace changed."));
    EXPECT_FALSE(visible("workspace.review.area"));
    EXPECT_FALSE(visible("workspace.fullDiff"));

    // Now the held answer arrives. The flow ends its saving state but takes nothing from the
    // reply, and because nothing was confirmed the entry stays.
    clock.advance(10s);
    ASSERT_TRUE(ui->waitFor([&] { return !model->saving(); }));
    EXPECT_FALSE(model->flow().receipt()) << "the receipt is dropped";
    ASSERT_TRUE(stored()) << "the entry stays for the next opening";
    EXPECT_EQ(refreshes, 0);

    // Signed in again, the next opening finds the commit in the status and completes it.
    user = QStringLiteral("user-1");
    repository->commitDelay = 0ms;
    open();
    // No request and no wait are needed: the status read inside open() already reports the commit,
    // so the sheet has settled it by the time open() returns.
    EXPECT_EQ(model->area(), QStringLiteral("committed"));
    EXPECT_EQ(text("workspace.review.area"), QStringLiteral("Committed ") + head().left(8) + QStringLiteral(" to main"));
    EXPECT_FALSE(stored());
}

TEST_F(GitReviewRepositoryTest, AReceiptThatDoesNotMatchKeepsTheEntryAndOffersTheSameCheck)
{
    open();
    // The route is replaced after the sheet has opened. The new one sends the request back as a
    // receipt with an invented commit id, and the repository is not touched.
    service.route("POST", commitPath, [](const RecordedRequest &r) {
        QJsonObject body = r.json().object();
        body.remove(QStringLiteral("message"));
        body.insert(QStringLiteral("commit"), QString(40, QLatin1Char('0')));
        return FakeResponse::json(body);
    });
    commit();
    ASSERT_TRUE(ui->waitFor([&] { return !model->saving(); }));
    // An answer that can't be matched is handled like no answer: the entry stays, the area is
    // pending and the same request can be checked again.
    EXPECT_EQ(text("workspace.review.error"), QStringLiteral("The computer has not confirmed this local commit."));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->requestId, lastRequestId());
    EXPECT_TRUE(visible("workspace.review.check"));
    EXPECT_TRUE(enabled("workspace.review.check"));
    EXPECT_EQ(model->area(), QStringLiteral("pending"));
}

TEST_F(GitReviewRepositoryTest, TheButtonNeedsAMessageOfAtMostTwoThousandUnits)
{
    open();
    // One file is included for the whole test, so the message alone decides whether the button is
    // on.
    model->include(QStringLiteral("src/login.ts"), true);
    // Blank text counts as no message. Length is measured in UTF-16 units, where the emoji takes
    // two: 1998 letters plus the emoji make 2000, which is allowed, and one more letter is too
    // many.
    const struct {
        QString message;
        bool enabled;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("  \n\t \n"), false},
        {QString(2000, QLatin1Char('a')), true},
        {QString(2001, QLatin1Char('a')), false},
        {QString(1999, QLatin1Char('a')) + QStringLiteral("\U0001F600"), false}, // 2001 UTF-16 units
        {QString(1998, QLatin1Char('a')) + QStringLiteral("\U0001F600"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.size());
        model->setMessage(c.message);
        ui->settle();
        EXPECT_EQ(enabled("workspace.review.commit"), c.enabled);
    }
}

TEST_F(GitReviewRepositoryTest, TheServicesTextsArePlain)
{
    // A path and a diff holding markup show as written.
    write(location.folder + QStringLiteral("/<b>odd&amp;.md"), "<b>x</b>\n");
    // Staging has to happen before open(), so that the status the sheet is built from already has
    // both new files in the index.
    repository->git({QStringLiteral("add"), QStringLiteral("-A")});
    open();
    model->choose(QStringLiteral("notes.md"));
    // The patch is fetched after the choice is made, so its text can be read only once its kind
    // has become "full".
    ASSERT_TRUE(ui->waitFor([&] { return model->patch()->kind() == QStringLiteral("full"); }));
    EXPECT_EQ(ui->property(QStringLiteral("workspace.diff.text"), "textFormat").toInt(), 0 /* PlainText */);
    EXPECT_TRUE(text("workspace.diff.text").contains(QStringLiteral("+<b>not bold</b>")));
    bool found = false;
    for (QObject *label : ui->objects(QStringLiteral("workspace.review.path"))) {
        // The text property returns the raw string whatever the format, so comparing the text
        // would not show whether markup is interpreted. That is why the format is checked on each
        // label as well.
        EXPECT_EQ(label->property("textFormat").toInt(), 0);
        found = found || label->property("text").toString() == QStringLiteral("<b>odd&amp;.md");
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace marl
