#pragma once

#include "Broker/ComputerError.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace marl {

enum class LeaseState { active, paused };
QString rawValue(LeaseState state);
template<>
std::optional<LeaseState> fromRaw<LeaseState>(const QString &raw);

// One task's right to control the desktop.
struct ComputerLease {
    QString leaseId;
    QString taskId;
    std::vector<QString> apps;    // unique, ascending
    std::vector<QString> origins; // unique, in request order
    LeaseState state = LeaseState::active;
    QDateTime lastActivity;
    std::optional<QDateTime> pausedAt;
    std::optional<QString> currentApp;
    bool operator==(const ComputerLease &) const = default;
};

// The published view of the lease.
struct LeaseSummary {
    QString leaseId;
    QString taskId;
    LeaseState state = LeaseState::active;
    std::optional<QString> app;

    // The catalog's name for `app`, else the bundle id; none without an app.
    std::optional<QString> appName() const;
    bool operator==(const LeaseSummary &) const = default;
};

// At most one lease, and why recently ended tasks stopped. Takes the time as `now`.
class LeaseBook {
public:
    static constexpr std::chrono::seconds idleLimit{120};
    static constexpr std::chrono::seconds pausedLimit{2100};
    static constexpr std::chrono::seconds endedMemory{600};
    static constexpr std::size_t endedCapacity = 16;

    struct Ended {
        StopReason reason;
        QDateTime at;
        bool operator==(const Ended &) const = default;
    };

    const std::optional<ComputerLease> &current() const { return m_current; }
    const std::map<QString, Ended> &ended() const { return m_ended; }

    ComputerResult<ComputerLease> start(const QString &taskId, std::vector<QString> apps, std::vector<QString> origins,
                                        const QDateTime &now, const std::function<QString()> &makeId);
    ComputerResult<ComputerLease> owned(const QString &taskId, const QDateTime &now, bool requireActive);
    void pause(const QDateTime &now);
    void resume(const QDateTime &now);
    void touch(const QDateTime &now);
    void touch(const QString &taskId, const QDateTime &now);
    std::optional<ComputerLease> expire(const QDateTime &now);
    std::optional<ComputerLease> end(StopReason reason, const QDateTime &now);
    std::optional<StopReason> endedReason(const QString &taskId, const QDateTime &now) const;
    void setCurrentApp(std::optional<QString> bundleId);

    std::optional<LeaseSummary> summary() const;

private:
    std::optional<ComputerLease> m_current;
    std::map<QString, Ended> m_ended;
};

} // namespace marl
