// The real composition against the development service behind a proxy that holds, cuts and
// fails its answers: a send whose answer came late is not sent twice, a chat the service forgot
// keeps the words typed into it, a refresh whose answer was lost keeps the session (and one the
// service refused says so on the sign-in page), the chat list recovers by itself, and a
// connection process that stops answering is ended so that Marl can always be quit.
#include "DevChat.h"
#include "DevComposition.h"
#include "FaultProxy.h"
#include "StandInConnector.h"
#include "Chat/MarlChatStore.h"
#include "Components/ViewClock.h"
#include "Connector/AppRuntimeProcess.h"
#include "Connector/ConnectorService.h"
#include "Home/HomeOverviewModel.h"
#include "Paths/AppPaths.h"
#include "Onboarding/OnboardingStep.h"
#include "Onboarding/ProfilePageModel.h"
#include "Runtime/VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/wait.h>

namespace marl {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::FaultProxy;

const QString messagesPath = QStringLiteral("/v1/chat/threads/{id}/messages");

class NetworkFaultsTest : public test::DevComposition {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DevComposition::SetUp());
        dev->chat().setPace(0);
        proxy = std::make_unique<FaultProxy>(port, clock);
        ASSERT_TRUE(proxy->listen());
        options = test::devServiceOptions(proxy->baseUrl(), {&secrets, &browser, &terminal, &notifications, &loginItem, &driver});
        // The requests' time limits and the model's polls run on the test's time.
        options.clock = &clock;
        options.processClock = &processTime;
    }

    // Signed in with the first-run flow done, on the shell, the chat ready.
    void signInToShell(Start &app, const QString &email)
    {
        ASSERT_TRUE(app.open());
        ASSERT_NO_FATAL_FAILURE(signInByCode(app.model, email));
        app.model.setOnboardingComplete(true);
        ASSERT_TRUE(app.ui->waitFor([&] { return app.ui->item(QStringLiteral("mainShell")) != nullptr; }, 30s));
        ASSERT_TRUE(app.ui->waitFor([&] { return app.model.chat()->canChoose(); }, 20s));
    }

    // Runs the event loop, moving the test's time on a little at each turn, until the condition holds.
    bool advanceUntil(Start &app, const std::function<bool()> &done, std::chrono::milliseconds step = 500ms)
    {
        return app.ui->waitFor(
            [&] {
                if (done())
                    return true;
                clock.advance(step);
                processTime.advance(step);
                if (realWallTime)
                    clock.setNow(QDateTime::currentDateTimeUtc());
                return done();
            },
            60s);
    }

    // Sends a message from Home's composer and waits for its reply.
    static void sendAndWait(Start &app, const QString &text)
    {
        MarlChatStore *chat = app.model.chat();
        const qsizetype before = chat->messages().size();
        chat->setDraft(text);
        ASSERT_TRUE(app.ui->waitFor([&] { return chat->canSend(); }));
        chat->send();
        ASSERT_TRUE(app.ui->waitFor([&] { return chat->messages().size() >= before + 2 && !chat->sending(); }, 20s));
    }

    // The open chat's next poll, after any poll under way (which may have asked before the fault
    // was caused or undone).
    static void pollNow(Start &app)
    {
        MarlChatStore *chat = app.model.chat();
        ASSERT_TRUE(app.ui->waitFor([&] { return !chat->pollingMessages() && !chat->loadingMessages(); }, 30s));
        awaitTask(chat->pollMessages());
    }

    static int copiesOf(const QList<MarlChatMessage> &messages, const QString &text)
    {
        return int(std::count_if(messages.cbegin(), messages.cend(), [&](const MarlChatMessage &m) {
            return m.role == QLatin1String("user") && m.content.text == text;
        }));
    }

    // A send whose answer does not come: held by the network past Marl's time limit (32 s, or
    // until released), then let through to the service, which stores the message and its reply.
    void sendHeldPastTheLimit(Start &app, const QString &text, bool late = false)
    {
        MarlChatStore *chat = app.model.chat();
        if (late)
            proxy->fault("POST", messagesPath, FaultProxy::Fault::late, 1, 0, 32s);
        else
            proxy->fault("POST", messagesPath, FaultProxy::Fault::hold, 1);
        const int sent = service->requestCount("POST", messagesPath);
        chat->setDraft(text);
        ASSERT_TRUE(app.ui->waitFor([&] { return chat->canSend(); }));
        chat->send();
        ASSERT_TRUE(app.ui->waitFor([&] { return proxy->held() == 1; }));
        ASSERT_TRUE(advanceUntil(app, [&] { return !chat->sending(); }, 1s));
        ASSERT_TRUE(chat->canRetry());
        if (late)
            ASSERT_TRUE(advanceUntil(app, [&] { return service->requestCount("POST", messagesPath) == sent + 1; }, 1s));
        else
            proxy->release();
        ASSERT_TRUE(app.ui->waitFor([&] { return service->requestCount("POST", messagesPath) == sent + 1; }));
        test::settleEvents();
    }

    VirtualClock clock;
    VirtualClock processTime;
    // The test's timers run on its own time but its dates follow the real clock, for a connection
    // process that stamps its status with real time (an older stamp is not a live connection).
    bool realWallTime = false;
    std::unique_ptr<FaultProxy> proxy;
};

