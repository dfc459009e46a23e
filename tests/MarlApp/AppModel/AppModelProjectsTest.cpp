// The model's project and history operations: starting a session in a folder (and giving up on
// it), resuming an imported conversation and giving up on that, and an import whose answer does
// not read.
#include "AppModelFakes.h"
#include "Models/ProjectCatalog.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace marl;
using namespace marl::appmodeltest;
using namespace std::chrono_literals;

namespace {

// Signs in by calling the model directly instead of going through start(), and keeps the
// operations it begins so that a test can cancel or release them halfway.
struct Projects : Fixture {
    std::vector<QCoro::Task<void>> tasks;
    std::vector<QCoro::Task<Result<>>> resumes;
    // signIn() bypasses FakeAuth, so the revisions it passes are counted here and not in the fake.
    quint64 revision = 0;
    QTemporaryDir folder;
    QString path;

    // Normalised so that it compares equal to the paths the model lists; project() and the folder
    // checks match on the exact string.
    void SetUp() override { path = ProjectCatalog::normalize(folder.path()); }
    void TearDown() override
    {
        // Releases the holds still queued; one already taken by a request must be released by the
        // test through its own pointer. Advancing the clock then ends the sleeps that fall due
        // within a minute, and settle() lets those coroutines finish while the fakes still exist.
        for (auto &h : backend.holds)
            h->release(MacSnapshot::empty());
        backend.holds.clear();
        clock.advance(60s);
        settle();
    }
    MacSession inFolder(const char *id, MacSessionState state = MacSessionState::offline, bool connected = false,
                        bool git = false, std::optional<QString> workspace = std::nullopt) const
    {
        return MacSession(QString::fromLatin1(id), QStringLiteral("mac1"), AssistantProvider::claude, QStringLiteral("Work"),
                          path, state, connected, std::nullopt, workspace, git, false, false);
    }
    void signIn(MacSnapshot snapshot)
    {
        // The connector state and the snapshot come first, so that whatever the model reads on the
        // account change is already the test's data.
        connector.state = configured(true);
        backend.next = snapshot;
        model().accountChanged(alice(), ++revision);
        settle();
        tasks.push_back(model().refresh());
        settle();
    }
    ProjectSummary project() const
    {
        // Goes through m_model because model() is not const, so signIn() must have run. A folder
        // that is not listed gives an empty summary, which tests recognise by its empty path.
        for (const ProjectSummary &p : m_model->projects()) {
            if (p.path == path)
                return p;
        }
        return {};
    }
    int events(const char *action) const
    {
        int n = 0;
        // The comparison adds 1 or 0; an event counts when both its name and its action match.
        for (const auto &[event, properties] : analytics.events)
            n += event == QLatin1String("mac_project_action") && properties.value("action") == QLatin1String(action);
        return n;
    }
};

} // namespace

