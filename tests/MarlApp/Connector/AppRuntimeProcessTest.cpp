/*
 * Drives an AppRuntimeProcess through start, readiness, copying a session and stopping, with a
 * Node script in the place of the real runtime. The fixture writes the wanted behaviour into a
 * temporary config folder and then launches; the lines the script receives are recorded and read
 * back from the same folder. These tests run in real time, with sync() turning each coroutine into
 * a blocking call. The fixture holds one runtime at a time, so a test with several cases ends each
 * before it launches the next. The last two tests start no child and feed protocol lines straight
 * into receive().
 */
#include "Connector/AppRuntimeProcess.h"
#include "FakeConnector.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

class AppRuntimeProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves out the test body, but TearDown() still runs, with no runtime set.
        if (!nodeAvailable())
            GTEST_SKIP() << "node is not installed";
        configDir = dir.path() + QStringLiteral("/MarlDev");
        QDir().mkpath(configDir);
    }

    void TearDown() override
    {
        // Tests also call this between their cases, so it has to be harmless when repeated: with
        // no runtime, or one that has finished, it does nothing. Otherwise it stops the child and
        // waits for its end to be noticed, so that no process outlives its case.
        if (runtime && !runtime->isFinished()) {
            if (auto running = runtime->running())
                running->stop(0ms);
            waitUntil([&] { return runtime->isFinished(); });
        }
    }

    std::shared_ptr<AppRuntimeProcess> launch(const QJsonObject &behaviour = {}, QString node = fakeRuntime(),
                                              const QString &backend = {})
    {
        // Written before the start, so the behaviour is in place whenever the script looks for it.
        // It replaces that of the case before.
        writeBehaviour(configDir, QJsonObject{{QStringLiteral("runtime"), behaviour}});
        runtime = AppRuntimeProcess::create();
        // A small environment of its own: HOME lies in the temporary folder, which keeps the child
        // away from the user's real one.
        QMap<QString, QString> environment{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}, {QStringLiteral("HOME"), dir.path()}};
        // Without a backend the variable is left out altogether, not set to an empty text.
        if (!backend.isEmpty())
            environment.insert(QStringLiteral("MARL_APP_BACKEND"), backend);
        runtime->launch(node, fakeScript(QStringLiteral("app-runtime.mjs")), configDir, environment);
        return runtime;
    }

    QTemporaryDir dir;
    QString configDir;
    std::shared_ptr<AppRuntimeProcess> runtime;
};

template<typename T>
T sync(QCoro::Task<T> task)
{
    // Runs an event loop until the task ends, so the child's output and exit are still handled
    // while the test waits.
    return QCoro::waitFor(std::move(task));
}

} // namespace

TEST_F(AppRuntimeProcessTest, ReadyThenStop)
{
    // The child takes 200 ms to go, so the next check of isFinished() shows that stopWhenIdle()
    // returns after the exit and not once the request is sent.
    auto rt = launch({{QStringLiteral("stopDelayMs"), 200}});
    ASSERT_TRUE(sync(rt->waitUntilReady(15s)));
    EXPECT_TRUE(rt->isReady());
    EXPECT_FALSE(rt->isFinished());
    ASSERT_TRUE(sync(rt->stopWhenIdle(15s)));
    EXPECT_TRUE(rt->isFinished());
    const auto lines = recordedCalls(configDir, QStringLiteral("app-runtime-line"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("line")).toString(), R"({"type":"stop"})");
    // Already finished: returns at once and writes nothing.
    EXPECT_TRUE(sync(rt->stopWhenIdle(15s)));
    EXPECT_EQ(recordedCalls(configDir, QStringLiteral("app-runtime-line")).size(), 1);
}

TEST_F(AppRuntimeProcessTest, FailuresBeforeReady)
{
    struct Case {
        QJsonObject behaviour;
        QString message;
    };
    // A sentence reported by the runtime is passed on as it is. An exit without one gets a general
    // sentence, and the exit code picks which: 3 is a lost process, 0 a computer that could not be
    // connected.
    const Case cases[] = {
        {{{QStringLiteral("error"), QStringLiteral("Sign in again to connect.")}}, QStringLiteral("Sign in again to connect.")},
        {{{QStringLiteral("errorAfterReady"), QStringLiteral("Lost the service.")}}, QStringLiteral("Lost the service.")},
        {{{QStringLiteral("exitCode"), 3}}, QStringLiteral("Marl lost its connection process. Try connecting again.")},
        {{{QStringLiteral("exitCode"), 0}}, QStringLiteral("Marl could not connect this computer.")},
    };
    for (const Case &c : cases) {
        auto rt = launch(c.behaviour);
        if (c.behaviour.contains(QStringLiteral("errorAfterReady"))) {
            // Waits for both events, since a call made between them would find a ready runtime
            // without a failure and succeed.
            ASSERT_TRUE(waitUntil([&] { return rt->isReady() && rt->failure(); }));
        }
        const auto ready = sync(rt->waitUntilReady(15s));
        ASSERT_FALSE(ready) << c.message.toStdString();
        EXPECT_EQ(ready.error().message(), c.message);
        TearDown();
    }
}