TEST_F(NetworkFaultsTest, AReplyThatArrivedAfterTheTimeLimitClearsTheRetryAtThePoll)
{
    Start app(options, settingsFile());
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("late@example.com")));
    MarlChatStore *chat = app.model.chat();
    ASSERT_NO_FATAL_FAILURE(sendAndWait(app, QStringLiteral("First question")));
    const QString text = QStringLiteral("Book the room for Friday");
    ASSERT_NO_FATAL_FAILURE(sendHeldPastTheLimit(app, text, true));

    // The next poll shows the message and its whole reply: nothing is left to retry.
    ASSERT_NO_FATAL_FAILURE(pollNow(app));
    EXPECT_FALSE(chat->hasRetryBody());
    EXPECT_FALSE(chat->canRetry());
    EXPECT_FALSE(chat->error().has_value()) << chat->error().value_or(QString()).toStdString();
    EXPECT_TRUE(chat->canSend() || chat->draft().isEmpty());
    EXPECT_EQ(copiesOf(chat->messages(), text), 1);
    ASSERT_FALSE(chat->messages().isEmpty());
    EXPECT_EQ(chat->messages().last().role, QStringLiteral("assistant"));
    EXPECT_EQ(chat->messages().last().status, QStringLiteral("complete"));
}

TEST_F(NetworkFaultsTest, ARetryOfASendTheServiceAlreadyStoredIsTakenOnce)
{
    Start app(options, settingsFile());
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("retry@example.com")));
    MarlChatStore *chat = app.model.chat();
    ASSERT_NO_FATAL_FAILURE(sendAndWait(app, QStringLiteral("First question")));
    const QString text = QStringLiteral("Order more coffee");
    ASSERT_NO_FATAL_FAILURE(sendHeldPastTheLimit(app, text));

    // Retry before any poll: the service knows the clientMessageId and answers with what it has.
    ASSERT_TRUE(chat->canRetry());
    chat->retry();
    ASSERT_TRUE(app.ui->waitFor([&] { return !chat->sending(); }, 20s));
    EXPECT_FALSE(chat->hasRetryBody());
    ASSERT_NO_FATAL_FAILURE(pollNow(app));
    EXPECT_EQ(copiesOf(chat->messages(), text), 1);
    const auto replies = std::count_if(chat->messages().cbegin(), chat->messages().cend(),
                                       [](const MarlChatMessage &m) { return m.role == QLatin1String("assistant"); });
    EXPECT_EQ(replies, 2); // the first question's and this one's
}

