// The review sheet as the panel presents it over the application model: the real chat store on a
// client of the fake service, an inspection holding the task, and commits through the model's
// backend. Signing out or choosing another chat hides the body by itself; a commit that lands
// after that keeps its journal entry.
#include "Appearance/FakeAppearance.h"
#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatStore.h"
#include "DevChat.h"
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "Environment/KeychainStore.h"
#include "FakeAppModel.h"
#include "FakeService.h"
#include "InspectorTestSupport.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"
#include "Secrets/FakeSecretStore.h"
#include "Components/Theme.h"
#include "WorkspaceInspector/WorkspaceGitReviewModel.h"
#include "FixedCredentials.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QQuickItem>

namespace marl {
namespace {

// The thread and task ids appear in the chat message, in the task the backend returns and in the
// inspection's scope. They must agree, or the chat would not refer to the task under review.
const QString kThread = QStringLiteral("44444444-4444-4444-8444-444444444444");
const QString kTask = QStringLiteral("55555555-5555-4555-8555-555555555555");

FakeResponse page(const QJsonValue &value) { return FakeResponse::json(QJsonObject{{QStringLiteral("data"), value}}); }

// The chat's one message. Its tool call names kTask, which ties the open thread to the workspace
// task.
QJsonObject referringMessage()
{
    const QJsonObject call{{"id", "call-1"},
                           {"activity", QJsonObject{{"kind", "computer_task"}, {"taskId", kTask}, {"provider", "workspace"}}}};
    return QJsonObject{{"id", "66666666-6666-4666-8666-666666666662"},
                       {"seq", 1},
                       {"role", "assistant"},
                       {"kind", "text"},
                       {"status", "complete"},
                       {"content", QJsonObject{{"text", "I started a workspace task."}, {"toolCalls", QJsonArray{call}}}}};
}

// Two paths meet in this fixture. The chat store reads its messages from the fake service through
// a real client, while the inspection and the commits go through the model's fake backend, whose
// onSend handler can hold a commit open. present() builds the sheet over both, and the tests then
// change the account or the chat and look at the body, the journal and the receipt.
class GitReviewPresentTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the service exists and has been told to
    // listen before its address is read for the backend. Moving backend above them would break
    // that.
    GitReviewPresentTest()
        : backend(
              [this] {
                  AppEnvironment env;
                  env.apiBaseURL = service.baseUrl();
                  return env;
              }(),
              credentials, nam, QStringLiteral("2.0.1"), clock),
          client(backend), store(client, clock, {}), model(clock, store)
    {
        Theme::use(&appearance);
    }
    // The QML goes first because it holds a plain pointer to the sheet, and the sheet goes before
    // the model and the inspection it was given. The theme must let go of appearance before that
    // member is destroyed.
    ~GitReviewPresentTest() override
    {
        ui.reset();
        sheet.reset();
        Theme::use(nullptr);
    }

    void SetUp() override
    {
        ASSERT_TRUE(listening);
        // The thread's existing route is taken away first, so that the single referring message is
        // what the store loads.
        service.unroute("GET", QStringLiteral("/v1/chat/threads/{id}/messages"));
        service.route("GET", QStringLiteral("/v1/chat/threads/{id}/messages"),
                      [](const RecordedRequest &) { return page(QJsonArray{referringMessage()}); });
        model.signInReady();
        model.putSnapshot(test::inventory());
        store.reset(QStringLiteral("user-1"));
        store.selectThread(kThread);
        // The messages arrive over a real socket, so this waits for them. Until they are in,
        // nothing in the chat points to the task.
        ASSERT_TRUE(waitFor([&] { return store.messages().size() == 1 && !store.loadingMessages(); }))
            << store.error().value_or(QString()).toStdString();

        // The inspection holds the task, read through the model's backend.
        model.fakeBackend.onSend = [this](test::FakeSessionBackend::Request r) -> QCoro::Task<Result<QByteArray>> {
            // The body is kept for the test to inspect, and the reply then waits for commitWaker,
            // which leaves time to sign out in the middle of a request. If no reply has been set
            // when it fires, the commit ends as cancelled. Other paths get the task.
            if (r.path.endsWith(QLatin1String("/commit"))) {
                commitBody = r.body;
                co_await wait(commitWaker);
                co_return commitReply.value_or(failCancelled());
            }
            QJsonObject task = test::taskJson(kTask);
            task.insert(QStringLiteral("threadId"), kThread);
            co_return QJsonDocument(test::envelope(task)).toJson();
        };
        inspection.select(scope, WorkspaceInspection::Access(model.snapshot()));
        QCoro::waitFor(inspection.refresh(WorkspaceAPI(model.backend())));
        ASSERT_TRUE(inspection.task());
    }

