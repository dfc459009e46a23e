#pragma once

#include "AppModel/AppModelServices.h"
#include "Analytics/LocalStats.h"

namespace marl {

class UserDefaults;

// The local usage statistics, loaded once and saved to the user defaults (never in preview mode).
class StatsAdapter final : public AppModelStats {
public:
    StatsAdapter(UserDefaults &defaults, const QDateTime &now, bool previewMode);

    void markActive(const QDateTime &now) override;
    void addAwakeSeconds(double seconds) override;
    void addApprovalAnswered() override;
    void addTaskSent() override;
    void save() override;

    const LocalStats &stats() const { return m_stats; }
    LocalStats current() const override { return m_stats; }

private:
    UserDefaults &m_defaults;
    bool m_previewMode;
    LocalStats m_stats;
};

} // namespace marl
