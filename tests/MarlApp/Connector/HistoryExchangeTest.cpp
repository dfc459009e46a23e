// One exchange with the history script, run for real on the stand-in connector: the folder and
// files, the environment, exit statuses, time-outs, cancellation, and the decoded answers over the
// fixture folders.
#include "Connector/ConnectorService.h"
#include "FakeConnector.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

const QString owner = QStringLiteral("user-1");
// The sentence for an answer that arrived but could not be decoded, shared by the tests below.
const QString unreadable = QStringLiteral("The session history answer could not be read.");

// Despite the helper's name this is a folder, kept beside the fake's scripts. It holds the sample
// projects that the fake script reads as the user's history.
QString standardRoot()
{
    return fakeScript(QStringLiteral("fake-history"));
}

QString brokenRoot()
{
    return QStringLiteral(MARL_CONNECTOR_FIXTURES "/history-broken");
}

// True once the process is gone or only waits to be reaped; reads /proc only, no events run.
bool exited(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The line looks like "4711 (node) Z 4700". The name in brackets may itself contain spaces or
    // brackets, so the search is for the last closing one; here it is at 10, and the state letter
    // is two further on, at 12.
    const qsizetype close = line.lastIndexOf(')');
    // An empty read means the process vanished between opening and reading, which counts as gone.
    // Z is a process that has ended and whose parent has not yet collected its status.
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

class HistoryExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip during set-up also keeps the test body from running, so no test needs its own
        // check for node.
        if (!nodeAvailable())
            GTEST_SKIP() << "node is not installed";
        home = root.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        // Has to come before the behaviour is written, because the folder for that file is worked
        // out from these paths.
        paths = ConnectorPaths{home, fakeConnection(), fakeRuntime(), QStringLiteral("1.0.0"), true};
        // The parent of every exchange's private folder. It lies inside the temporary folder and
        // is used for nothing else, so whatever is found in it afterwards was left behind by an
        // exchange.
        options.scratchParent = root.path() + QStringLiteral("/runtime");
        QDir().mkpath(options.scratchParent);
        behave({});
    }

    // The service gets its options when it is built, so a test changes them first and then calls
    // this. A second call destroys the earlier service, and references to it must not be used any
    // more.
    ConnectorService &make()
    {
        connector = std::make_unique<ConnectorService>(ConnectorEnvironment{true, QStringLiteral("https://api.test/"), {}},
                                                       paths, options);
        return *connector;
    }

    // The file is rewritten as a whole, so each call drops the settings of the one before, and the
    // fixture folder has to be added every time. Without an explicit folder it goes back to the
    // standard fixtures.
    void behave(QJsonObject behaviour, const QString &fixtures = standardRoot())
    {
        behaviour.insert(QStringLiteral("historyRoot"), fixtures);
        writeBehaviour(paths.configDirectory(), behaviour);
    }

    // The record grows over the whole test, so a second exchange shows up as a second entry and
    // the latest call is the last one.
    QList<QJsonObject> calls() const { return recordedCalls(paths.configDirectory(), QStringLiteral("app-history")); }
    // Hidden folders are counted too, so a leftover whose name begins with a dot is not missed.
    qsizetype scratchLeft() const { return QDir(options.scratchParent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(); }

    QTemporaryDir root;
    QString home;
    ConnectorPaths paths;
    ConnectorService::Options options;
    // Declared last and therefore destroyed first: the service is gone before the temporary folder
    // it works in is deleted.
    std::unique_ptr<ConnectorService> connector;
};

} // namespace