TEST_F(NetworkFaultsTest, AChatTheServiceForgotMovesTheUnsentWordsToANewChat)
{
    Start app(options, settingsFile());
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("forgot@example.com")));
    MarlChatStore *chat = app.model.chat();
    ASSERT_NO_FATAL_FAILURE(sendAndWait(app, QStringLiteral("Plan the offsite")));
    const QString gone = chat->selectedID();
    const QString words = QStringLiteral("Also invite the finance team and");
    chat->setDraft(words);

    ASSERT_TRUE(dev->chat().removeThread(app.model.userId(), gone));
    ASSERT_NO_FATAL_FAILURE(pollNow(app));
    EXPECT_NE(chat->selectedID(), gone);
    EXPECT_EQ(chat->draft(), words);
    EXPECT_EQ(chat->error().value_or(QString()), MarlChatStore::chatGoneMovedDraft);
    EXPECT_TRUE(chat->messages().isEmpty());
    app.ui->settle();
    EXPECT_FALSE(app.ui->grab(QStringLiteral("chat-gone-words-kept")).isEmpty());
    // The words go out from the new chat as typed.
    ASSERT_TRUE(app.ui->waitFor([&] { return chat->canSend(); }));
    chat->send();
    ASSERT_TRUE(app.ui->waitFor([&] { return !chat->sending() && chat->messages().size() >= 2; }, 20s));
    EXPECT_EQ(copiesOf(chat->messages(), words), 1);
    EXPECT_FALSE(chat->error().has_value());
}

TEST_F(NetworkFaultsTest, ChatsAndTheWordsBeingTypedOutliveARestartOfTheService)
{
    Start app(options, settingsFile());
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("restart@example.com")));
    MarlChatStore *chat = app.model.chat();
    ASSERT_NO_FATAL_FAILURE(sendAndWait(app, QStringLiteral("Plan the offsite")));
    const QString thread = chat->selectedID();
    const qsizetype shown = chat->messages().size();
    const QString words = QStringLiteral("Also invite the finance team and");
    chat->setDraft(words);

    restartService();
    proxy->setTarget(port);
    dev->chat().setPace(0);
    ASSERT_NO_FATAL_FAILURE(pollNow(app));
    EXPECT_EQ(chat->selectedID(), thread);
    EXPECT_EQ(chat->draft(), words);
    EXPECT_EQ(chat->messages().size(), shown);
    EXPECT_FALSE(chat->error().has_value()) << chat->error().value_or(QString()).toStdString();
    ASSERT_TRUE(app.ui->waitFor([&] { return !chat->loadingThreads(); }, 30s));
    awaitTask(chat->refreshThreads(false));
    const QList<MarlChatThread> threads = chat->allThreads();
    EXPECT_TRUE(std::any_of(threads.cbegin(), threads.cend(), [&](const auto &t) { return t.id == thread; }));
}

TEST_F(NetworkFaultsTest, ARefreshWhoseAnswerWasCutKeepsTheSession)
{
    Start app(options, settingsFile());
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("cut@example.com")));
    // The service takes the refresh and rotates the tokens; its answer is lost on the way.
    proxy->fault("POST", QStringLiteral("/auth/v1/token"), FaultProxy::Fault::cut, 1);
    dev->expireAccessTokens();
    awaitTask(app.model.refresh());
    ASSERT_EQ(proxy->faulted(), QStringList{QStringLiteral("/auth/v1/token")});
    EXPECT_TRUE(app.model.accountState().isSignedIn());

    // A later request refreshes with the same token again, within the service's reuse interval.
    const auto refreshTokens = [&] {
        QStringList sent;
        for (const RecordedRequest &r : service->requests("POST", QStringLiteral("/auth/v1/token")))
            if (r.queryValue(QStringLiteral("grant_type")) == QLatin1String("refresh_token"))
                sent << r.json().object().value(u"refresh_token").toString();
        return sent;
    };
    for (int round = 0; round < 5 && refreshTokens().size() < 2; ++round) {
        clock.advance(6s);
        awaitTask(app.model.refresh());
    }
    const QStringList sent = refreshTokens();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0), sent.at(1));
    EXPECT_TRUE(app.model.accountState().isSignedIn());
    awaitTask(app.model.refresh());
    EXPECT_TRUE(app.model.snapshotLoaded());
    EXPECT_FALSE(app.model.snapshotError().has_value()) << app.model.snapshotError().value_or(QString()).toStdString();
    EXPECT_EQ(app.content(), QStringLiteral("shell"));
}

