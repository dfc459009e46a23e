/*
 * Runs ConnectorService with fake connector scripts in a temporary home folder and checks the
 * processes it starts, the environment they get and the errors it reports. A test sets how the
 * scripts act with behave(), builds the service with make() and awaits its coroutines with
 * QCoro::waitFor(). The scripts record their calls under the config folder, where calls() reads
 * them, and the records add up over a test even when it builds several services. Time is virtual
 * unless a test has to match the real time stamps that the runtime writes.
 */
#include "Connector/ConnectorService.h"
#include "Connector/ConnectorStartError.h"
#include "FakeConnector.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <unistd.h>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

// The code is taken by value because a coroutine keeps its own copy of such a parameter, while a
// reference could outlive its target. The counter shows whether the service asked for a code at
// all.
QCoro::Task<Result<QString>> codeOf(QString code, int *calls)
{
    ++*calls;
    co_return code;
}

class ConnectorServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also skips the test body, so without node the tests count as skipped
        // and not as failed.
        if (!nodeAvailable())
            GTEST_SKIP() << "node is not installed";
        ASSERT_TRUE(service.listen());
        home = root.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        paths = ConnectorPaths{home, fakeConnection(), fakeRuntime(), QStringLiteral("1.0.0"), true};
        // The slash added here must be gone when the address reaches the set-up script, which
        // ConnectPairStartStop checks.
        environment = ConnectorEnvironment{true, service.baseUrl().toString() + QStringLiteral("/"), std::nullopt};
        options.clock = &clock;
        options.scratchParent = root.path();
    }

    void TearDown() override
    {
        // Runs after a skipped or failed test too, so there may be no connector, or a runtime
        // process may still be alive. Waiting for its end keeps it from outliving the temporary
        // folder it works in.
        if (connector && connector->hasLiveRuntime()) {
            if (auto running = connector->runtime()->running())
                running->stop(0ms);
            waitUntil([&] { return !connector->hasLiveRuntime(); });
        }
    }

    // Uses the environment, paths and options as they are at this moment, so a test changes those
    // first and then calls make(). A further call destroys the earlier service and with it the
    // target of the reference returned before.
    ConnectorService &make()
    {
        connector = std::make_unique<ConnectorService>(environment, paths, options);
        return *connector;
    }

    // Affects scripts started from now on. A runtime that is already up keeps the behaviour it was
    // started with, which lets a test leave one process hanging and have the next one work
    // normally.
    void behave(const QJsonObject &behaviour) { writeBehaviour(paths.configDirectory(), behaviour); }

    ConnectorService::PairingCode pairingCode(QString code = QStringLiteral("123456"))
    {
        return [this, code] { return codeOf(code, &codeRequests); };
    }

    QList<QJsonObject> calls(const QString &script) const { return recordedCalls(paths.configDirectory(), script); }

    QTemporaryDir root;
    FakeService service;
    VirtualClock clock;
    QString home;
    ConnectorPaths paths;
    ConnectorEnvironment environment;
    ConnectorService::Options options;
    // Declared after root, service and clock, so it is destroyed before the folder, the server and
    // the clock it works with.
    std::unique_ptr<ConnectorService> connector;
    int codeRequests = 0;
};

} // namespace