TEST_F(HistoryExchange, RunsTheScriptInAPrivateFolderWithTwoVariables)
{
    ConnectorService &c = make();
    // Runs the event loop until the exchange is over, so the lines below look at a finished call.
    const auto scan = QCoro::waitFor(c.historyScan(HistoryRequest::scan(owner)));
    ASSERT_TRUE(scan) << scan.error().message().toStdString();

    const auto call = calls();
    ASSERT_EQ(call.size(), 1);
    // The keys come back sorted, and the comparison is with the full list. One more variable
    // passed on from the test's own environment would fail it.
    EXPECT_EQ(call[0].value(QStringLiteral("env")).toObject().keys(),
              (QStringList{QStringLiteral("HOME"), QStringLiteral("MARL_CONNECTOR_CONFIG_DIR")}));
    EXPECT_EQ(call[0].value(QStringLiteral("env")).toObject().value(QStringLiteral("HOME")).toString(), home);
    EXPECT_EQ(call[0].value(QStringLiteral("env")).toObject().value(QStringLiteral("MARL_CONNECTOR_CONFIG_DIR")).toString(),
              paths.configDirectory());
    // The two files, each in the exchange's own folder, which was 0700 while the script ran.
    const QString requestFile = call[0].value(QStringLiteral("requestFile")).toString();
    const QString resultFile = call[0].value(QStringLiteral("resultFile")).toString();
    // The script is told nothing else on its command line: the request itself travels in the first
    // file and the answer in the second.
    EXPECT_EQ(call[0].value(QStringLiteral("argv")).toArray(), (QJsonArray{requestFile, resultFile}));
    EXPECT_EQ(QFileInfo(requestFile).fileName(), "request");
    EXPECT_EQ(QFileInfo(resultFile).fileName(), "result");
    EXPECT_EQ(QFileInfo(requestFile).path(), QFileInfo(resultFile).path());
    // The slash is part of the comparison, so a neighbour such as "runtime2" would not pass for
    // the right parent.
    EXPECT_TRUE(requestFile.startsWith(options.scratchParent + u'/'));
    // The script notes the mode while it runs, since the folder no longer exists once the exchange
    // has returned. 0700 is octal, so the number in the record is 448.
    EXPECT_EQ(call[0].value(QStringLiteral("folderMode")).toInt(), 0700);
    EXPECT_EQ(call[0].value(QStringLiteral("request")).toObject(), HistoryRequest::scan(owner).toJson());
    // Gone after a success.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(requestFile).path()));
    EXPECT_EQ(scratchLeft(), 0);
}

TEST_F(HistoryExchange, FailuresGiveTheirSentencesAndLeaveNothingBehind)
{
    struct Case {
        const char *behaviour;
        QString message;
    };
    const Case cases[] = {
        {"exit-3", QStringLiteral("Marl could not read the local session history. Check access to the files and try again.")},
        {"fail", QStringLiteral("Marl could not read the local session history. Check access to the files and try again.")},
        {"garbage", unreadable},
    };
    ConnectorService &c = make();
    for (const Case &k : cases) {
        // The same service is used throughout; just the behaviour file changes between the runs.
        behave({{QStringLiteral("history"), QString::fromLatin1(k.behaviour)}});
        const auto scan = QCoro::waitFor(c.historyScan(HistoryRequest::scan(owner)));
        ASSERT_FALSE(scan) << k.behaviour;
        EXPECT_EQ(scan.error().message(), k.message) << k.behaviour;
        // Checked after each failure, so a leftover is blamed on the case that caused it.
        EXPECT_EQ(scratchLeft(), 0) << k.behaviour;
    }
    // A zero exit without a result file fails too, with nothing to decode.
    behave({{QStringLiteral("history"), QStringLiteral("no-result")}});
    // No particular sentence is expected here, just a failure and an empty scratch folder.
    EXPECT_FALSE(QCoro::waitFor(c.historyCatalog(HistoryRequest::list(owner))));
    EXPECT_EQ(scratchLeft(), 0);
}

TEST_F(HistoryExchange, ImportAndTheOtherActionsHaveTheirOwnTimeLimits)
{
    behave({{QStringLiteral("history"), QStringLiteral("hang")}});
    const QString tooLong = QStringLiteral("Reading session history took too long. Try again with fewer projects.");

    // The scan's limit is the short one, 300 ms, and the import's stays at a minute. Further down
    // the values are swapped for the import.
    options.historyTimeout = 300ms;
    options.historyImportTimeout = 60s;
    const auto scan = QCoro::waitFor(make().historyScan(HistoryRequest::scan(owner)));
    ASSERT_FALSE(scan);
    EXPECT_EQ(scan.error().message(), tooLong);
    EXPECT_EQ(scratchLeft(), 0);

    options.historyTimeout = 60s;
    options.historyImportTimeout = 300ms;
    const HistoryRequest import{HistoryRequest::Action::import, owner, QStringList{QStringLiteral("/a")}, {}, {}};
    // A new service is built here because the limits were changed after the first one had received
    // its options.
    const auto imported = QCoro::waitFor(make().historyCatalog(import));
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().message(), tooLong);
    EXPECT_EQ(scratchLeft(), 0);
}