TEST_F(NetworkFaultsTest, ASessionTheServiceRefusedSaysWhyOnTheSignInPageAndKeepsTheFirstRunDone)
{
    Start app(options, settingsFile());
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("refused@example.com")));
    proxy->fault("POST", QStringLiteral("/auth/v1/token"), FaultProxy::Fault::fail, 1, 400);
    dev->expireAccessTokens();
    awaitTask(app.model.refresh());
    ASSERT_TRUE(app.model.accountState().isSignedOut());
    ASSERT_TRUE(app.ui->waitFor([&] { return app.content() == QStringLiteral("onboarding"); }));
    QObject *flow = nullptr;
    ASSERT_TRUE(app.ui->waitFor([&] {
        QObject *view = app.ui->object(QStringLiteral("onboarding"));
        flow = view ? view->property("flow").value<QObject *>() : nullptr;
        return flow != nullptr;
    }));
    EXPECT_EQ(flow->property("currentStep").toInt(), int(OnboardingStep::signIn));
    ASSERT_TRUE(app.ui->waitFor([&] {
        QQuickItem *error = app.ui->item(QStringLiteral("signIn.error"));
        return error && error->isVisible();
    }));
    EXPECT_EQ(app.ui->property(QStringLiteral("signIn.error"), "text").toString(), QStringLiteral("Your Marl sign-in expired. Sign in again."));
    app.ui->settle();
    EXPECT_FALSE(app.ui->grab(QStringLiteral("expired-sign-in")).isEmpty());
    QQuickItem *welcome = app.ui->item(QStringLiteral("onboarding.welcomeLoader"));
    EXPECT_TRUE(!welcome || !welcome->property("active").toBool());
    EXPECT_TRUE(app.model.onboardingComplete());

    // Signed in again: back to the shell, not to the first-run steps. (The service sends one
    // code to an address every two seconds.)
    QTest::qWait(2500);
    ASSERT_NO_FATAL_FAILURE(signInByCode(app.model, QStringLiteral("refused@example.com")));
    EXPECT_TRUE(app.ui->waitFor([&] { return app.content() == QStringLiteral("shell"); }));
    EXPECT_EQ(app.ui->warnings(), QStringList());
}

TEST_F(NetworkFaultsTest, TheChatListsErrorClearsAtItsNextPollOnceTheServiceAnswers)
{
    VirtualClock viewTime;
    ViewClock::use(&viewTime);
    const auto systemViewTime = qScopeGuard([] { ViewClock::use(nullptr); });
    Start app(options, settingsFile());
    app.ui = std::make_unique<test::QmlHarness>();
    ASSERT_TRUE(app.ui->load(QStringLiteral("Shell/Main.qml")));
    awaitTask(app.model.start());
    ASSERT_TRUE(app.ui->waitFor([&] {
        viewTime.advance(50ms);
        return app.model.launchSplashFinished() && !app.model.accountState().isLoading();
    }, 30s));
    ASSERT_NO_FATAL_FAILURE(signInByCode(app.model, QStringLiteral("list@example.com")));
    app.model.setOnboardingComplete(true);
    ASSERT_TRUE(app.ui->waitFor([&] {
        viewTime.advance(50ms);
        return app.ui->item(QStringLiteral("mainShell")) != nullptr && app.model.chat()->canChoose();
    }, 30s));
    MarlChatStore *chat = app.model.chat();
    ASSERT_NO_FATAL_FAILURE(sendAndWait(app, QStringLiteral("Plan the offsite")));

    // A hung service: the list's load runs into its time limit.
    proxy->fault("GET", QStringLiteral("/v1/chat/threads/page"), FaultProxy::Fault::hold, 1);
    auto loading = chat->refreshThreads(false);
    ASSERT_TRUE(advanceUntil(app, [&] { return !chat->listErrorText().isEmpty(); }, 1s));
    awaitTask(std::move(loading));
    proxy->clearFaults();
    proxy->release();

    // Back: the page's next round (the open chat's poll) clears the error, no "Try again" pressed.
    ASSERT_TRUE(app.ui->waitFor([&] {
        viewTime.advance(1s);
        return chat->listErrorText().isEmpty();
    }, 30s));
    EXPECT_FALSE(chat->allThreads().isEmpty());
}