TEST_F(ConnectorServiceTest, ConnectPairStartStop)
{
    service.route("POST", QStringLiteral("/mac/pair/claim"),
                  FakeResponse::json(QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("dev-fake-1")}}));
    options.clock = &Clock::system(); // the runtime's status carries real time stamps
    ConnectorService &c = make();
    EXPECT_FALSE(c.readState().config);

    const auto connected = QCoro::waitFor(c.connect({}, pairingCode()));
    ASSERT_TRUE(connected) << connected.error().message().toStdString();
    EXPECT_EQ(*connected, "042");
    EXPECT_EQ(codeRequests, 1);
    EXPECT_TRUE(c.wantsConnection());
    EXPECT_TRUE(c.hasLiveRuntime());

    // Set-up ran (before pairing and again before the launch) with the folder, the backend
    // without its trailing slash and the build word.
    const auto setup = calls(QStringLiteral("app-setup"));
    ASSERT_EQ(setup.size(), 2);
    for (const QJsonObject &call : setup)
        EXPECT_EQ(call.value(QStringLiteral("argv")).toArray(),
                  (QJsonArray{paths.configDirectory(), service.baseUrl().toString(), QStringLiteral("development")}));

    // The code went over standard input only.
    const auto pair = calls(QStringLiteral("cli-pair"));
    ASSERT_EQ(pair.size(), 1);
    EXPECT_EQ(pair[0].value(QStringLiteral("input")).toString(), "123456\n");
    EXPECT_FALSE(QJsonDocument(pair[0].value(QStringLiteral("argv")).toArray()).toJson().contains("123456"));
    EXPECT_FALSE(QJsonDocument(pair[0].value(QStringLiteral("env")).toObject()).toJson().contains("123456"));
    const auto claim = service.lastRequest("POST", QStringLiteral("/mac/pair/claim"));
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->json().object().value(QStringLiteral("code")).toString(), "123456");

    ConnectorLocalState state = c.readState();
    ASSERT_TRUE(state.config);
    EXPECT_EQ(state.config->deviceId(), "dev-fake-1");
    // The runtime writes its status by itself and may do so only after connect() has returned. The
    // state is therefore polled first and read again for the checks.
    ASSERT_TRUE(waitUntil([&] { return c.readState().connected(); }));
    state = c.readState();
    EXPECT_TRUE(state.running);
    // The runtime is a direct child of this process. readState() relies on that to tell its own
    // runtime from one started by another copy.
    EXPECT_EQ(state.status->parentPid, qint64(::getpid()));
    EXPECT_EQ(state.installedVersion, "1.0.0");

    ASSERT_TRUE(QCoro::waitFor(c.stop()));
    EXPECT_FALSE(c.wantsConnection());
    EXPECT_FALSE(c.runtime());
    EXPECT_FALSE(c.readState().running);
    // The runtime is asked to stop by a line of JSON, and exactly one such line was sent.
    const auto lines = calls(QStringLiteral("app-runtime-line"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("line")).toString(), R"({"type":"stop"})");

    // Paired already: connecting again asks for no code.
    ASSERT_TRUE(QCoro::waitFor(c.connect({}, pairingCode())));
    EXPECT_EQ(codeRequests, 1);
    EXPECT_EQ(calls(QStringLiteral("cli-pair")).size(), 1);
    ASSERT_TRUE(QCoro::waitFor(c.stop()));
}