    // The limit is five seconds of real time, since the virtual clock does not move by itself. The
    // condition is tested once more at the end, so a change made by the last round of events still
    // counts.
    static bool waitFor(const std::function<bool()> &condition)
    {
        QElapsedTimer limit;
        limit.start();
        while (!condition() && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    }

    // A failed ASSERT in here leaves present() but not the test that called it, so the tests that
    // go on to use the sheet assert bodyShown() first.
    void present()
    {
        const auto request = inspection.gitRequest(scope, model.snapshot(), 0);
        ASSERT_TRUE(request);
        WorkspaceGitStatus status = test::status(2);
        WorkspaceFileReview review = *WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, status);
        sheet.reset(WorkspaceGitReviewModel::present(
            model, inspection, WorkspaceCommitFlow::Inputs{*request, status, review, std::nullopt}, [this] { ++refreshes; },
            nullptr, [this](AppEnvironment::Kind kind, const QString &owner, const WorkspaceGitLocation &location) {
                // The account name the sheet asks for is noted, so that stored() can later open
                // the same item in the fake secret store.
                journalKey = WorkspaceCommitJournal::account(kind, owner, location);
                return std::make_shared<KeychainStore>(QStringLiteral("test"), journalKey, secrets);
            }));
        ui = std::make_unique<test::QmlHarness>();
        ui->setContextObject(QStringLiteral("reviewModel"), sheet.get());
        ASSERT_TRUE(ui->loadData(QByteArrayLiteral("import QtQuick\nimport Marl\nWorkspaceGitReview { model: reviewModel }\n"),
                                 {}, QSize(780, 520)));
        ui->settle();
    }
    // Both signs must agree: the notice is there but hidden, and the model says that access is
    // held. If the notice can't be found, the answer is false.
    bool bodyShown() const
    {
        QQuickItem *gone = ui->item(QStringLiteral("workspace.review.unauthorized"));
        return gone && !gone->isVisible() && sheet->authorized();
    }
    // Reads through a new journal over the same secrets, which gives what a later opening would
    // find and not what the sheet remembers.
    std::optional<WorkspaceCommit> stored() const
    {
        return *WorkspaceCommitJournal(std::make_shared<KeychainStore>(QStringLiteral("test"), journalKey, secrets)).pending();
    }

    const WorkspaceInspection::Scope scope{QStringLiteral("user-1"), kThread, kTask};
    VirtualClock clock;
    FakeAppearance appearance;
    FakeService service{clock};
    bool listening = service.listen();
    DevChat devChat{service, [](const RecordedRequest &) -> std::optional<QString> { return QStringLiteral("dev-account"); }};
    test::FixedCredentials credentials;
    QNetworkAccessManager nam;
    BackendClient backend;
    MarlChatClient client;
    MarlChatStore store;
    test::FakeAppModel model;
    WorkspaceInspection inspection{clock};
    // Mutable because stored() is const and still has to pass it to a KeychainStore.
    mutable FakeSecretStore secrets;
    QString journalKey;
    std::optional<QJsonObject> commitBody;
    std::shared_ptr<Waker> commitWaker = Waker::make();
    std::optional<Result<QByteArray>> commitReply;
    int refreshes = 0;
    std::unique_ptr<WorkspaceGitReviewModel> sheet;
    std::unique_ptr<test::QmlHarness> ui;
};

// The name joins the environment, the user and the parts of the worktree's location, so another
// account or worktree gets an item of its own.
TEST_F(GitReviewPresentTest, TheJournalIsThisAccountsItemForTheWorktree)
{
    present();
    EXPECT_EQ(journalKey, QStringLiteral("production/user-1/mac-1/codex/cx-1"));
    EXPECT_TRUE(bodyShown());
}

TEST_F(GitReviewPresentTest, AnotherChatHidesTheBody)
{
    present();
    ASSERT_TRUE(bodyShown());
    // The sheet is not told about this. The body has to disappear through what the sheet observes
    // in the store.
    store.newChat();
    ui->settle();
    EXPECT_FALSE(bodyShown());
    EXPECT_TRUE(ui->item(QStringLiteral("workspace.review.unauthorized"))->isVisible());
}

TEST_F(GitReviewPresentTest, SigningOutMidCommitKeepsTheEntryAndDropsTheReceipt)
{
    present();
    ASSERT_TRUE(bodyShown());
    sheet->include(QStringLiteral("src/file1.cpp"), true);
    sheet->setMessage(QStringLiteral("Fix it"));
    sheet->create();
    ASSERT_TRUE(waitFor([&] { return commitBody.has_value(); }));
    // The handler has only just received the request, so an entry found now was written before the
    // commit was sent.
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->requestId, commitBody->value("requestId").toString());

    model.setSignedOut();
    ui->settle();
    EXPECT_FALSE(bodyShown());
    EXPECT_EQ(ui->property(QStringLiteral("workspace.review.unauthorized"), "text").toString(),
              QStringLiteral("Access to this workspace changed."));

    // The receipt repeats the request without its message and adds a commit id. It is made to
    // match, so it is dropped because access was lost and not because it disagrees.
    QJsonObject receipt = *commitBody;
    receipt.remove(QStringLiteral("message"));
    receipt.insert(QStringLiteral("commit"), QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    commitReply = QJsonDocument(receipt).toJson();
    // commitReply must be set before this, since the handler reads it as soon as it wakes.
    commitWaker->fire(0);
    ASSERT_TRUE(waitFor([&] { return !sheet->saving(); }));
    EXPECT_FALSE(sheet->flow().receipt());
    EXPECT_TRUE(stored()) << "the next opening recognises the commit";
    // After access is lost the late answer has no effect outside the sheet either: no refresh is
    // asked for, and no action event is the last one captured.
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(model.captured.isEmpty() || model.captured.last().event != QStringLiteral("mac_workspace_action"));
}

} // namespace
} // namespace marl