// The connection process (or its pairing) lives on but answers nothing: the quit ends it and goes
// on, and a set-up by the user replaces it.
class HungConnectionTest : public NetworkFaultsTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("node"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}).isEmpty())
            GTEST_SKIP() << "node is not installed";
        ASSERT_NO_FATAL_FAILURE(NetworkFaultsTest::SetUp());
        // An installed layout with the stand-in connector where the bundled one would be.
        ASSERT_TRUE(prefix.isValid());
        ASSERT_TRUE(test::installStandInConnector(QStringLiteral(MARL_FAKE_CONNECTOR_DIR), prefix.path()));
        // A home of its own: the connector's folder (its pairing, status and behaviour files)
        // would otherwise carry one case's link, made with that case's service, into the next.
        const QString home = prefix.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        options.paths = AppPaths::resolve(environment, prefix.filePath(QStringLiteral("bin/Marl")), BundleInfo::main().identifier());
        realWallTime = true;
        clock.setNow(QDateTime::currentDateTimeUtc());
    }
    QTemporaryDir prefix;
    void startHungRuntime(Start &app)
    {
        ConnectorService &connector = app.services.connector();
        const QString folder = connector.paths().configDirectory();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile behaviour(folder + QStringLiteral("/fake-connector.json"));
        ASSERT_TRUE(behaviour.open(QIODevice::WriteOnly | QIODevice::Truncate));
        behaviour.write(QJsonDocument(QJsonObject{{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("hangAfterReady"), true}}}}).toJson());
        behaviour.close();
        auto started = connector.start(AssistantInstalls{});
        ASSERT_TRUE(advanceUntil(app, [&] { return started.isReady(); }, 50ms));
        const auto result = awaitTask(std::move(started));
        ASSERT_TRUE(result) << result.error().message().toStdString();
        ASSERT_TRUE(connector.runtime() && connector.runtime()->running());
        pid = connector.runtime()->running()->pid();
        ASSERT_GT(pid, 1);
    }
    // Still ours and not ended: the runner has not reaped it.
    bool alive() const { return pid > 1 && ::kill(pid, 0) == 0 && !isZombie(); }
    bool isZombie() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close > 0 && text.mid(close + 2, 1) == "Z";
    }
    pid_t pid = -1;

    void behave(const QString &folder, const QJsonObject &behaviour)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/fake-connector.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(behaviour).toJson());
    }
    static int calls(const QString &folder, const QString &script)
    {
        QFile file(folder + QStringLiteral("/fake-calls.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        for (const QByteArray &line : file.readAll().split('\n'))
            count += QJsonDocument::fromJson(line).object().value(QStringLiteral("script")).toString() == script;
        return count;
    }
};

TEST_F(HungConnectionTest, TheQuitEndsAConnectionThatDoesNotAnswerAndGoesOn)
{
    Start app(options, settingsFile());
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("hung@example.com")));
    ASSERT_NO_FATAL_FAILURE(startHungRuntime(app));
    // Whatever happens below, the test's own quit finds nothing left hanging.
    const auto cleanup = qScopeGuard([&] {
        if (auto runtime = app.services.connector().runtime(); runtime && runtime->running())
            runtime->running()->stop(0ms);
        app.ui->waitFor([&] { return !alive(); }, 20s);
    });
    ASSERT_TRUE(alive());

    auto quitting = app.model.prepareToQuit(true);
    ASSERT_TRUE(advanceUntil(app, [&] { return quitting.isReady(); }, 500ms));
    EXPECT_TRUE(awaitTask(std::move(quitting)));
    // It ignored SIGTERM: the kill that follows ends it.
    EXPECT_TRUE(app.ui->waitFor([&] { return !alive(); }, 20s));
    EXPECT_FALSE(app.services.connector().hasLiveRuntime());
}