TEST_F(HistoryExchange, CancellingAfterTheScriptFinishedIsACancellation)
{
    ConnectorService &c = make();
    // The script has exited with its answer written, but the exchange has not resumed yet: the
    // main thread runs no events until the cancellation.
    {
        CancelSource cancel;
        // The task starts at once and runs up to its first wait, so the script is launched here
        // although nobody waits for the result yet.
        auto task = c.historyLocation(HistoryRequest::about(HistoryRequest::Action::locate, owner, AssistantProvider::claude,
                                                            *ImportedSession::parseSessionID(QStringLiteral("3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b"))),
                                      cancel.token());
        QElapsedTimer waited;
        waited.start();
        qint64 pid = 0;
        // Polls files and sleeps instead of using waitUntil, which would process events and let
        // the exchange resume with its answer. The ten seconds keep a script that never starts
        // from blocking the test.
        while (waited.elapsed() < 10000) {
            const auto call = calls();
            if (!call.isEmpty()) {
                pid = call.last().value(QStringLiteral("pid")).toInteger();
                if (exited(pid))
                    break;
            }
            QThread::msleep(5);
        }
        // A pid of 0 means that no call was recorded. Checking it first tells a script that never
        // ran from one that did not end.
        ASSERT_NE(pid, 0);
        ASSERT_TRUE(exited(pid));
        // By now both the script's exit and the cancellation are waiting to be noticed. The
        // cancellation has to win, even though a complete answer is on disk.
        cancel.cancel();
        const auto located = QCoro::waitFor(std::move(task));
        ASSERT_FALSE(located);
        EXPECT_TRUE(located.error().isCancelled());
        EXPECT_EQ(scratchLeft(), 0);
    }
    // The answer is written and the script still runs: it is stopped, and the answer is not read.
    {
        behave({{QStringLiteral("history"), QStringLiteral("linger")}});
        CancelSource cancel;
        auto task = c.historyScan(HistoryRequest::scan(owner), cancel.token());
        // Here events may run, because the script does not end by itself. The expected size is 2
        // since the first block's call is in the same record, and the ".done" file beside the
        // result shows that the answer is complete.
        ASSERT_TRUE(waitUntil([&] {
            const auto call = calls();
            return call.size() == 2 && QFileInfo::exists(call.last().value(QStringLiteral("resultFile")).toString() + ".done");
        }));
        const qint64 pid = calls().last().value(QStringLiteral("pid")).toInteger();
        cancel.cancel();
        const auto scan = QCoro::waitFor(std::move(task));
        ASSERT_FALSE(scan);
        EXPECT_TRUE(scan.error().isCancelled());
        // No further waiting is allowed for: when the cancelled task returns, the process must
        // already have ended.
        EXPECT_TRUE(exited(pid));
        EXPECT_EQ(scratchLeft(), 0);
    }
}

TEST_F(HistoryExchange, TheSixActionsOverTheFixtureFolders)
{
    ConnectorService &c = make();
    const QString web = standardRoot() + QStringLiteral("/projects/web");
    const QString api = standardRoot() + QStringLiteral("/projects/api");

    // Scan: the recent folders, newest first; the truncated file is unreadable; old work is not offered.
    const auto scan = QCoro::waitFor(c.historyScan(HistoryRequest::scan(owner)));
    ASSERT_TRUE(scan) << scan.error().message().toStdString();
    // The order matters in this comparison, and so does the number of conversations beside each
    // folder.
    EXPECT_EQ(scan->folders, (QList<HistoryFolder>{{web, 3}, {api, 1}}));
    EXPECT_EQ(scan->skipped, 1);

    // Nothing imported yet.
    EXPECT_EQ(QCoro::waitFor(c.historyCatalog(HistoryRequest::list(owner)))->entries.size(), 0);

    // Names one of the two folders the scan offered, so the conversation under "api" must stay out
    // of the list.
    const HistoryRequest import{HistoryRequest::Action::import, owner, QStringList{web}, {}, {}};
    const auto imported = QCoro::waitFor(c.historyCatalog(import));
    ASSERT_TRUE(imported) << imported.error().message().toStdString();
    EXPECT_EQ(imported->imported, 3);
    EXPECT_EQ(imported->skipped, 1);
    // Stops the test if the number is wrong, because the entries are read by index from here on.
    ASSERT_EQ(imported->entries.size(), 3);
    EXPECT_EQ(imported->entries[0].title, "Fix the login redirect loop");
    // An entry's id is its provider and its session id joined by a slash, so equal session ids
    // from two assistants stay apart.
    EXPECT_EQ(imported->entries[2].id(), "codex/c0ffee00-1234-4abc-9def-00112233aabb");
    for (const ImportedSession &e : imported->entries)
        EXPECT_EQ(e.project, web);

    // The list is kept per owner.
    EXPECT_EQ(QCoro::waitFor(c.historyCatalog(HistoryRequest::list(owner)))->entries, imported->entries);
    EXPECT_TRUE(QCoro::waitFor(c.historyCatalog(HistoryRequest::list(QStringLiteral("someone-else"))))->entries.isEmpty());

    // Read: a long conversation comes as an excerpt, a short one whole.
    const ImportedSession login = imported->entries[0];
    const auto longOne = QCoro::waitFor(c.historyPreview(HistoryRequest::about(HistoryRequest::Action::read, owner, login.provider, login.sessionID)));
    ASSERT_TRUE(longOne) << longOne.error().message().toStdString();
    EXPECT_TRUE(longOne->shortened);
    EXPECT_EQ(longOne->messages.size(), 8);
    const ImportedSession notes = imported->entries[1];
    const auto shortOne = QCoro::waitFor(c.historyPreview(HistoryRequest::about(HistoryRequest::Action::read, owner, notes.provider, notes.sessionID)));
    ASSERT_TRUE(shortOne);
    EXPECT_FALSE(shortOne->shortened);
    EXPECT_EQ(shortOne->messages.size(), 2);
    EXPECT_EQ(shortOne->messages[1].role, "assistant");

    // Locate: the original file is there; an unknown conversation's is not.
    EXPECT_EQ(QCoro::waitFor(c.historyLocation(HistoryRequest::about(HistoryRequest::Action::locate, owner, login.provider, login.sessionID))),
              Result<Location>(Location{true}));
    // The same session id as above, but asked for under the other provider. It is not found, which
    // shows that the provider is part of the lookup. That is an ordinary answer of false, not an
    // error.
    EXPECT_EQ(QCoro::waitFor(c.historyLocation(HistoryRequest::about(HistoryRequest::Action::locate, owner, AssistantProvider::codex,
                                                           login.sessionID))),
              Result<Location>(Location{false}));

    // Remove by the folder as stored.
    const HistoryRequest remove{HistoryRequest::Action::remove, owner, QStringList{web}, {}, {}};
    const auto removed = QCoro::waitFor(c.historyCatalog(remove));
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->entries.isEmpty());
    EXPECT_FALSE(removed->imported);
}

