/*
 * Turns the model's text names for events and properties into the recorder's typed ones and
 * forwards the other calls. The list of internal accounts is read from the bundle once, at
 * construction, and serves each later excluded() check.
 */
#include "Composition/AnalyticsAdapter.h"

#include "Analytics/MacAnalytics.h"
#include "Analytics/MacAnalyticsEvent.h"
#include "Bundle/BundleInfo.h"
#include "Logging/Logging.h"

#include <QJsonArray>

namespace marl {

// The recorder and the bundle are held by reference, so both must outlive the adapter.
AnalyticsAdapter::AnalyticsAdapter(MacAnalytics &analytics, const BundleInfo &bundle)
    : m_analytics(analytics), m_bundle(bundle), m_internalAccounts(internalAccounts(bundle))
{
}

void AnalyticsAdapter::configure(bool preview)
{
    m_analytics.configure(m_bundle, preview);
}

void AnalyticsAdapter::setAccount(const std::optional<QString> &id, bool excluded)
{
    m_analytics.setAccount(id, excluded);
}

void AnalyticsAdapter::capture(const QString &event, const QVariantMap &properties)
{
    // An unknown event is dropped whole, while an unknown property below costs only itself and the
    // event still goes out.
    const auto known = fromRaw<MacAnalyticsEvent>(event);
    if (!known) {
        qWarning("analytics: unknown event %s dropped", qPrintable(event));
        return;
    }
    MacAnalyticsProperties values;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const auto key = fromRaw<MacAnalyticsProperty>(it.key());
        // Values pass through text, so a list or map, which has no text form in QVariant, arrives
        // here as an empty string.
        const auto value = MacAnalyticsValue::fromRaw(it.value().toString());
        if (key && value)
            values.emplace(*key, *value);
        else
            qWarning("analytics: property %s of %s dropped", qPrintable(it.key()), qPrintable(event));
    }
    m_analytics.capture(*known, values);
}

QUuid AnalyticsAdapter::context() const
{
    return m_analytics.context();
}

QUuid AnalyticsAdapter::preferenceContext() const
{
    return m_analytics.preferenceContext();
}

bool AnalyticsAdapter::excluded(const AuthUser &user) const
{
    return user.excludedFromAnalytics(m_internalAccounts);
}

// A missing key or a value that is no array gives an empty list. Entries that are not text are
// skipped, and the rest are trimmed and lowercased: " Team-A " becomes "team-a".
QStringList AnalyticsAdapter::internalAccounts(const BundleInfo &bundle)
{
    QStringList accounts;
    const auto value = bundle.value(internalAccountsKey);
    if (!value || !value->isArray())
        return accounts;
    for (const QJsonValue &entry : value->toArray()) {
        if (entry.isString())
            accounts.append(entry.toString().trimmed().toLower());
    }
    return accounts;
}

} // namespace marl