TEST_F(ConnectorServiceTest, EveryScriptGetsAnEnvironmentBuiltFromNothing)
{
    // These are set in the test's own process, from which a child would normally inherit them.
    // Finding them absent in the runtime shows that its environment is put together from chosen
    // values; NODE_OPTIONS matters most, as node would act on it.
    qputenv("MARL_TEST_FOREIGN", "leak");
    qputenv("NODE_OPTIONS", "--require /tmp/evil.js");
    qputenv("TMPDIR", QFile::encodeName(root.path()));
    // Kept for the end of the test, because environment changes last for the whole process and
    // would reach later tests.
    const QByteArray lang = qgetenv("LANG");
    qputenv("LANG", "xx_XX.UTF-8"); // a locale this machine lacks
    AssistantInstalls installs;
    installs[AssistantProvider::codex] = AssistantInstall{AssistantProvider::codex, QStringLiteral("/opt/codex/bin/codex"), {}, {}};
    // An install without a path. Like claude, which has no entry at all, it must leave its
    // variable out and not set it to an empty value.
    installs[AssistantProvider::grok] = AssistantInstall{AssistantProvider::grok, {}, {}, {}};
    ConnectorService &c = make();
    ASSERT_TRUE(QCoro::waitFor(c.start(installs)));
    const auto runtime = calls(QStringLiteral("app-runtime"));
    ASSERT_EQ(runtime.size(), 1);
    const QJsonObject env = runtime[0].value(QStringLiteral("env")).toObject();
    EXPECT_FALSE(env.contains(QStringLiteral("MARL_TEST_FOREIGN")));
    EXPECT_FALSE(env.contains(QStringLiteral("NODE_OPTIONS")));
    EXPECT_EQ(env.value(QStringLiteral("TMPDIR")).toString(), root.path());
    EXPECT_EQ(env.value(QStringLiteral("HOME")).toString(), home);
    // The locale set above does not exist here, so a general UTF-8 one takes its place.
    EXPECT_EQ(env.value(QStringLiteral("LANG")).toString(), "C.UTF-8");
    EXPECT_EQ(env.value(QStringLiteral("MARL_APP_ENVIRONMENT")).toString(), "development");
    EXPECT_EQ(env.value(QStringLiteral("MARL_CONNECTOR_CONFIG_DIR")).toString(), paths.configDirectory());
    EXPECT_EQ(env.value(QStringLiteral("MARL_NODE_BIN")).toString(), fakeRuntime());
    EXPECT_EQ(env.value(QStringLiteral("MARL_CODEX_BIN")).toString(), "/opt/codex/bin/codex");
    EXPECT_FALSE(env.contains(QStringLiteral("MARL_CURSOR_AGENT")));
    EXPECT_FALSE(env.contains(QStringLiteral("MARL_CLAUDE_BIN")));
    // The runtime searches the user's own program folder first and the system folders last. The
    // set-up script, checked below, gets the system folders alone.
    EXPECT_TRUE(env.value(QStringLiteral("PATH")).toString().startsWith(home + QStringLiteral("/.local/bin:")));
    EXPECT_TRUE(env.value(QStringLiteral("PATH")).toString().endsWith(QLatin1String(":/usr/bin:/bin:/usr/sbin:/sbin")));
    EXPECT_EQ(calls(QStringLiteral("app-setup"))[0].value(QStringLiteral("env")).toObject().value(QStringLiteral("PATH")).toString(),
              "/usr/bin:/bin:/usr/sbin:/sbin");
    ASSERT_TRUE(QCoro::waitFor(c.stop()));
    qunsetenv("MARL_TEST_FOREIGN");
    qunsetenv("NODE_OPTIONS");
    // An unset variable reads as empty, so it is removed again and not left behind with an empty
    // value.
    if (lang.isEmpty())
        qunsetenv("LANG");
    else
        qputenv("LANG", lang);
}

TEST_F(ConnectorServiceTest, TwoStartsMakeOneRuntimeAndAStopWaitsForTheStart)
{
    // Readiness comes 300 ms late, which keeps the first start under way while the other calls are
    // made.
    behave({{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("readyDelayMs"), 300}}}});
    ConnectorService &c = make();
    // All three calls are made before any of them is awaited, so they overlap. Both starts must
    // succeed from a single launch, and the stop must let the start finish before it ends the
    // runtime.
    auto first = c.start({});
    auto second = c.start({});
    auto stopping = c.stop();
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_TRUE(QCoro::waitFor(std::move(stopping)));
    EXPECT_EQ(calls(QStringLiteral("app-runtime")).size(), 1);
    EXPECT_FALSE(c.runtime());
    EXPECT_FALSE(c.wantsConnection());
    // Nothing to stop: succeeds.
    EXPECT_TRUE(QCoro::waitFor(c.stop()));
}