// A pairing that never answers holds neither the quit nor the set-up: the quit ends it at once.
TEST_F(HungConnectionTest, TheQuitEndsAnAutomaticPairingThatDoesNotAnswer)
{
    Start app(options, settingsFile());
    const QString folder = app.services.connector().paths().configDirectory();
    ASSERT_NO_FATAL_FAILURE(behave(folder, {{QStringLiteral("pair"), QStringLiteral("hang")}}));
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("pairing@example.com")));
    ASSERT_TRUE(advanceUntil(app, [&] {
        return app.model.automaticSetupRunning() && app.model.setup().current == ConnectorSetupStage::pair
               && calls(folder, QStringLiteral("cli-pair")) == 1;
    }, 200ms));

    // No time passes: the pairing's own time limit plays no part.
    auto quitting = app.model.prepareToQuit(true);
    ASSERT_TRUE(app.ui->waitFor([&] { return quitting.isReady(); }, 20s));
    EXPECT_TRUE(awaitTask(std::move(quitting)));
    ASSERT_TRUE(app.model.setup().issue);
    EXPECT_EQ(app.model.setup().issue->code, QStringLiteral("SETUP_INTERRUPTED"));
    EXPECT_EQ(calls(folder, QStringLiteral("app-runtime")), 0);
}

// No set-up runs and the connection process lives on but no longer reports: Home offers "Connect
// This Computer", and its press ends that process (it ignores SIGTERM) and connects a new one. A
// second press, with the new one reporting, keeps it.
TEST_F(HungConnectionTest, HomesConnectReplacesAConnectionThatNoLongerReports)
{
    Start app(options, settingsFile());
    ConnectorService &connector = app.services.connector();
    const QString folder = connector.paths().configDirectory();
    const auto cleanup = qScopeGuard([&] {
        if (auto runtime = connector.runtime(); runtime && runtime->running())
            runtime->running()->stop(0ms);
        app.ui->waitFor([&] { return !alive(); }, 20s);
    });
    ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("quiet@example.com")));
    ASSERT_TRUE(advanceUntil(app, [&] {
        return !app.model.automaticSetupRunning() && !app.model.setup().running
               && app.model.link().kind == LinkState::Kind::connected;
    }, 200ms));
    auto stopped = connector.stop();
    ASSERT_TRUE(advanceUntil(app, [&] { return stopped.isReady(); }, 200ms));
    ASSERT_TRUE(awaitTask(std::move(stopped)));
    ASSERT_NO_FATAL_FAILURE(startHungRuntime(app));
    ASSERT_NO_FATAL_FAILURE(behave(folder, {}));
    // Its last status is a minute old: it went quiet then.
    QFile statusFile(folder + QStringLiteral("/status.json"));
    ASSERT_TRUE(statusFile.open(QIODevice::ReadOnly));
    QJsonObject status = QJsonDocument::fromJson(statusFile.readAll()).object();
    statusFile.close();
    status.insert(QStringLiteral("updatedAt"), double(QDateTime::currentMSecsSinceEpoch() - 60000));
    ASSERT_TRUE(statusFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    statusFile.write(QJsonDocument(status).toJson());
    statusFile.close();

    HomeOverviewModel home;
    ASSERT_TRUE(advanceUntil(app, [&] { return app.model.link().kind == LinkState::Kind::stopped; }, 500ms));
    ASSERT_TRUE(alive());
    ASSERT_FALSE(app.model.setup().running);
    EXPECT_EQ(home.setupButton(), QStringLiteral("Connect This Computer"));
    const int runtimes = calls(folder, QStringLiteral("app-runtime"));
    home.pressSetupButton();
    ASSERT_TRUE(advanceUntil(app, [&] { return app.model.link().kind == LinkState::Kind::connected && !alive(); }, 500ms));
    ASSERT_TRUE(connector.hasLiveRuntime());
    EXPECT_NE(connector.runtime()->running()->pid(), pid);
    EXPECT_EQ(calls(folder, QStringLiteral("app-runtime")), runtimes + 1);

    pid = connector.runtime()->running()->pid();
    auto again = app.model.startConnector(false);
    ASSERT_TRUE(advanceUntil(app, [&] { return again.isReady(); }, 500ms));
    EXPECT_EQ(connector.runtime()->running()->pid(), pid);
    EXPECT_EQ(calls(folder, QStringLiteral("app-runtime")), runtimes + 1);
    EXPECT_EQ(app.model.link().kind, LinkState::Kind::connected);
    // It answers: it agrees to stop at once and ends.
    auto ended = connector.stop();
    ASSERT_TRUE(advanceUntil(app, [&] { return ended.isReady(); }, 200ms));
    EXPECT_TRUE(awaitTask(std::move(ended)));
}

