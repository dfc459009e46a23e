#pragma once

#include "AwakeControl/AwakeHelperConnecting.h"
#include "AwakeShared/AwakeHelperIdentity.h"
#include "Runtime/Clock.h"
#include "Runtime/Waker.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <memory>

namespace marl::test {

// The keep-awake helper as the controller sees it, on a script. Without a scripted answer it
// behaves like a working helper: a hold is confirmed with sleep disabled, a release ends it, a
// status tells the truth. A scripted answer replaces the next answer of its call; one marked
// `hang` answers only when release() is called, the way a lost reply never comes.
class ScriptedHelper final : public AwakeHelperConnecting {
public:
    struct Answer {
        HelperResult<AwakeHelperStatus> result = AwakeHelperStatus{};
        bool hang = false;
    };
    // An answer that comes only when resume() is called.
    static Answer later(HelperResult<AwakeHelperStatus> result) { return Answer{std::move(result), true}; }

    explicit ScriptedHelper(Clock &clock) : m_clock(clock) {}

    HelperState currentState = HelperState::enabled();
    HelperResult<HelperState> registerResult = HelperState::enabled();
    HelperResult<HelperState> repairResult = HelperState::enabled();
    bool developmentSignature = false;
    AwakeHelperStatus current = idle();

    std::deque<Answer> holds, releases, statuses;
    QList<AwakeHoldRequest> holdRequests;
    QList<QUuid> releaseRequests;
    int statusCalls = 0;
    int registrations = 0;
    int repairs = 0;
    // Every call in order: "hold", "renew", "release", "status", "register", "repair".
    QStringList calls;

    static AwakeHelperStatus idle()
    {
        AwakeHelperStatus status;
        status.protocolVersion = 1;
        status.helperVersion = AwakeHelperIdentity::helperVersion();
        status.sleepDisabled = false;
        return status;
    }
    AwakeHelperStatus holdingStatus(const QUuid &id, std::optional<bool> sleepDisabled = true) const
    {
        AwakeHelperStatus status = idle();
        status.active = true;
        status.holdId = id;
        status.startedAt = awakeDate(m_clock.now());
        status.leaseExpiresAt = awakeDate(m_clock.now()) + 300;
        status.sleepDisabled = sleepDisabled;
        return status;
    }
    AwakeHelperStatus endedStatus(AwakeEndReason reason) const
    {
        AwakeHelperStatus status = idle();
        status.lastEnd = AwakeEnd{reason, awakeDate(m_clock.now())};
        return status;
    }

    // Answers the calls that hang, oldest first.
    void resume()
    {
        auto pending = std::move(m_hanging);
        m_hanging.clear();
        for (auto &waker : pending)
            waker->fire(1);
    }
    int hanging() const { return int(m_hanging.size()); }

    HelperState state() override { return currentState; }
    // While `holdStateReads` is set and not fired, a fresh read of the registration waits.
    std::shared_ptr<Waker> holdStateReads;
    int stateReads = 0;
    QCoro::Task<HelperState> readState() override
    {
        ++stateReads;
        if (const std::shared_ptr<Waker> held = holdStateReads; held && !held->isDone())
            co_await wait(held);
        co_return currentState;
    }
    bool usesLocalDevelopmentSignature() override { return developmentSignature; }
    QCoro::Task<HelperResult<HelperState>> registerHelper() override
    {
        ++registrations;
        calls << QStringLiteral("register");
        if (registerResult)
            currentState = *registerResult;
        co_return HelperResult<HelperState>(registerResult);
    }
    QCoro::Task<HelperResult<HelperState>> repair() override
    {
        ++repairs;
        calls << QStringLiteral("repair");
        if (repairResult)
            currentState = *repairResult;
        co_return HelperResult<HelperState>(repairResult);
    }
    QCoro::Task<HelperResult<AwakeHelperStatus>> hold(AwakeHoldRequest request) override
    {
        holdRequests.append(request);
        calls << (request.renew.value_or(false) ? QStringLiteral("renew") : QStringLiteral("hold"));
        if (!holds.empty())
            co_return co_await scripted(holds);
        current = holdingStatus(request.holdId);
        co_return HelperResult<AwakeHelperStatus>(current);
    }
    QCoro::Task<HelperResult<AwakeHelperStatus>> release(QUuid id) override
    {
        releaseRequests.append(id);
        calls << QStringLiteral("release");
        if (!releases.empty())
            co_return co_await scripted(releases);
        if (current.holdId == id) {
            current = idle();
            current.lastEnd = AwakeEnd{AwakeEndReason::released, awakeDate(m_clock.now())};
        }
        co_return HelperResult<AwakeHelperStatus>(current);
    }
    QCoro::Task<HelperResult<AwakeHelperStatus>> status() override
    {
        ++statusCalls;
        calls << QStringLiteral("status");
        if (!statuses.empty())
            co_return co_await scripted(statuses);
        co_return HelperResult<AwakeHelperStatus>(current);
    }

private:
    QCoro::Task<HelperResult<AwakeHelperStatus>> scripted(std::deque<Answer> &queue)
    {
        Answer answer = queue.front();
        queue.pop_front();
        if (answer.hang) {
            auto waker = Waker::make();
            m_hanging.push_back(waker);
            co_await wait(waker);
        }
        if (answer.result)
            current = *answer.result;
        else if (const HelperCommandRejection *refused = answer.result.error().rejection())
            current = refused->status;
        co_return HelperResult<AwakeHelperStatus>(answer.result);
    }

    Clock &m_clock;
    std::vector<std::shared_ptr<Waker>> m_hanging;
};

} // namespace marl::test