TEST_F(AppRuntimeProcessTest, AMissingRuntimeReportsItCouldNotStart)
{
    // Nothing was put at this path in the temporary folder, so the start itself fails. The message
    // names the file.
    auto rt = launch({}, dir.path() + QStringLiteral("/MarlRuntime"));
    const auto ready = sync(rt->waitUntilReady(15s));
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().message(), "MarlRuntime could not start.");
    // A child that never started counts as finished, so TearDown() has nothing to wait for.
    EXPECT_TRUE(rt->isFinished());
}

TEST_F(AppRuntimeProcessTest, StopRefusedOnlyByARuntimeThatSaysItIsBusy)
{
    // This runtime answers the request with a refusal, which has to reach the caller as an error
    // and leave the process alone.
    auto busy = launch({{QStringLiteral("busy"), true}});
    ASSERT_TRUE(sync(busy->waitUntilReady(15s)));
    const auto refused = sync(busy->stopWhenIdle(15s));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Marl is still running a task or checking an assistant. Wait for it to finish, then try again.");
    EXPECT_FALSE(busy->isFinished()); // not killed
    // Ends the busy runtime, which is still running, before the cases below launch their own.
    TearDown();

    // Agrees and never goes, or answers nothing and ignores SIGTERM: ended, and the stop goes on.
    struct Case {
        const char *name;
        QJsonObject behaviour;
        // How long the runtime may take to answer the stop request at all, apart from the 600 ms
        // given for the stop. Empty leaves the choice to stopWhenIdle().
        std::optional<std::chrono::milliseconds> answerWithin;
    };
    const Case cases[] = {
        {"agrees, stays", {{QStringLiteral("ignoreStop"), true}}, std::nullopt},
        {"agrees, stays, ignores SIGTERM", {{QStringLiteral("ignoreStop"), true}, {QStringLiteral("ignoreTerm"), true}}, 100ms},
        {"answers nothing", {{QStringLiteral("hangAfterReady"), true}}, std::nullopt},
        {"answers nothing within the answer wait", {{QStringLiteral("hangAfterReady"), true}}, 100ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto stuck = launch(c.behaviour);
        ASSERT_TRUE(sync(stuck->waitUntilReady(15s)));
        const auto stopped = sync(stuck->stopWhenIdle(600ms, {}, c.answerWithin));
        // The error is read only when the expectation fails, as the message after << is not
        // evaluated otherwise.
        EXPECT_TRUE(stopped) << stopped.error().message().toStdString();
        EXPECT_TRUE(stuck->isFinished());
        TearDown();
    }
}

// A runtime left running after its folder went (the test that started it ended) keeps reporting to
// the service but writes no folder back into being.
TEST_F(AppRuntimeProcessTest, AFolderRemovedUnderTheRuntimeStaysRemoved)
{
    // Has to listen before the launch, because its address goes into the child's environment.
    FakeService service;
    ASSERT_TRUE(service.listen());
    service.route("POST", QStringLiteral("/mac/connector/status"), FakeResponse::json(QJsonObject{}));
    auto rt = launch({}, fakeRuntime(), service.baseUrl().toString());
    ASSERT_TRUE(sync(rt->waitUntilReady(15s)));
    // Shows that the runtime did write into the folder. Without this, finding no folder at the end
    // would prove nothing.
    ASSERT_TRUE(QFile::exists(configDir + QStringLiteral("/status.json")));

    ASSERT_TRUE(QDir(dir.path() + QStringLiteral("/MarlDev")).removeRecursively());
    const auto reports = [&] { return service.requests("POST", QStringLiteral("/mac/connector/status")).size(); };
    // Asks for two more reports because one may have been on its way when the folder went. The
    // second belongs to a later round, in which the runtime had the chance to write again.
    const qsizetype before = reports();
    ASSERT_TRUE(waitUntil([&] { return reports() >= before + 2; }, 20000)) << "the heartbeat goes on";
    EXPECT_FALSE(QFileInfo::exists(configDir));
}

TEST_F(AppRuntimeProcessTest, CopyingAClaudeSession)
{
    auto rt = launch();
    ASSERT_TRUE(sync(rt->waitUntilReady(15s)));
    const auto copy = sync(rt->copyClaudeSession(QStringLiteral("5D0A3E4F-0000-4000-8000-000000000001"), 15s));
    ASSERT_TRUE(copy);
    // The answer is the new session's id, so it is checked for its form and not for a fixed value.
    EXPECT_FALSE(QUuid::fromString(*copy).isNull());
    const auto lines = recordedCalls(configDir, QStringLiteral("app-runtime-line"));
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject request = QJsonDocument::fromJson(lines[0].value(QStringLiteral("line")).toString().toUtf8()).object();
    EXPECT_EQ(request.value(QStringLiteral("type")).toString(), "claude_copy");
    // The session id goes out as it was given, upper case included.
    EXPECT_EQ(request.value(QStringLiteral("sessionId")).toString(), "5D0A3E4F-0000-4000-8000-000000000001");
    const QString id = request.value(QStringLiteral("request")).toString();
    // A UUID without braces: 32 hex digits and 4 hyphens. The id made for the request is in lower
    // case.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toLower());
    // The reply was handed to the waiting call, so none is left in store.
    EXPECT_EQ(rt->storedCopyReplies(), 0);
}

TEST_F(AppRuntimeProcessTest, CopyRefusalsAndTimeOut)
{
    struct Case {
        QJsonObject behaviour;
        std::chrono::milliseconds timeout;
        QString message;
    };
    // A refusal with a sentence shows that sentence, and one without gets a general one. In the
    // last case the reply would come after 5000 ms but the call gives up after 400 ms, and its
    // message says that the copy may still appear.
    const Case cases[] = {
        {{{QStringLiteral("copyRefusal"), QStringLiteral("That session is busy.")}}, 15s, QStringLiteral("That session is busy.")},
        {{{QStringLiteral("copyRefusalSilent"), true}}, 15s, QStringLiteral("Claude could not start the copy.")},
        {{{QStringLiteral("copyDelayMs"), 5000}}, 400ms,
         QStringLiteral("Claude is still starting the copy. It appears in Sessions when it is ready.")},
    };
    for (const Case &c : cases) {
        auto rt = launch(c.behaviour);
        ASSERT_TRUE(sync(rt->waitUntilReady(15s)));
        const auto copy = sync(rt->copyClaudeSession(QStringLiteral("abc"), c.timeout));
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error().message(), c.message);
        EXPECT_EQ(rt->storedCopyReplies(), 0);
        TearDown();
    }
}