TEST_F(ConnectorServiceTest, RequireUpdateDuringAStart)
{
    behave({{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("readyDelayMs"), 600}}}});
    ConnectorService &c = make();
    auto starting = c.start({});
    // The process is there before it is ready. With readiness 600 ms away, the update requirement
    // below falls between the launch and the end of the start.
    ASSERT_TRUE(waitUntil([&] { return c.runtime() && c.runtime()->running(); }));
    c.requireUpdate();
    EXPECT_FALSE(c.wantsConnection());
    ASSERT_TRUE(QCoro::waitFor(std::move(starting)));
    // Written at once to the running child, and again once the start saw readiness.
    ASSERT_TRUE(waitUntil([&] { return calls(QStringLiteral("app-runtime-line")).size() == 2; }));
    for (const QJsonObject &line : calls(QStringLiteral("app-runtime-line")))
        EXPECT_EQ(line.value(QStringLiteral("line")).toString(), R"({"type":"require_update"})");
    // The start that was already under way was allowed to finish, but a new one is refused even
    // though the runtime is still alive.
    const auto refused = QCoro::waitFor(c.start({}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Update Marl before connecting this computer.");
    EXPECT_TRUE(c.hasLiveRuntime()); // not stopped by the update gate
}

TEST_F(ConnectorServiceTest, RecoveryAtMostOncePerThirtySeconds)
{
    // The runtime ends by itself after 200 ms, which stands for a crash that nobody asked for.
    behave({{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("exitAfterMs"), 200}}}});
    ConnectorService &c = make();
    EXPECT_TRUE(QCoro::waitFor(c.recoverIfNeeded())); // never started: nothing to recover
    ASSERT_TRUE(QCoro::waitFor(c.start({})));
    ASSERT_TRUE(waitUntil([&] { return c.runtime()->isFinished(); }));
    // An unexpected exit leaves the wish to be connected in place, and recoverIfNeeded() acts on
    // that wish.
    EXPECT_TRUE(c.wantsConnection());

    ASSERT_TRUE(QCoro::waitFor(c.recoverIfNeeded()));
    EXPECT_EQ(calls(QStringLiteral("app-runtime")).size(), 2);
    ASSERT_TRUE(waitUntil([&] { return c.runtime()->isFinished(); }));
    // The first recovery counts as the start of the 30 seconds. After 29 of them the call still
    // succeeds but launches nothing, so the count stays at 2; one more second allows the third
    // launch.
    clock.advance(29s);
    EXPECT_TRUE(QCoro::waitFor(c.recoverIfNeeded()));
    EXPECT_EQ(calls(QStringLiteral("app-runtime")).size(), 2);
    clock.advance(1s);
    // From here on a new runtime stays up, so the check for a live one below does not race against
    // its exit.
    behave({});
    ASSERT_TRUE(QCoro::waitFor(c.recoverIfNeeded()));
    EXPECT_EQ(calls(QStringLiteral("app-runtime")).size(), 3);
    EXPECT_TRUE(c.hasLiveRuntime());

    // After a successful stop, a runtime that is gone is not brought back.
    ASSERT_TRUE(QCoro::waitFor(c.stop()));
    // Well past the 30 seconds, so the limit cannot be what holds a launch back; the earlier stop
    // is.
    clock.advance(60s);
    EXPECT_TRUE(QCoro::waitFor(c.recoverIfNeeded()));
    EXPECT_EQ(calls(QStringLiteral("app-runtime")).size(), 3);
}

TEST_F(ConnectorServiceTest, AFailedStopKeepsTheRuntime)
{
    behave({{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("busy"), true}}}});
    ConnectorService &c = make();
    ASSERT_TRUE(QCoro::waitFor(c.start({})));
    // A busy runtime refuses to stop. The service then has to keep both the process and the wish
    // to be connected, or a running task would lose its connection and later recovery would not
    // happen.
    const auto stopped = QCoro::waitFor(c.stop());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(),
              "Marl is still running a task or checking an assistant. Wait for it to finish, then try again.");
    EXPECT_TRUE(c.hasLiveRuntime());
    EXPECT_TRUE(c.wantsConnection());
    // After the refused stop the service must still do its work and not only hold on to a process.
    const auto copy = QCoro::waitFor(c.copyClaudeSession(QStringLiteral("s-1")));
    ASSERT_TRUE(copy) << copy.error().message().toStdString();
    EXPECT_EQ(copy->size(), 36);
}

