#pragma once

#include "Adapters/ComputerPolicy.h"
#include "Adapters/Fakes/FakeAdapters.h"
#include "Broker/ComputerBroker.h"
#include "Broker/ComputerCoding.h"
#include "Runtime/Waker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>

namespace marl::testing {

inline const QString editor = QStringLiteral("org.example.Editor");
inline const QString mail = QStringLiteral("org.example.Mail");
inline const QString browser = QStringLiteral("org.example.Browser");
inline const QString own = QStringLiteral("com.marlworks.marl.mac");

inline void settle()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}

inline void installCatalog()
{
    ComputerPolicy::setEnvironment(
        {[](const auto &, const auto &) {
             return std::vector<ComputerPolicy::CatalogApp>{
                 {mail, QStringLiteral("Mail"), {QStringLiteral("Post")}, {}, false},
                 {editor, QStringLiteral("Editor"), {}, {}, false},
                 {browser, QStringLiteral("Browser"), {QStringLiteral("Web")}, {}, true},
                 {own, QStringLiteral("Marl"), {}, {}, false},
             };
         },
         [] { return std::optional<QString>(browser); }});
}

// An operation body the test finishes by hand: it waits for its waker, or, when it honours
// cancellation, ends as cancelled when its time runs out.
struct ControlledOps {
    struct Run {
        QString name;
        std::shared_ptr<Waker> finish = Waker::make();
    };
    std::vector<Run> runs;
    bool honourCancel = true;
    std::optional<CursorAction::Value> announce;
    ComputerJSON::Object result{{QStringLiteral("status"), "done"}};

    static QCoro::Task<OperationResult<ComputerBroker::Result>> body(ControlledOps *self, ComputerBroker *broker,
                                                                     Params params, CancelToken token)
    {
        const ComputerJSON *name = params.member(QStringLiteral("name"));
        self->runs.push_back({name && name->string() ? *name->string() : QString()});
        auto finish = self->runs.back().finish;
        if (self->announce)
            broker->cueAction() = self->announce;
        int registration = 0;
        if (self->honourCancel)
            registration = token.onCancel([finish] { Waker::fireQueued(finish, 2); });
        const int code = co_await wait(finish);
        token.removeOnCancel(registration);
        if (code == 2)
            co_return failCancelledOperation();
        if (code == 3)
            co_return fail(ComputerError::stale(QStringLiteral("Gone. Observe again.")));
        // A copy: co_return of a member would move it out.
        ComputerBroker::Result copy = self->result;
        co_return copy;
    }

    ComputerBroker::Operation operation()
    {
        return [this](ComputerBroker &broker, Params params, CancelToken token) {
            return body(this, &broker, std::move(params), std::move(token));
        };
    }
};

class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installCatalog();
        makeBroker();
    }
    void TearDown() override
    {
        broker.reset();
        settle();
        ComputerPolicy::setEnvironment({});
    }

    void makeBroker()
    {
        BrokerConfiguration configuration(QStringLiteral("1.4.0"), [this] { return allowed; });
        broker = std::make_unique<ComputerBroker>(fake.adapters(), configuration, audit);
        broker->setEventHandler([this](const BrokerEvent::Value &event) { events.push_back(event); });
    }

    QCoro::Task<BrokerResponse> start(const QString &op, ComputerJSON params = ComputerJSON::Object{},
                                      const QString &id = QStringLiteral("r1"))
    {
        return broker->handle(BrokerRequest{id, op, std::move(params)});
    }

    BrokerResponse call(const QString &op, ComputerJSON params = ComputerJSON::Object{})
    {
        auto task = start(op, std::move(params));
        settle();
        EXPECT_TRUE(task.isReady()) << op.toStdString();
        return QCoro::waitFor(std::move(task));
    }

    static BrokerResponse result(QCoro::Task<BrokerResponse> &task)
    {
        EXPECT_TRUE(task.isReady());
        return QCoro::waitFor(std::move(task));
    }

    void advance(int ms)
    {
        fake.clock->virtualClock.advance(std::chrono::milliseconds(ms));
        settle();
    }

    BrokerResponse startLease(const QString &taskId = QStringLiteral("task-1"),
                              ComputerJSON::Array apps = {editor, mail})
    {
        return call(QStringLiteral("cu_lease_start"),
                    ComputerJSON::object({{QStringLiteral("taskId"), taskId}, {QStringLiteral("apps"), std::move(apps)}}));
    }

    static QString statusOf(const BrokerResponse &r)
    {
        return r.status() ? rawValue(*r.status()) : QString();
    }
    static QString messageOf(const BrokerResponse &r)
    {
        if (const auto *f = r.failure())
            return f->message;
        const auto it = r.result()->find(QStringLiteral("message"));
        return it == r.result()->end() || !it->second.string() ? QString() : *it->second.string();
    }
    static ComputerJSON member(const BrokerResponse &r, const char *name)
    {
        const auto it = r.result()->find(QString::fromLatin1(name));
        return it == r.result()->end() ? ComputerJSON() : it->second;
    }

    FakeComputer fake;
    std::shared_ptr<ComputerAuditLog> audit = std::make_shared<ComputerAuditLog>();
    std::set<QString> allowed{editor, mail, browser};
    std::unique_ptr<ComputerBroker> broker;
    std::vector<BrokerEvent::Value> events;
};

} // namespace marl::testing
