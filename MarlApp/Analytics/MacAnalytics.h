#pragma once

#include "Analytics/MacAnalyticsClient.h"
#include "Analytics/MacAnalyticsEvent.h"
#include "Analytics/MacAnalyticsProject.h"
#include "Broker/PermissionKind.h"
#include "Runtime/Result.h"

#include <QObject>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

class BundleInfo;
class Clock;
class UserDefaults;

// The one gate through which the application records usage analytics: the user's consent, the
// signed-in account's analytics identity and the current client. Nothing is recorded in preview
// and test runs, for excluded accounts, before the account state is known, or while the local
// queue of an earlier identity still waits to be cleared. Main thread only.
class MacAnalytics : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY isConfiguredChanged)
public:
    using CreateClient = std::function<std::unique_ptr<MacAnalyticsClient>(const MacAnalyticsProject &)>;
    using ClearCache = std::function<Result<>(const MacAnalyticsProject &)>;

    static inline const QString enabledKey = QStringLiteral("analytics.enabled");
    static inline const QString pendingClearKey = QStringLiteral("analytics.pendingClear");
    static inline const QString pendingPermissionsKey = QStringLiteral("analytics.pendingSystemPermissions");

    // Empty createClient / clearCache take the defaults: our batch client against the bundle's
    // ingestion endpoint, and deleting the project's cache folder.
    explicit MacAnalytics(UserDefaults &defaults, CreateClient createClient = {}, ClearCache clearCache = {},
                          QObject *parent = nullptr);
    ~MacAnalytics() override;

    // The application's instance, on the standard user defaults.
    static MacAnalytics &shared();

    bool isEnabled() const { return m_isEnabled; }
    bool isConfigured() const { return m_isConfigured; }
    // Renewed whenever consent or the account state changes.
    QUuid context() const { return m_context; }
    // Renewed only when consent changes.
    QUuid preferenceContext() const { return m_preferenceContext; }

    // Preview also applies when MARL_PREVIEW is "1" (and in the designed preview and test hosts).
    void configure(const BundleInfo &bundle, bool preview);
    void configure(const std::optional<MacAnalyticsProject> &project);
    void setAccount(const std::optional<QString> &id, bool excluded);
    void setEnabled(bool enabled);
    void capture(MacAnalyticsEvent event, const MacAnalyticsProperties &properties = {});
    // Sends the client's queued events now (the quit); without a client nothing happens. Ends when
    // the upload has ended or `limit` has passed on `clock`, whichever comes first.
    QCoro::Task<void> flush(Clock &clock, std::chrono::milliseconds limit);
    void systemPermissionRequested(PermissionKind kind);
    void observeSystemPermissions(const std::function<bool(PermissionKind)> &granted);

    // The identified distinct id of an account: "marl_mac:<environment>:<uuid in lower case>".
    static QString distinctID(const MacAnalyticsProject &project, const QUuid &account);
    static bool isPreviewEnvironment();

    MacAnalyticsClient *client() const { return m_client.get(); }
    const std::optional<MacAnalyticsProject> &project() const { return m_project; }

signals:
    void isEnabledChanged();
    void isConfiguredChanged();

private:
    bool discard(const MacAnalyticsProject &project);
    void reconcile();
    bool gatesOpen() const;
    std::optional<QVariantMap> pendingPermissions() const;

    UserDefaults &m_defaults;
    CreateClient m_createClient;
    ClearCache m_clearCache;
    bool m_isEnabled = true;
    bool m_isConfigured = false;
    QUuid m_context = QUuid::createUuid();
    QUuid m_preferenceContext = QUuid::createUuid();
    std::optional<MacAnalyticsProject> m_project;
    std::unique_ptr<MacAnalyticsClient> m_client;
    bool m_accountResolved = false;
    bool m_accountExcluded = false;
    std::optional<QUuid> m_accountID;
};

} // namespace marl