// "Connect This Computer" while the runtime lives on but answers nothing: it is ended (it ignores
// SIGTERM, so killed) and a new one connects; one that says it is busy is kept.
TEST_F(ConnectorServiceTest, AConnectReplacesARuntimeThatDoesNotAnswer)
{
    service.route("POST", QStringLiteral("/mac/pair/claim"),
                  FakeResponse::json(QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("dev-fake-1")}}));
    options.clock = &Clock::system(); // the runtime's status carries real time stamps
    behave({{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("hangAfterReady"), true}}}});
    ConnectorService &c = make();
    ASSERT_TRUE(QCoro::waitFor(c.start({})));
    // Kept to tell the old process from its replacement, since a live runtime alone would not
    // prove that one took place.
    const pid_t hung = c.runtime()->running()->pid();
    // The next runtime will answer normally, while the one already started goes on hanging.
    behave({});

    const auto connected = QCoro::waitFor(c.connect({}, pairingCode()));
    ASSERT_TRUE(connected) << connected.error().message().toStdString();
    ASSERT_TRUE(c.hasLiveRuntime());
    EXPECT_NE(c.runtime()->running()->pid(), hung);
    // Signal 0 sends nothing and only checks that the process exists. An ended child that has not
    // been waited for still exists, so a failure here shows that it was collected as well.
    EXPECT_NE(::kill(hung, 0), 0); // ended and reaped
    EXPECT_EQ(calls(QStringLiteral("app-runtime")).size(), 2);
    ASSERT_TRUE(QCoro::waitFor(c.stop()));

    behave({{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("busy"), true}}}});
    ASSERT_TRUE(QCoro::waitFor(c.start({})));
    const pid_t busy = c.runtime()->running()->pid();
    // A busy answer is still an answer, so this runtime counts as working. The connect fails with
    // the reason and the process id stays the same.
    const auto refused = QCoro::waitFor(c.connect({}, pairingCode()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Marl is still running a task or checking an assistant. Wait for it to finish, then try again.");
    EXPECT_EQ(c.runtime()->running()->pid(), busy);
}

// The user's start replaces a runtime that lives on but whose status went stale (it answers
// nothing, so it is killed); the automatic start, and the user's start while the status is
// fresh, keep it.
TEST_F(ConnectorServiceTest, TheUsersStartReplacesARuntimeThatNoLongerReports)
{
    // The clock is still virtual and merely starts at the present. The status written by the
    // runtime looks fresh until the test moves the clock on.
    clock.setNow(QDateTime::currentDateTimeUtc()); // the runtime stamps its status with real time
    behave({{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("hangAfterReady"), true}}}});
    ConnectorService &c = make();
    ASSERT_TRUE(QCoro::waitFor(c.start({})));
    const pid_t hung = c.runtime()->running()->pid();
    behave({});
    EXPECT_FALSE(c.hasQuietRuntime());
    // The runtime hangs already, but its status is still fresh, so even the user's start leaves it
    // alone.
    ASSERT_TRUE(QCoro::waitFor(c.startByUser()));
    EXPECT_EQ(c.runtime()->running()->pid(), hung);

    // Makes the last status look 40 seconds old though hardly any real time has passed. The hung
    // process writes no newer one, so it now counts as quiet.
    clock.advance(40s);
    EXPECT_TRUE(c.hasQuietRuntime());
    // An automatic start succeeds without a new launch, as the count of 1 below shows. Only the
    // user's start may end a process that is still alive.
    ASSERT_TRUE(QCoro::waitFor(c.start()));
    EXPECT_EQ(c.runtime()->running()->pid(), hung);
    EXPECT_EQ(calls(QStringLiteral("app-runtime")).size(), 1);

    const auto started = QCoro::waitFor(c.startByUser());
    ASSERT_TRUE(started) << started.error().message().toStdString();
    ASSERT_TRUE(c.hasLiveRuntime());
    EXPECT_NE(c.runtime()->running()->pid(), hung);
    EXPECT_NE(::kill(hung, 0), 0); // ended and reaped
    EXPECT_EQ(calls(QStringLiteral("app-runtime")).size(), 2);
    EXPECT_TRUE(c.wantsConnection());
}

