#pragma once

#include "Adapters/AXTypes.h"
#include "Broker/ComputerError.h"

#include <QDateTime>

#include <chrono>
#include <map>

namespace marl {

struct SnapshotElement {
    QString ref; // "e1", "e2", ... in the order of the observed tree
    AXHandle handle;
    AXElementInfo info;
};

// One accessibility observation handed to the agent.
struct AXSnapshot {
    QString id;
    QDateTime createdAt;
    RunningAppInfo app;
    AXWindowInfo window;
    std::optional<QString> url;
    std::map<QString, SnapshotElement> elements;
    bool nativeAddressOnly = false;
};

// One screenshot handed to the agent.
struct VisualSnapshot {
    QString id;
    QDateTime createdAt;
    RunningAppInfo app;
    AXWindowInfo window;
    QRectF imageRect;
};

// Recent observations, each usable once, for 15 seconds, until the next input.
class SnapshotStore {
public:
    static constexpr std::chrono::seconds lifetime{15};
    static constexpr std::size_t capacity = 8;

    static const ComputerError &missing();
    static const ComputerError &expired();

    std::size_t count() const { return m_snapshots.size(); }
    std::size_t visualCount() const { return m_visuals.size(); }

    void insert(AXSnapshot snapshot, const QDateTime &now);
    void insertVisual(VisualSnapshot snapshot, const QDateTime &now);
    ComputerResult<AXSnapshot> take(const QString &id, const QDateTime &now);
    ComputerResult<VisualSnapshot> takeVisual(const QString &id, const QDateTime &now);
    ComputerResult<AXSnapshot> peek(const QString &id, const QDateTime &now) const;
    void invalidateAll();

private:
    std::map<QString, AXSnapshot> m_snapshots;
    std::map<QString, VisualSnapshot> m_visuals;
};

} // namespace marl