TEST(AppRuntimeProcessLines, WithoutAChild)
{
    // Nothing advances this clock, so the 30 s and 40 s limits can't run out: both calls must fail
    // at once for want of a child.
    VirtualClock clock;
    auto rt = AppRuntimeProcess::create(clock);
    const auto stop = sync(rt->stopWhenIdle(30s));
    ASSERT_FALSE(stop);
    EXPECT_EQ(stop.error().message(), "Marl is still starting. Try again shortly.");
    const auto copy = sync(rt->copyClaudeSession(QStringLiteral("abc"), 40s));
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error().message(), "Connect this computer first.");

    // A time-out of zero fails without looking at readiness.
    rt->receive(QStringLiteral(R"({"type":"app_ready"})"));
    EXPECT_TRUE(rt->isReady());
    // The runtime is ready by now and the call fails all the same, so the time-out is looked at
    // first.
    const auto ready = sync(rt->waitUntilReady(0ms));
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().message(), "Marl is still starting. Try connecting again shortly.");

    // Lines that are not protocol messages are ignored.
    for (const char *line : {"[]", "{}", R"({"type":5})", R"({"type":"app_unknown"})", "not json"})
        rt->receive(QString::fromUtf8(line));
    // Neither other JSON, a type that is not a text, an unknown type nor plain text may end the
    // runtime or count as its exit.
    EXPECT_FALSE(rt->isFinished());
}

TEST(AppRuntimeProcessLines, ErrorsClearAndAnUnknownCopyReplyIsBounded)
{
    VirtualClock clock;
    auto rt = AppRuntimeProcess::create(clock);
    rt->receive(QStringLiteral(R"({"type":"app_ready"})"));
    rt->receive(QStringLiteral(R"({"type":"app_error","message":"Broken."})"));
    auto failed = QCoro::waitFor(rt->waitUntilReady(1s));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Broken.");
    // An error without a message takes back the one before. Readiness was not lost in between, so
    // the wait succeeds again.
    rt->receive(QStringLiteral(R"({"type":"app_error"})"));
    EXPECT_TRUE(QCoro::waitFor(rt->waitUntilReady(1s)));

    for (int i = 0; i < 100; ++i)
        rt->receive(QStringLiteral(R"({"type":"claude_copy","request":"r%1","sessionId":"s"})").arg(i));
    rt->receive(QStringLiteral(R"({"type":"claude_copy","sessionId":"no request"})"));
    // No call waits for r0 to r99, so they are kept as unclaimed, but not beyond the limit; a
    // runtime that sends many can't make the store grow without end. The reply without a request
    // id adds nothing to the count.
    EXPECT_EQ(rt->storedCopyReplies(), AppRuntimeProcess::unclaimedCopyLimit);
}
