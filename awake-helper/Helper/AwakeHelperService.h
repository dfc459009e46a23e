#pragma once

#include "AwakeShared/AwakeEnd.h"
#include "AwakeShared/AwakeHold.h"
#include "AwakeShared/AwakeHoldRequest.h"
#include "AwakeShared/AwakeReply.h"
#include "Helper/HoldJournal.h"
#include "AwakeShared/PowerSampling.h"
#include "Helper/SleepControlling.h"
#include "Runtime/Clock.h"

#include <QObject>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace marl {

// The one keep-awake hold: started, renewed, taken over and released by the application,
// supervised every 15 seconds against its lease, deadline, battery floor and heat, journaled so a
// restart ends or resumes it, and ended by restoring normal sleep, retried until confirmed.
// Every member runs on the thread the service lives on (the helper's state queue).
class AwakeHelperService final : public QObject {
    Q_OBJECT
public:
    AwakeHelperService(SleepControlling &sleep, PowerSampling &power, HoldJournal journal, Clock &clock,
                       QString bootSession, QObject *parent = nullptr);
    ~AwakeHelperService() override;

    static constexpr std::chrono::milliseconds tickInterval{15000};
    static constexpr std::chrono::milliseconds idleCheckInterval{30000};
    static constexpr std::chrono::milliseconds idleLimit{120000};

    // Touches no state, so it may run on any thread.
    static QByteArray helperInfo();
    AwakeReply hold(const QByteArray &request);
    AwakeReply release(const QString &holdId);
    AwakeReply status();
    void connectionOpened();
    void connectionClosed();

    // At launch, before any client is served: resumes or ends a journaled hold.
    void recover();
    void startIdleWatch(std::chrono::milliseconds period = idleCheckInterval, std::chrono::milliseconds limit = idleLimit);
    // Ends the hold for a stop signal; true when normal sleep is not left pending.
    bool shutdown();

    // Called with the exit status when the idle watch ends the process.
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }
    // Calls accepted by the listener but not yet handed to this service; they keep it from idling.
    void setPendingCalls(std::function<int()> pending) { m_pendingCalls = std::move(pending); }

    const std::optional<AwakeHold> &currentHold() const { return m_hold; }
    const std::optional<AwakeEnd> &lastEnd() const { return m_lastEnd; }
    bool isRestorePending() const { return m_restorePending; }
    bool isSupervising() const { return m_timer.isActive(); }
    bool isStopping() const { return m_stopping; }
    qint64 connections() const { return m_connections; }

private:
    std::expected<void, QString> apply(const AwakeHoldRequest &request);
    AwakeReply reply(std::optional<QString> message);
    std::optional<QByteArray> encodedStatus();

    void startTimer();
    void stopTimer();
    void tick();
    void assertSleepDisabled();
    void end(AwakeEndReason reason);
    void restoreAfterUnreadableJournal();
    HelperResult<> restoreNormalSleep();
    void idleCheck();
    bool isIdle() const;
    AwakeDate now() const;

    SleepControlling &m_sleep;
    PowerSampling &m_power;
    HoldJournal m_journal;
    Clock &m_clock;
    QString m_bootSession;

    std::optional<AwakeHold> m_hold;
    std::optional<AwakeEnd> m_lastEnd;
    qint64 m_unreadableReads = 0;
    bool m_restorePending = false;
    bool m_stopping = false;
    Repeater m_timer;
    qint64 m_connections = 0;
    AwakeDate m_idleSince = 0;
    Repeater m_idleWatch;
    std::chrono::milliseconds m_idleLimit = idleLimit;
    bool m_exited = false;
    std::function<void(int)> m_exit;
    std::function<int()> m_pendingCalls;
};

} // namespace marl