TEST_F(ConnectorServiceTest, PreparationFailures)
{
    struct Case {
        const char *mode;
        QString message;
    };
    // A reason that the script reports itself is shown to the user. Output that cannot be read, no
    // output and a failing exit code all lead to the same general message.
    const Case cases[] = {
        {"previous-app-running", ConnectorStartError::previousAppRunningMessage},
        {"message", QStringLiteral("The fake connector says no.")},
        {"garbage", QStringLiteral("Marl could not prepare this computer. Try again.")},
        {"silent", QStringLiteral("Marl could not prepare this computer. Try again.")},
        {"exit-nonzero", QStringLiteral("Marl could not prepare this computer. Try again.")},
    };
    for (const Case &k : cases) {
        behave({{QStringLiteral("setup"), QString::fromLatin1(k.mode)}});
        ConnectorService &c = make();
        const auto started = QCoro::waitFor(c.start({}));
        ASSERT_FALSE(started) << k.mode;
        EXPECT_EQ(started.error().message(), k.message) << k.mode;
        // A failed preparation must end the start before any runtime is launched.
        EXPECT_FALSE(c.runtime());
    }
    EXPECT_TRUE(ConnectorStartError::isPreviousAppRunning(ConnectorStartError::previousAppRunning()));

    ConnectorPaths incomplete = paths;
    // Points to a folder that holds no runtime, so the service finds its own parts missing.
    incomplete.runtimeDirectory = root.path() + QStringLiteral("/empty");
    ConnectorService missing(environment, incomplete, options);
    EXPECT_EQ(QCoro::waitFor(missing.start({})).error().message(), "Marl is missing part of its app. Download Marl again.");
    // The five cases above ran set-up once each. The service with missing parts fails before that
    // step and adds no call.
    EXPECT_TRUE(calls(QStringLiteral("app-setup")).size() == 5);
}

TEST_F(ConnectorServiceTest, PairingFailures)
{
    behave({{QStringLiteral("pair"), QStringLiteral("rate-limited")}});
    ConnectorService &c = make();
    auto paired = QCoro::waitFor(c.pairAgain(pairingCode()));
    ASSERT_FALSE(paired);
    EXPECT_EQ(paired.error().message(), "Too many attempts. Wait a minute, then try again.");

    behave({{QStringLiteral("pair"), QStringLiteral("fail")}});
    paired = QCoro::waitFor(c.pairAgain(pairingCode()));
    EXPECT_EQ(paired.error().message(), "This computer could not be linked. Check your connection and try again.");
    // A failed pairing must leave no config behind, since a later connect would take this computer
    // as paired and ask for no code.
    EXPECT_FALSE(c.readState().config);
    EXPECT_FALSE(c.runtime());

    // The text here resembles the rate limit message, yet the result is the one for linking that
    // took too long: the flag at the end goes before the text.
    ProcessResult late{1, QStringLiteral("Too many"), {}, true};
    EXPECT_EQ(ConnectorService::pairFailureMessage(late), "Linking took too long. Check your connection and try again.");
}

