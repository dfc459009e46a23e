#include "Runtime/AwaitReply.h"
#include "Runtime/CancelToken.h"
#include "Runtime/SingleFlight.h"
#include "Runtime/VirtualClock.h"
#include "Runtime/Worker.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace marl;
using namespace std::chrono_literals;

TEST(CancelToken, CallbacksRunOnceAndLateRegistrationRunsAtOnce)
{
    EXPECT_FALSE(CancelToken().isCancelled());
    CancelSource source;
    auto token = source.token();
    int fired = 0;
    const int removed = token.onCancel([&] { fired += 100; });
    token.onCancel([&] { ++fired; });
    token.removeOnCancel(removed);
    source.cancel();
    source.cancel();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(token.onCancel([&] { ++fired; }), 0);
    EXPECT_EQ(fired, 2);
}

TEST(VirtualClock, LongSleepsFinishInSimulatedTime)
{
    VirtualClock clock;
    const QDateTime start = clock.now();
    auto task = sleepFor(clock, 900s);
    clock.advance(899s);
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(1s);
    EXPECT_TRUE(QCoro::waitFor(std::move(task)));
    EXPECT_EQ(start.secsTo(clock.now()), 900);
    EXPECT_EQ(clock.monotonic(), 900s);
}

TEST(VirtualClock, TimersFireInDeadlineOrderAtTheirOwnTime)
{
    VirtualClock clock;
    QStringList order;
    QList<qint64> at;
    clock.schedule(30s, [&] { order << "c"; at << clock.monotonic().count(); });
    clock.schedule(10s, [&] {
        order << "a";
        at << clock.monotonic().count();
        // Scheduled while advancing and still due within the same advance.
        clock.schedule(5s, [&] { order << "b"; at << clock.monotonic().count(); });
    });
    const quint64 dropped = clock.schedule(20s, [&] { order << "never"; });
    clock.cancel(dropped);
    clock.advance(60s);
    EXPECT_EQ(order, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(at, (QList<qint64>{10000, 15000, 30000}));
}

TEST(VirtualClock, CancelledSleepReturnsFalseAndRepeaterRepeats)
{
    VirtualClock clock;
    CancelSource source;
    auto task = sleepFor(clock, 10s, source.token());
    source.cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
    EXPECT_EQ(clock.pendingTimers(), 0);

    int ticks = 0;
    Repeater repeater(clock, [&] { ++ticks; });
    repeater.start(5s);
    clock.advance(16s);
    EXPECT_EQ(ticks, 3);
    repeater.start(20s); // a restart re-arms from now
    clock.advance(19s);
    EXPECT_EQ(ticks, 3);
    repeater.stop();
    clock.advance(60s);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(repeater.isActive());
}

namespace {

QCoro::Task<int> slowAnswer(VirtualClock *clock, int *runs)
{
    ++*runs;
    co_await sleepFor(*clock, 3s);
    co_return 42 + *runs;
}

QCoro::Task<int> joinFlight(SingleFlight<int> *flight, VirtualClock *clock, int *runs)
{
    co_return co_await flight->run([clock, runs] { return slowAnswer(clock, runs); });
}

} // namespace

TEST(SingleFlight, ConcurrentCallersShareOneRun)
{
    VirtualClock clock;
    SingleFlight<int> flight;
    int runs = 0;
    auto first = joinFlight(&flight, &clock, &runs);
    auto second = joinFlight(&flight, &clock, &runs);
    EXPECT_TRUE(flight.inFlight());
    clock.advance(3s);
    EXPECT_EQ(QCoro::waitFor(std::move(first)), 43);
    EXPECT_EQ(QCoro::waitFor(std::move(second)), 43);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(flight.inFlight());

    auto third = joinFlight(&flight, &clock, &runs);
    clock.advance(3s);
    EXPECT_EQ(QCoro::waitFor(std::move(third)), 44);
}

namespace {

QCoro::Task<QString> slowText(VirtualClock *clock)
{
    co_await sleepFor(*clock, 1s);
    co_return QStringLiteral("shared text");
}

QCoro::Task<QString> joinTextFlight(SingleFlight<QString> *flight, VirtualClock *clock)
{
    co_return co_await flight->run([clock] { return slowText(clock); });
}

} // namespace

// Every waiter gets the whole result, not one moved out by the waiter before it.
TEST(SingleFlight, EveryWaiterGetsTheWholeResult)
{
    VirtualClock clock;
    SingleFlight<QString> flight;
    std::vector<QCoro::Task<QString>> callers;
    for (int i = 0; i < 4; ++i)
        callers.push_back(joinTextFlight(&flight, &clock));
    clock.advance(1s);
    for (auto &caller : callers)
        EXPECT_EQ(QCoro::waitFor(std::move(caller)), QStringLiteral("shared text"));
}

TEST(Worker, RunsOffTheCallingThread)
{
    const auto caller = QThread::currentThread();
    const bool elsewhere = QCoro::waitFor(onWorker([caller] { return QThread::currentThread() != caller; }));
    EXPECT_TRUE(elsewhere);
}

// A real HTTP exchange on 127.0.0.1: the server answers only when told to.
class AwaitReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            socket = server.nextPendingConnection();
            if (answer)
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [s = socket] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                });
        });
    }

    QNetworkReply *get()
    {
        return manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
    }

    QTcpServer server;
    QTcpSocket *socket = nullptr;
    bool answer = false;
    QNetworkAccessManager manager;
    VirtualClock clock;
};

TEST_F(AwaitReplyTest, FinishedReplyIsReported)
{
    answer = true;
    std::unique_ptr<QNetworkReply> reply(get());
    EXPECT_EQ(QCoro::waitFor(awaitReply(reply.get(), clock, 10s)), ReplyOutcome::Finished);
    EXPECT_EQ(reply->readAll(), QByteArray("ok"));
}

TEST_F(AwaitReplyTest, SilentServerTimesOutOnTheTotalLimit)
{
    std::unique_ptr<QNetworkReply> reply(get());
    auto task = awaitReply(reply.get(), clock, 30s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return socket != nullptr; }, 5000));
    clock.advance(29s);
    EXPECT_FALSE(reply->isFinished());
    clock.advance(1s);
    EXPECT_EQ(QCoro::waitFor(std::move(task)), ReplyOutcome::TimedOut);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

TEST_F(AwaitReplyTest, CancellationAbortsTheReply)
{
    std::unique_ptr<QNetworkReply> reply(get());
    CancelSource source;
    auto task = awaitReply(reply.get(), clock, 30s, source.token());
    source.cancel();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), ReplyOutcome::Cancelled);
    EXPECT_TRUE(reply->isFinished());
}
