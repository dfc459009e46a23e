/*
 * Lets a test decide when, and with what, each session read finishes. HeldReads installs itself as
 * the fake backend's read handler and parks each read on its own waker until answer(),
 * answerNext() or releaseAll() completes it; the free functions below build the messages, states
 * and errors to answer with. The handler points at this object, so reads may be asked only while
 * it lives.
 */
#pragma once

#include "FakeAppModel.h"
#include "Runtime/Waker.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

// Session reads of the scripted backend held open until the test answers them, oldest first.
namespace sessions_test {

using namespace marl;

class HeldReads
{
public:
    struct Read {
        MacSession session;
        std::shared_ptr<Waker> waker = Waker::make();
        // Empty until the read is answered; held() dereferences it, so the waker must not fire
        // before it is set.
        std::optional<Result<AssistantConversationState>> answer;
    };

    explicit HeldReads(test::FakeSessionBackend &backend)
    {
        // Takes the place of any handler set before. The list and the suspended coroutine share
        // the Read, so neither depends on the other to keep it alive.
        backend.onReadSession = [this](MacSession session) {
            auto read = std::make_shared<Read>(Read{std::move(session)});
            m_reads.append(read);
            return held(read);
        };
    }
    ~HeldReads() { releaseAll(); }

    int count() const { return int(m_reads.size()); }
    int open() const
    {
        return int(std::count_if(m_reads.cbegin(), m_reads.cend(), [](const auto &r) { return !r->waker->isDone(); }));
    }
    const MacSession &session(int i) const { return m_reads.at(i)->session; }

    // Answers read i (by the order they were asked), then lets the queued work run.
    void answer(int i, Result<AssistantConversationState> result)
    {
        m_reads.at(i)->answer = std::move(result);
        m_reads.at(i)->waker->fire(0);
        settle();
    }
    // Answers the oldest read still open.
    void answerNext(Result<AssistantConversationState> result)
    {
        // Answered reads stay in the list, so an index keeps its meaning for the whole test and
        // the scan has to skip them.
        for (int i = 0; i < m_reads.size(); ++i) {
            if (!m_reads.at(i)->waker->isDone()) {
                answer(i, std::move(result));
                return;
            }
        }
        ADD_FAILURE() << "no read is open";
    }
    // Ends every read still open, as a cancelled request, so no coroutine stays suspended.
    void releaseAll()
    {
        // answer() runs the event loop, which may append further reads. Going by index and asking
        // for the size each time covers those as well.
        for (int i = 0; i < m_reads.size(); ++i) {
            if (!m_reads.at(i)->waker->isDone())
                answer(i, failCancelled());
        }
    }

    static void settle()
    {
        // More than one pass, so that work queued by earlier work gets its turn too.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private:
    // The pointer is taken by value because a reference could dangle while the coroutine is
    // suspended.
    static QCoro::Task<Result<AssistantConversationState>> held(std::shared_ptr<Read> read)
    {
        co_await wait(read->waker);
        co_return Result<AssistantConversationState>(*read->answer);
    }

    QList<std::shared_ptr<Read>> m_reads;
};

inline AssistantMessage message(const QString &id, AssistantMessage::Role role, const QString &text,
                                std::optional<AssistantMessage::Delivery> delivery = std::nullopt)
{
    AssistantMessage m;
    m.id = id;
    m.role = role;
    m.text = text;
    m.delivery = delivery;
    return m;
}

inline AssistantMessage user(const QString &id, const QString &text,
                             std::optional<AssistantMessage::Delivery> delivery = std::nullopt)
{
    return message(id, AssistantMessage::Role::user, text, delivery);
}

inline AssistantMessage assistant(const QString &id, const QString &text)
{
    return message(id, AssistantMessage::Role::assistant, text);
}

inline AssistantConversationState conversation(const MacSession &session, QList<AssistantMessage> messages, bool busy = false)
{
    AssistantConversationState state;
    state.sessionKey = session.conversationKey();
    state.selectedProvider = session.provider();
    state.busy = busy;
    state.messages = std::move(messages);
    return state;
}

inline BackendError backendError(int status, const QString &message, std::optional<QString> code = std::nullopt)
{
    return BackendError{status, std::move(code), message};
}

} // namespace sessions_test
