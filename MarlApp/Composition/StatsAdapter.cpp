/*
 * Counts usage in a copy of the statistics loaded at construction. The counting methods change
 * memory only, so a change lasts beyond this object only after save.
 */
#include "Composition/StatsAdapter.h"

#include <cmath>

namespace marl {

StatsAdapter::StatsAdapter(UserDefaults &defaults, const QDateTime &now, bool previewMode)
    : m_defaults(defaults), m_previewMode(previewMode), m_stats(LocalStats::load(defaults, now))
{
}

void StatsAdapter::markActive(const QDateTime &now)
{
    m_stats.markActive(now);
}

void StatsAdapter::addAwakeSeconds(double seconds)
{
    // A negative or non-finite span would corrupt the stored total.
    if (std::isfinite(seconds) && seconds > 0)
        m_stats.awakeSeconds += seconds;
}

void StatsAdapter::addApprovalAnswered()
{
    ++m_stats.approvalsAnswered;
}

void StatsAdapter::addTaskSent()
{
    ++m_stats.tasksSent;
}

void StatsAdapter::save()
{
    // A preview still counts in memory, but leaves the stored totals untouched.
    if (!m_previewMode)
        m_stats.save(m_defaults);
}

} // namespace marl