TEST_F(ConnectorServiceTest, ReadStateCountsOnlyThisCopysRuntime)
{
    ConnectorService &c = make();
    // Writes a status file as a runtime would. The process id is that of the test itself, which is
    // certain to be alive, and the time comes from the virtual clock, so neither can be the reason
    // for a refusal. The checks below change one value at a time.
    const auto status = [&](qint64 parent, const QString &version) {
        QDir().mkpath(paths.configDirectory());
        QFile file(paths.status());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("pid"), qint64(::getpid())},
                                             {QStringLiteral("parentPid"), parent},
                                             {QStringLiteral("owner"), QStringLiteral("app")},
                                             {QStringLiteral("version"), version},
                                             {QStringLiteral("updatedAt"), double(clock.now().toMSecsSinceEpoch())},
                                             {QStringLiteral("state"), QStringLiteral("connected")},
                                             {QStringLiteral("connected"), true}})
                       .toJson());
    };
    status(::getpid(), QStringLiteral("1.0.0"));
    EXPECT_TRUE(c.readState().running);
    // Another parent means that the runtime belongs to a different copy of the app, even though
    // its version matches.
    status(::getpid() + 1, QStringLiteral("1.0.0"));
    EXPECT_FALSE(c.readState().running);
    status(::getpid(), QStringLiteral("0.9.0"));
    EXPECT_FALSE(c.readState().running);
    // With no version of its own the service has nothing to compare, so the 0.9.0 status still on
    // disk is accepted. The service is built again because the paths have changed.
    paths.appVersion.reset();
    EXPECT_TRUE(make().readState().running);
    EXPECT_FALSE(connector->readState().serviceRegistered);
    // Without this callback the login item counts as not registered, as checked just before; with
    // it, its answer is used.
    options.loginItemEnabled = [] { return true; };
    EXPECT_TRUE(make().readState().serviceRegistered);
}

TEST_F(ConnectorServiceTest, TerminalCommand)
{
    ConnectorService &c = make();
    ASSERT_TRUE(QCoro::waitFor(c.configureTerminal()));
    EXPECT_TRUE(c.readState().terminalConfigured);
    // The terminal is set up by the same script that prepares a start, told apart by this last
    // argument.
    EXPECT_EQ(calls(QStringLiteral("app-setup"))[0].value(QStringLiteral("argv")).toArray().last().toString(),
              "--terminal-default");

    // Takes away the command file, so that one left by the successful run cannot influence the
    // failing run.
    QFile::remove(paths.command());
    behave({{QStringLiteral("terminal"), QStringLiteral("fail")}});
    const auto failed = QCoro::waitFor(c.configureTerminal());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "Marl could not connect new terminal sessions. Check your terminal setup and try again.");
}

TEST_F(ConnectorServiceTest, UsageScript)
{
    ConnectorService &c = make();
    const auto usage = QCoro::waitFor(c.agentUsage(AssistantProvider::grok, QStringLiteral("/usr/bin/cursor-agent")));
    ASSERT_TRUE(usage);
    EXPECT_EQ(QJsonDocument::fromJson(*usage).object().value(QStringLiteral("state")).toString(), "available");
    const auto call = calls(QStringLiteral("app-agent-usage"));
    ASSERT_EQ(call.size(), 1);
    EXPECT_EQ(call[0].value(QStringLiteral("argv")).toArray(),
              (QJsonArray{QStringLiteral("grok"), QStringLiteral("/usr/bin/cursor-agent")}));

    // Both calls below fail in the same way; the provider asked for decides which name the message
    // carries.
    behave({{QStringLiteral("usage"), QStringLiteral("fail")}});
    EXPECT_EQ(QCoro::waitFor(c.agentUsage(AssistantProvider::grok, QStringLiteral("x"))).error().message(),
              "Revudad usage is unavailable.");
    EXPECT_EQ(QCoro::waitFor(c.agentUsage(AssistantProvider::claude, QStringLiteral("x"))).error().message(),
              "Claude Code usage is unavailable.");
}