TEST_F(HistoryExchange, AnAnswerWithOneBadElementIsRefusedWhole)
{
    behave({}, brokenRoot());
    ConnectorService &c = make();
    const QString app = brokenRoot() + QStringLiteral("/projects/app");

    // Two files cannot be read; the conversation with a bad id is offered like any other.
    const auto scan = QCoro::waitFor(c.historyScan(HistoryRequest::scan(owner)));
    ASSERT_TRUE(scan) << scan.error().message().toStdString();
    // The scan's answer holds folders and numbers but no session ids, so the bad id goes unnoticed
    // at this stage and both conversations are counted.
    EXPECT_EQ(scan->folders, (QList<HistoryFolder>{{app, 2}}));
    EXPECT_EQ(scan->skipped, 2);

    // The import's answer lists it, so nothing of the answer is used.
    const HistoryRequest import{HistoryRequest::Action::import, owner, QStringList{app}, {}, {}};
    const auto imported = QCoro::waitFor(c.historyCatalog(import));
    // The folder's other conversation is lost along with the bad one: the result is an error, not
    // a shorter list.
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().message(), unreadable);

    // Answers of the wrong shape, each refused with the same sentence.
    const std::pair<QJsonValue, int> shapes[] = {
        {QJsonObject{{QStringLiteral("folders"), QJsonArray{}}}, 0},                                           // scan without skipped
        {QJsonObject{{QStringLiteral("folders"), QJsonArray{}}, {QStringLiteral("skipped"), 3.5}}, 0},           // a fraction
        {QJsonObject{{QStringLiteral("messages"), QJsonArray{}}}, 1},                                          // read without shortened
        {QJsonObject{{QStringLiteral("available"), QStringLiteral("yes")}}, 2},                                // locate, not a Boolean
    };
    // The number beside each answer picks the request it is given to: 0 for a scan, 1 for a
    // preview, 2 for a location. Each answer is wrong for that request in one respect.
    for (const auto &[answer, which] : shapes) {
        behave({{QStringLiteral("historyResult"), answer}});
        // A random id will do, as the answer is prescribed and does not depend on a stored
        // conversation.
        const auto about = HistoryRequest::about(HistoryRequest::Action::read, owner, AssistantProvider::claude, QUuid::createUuid());
        // Just the chosen branch runs, so there is one exchange per shape. The error is kept as an
        // object of its own because the result it comes from is a temporary.
        const Error error = which == 0   ? QCoro::waitFor(c.historyScan(HistoryRequest::scan(owner))).error()
                            : which == 1 ? QCoro::waitFor(c.historyPreview(about)).error()
                                         : QCoro::waitFor(c.historyLocation(about)).error();
        EXPECT_EQ(error.message(), unreadable) << QJsonDocument(answer.toObject()).toJson().toStdString();
    }
}