TEST_F(Projects, StartingASessionOpensItsConversationOrSaysWhy)
{
    MacDevice mac = device("mac1");
    mac.features = {QStringLiteral("coding_workspace")};
    const MacSession old = inFolder("old");
    signIn(MacSnapshot{{mac}, {old}, {}, {}});
    model().setPage(AppPage::projects);
    ASSERT_FALSE(project().path.isEmpty());

    // The new session is the one the service selects for the assistant, in this folder.
    const MacSession fresh = inFolder("fresh", MacSessionState::ready, true);
    // Stays in place for the isolated attempt below too. The selection mac1/fresh is what leads
    // the model to the new session, as `old` is in the same folder.
    backend.reply = MacSnapshot{{mac}, {old, fresh}, {{AssistantProvider::claude, MacSelection{"mac1", "fresh"}}}, {}};
    tasks.push_back(model().createProjectSession(AssistantProvider::claude, project(), false));
    settle();
    ASSERT_EQ(backend.bodies.size(), 1);
    EXPECT_EQ(backend.bodies[0].value("cwd").toString(), path);
    EXPECT_EQ(backend.bodies[0].value("deviceId").toString(), "mac1");
    // A plain session leaves the key out altogether instead of sending false.
    EXPECT_FALSE(backend.bodies[0].contains("isolated"));
    EXPECT_EQ(model().projectConversationPath(), path);
    EXPECT_EQ(model().openSessionKey(), fresh.conversationKey());
    EXPECT_FALSE(model().activity());
    EXPECT_EQ(events("create_session"), 1);

    // Isolated: only a session with a separate working folder counts; without one, a notice.
    model().setProjectConversationPath(std::nullopt);
    // The reply still lists just `old` and `fresh`, and neither has a workspace. No session
    // qualifies as isolated, so the request goes out but ends in the notice. The path was cleared
    // above to show that nothing was opened this time.
    tasks.push_back(model().createProjectSession(AssistantProvider::claude, project(), true));
    settle();
    EXPECT_EQ(backend.bodies.last().value("isolated"), QJsonValue(true));
    ASSERT_TRUE(model().notice());
    EXPECT_EQ(model().notice()->text, "The new session is not listed in this project yet. Refresh sessions before trying again.");
    EXPECT_FALSE(model().projectConversationPath());

    // Given up before it starts: nothing is asked.
    model().setNotice(std::nullopt);
    {
        CancelSource cancel;
        cancel.cancel();
        tasks.push_back(model().createProjectSession(AssistantProvider::claude, project(), false, cancel.token()));
        settle();
        // Still the two bodies of the attempts above.
        EXPECT_EQ(backend.bodies.size(), 2);
        EXPECT_FALSE(model().activity());
    }
    // Given up while asking: the answer is applied, nothing is opened or reported.
    {
        auto held = std::make_shared<Held<MacSnapshot>>();
        backend.holds = {held};
        CancelSource cancel;
        // Compared with the count before instead of a fixed number, so that the check does not
        // depend on what the earlier attempts recorded.
        const int before = events("create_session");
        tasks.push_back(model().createProjectSession(AssistantProvider::claude, project(), false, cancel.token()));
        settle();
        EXPECT_EQ(model().activity(), "Opening Claude Code in " + project().name() + "\u2026");
        // Cancelled before the release, so that a successful answer reaches a request already
        // given up.
        cancel.cancel();
        held->release(MacSnapshot{{mac}, {old, fresh}, {{AssistantProvider::claude, MacSelection{"mac1", "fresh"}}}, {}});
        settle();
        EXPECT_FALSE(model().projectConversationPath());
        EXPECT_FALSE(model().notice());
        EXPECT_FALSE(model().activity());
        EXPECT_EQ(events("create_session"), before);
        EXPECT_EQ(model().snapshot().sessions.size(), 2);
    }
}

TEST_F(Projects, ResumingCanBeGivenUpAtItsWaits)
{
    ImportedSession imported;
    imported.provider = AssistantProvider::claude;
    imported.sessionID = QUuid::createUuid();
    imported.project = path;
    connector.catalog = HistoryCatalog{{imported}, std::nullopt, std::nullopt};
    // Resuming needs an installed assistant of the conversation's provider; restartConnection()
    // below makes the model detect it.
    connector.installs[AssistantProvider::claude] = AssistantInstall{AssistantProvider::claude, QStringLiteral("/usr/bin/claude"),
                                                                     std::nullopt, std::nullopt};
    signIn(MacSnapshot{{device("mac1")}, {}, {}, {}});
    tasks.push_back(model().restartConnection()); // finds the assistants
    settle();
    ASSERT_EQ(model().importedSessions().size(), 1);
    // Created after the setup so that it counts from zero: 1 when the resume begins, 2 when the id
    // is cleared.
    QSignalSpy resumeID(&model(), &AppModel::historyResumeIDChanged);

    // Given up during the waits for the session to connect.
    {
        CancelSource cancel;
        resumes.push_back(model().resumeHistory(imported, cancel.token()));
        settle();
        EXPECT_EQ(model().historyResumeID(), imported.id());
        EXPECT_EQ(resumeID.count(), 1);
        EXPECT_TRUE(connector.calls.contains("resume " + imported.id()));
        // By now the session has been opened and the resume waits for it to connect; three seconds
        // leave it in the middle of that.
        clock.advance(3s);
        cancel.cancel();
        settle();
        // Checked first, because waitFor on an unfinished task would block while nobody advances
        // the virtual clock.
        ASSERT_TRUE(resumes.back().isReady());
        const auto result = QCoro::waitFor(std::move(resumes.back()));
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().isCancelled());
        EXPECT_FALSE(model().historyResumeID());
        EXPECT_EQ(resumeID.count(), 2);
        EXPECT_EQ(events("resume_history"), 0); // nothing for a cancellation
    }
    // Given up while the original file is being looked for: nothing is opened.
    {
        // The first part logged the same "resume" entry, which would spoil the check that nothing
        // is opened here.
        connector.calls.clear();
        connector.heldLocate = std::make_shared<Held<Location>>();
        // A copy is needed, as the fake clears its field when it takes the hold.
        auto held = connector.heldLocate;
        CancelSource cancel;
        resumes.push_back(model().resumeHistory(imported, cancel.token()));
        settle();
        const auto asked = connector.requests.last();
        EXPECT_EQ(asked.action, HistoryRequest::Action::locate);
        EXPECT_EQ(asked.owner, "alice");
        EXPECT_EQ(asked.sessionID, imported.sessionID);
        cancel.cancel();
        // The file is found, yet the earlier cancellation decides: the result is cancelled and no
        // session is opened.
        held->release(Location{true});
        settle();
        const auto result = QCoro::waitFor(std::move(resumes.back()));
        EXPECT_TRUE(!result && result.error().isCancelled());
        EXPECT_FALSE(connector.calls.contains("resume " + imported.id()));
        EXPECT_FALSE(model().historyResumeID());
    }
    // The original file is gone.
    connector.located = Location{false};
    const auto missing = QCoro::waitFor(model().resumeHistory(imported));
    EXPECT_EQ(missing.error().message(), "The assistant's original session file is missing. You can still read the imported messages.");
    // The missing file is recorded as an attempt, while the two cancellations before it were not,
    // hence exactly one.
    EXPECT_EQ(events("resume_history"), 1);
    // Not linked: refused with the one sentence, nothing noted.
    connector.state = configured(false);
    // The model has to refresh before it knows that the connector no longer runs.
    tasks.push_back(model().refresh());
    settle();
    const auto refused = QCoro::waitFor(model().resumeHistory(imported));
    EXPECT_EQ(refused.error().message(), "Connect this computer before you resume a session.");
}

