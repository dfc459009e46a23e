/*
 * Backs the usage-sharing switch with one of two values, chosen on each call by the model's
 * preview mode. Outside the preview, reads and writes go to the analytics object; in it, they stay
 * in a local flag.
 */
#include "Onboarding/AnalyticsPreference.h"

#include "Analytics/MacAnalytics.h"
#include "AppModel/AppModel.h"

namespace marl {

namespace {
// Clears itself when the object is destroyed, after which new switches fall back to the shared
// analytics.
QPointer<MacAnalytics> installed;
}

void AnalyticsPreference::use(MacAnalytics *analytics)
{
    installed = analytics;
}

AnalyticsPreference::AnalyticsPreference(QObject *parent)
    : AnalyticsPreference(AppModel::instance(), installed ? installed.data() : &MacAnalytics::shared(), parent)
{
}

AnalyticsPreference::AnalyticsPreference(AppModel *model, MacAnalytics *analytics, QObject *parent)
    : QObject(parent), m_model(model), m_analytics(analytics)
{
    // In the preview enabled() does not depend on the real consent, so its changes are not
    // announced.
    connect(analytics, &MacAnalytics::isEnabledChanged, this, [this] {
        if (!m_model || !m_model->previewMode())
            emit enabledChanged();
    });
}

bool AnalyticsPreference::enabled() const
{
    if (m_model && m_model->previewMode())
        return m_previewEnabled;
    return m_analytics && m_analytics->isEnabled();
}

void AnalyticsPreference::setEnabled(bool enabled)
{
    if (m_model && m_model->previewMode()) {
        if (enabled != m_previewEnabled) {
            m_previewEnabled = enabled;
            emit enabledChanged();
        }
        return;
    }
    // No signal is emitted here; it comes through the isEnabledChanged connection made in the
    // constructor.
    if (m_analytics)
        m_analytics->setEnabled(enabled);
}

} // namespace marl
