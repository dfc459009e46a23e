#pragma once

#include "Chat/MarlChatServing.h"
#include "Runtime/Waker.h"

#include <QList>

#include <memory>

namespace marl::test {

// A chat service whose every call waits until the test answers it, so a test decides in which
// order replies arrive. Calls ignore cancellation: a cancelled call still answers when told.
// A call still waiting when the service goes away ends then as cancelled.
class ScriptedChat final : public MarlChatServing {
public:
    ~ScriptedChat() override
    {
        endWaiting(threadCalls);
        endWaiting(searchCalls);
        endWaiting(messageCalls);
        endWaiting(activityCalls);
        endWaiting(controlCalls);
        endWaiting(noteCalls);
        endWaiting(streamCalls);
    }

    template<typename T>
    struct Call {
        QString argument;
        std::optional<qint64> before;
        std::shared_ptr<Waker> waker = Waker::make();
        std::optional<T> result;
        CancelToken token;
        Receiver receive;
        void answer(T value)
        {
            result = std::move(value);
            waker->fire(1);
        }
    };
    template<typename T>
    using Calls = QList<std::shared_ptr<Call<T>>>;

    Calls<Result<MarlChatPage>> threadCalls;
    Calls<Result<MarlChatPage>> searchCalls;
    Calls<Result<QList<MarlChatMessage>>> messageCalls;
    Calls<Result<MarlComputerTaskSnapshot>> activityCalls;
    Calls<Result<>> controlCalls;
    Calls<Result<std::optional<MarlSavedNote>>> noteCalls;
    Calls<Result<>> streamCalls;
    QList<MarlChatSend> sentBodies;

    QCoro::Task<Result<MarlChatPage>> threads(std::optional<QString> cursor, CancelToken token) override
    {
        co_return co_await wait(threadCalls, cursor.value_or(QString()), token);
    }
    QCoro::Task<Result<MarlChatPage>> searchThreads(QString query, std::optional<QString>, CancelToken token) override
    {
        co_return co_await wait(searchCalls, query, token);
    }
    QCoro::Task<Result<QList<MarlChatMessage>>> messages(QString thread, std::optional<qint64> before, CancelToken token) override
    {
        auto call = std::make_shared<Call<Result<QList<MarlChatMessage>>>>();
        call->argument = thread;
        call->before = before;
        call->token = token;
        messageCalls.append(call);
        co_await marl::wait(call->waker);
        co_return Result<QList<MarlChatMessage>>(*call->result);
    }
    QCoro::Task<Result<MarlComputerTaskSnapshot>> taskActivity(MarlComputerTaskReference task, CancelToken token) override
    {
        co_return co_await wait(activityCalls, task.taskId, token);
    }
    QCoro::Task<Result<>> controlTask(MarlComputerTaskReference task, MarlComputerTaskAction, CancelToken token) override
    {
        co_return co_await wait(controlCalls, task.taskId, token);
    }
    QCoro::Task<Result<std::optional<MarlSavedNote>>> readNote(QString id, CancelToken token) override
    {
        co_return co_await wait(noteCalls, id, token);
    }
    QCoro::Task<Result<>> stream(QString thread, MarlChatSend body, Receiver receive, CancelToken token) override
    {
        sentBodies.append(body);
        auto call = std::make_shared<Call<Result<>>>();
        call->argument = thread;
        call->token = token;
        call->receive = std::move(receive);
        streamCalls.append(call);
        co_await marl::wait(call->waker);
        co_return Result<>(*call->result);
    }

private:
    // Through a queued wake-up, as a reply's end would come: its caller resumes outside this
    // destructor (the test main delivers what is still posted) instead of staying suspended.
    template<typename T>
    static void endWaiting(const Calls<T> &calls)
    {
        for (const auto &call : calls) {
            if (call->waker->isDone())
                continue;
            call->result.emplace(failCancelled());
            Waker::fireQueued(call->waker, 0);
        }
    }

    template<typename T>
    static QCoro::Task<T> wait(Calls<T> &calls, QString argument, CancelToken token)
    {
        auto call = std::make_shared<Call<T>>();
        call->argument = std::move(argument);
        call->token = token;
        calls.append(call);
        co_await marl::wait(call->waker);
        co_return T(*call->result);
    }
};

} // namespace marl::test