// The automatic set-up hangs where `behaviour` makes it (from the connector's behaviour file);
// the user presses "Reconnect This Computer" in Settings with the behaviour back to normal: the
// press says so at once, ends the automatic run where it is, and a set-up of its own connects this
// computer, having started `runtimes` connection processes in all.
struct TakeOver {
    QJsonObject behaviour;
    ConnectorSetupStage hangsAt;
    int runtimes;
};

class TakeOverTest : public HungConnectionTest {
protected:
    void takeOver(const TakeOver &c)
    {
        Start app(options, settingsFile());
        ConnectorService &connector = app.services.connector();
        const QString folder = connector.paths().configDirectory();
        const auto cleanup = qScopeGuard([&] {
            if (auto runtime = connector.runtime(); runtime && runtime->running())
                runtime->running()->stop(0ms);
            app.ui->waitFor([&] { return !alive(); }, 20s);
        });
        ASSERT_NO_FATAL_FAILURE(behave(folder, c.behaviour));
        ASSERT_NO_FATAL_FAILURE(signInToShell(app, QStringLiteral("takeover@example.com")));
        ASSERT_TRUE(advanceUntil(app, [&] {
            return app.model.automaticSetupRunning() && app.model.setup().running && app.model.setup().current == c.hangsAt;
        }, 200ms)) << "stage " << int(app.model.setup().current.value_or(ConnectorSetupStage::download));
        if (auto runtime = connector.runtime(); runtime && runtime->running())
            pid = runtime->running()->pid();
        const QUuid automaticRun = app.model.setup().id;
        ASSERT_NO_FATAL_FAILURE(behave(folder, {}));

        ProfilePageModel settings;
        ASSERT_TRUE(settings.reconnectEnabled());
        settings.reconnect();
        ASSERT_TRUE(app.model.notice());
        EXPECT_EQ(app.model.notice()->text, QStringLiteral("Connecting this computer\u2026"));
        EXPECT_FALSE(app.model.automaticSetupRunning());
        // The automatic run ends where it is, without waiting out its step: no time passes here.
        ASSERT_TRUE(app.ui->waitFor([&] { return app.model.setup().running && app.model.setup().id != automaticRun; }, 20s));
        EXPECT_FALSE(settings.reconnectEnabled());

        ASSERT_TRUE(advanceUntil(app, [&] { return !app.model.setup().running; }, 200ms));
        const SetupProgress &setup = app.model.setup();
        EXPECT_TRUE(setup.finished);
        EXPECT_FALSE(setup.issue) << setup.issue->code.toStdString();
        EXPECT_EQ(app.model.link().kind, LinkState::Kind::connected);
        EXPECT_EQ(calls(folder, QStringLiteral("app-runtime")), c.runtimes);
        ASSERT_TRUE(connector.hasLiveRuntime());
        if (pid > 1) {
            // The process that did not answer was ended; the new one is another.
            EXPECT_TRUE(advanceUntil(app, [&] { return !alive(); }, 500ms));
            EXPECT_NE(connector.runtime()->running()->pid(), pid);
        }
        pid = connector.runtime()->running()->pid();
        // The new one answers: it agrees to stop at once and ends.
        auto stopped = connector.stop();
        ASSERT_TRUE(advanceUntil(app, [&] { return stopped.isReady(); }, 200ms));
        EXPECT_TRUE(awaitTask(std::move(stopped)));
        EXPECT_FALSE(connector.hasLiveRuntime());
    }
};

TEST_F(TakeOverTest, ReconnectTakesOverFromAnAutomaticSetUpWhoseConnectionWentQuiet)
{
    takeOver({{{QStringLiteral("runtime"), QJsonObject{{QStringLiteral("hangAfterReady"), true}}}},
              ConnectorSetupStage::verifyConnection,
              2});
}

TEST_F(TakeOverTest, ReconnectTakesOverFromAnAutomaticSetUpWhosePairingHangs)
{
    takeOver({{{QStringLiteral("pair"), QStringLiteral("hang")}}, ConnectorSetupStage::pair, 1});
}

} // namespace
} // namespace marl
