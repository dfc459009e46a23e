#include "Adapters/Fakes/FakeAdapters.h"
#include "Broker/ComputerBroker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

using namespace marl;

namespace {

QCoro::Task<void> answer(ComputerBroker *broker, BrokerRequest request, std::shared_ptr<std::atomic<int>> done,
                         std::shared_ptr<BrokerResponse> out)
{
    *out = co_await broker->handle(std::move(request));
    done->store(1);
}

QCoro::Task<OperationResult<ComputerBroker::Result>> sleepy(ComputerBroker &broker, Params, CancelToken token)
{
    // A real timer on the broker's own thread.
    const bool slept = co_await broker.adapters().clock->sleep(20, token);
    co_return ComputerBroker::Result{{QStringLiteral("status"), slept ? "done" : "uncertain"}};
}

} // namespace

TEST(BrokerThread, RunsOnItsOwnThreadWithTheLiveClock)
{
    FakeComputer fake;
    ComputerAdapters adapters = fake.adapters();
    adapters.clock = std::make_shared<SystemClock>();
    auto *broker = new ComputerBroker(adapters, BrokerConfiguration(QStringLiteral("1.0"), [] { return std::set<QString>{}; }));
    broker->setOperation(ComputerOp::wait, &sleepy);

    QThread thread;
    broker->moveToThread(&thread);
    thread.start();

    auto done = std::make_shared<std::atomic<int>>(0);
    auto response = std::make_shared<BrokerResponse>();
    QMetaObject::invokeMethod(broker, [broker, done, response] {
        answer(broker, BrokerRequest{QStringLiteral("r1"), QStringLiteral("cu_wait"), ComputerJSON::Object{}}, done, response);
    });
    QElapsedTimer waited;
    waited.start();
    while (!done->load() && waited.elapsed() < 5000)
        QThread::msleep(2);
    ASSERT_EQ(done->load(), 1);
    EXPECT_EQ(response->status(), ComputerStatus::done);

    QMetaObject::invokeMethod(broker, [broker] { delete broker; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
