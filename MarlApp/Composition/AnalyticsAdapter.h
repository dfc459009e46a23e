#pragma once

#include "AppModel/AppModelServices.h"

#include <QStringList>

namespace marl {

class BundleInfo;
class MacAnalytics;

// The analytics recorder as the application model uses it. Events and properties arrive by their
// wire names; a name the recorder does not know is dropped rather than sent.
class AnalyticsAdapter final : public AppModelAnalytics {
public:
    AnalyticsAdapter(MacAnalytics &analytics, const BundleInfo &bundle);

    void configure(bool preview) override;
    void setAccount(const std::optional<QString> &id, bool excluded) override;
    void capture(const QString &event, const QVariantMap &properties) override;
    QUuid context() const override;
    QUuid preferenceContext() const override;
    bool excluded(const AuthUser &user) const override;

    // The build's internal accounts ("MarlAnalyticsExcludedAccounts", a list of addresses).
    static QStringList internalAccounts(const BundleInfo &bundle);
    static inline const QString internalAccountsKey = QStringLiteral("MarlAnalyticsExcludedAccounts");

private:
    MacAnalytics &m_analytics;
    const BundleInfo &m_bundle;
    QStringList m_internalAccounts;
};

} // namespace marl
