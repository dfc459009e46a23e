#include "Broker/LeaseBook.h"

#include "Adapters/ComputerPolicy.h"

#include <array>

namespace marl {

namespace {

// Milliseconds from `from` to `to`.
qint64 elapsed(const QDateTime &from, const QDateTime &to)
{
    return from.msecsTo(to);
}

constexpr qint64 ms(std::chrono::seconds s)
{
    return std::chrono::milliseconds(s).count();
}

} // namespace

QString rawValue(LeaseState state)
{
    return state == LeaseState::active ? QStringLiteral("active") : QStringLiteral("paused");
}

template<>
std::optional<LeaseState> fromRaw<LeaseState>(const QString &raw)
{
    static constexpr std::array states{LeaseState::active, LeaseState::paused};
    return findRaw<LeaseState>(states, raw, [](LeaseState s) { return rawValue(s); });
}

std::optional<QString> LeaseSummary::appName() const
{
    if (!app)
        return std::nullopt;
    return ComputerPolicy::catalog()->displayName(*app);
}

ComputerResult<ComputerLease> LeaseBook::start(const QString &taskId, std::vector<QString> apps,
                                               std::vector<QString> origins, const QDateTime &now,
                                               const std::function<QString()> &makeId)
{
    expire(now);
    const bool ownsCurrent = m_current && m_current->taskId == taskId;
    if (!ownsCurrent) {
        if (const auto reason = endedReason(taskId, now))
            return fail(ComputerError::stopped(*reason));
    }
    if (!m_current) {
        m_current = ComputerLease{makeId(), taskId, std::move(apps), std::move(origins), LeaseState::active, now,
                                  std::nullopt, std::nullopt};
        return *m_current;
    }
    if (!ownsCurrent)
        return fail(ComputerError::busy());
    if (m_current->state == LeaseState::paused)
        return fail(ComputerError::leasePaused());
    m_current->apps = std::move(apps);
    m_current->origins = std::move(origins);
    m_current->lastActivity = now;
    return *m_current;
}

ComputerResult<ComputerLease> LeaseBook::owned(const QString &taskId, const QDateTime &now, bool requireActive)
{
    expire(now);
    const bool ownsCurrent = m_current && m_current->taskId == taskId;
    if (!ownsCurrent) {
        if (const auto reason = endedReason(taskId, now))
            return fail(ComputerError::stopped(*reason));
    }
    if (!m_current)
        return fail(ComputerError::noLease(QStringLiteral("Start a lease with cu_lease_start first.")));
    if (!ownsCurrent)
        return fail(ComputerError::leaseMismatch());
    if (m_current->state == LeaseState::paused && requireActive)
        return fail(ComputerError::leasePaused());
    return *m_current;
}

void LeaseBook::pause(const QDateTime &now)
{
    if (m_current) {
        m_current->state = LeaseState::paused;
        m_current->pausedAt = now;
    }
}

void LeaseBook::resume(const QDateTime &now)
{
    if (m_current) {
        m_current->state = LeaseState::active;
        m_current->pausedAt.reset();
        m_current->lastActivity = now;
    }
}

void LeaseBook::touch(const QDateTime &now)
{
    if (m_current && m_current->state == LeaseState::active)
        m_current->lastActivity = now;
}

void LeaseBook::touch(const QString &taskId, const QDateTime &now)
{
    if (m_current && m_current->taskId == taskId)
        touch(now);
}

std::optional<ComputerLease> LeaseBook::expire(const QDateTime &now)
{
    if (!m_current)
        return std::nullopt;
    if (m_current->state == LeaseState::active) {
        if (elapsed(m_current->lastActivity, now) >= ms(idleLimit))
            return end(StopReason::idle, now);
    } else if (elapsed(m_current->pausedAt.value_or(now), now) >= ms(pausedLimit)) {
        return end(StopReason::idle, now);
    }
    return std::nullopt;
}

std::optional<ComputerLease> LeaseBook::end(StopReason reason, const QDateTime &now)
{
    if (!m_current)
        return std::nullopt;
    ComputerLease lease = std::move(*m_current);
    m_current.reset();
    m_ended.insert_or_assign(lease.taskId, Ended{reason, now});
    std::erase_if(m_ended, [&](const auto &entry) { return elapsed(entry.second.at, now) >= ms(endedMemory); });
    while (m_ended.size() > endedCapacity) {
        auto oldest = m_ended.begin();
        for (auto it = m_ended.begin(); it != m_ended.end(); ++it) {
            if (it->second.at < oldest->second.at)
                oldest = it;
        }
        m_ended.erase(oldest);
    }
    return lease;
}

std::optional<StopReason> LeaseBook::endedReason(const QString &taskId, const QDateTime &now) const
{
    const auto it = m_ended.find(taskId);
    if (it == m_ended.end() || elapsed(it->second.at, now) >= ms(endedMemory))
        return std::nullopt;
    return it->second.reason;
}

void LeaseBook::setCurrentApp(std::optional<QString> bundleId)
{
    if (m_current)
        m_current->currentApp = std::move(bundleId);
}

std::optional<LeaseSummary> LeaseBook::summary() const
{
    if (!m_current)
        return std::nullopt;
    return LeaseSummary{m_current->leaseId, m_current->taskId, m_current->state, m_current->currentApp};
}

} // namespace marl
