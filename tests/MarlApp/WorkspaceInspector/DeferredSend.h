#pragma once

#include "Runtime/Result.h"
#include "Runtime/Waker.h"
#include "Workspace/WorkspaceAPI.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <memory>

namespace marl::test {

// A service that holds every request until the test answers it.
struct DeferredSend {
    struct Call {
        QString method;
        QString path;
        std::optional<QJsonObject> body;
        std::shared_ptr<Waker> waker = Waker::make();
        std::shared_ptr<std::optional<Result<QByteArray>>> reply = std::make_shared<std::optional<Result<QByteArray>>>();
    };
    QList<Call> calls;

    DeferredSend() = default;
    DeferredSend(const DeferredSend &) = delete;
    DeferredSend &operator=(const DeferredSend &) = delete;
    // Through a queued wake-up, as a reply's end would come: a caller still waiting resumes
    // outside this destructor (the test main delivers what is still posted).
    ~DeferredSend()
    {
        for (const Call &call : calls)
            Waker::fireQueued(call.waker, 0);
    }

    static QCoro::Task<Result<QByteArray>> later(std::shared_ptr<Waker> waker,
                                                 std::shared_ptr<std::optional<Result<QByteArray>>> reply)
    {
        co_await wait(waker);
        co_return reply->value_or(failCancelled());
    }

    WorkspaceAPI api()
    {
        return WorkspaceAPI([this](QString method, QString path, QMap<QString, QString>, std::optional<QJsonObject> body,
                                   std::chrono::milliseconds, CancelToken token) {
            Call call{std::move(method), std::move(path), std::move(body)};
            calls.append(call);
            // A cancelled request ends unanswered, as the real client's does.
            token.onCancel([waker = call.waker] { Waker::fireQueued(waker, 0); });
            return later(call.waker, call.reply);
        });
    }

    void answer(qsizetype index, Result<QByteArray> reply)
    {
        calls[index].reply->emplace(std::move(reply));
        calls[index].waker->fire(0);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void answerJson(qsizetype index, const QJsonObject &json) { answer(index, QJsonDocument(json).toJson()); }
    void answerStatus(qsizetype index, int status, std::optional<QString> code = std::nullopt)
    {
        answer(index, fail(BackendError{status, std::move(code), QStringLiteral("Service said %1.").arg(status)}));
    }
    qsizetype pending() const
    {
        return std::count_if(calls.cbegin(), calls.cend(), [](const Call &c) { return !c.waker->isDone(); });
    }
};

} // namespace marl::test
