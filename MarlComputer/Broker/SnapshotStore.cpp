#include "Broker/SnapshotStore.h"

namespace marl {

namespace {

bool isExpired(const QDateTime &createdAt, const QDateTime &now)
{
    // A snapshot from the future (clock set back) counts as fresh.
    return createdAt.msecsTo(now) >= std::chrono::milliseconds(SnapshotStore::lifetime).count();
}

template<typename Map>
void prune(Map &pool, const QDateTime &now)
{
    std::erase_if(pool, [&](const auto &entry) { return isExpired(entry.second.createdAt, now); });
    while (pool.size() >= SnapshotStore::capacity) {
        auto oldest = pool.begin();
        for (auto it = pool.begin(); it != pool.end(); ++it) {
            if (it->second.createdAt < oldest->second.createdAt)
                oldest = it;
        }
        pool.erase(oldest);
    }
}

} // namespace

const ComputerError &SnapshotStore::missing()
{
    static const ComputerError error = ComputerError::stale(
        QStringLiteral("This snapshot was already used, or an input made it invalid. Observe again."));
    return error;
}

const ComputerError &SnapshotStore::expired()
{
    static const ComputerError error = ComputerError::stale(QStringLiteral("This snapshot is older than 15 s. Observe again."));
    return error;
}

void SnapshotStore::insert(AXSnapshot snapshot, const QDateTime &now)
{
    prune(m_snapshots, now);
    QString id = snapshot.id;
    m_snapshots.insert_or_assign(std::move(id), std::move(snapshot));
}

void SnapshotStore::insertVisual(VisualSnapshot snapshot, const QDateTime &now)
{
    prune(m_visuals, now);
    QString id = snapshot.id;
    m_visuals.insert_or_assign(std::move(id), std::move(snapshot));
}

ComputerResult<AXSnapshot> SnapshotStore::take(const QString &id, const QDateTime &now)
{
    auto node = m_snapshots.extract(id);
    if (node.empty())
        return fail(missing());
    if (isExpired(node.mapped().createdAt, now))
        return fail(expired());
    return std::move(node.mapped());
}

ComputerResult<VisualSnapshot> SnapshotStore::takeVisual(const QString &id, const QDateTime &now)
{
    auto node = m_visuals.extract(id);
    if (node.empty())
        return fail(ComputerError::stale(
            QStringLiteral("This screenshot was already used or is too old. Observe again with a screenshot.")));
    if (isExpired(node.mapped().createdAt, now))
        return fail(ComputerError::stale(
            QStringLiteral("This screenshot is older than 15 s. Observe again with a screenshot.")));
    return std::move(node.mapped());
}

ComputerResult<AXSnapshot> SnapshotStore::peek(const QString &id, const QDateTime &now) const
{
    const auto it = m_snapshots.find(id);
    if (it == m_snapshots.end())
        return fail(missing());
    if (isExpired(it->second.createdAt, now))
        return fail(expired());
    return it->second;
}

void SnapshotStore::invalidateAll()
{
    m_snapshots.clear();
    m_visuals.clear();
}

} // namespace marl