TEST_F(ConnectorServiceTest, HistoryScriptUsesAPrivateScratchFolderRemovedOnEveryPath)
{
    ConnectorService &c = make();
    const QJsonObject locate = HistoryRequest::about(HistoryRequest::Action::locate, QStringLiteral("o"), AssistantProvider::claude,
                                                     QUuid(QStringLiteral("3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b")))
                                   .toJson();
    const QJsonObject scan = HistoryRequest::scan(QStringLiteral("o")).toJson();
    // Counts the scratch folders left under the test's root, hidden ones included. It must be 0
    // after a success, after a missing result and after a failure.
    const auto scratchLeft = [&] {
        return QDir(root.path()).entryList({QStringLiteral("marl-history-*")}, QDir::Dirs | QDir::Hidden).size();
    };
    const auto located = QCoro::waitFor(c.history(locate));
    ASSERT_TRUE(located) << located.error().message().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(*located).object().value(QStringLiteral("available")), QJsonValue(true));
    EXPECT_EQ(scratchLeft(), 0);
    const auto call = calls(QStringLiteral("app-history"));
    ASSERT_EQ(call.size(), 1);
    const QJsonObject env = call[0].value(QStringLiteral("env")).toObject();
    // The history script gets two variables and nothing else, less than the runtime does. The keys
    // come back sorted, so the order in the comparison is fixed.
    EXPECT_EQ(env.keys(), (QStringList{QStringLiteral("HOME"), QStringLiteral("MARL_CONNECTOR_CONFIG_DIR")}));
    const QString requestFile = call[0].value(QStringLiteral("requestFile")).toString();
    EXPECT_TRUE(requestFile.startsWith(root.path() + QStringLiteral("/marl-history-")));

    behave({{QStringLiteral("history"), QStringLiteral("no-result")}});
    EXPECT_FALSE(QCoro::waitFor(c.history(scan)));
    EXPECT_EQ(scratchLeft(), 0);
    behave({{QStringLiteral("history"), QStringLiteral("fail")}});
    EXPECT_EQ(QCoro::waitFor(c.history(HistoryRequest::list(QStringLiteral("o")).toJson())).error().message(),
              "Marl could not read the local session history. Check access to the files and try again.");
    EXPECT_EQ(scratchLeft(), 0);

    // Two calls at once use two folders.
    behave({});
    // Both calls are made before either is awaited, so their scratch folders exist at the same
    // time and a fixed name would clash.
    auto a = c.history(locate);
    auto b = c.history(scan);
    EXPECT_TRUE(QCoro::waitFor(std::move(a)));
    EXPECT_TRUE(QCoro::waitFor(std::move(b)));
    const auto both = calls(QStringLiteral("app-history"));
    // Earlier calls in this test are recorded as well, so the last two entries are compared. Which
    // of the two calls came first does not matter.
    EXPECT_NE(both[both.size() - 1].value(QStringLiteral("requestFile")), both[both.size() - 2].value(QStringLiteral("requestFile")));
    EXPECT_EQ(scratchLeft(), 0);
}

TEST_F(ConnectorServiceTest, HistoryCatalogDecodesTheResult)
{
    ConnectorService &c = make();
    HistoryRequest request;
    request.action = HistoryRequest::Action::list;
    request.owner = QStringLiteral("owner-1");
    const auto catalog = QCoro::waitFor(c.historyCatalog(request));
    ASSERT_TRUE(catalog) << catalog.error().message().toStdString();
    // An empty catalogue is a valid result and must not be reported as an error.
    EXPECT_TRUE(catalog->entries.isEmpty());
    const auto call = calls(QStringLiteral("app-history"));
    ASSERT_EQ(call.size(), 1);
    // The script must receive exactly the JSON that the request produces, with nothing added or
    // lost on the way through the request file.
    EXPECT_EQ(call[0].value(QStringLiteral("request")).toObject(), request.toJson());
}

TEST(ConnectorEnvironment, Backend)
{
    // Only one slash is removed from the end, so an address with two keeps one. An address given
    // as the third value replaces the first and is used as it stands, with its slash.
    EXPECT_EQ((ConnectorEnvironment{false, QStringLiteral("https://api.example.test//"), {}}).backend(),
              "https://api.example.test/");
    EXPECT_EQ((ConnectorEnvironment{false, QStringLiteral("https://api.example.test"), QStringLiteral("http://127.0.0.1:9/")}).backend(),
              "http://127.0.0.1:9/");
    // The first value selects the word passed to the scripts: false gives production, while the
    // fixture's true gives development.
    EXPECT_EQ((ConnectorEnvironment{false, {}, {}}).environmentWord(), "production");
}