TEST_F(Projects, AnImportWhoseAnswerDoesNotReadKeepsTheList)
{
    ImportedSession kept;
    kept.provider = AssistantProvider::codex;
    kept.sessionID = QUuid::createUuid();
    kept.project = path;
    connector.catalog = HistoryCatalog{{kept}, std::nullopt, std::nullopt};
    signIn(MacSnapshot{{device("mac1")}, {}, {}, {}});
    ASSERT_EQ(model().importedSessions().size(), 1);

    // Replaces the good catalog after sign-in, so the list the model already holds is what must
    // survive the failure.
    connector.catalog = failUser(QStringLiteral("The session history answer could not be read."));
    const auto imported = QCoro::waitFor(model().importHistory({path}, QStringLiteral("alice")));
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().message(), "The session history answer could not be read.");
    EXPECT_EQ(model().importedSessions(), QList<ImportedSession>{kept});
    EXPECT_FALSE(model().historyBusy());
    // A failed import is recorded too, once.
    EXPECT_EQ(events("import_history"), 1);

    // The folder of an imported conversation is a project; removing it asks the script to drop
    // the conversations by their folder as stored.
    EXPECT_FALSE(project().path.isEmpty());
    // Three inputs, one folder: the trailing slash is normalised away, and the relative and the
    // empty path are dropped. That leaves one saved folder and one event.
    model().addFolders({path + QStringLiteral("/"), QStringLiteral("relative/folder"), QString()});
    EXPECT_TRUE(project().saved);
    EXPECT_EQ(model().savedFolders(), QStringList{path});
    EXPECT_EQ(events("add_folder"), 1);
    model().addFolders({path}); // already saved: nothing changes, nothing is recorded
    EXPECT_EQ(events("add_folder"), 1);
    connector.catalog = HistoryCatalog{};
    // Held so that the busy flag can be seen while the removal is under way; answered at once, it
    // might be over before the check.
    connector.heldHistory = std::make_shared<Held<HistoryCatalog>>();
    auto held = connector.heldHistory;
    model().removeSavedFolder(path);
    EXPECT_TRUE(model().historyBusy());
    // The empty catalog in the answer is what clears the imported list.
    held->release(HistoryCatalog{});
    settle();
    EXPECT_EQ(connector.requests.last().action, HistoryRequest::Action::remove);
    EXPECT_EQ(connector.requests.last().projects, QStringList{path});
    EXPECT_TRUE(model().importedSessions().isEmpty());
    EXPECT_TRUE(model().savedFolders().isEmpty());
    EXPECT_FALSE(model().historyBusy());
}
