// The status and lease operations of the broker.
#include "Adapters/ComputerPolicy.h"
#include "Broker/ComputerBroker.h"
#include "Runtime/Text.h"

#include <QRegularExpression>

#include <algorithm>

namespace marl {

namespace {

bool isAppQuery(const QString &query)
{
    if (query.isEmpty() || query == u"." || query == u".." || text::exceedsGraphemes(query, 155))
        return false;
    for (const QChar c : query) {
        if (c.category() == QChar::Other_Control || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

} // namespace

ComputerResult<QString> ComputerBroker::leaseTaskId(const Params &params) const
{
    const auto taskId = params.optionalString(QStringLiteral("taskId"), 128);
    if (!taskId)
        return fail(taskId.error());
    if (!*taskId || (*taskId)->isEmpty())
        return fail(ComputerError::badRequest(QStringLiteral("taskId is required.")));
    if (!BrokerProtocol::isRequestId(**taskId))
        return fail(ComputerError::badRequest(QStringLiteral("taskId is not valid.")));
    return **taskId;
}

ComputerResult<ComputerBroker::Result> ComputerBroker::status(const Params &params)
{
    const auto taskId = params.optionalString(QStringLiteral("taskId"), 128);
    if (!taskId)
        return fail(taskId.error());

    std::vector<QString> queries;
    std::shared_ptr<const ComputerPolicy::Catalog> catalog;
    if (const ComputerJSON *appQueries = params.member(QStringLiteral("appQueries"))) {
        const ComputerJSON::Array *items = appQueries->arrayValue();
        if (*taskId || !items || items->empty() || items->size() > 6)
            return fail(ComputerError::badRequest(QStringLiteral("App lookup needs one to six app names or bundle IDs.")));
        for (const ComputerJSON &item : *items) {
            const QString *query = item.string();
            if (!query || !isAppQuery(*query))
                return fail(ComputerError::badRequest(QStringLiteral("Use an app name or bundle ID.")));
            queries.push_back(*query);
        }
        catalog = ComputerPolicy::refreshCatalog(queries);
    } else if (*taskId) {
        catalog = ComputerPolicy::catalog();
    } else {
        catalog = ComputerPolicy::refreshCatalog({});
    }

    const std::set<QString> allowed = m_configuration.allowedApps ? m_configuration.allowedApps() : std::set<QString>{};
    std::set<QString> lowered;
    for (const QString &q : queries)
        lowered.insert(q.toLower());

    ComputerJSON::Array allowedApps;
    ComputerJSON::Array availableApps;
    std::vector<QString> listed;
    for (const QString &id : catalog->ids) {
        if (!allowed.contains(id) || (!lowered.empty() && !catalog->matches(lowered, id)))
            continue;
        listed.push_back(id);
        allowedApps.emplace_back(id);
        ComputerJSON::Object app{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), catalog->displayName(id)},
                                 {QStringLiteral("browser"), catalog->browsers.contains(id)}};
        if (!lowered.empty()) {
            if (const auto it = catalog->aliases.find(id); it != catalog->aliases.end() && !it->second.empty()) {
                ComputerJSON::Array aliases;
                for (const QString &alias : it->second)
                    aliases.emplace_back(alias);
                app.emplace(QStringLiteral("aliases"), std::move(aliases));
            }
        }
        availableApps.emplace_back(std::move(app));
    }

    const bool trusted = m_adapters.ax->isTrusted();
    const bool canPost = m_adapters.input->canPost();
    const DesktopCondition desktop = m_adapters.system->desktop();
    Result result{
        {QStringLiteral("status"), rawValue(ComputerStatus::done)},
        {QStringLiteral("ready"), trusted && canPost && desktop == DesktopCondition::available},
        {QStringLiteral("appVersion"), m_configuration.appVersion},
        {QStringLiteral("permissions"), ComputerJSON::Object{{QStringLiteral("accessibility"), trusted},
                                                             {QStringLiteral("screenRecording"), m_adapters.capture->hasPermission()},
                                                             {QStringLiteral("postEvents"), canPost}}},
        {QStringLiteral("desktop"), rawValue(desktop)},
        {QStringLiteral("allowedApps"), std::move(allowedApps)},
        {QStringLiteral("availableApps"), std::move(availableApps)},
    };
    if (const auto browser = ComputerPolicy::defaultBrowser();
        browser && std::find(listed.begin(), listed.end(), *browser) != listed.end())
        result.emplace(QStringLiteral("defaultBrowser"), *browser);
    if (const auto &lease = m_leases.current()) {
        ComputerJSON::Object summary{{QStringLiteral("taskId"), lease->taskId}, {QStringLiteral("state"), rawValue(lease->state)}};
        if (lease->currentApp)
            summary.emplace(QStringLiteral("app"), *lease->currentApp);
        result.emplace(QStringLiteral("lease"), std::move(summary));
    }
    if (*taskId && !(m_leases.current() && m_leases.current()->taskId == **taskId)) {
        if (const auto reason = m_leases.endedReason(**taskId, m_adapters.clock->now())) {
            result.insert_or_assign(QStringLiteral("status"), rawValue(ComputerStatus::stopped));
            result.insert_or_assign(QStringLiteral("reason"), rawValue(*reason));
            result.insert_or_assign(QStringLiteral("message"), explanation(*reason));
        }
    }
    return result;
}

ComputerResult<ComputerBroker::Result> ComputerBroker::leaseStart(const Params &params)
{
    const auto taskId = leaseTaskId(params);
    if (!taskId)
        return fail(taskId.error());

    const std::size_t limit = ComputerPolicy::catalog()->ids.size();
    const ComputerJSON *appsMember = params.member(QStringLiteral("apps"));
    const ComputerJSON::Array *items = appsMember ? appsMember->arrayValue() : nullptr;
    if (!items || items->empty() || items->size() > limit)
        return fail(ComputerError::badRequest(QStringLiteral("apps must list 1 to %1 bundle ids.").arg(limit)));
    std::vector<QString> apps;
    for (const ComputerJSON &item : *items) {
        const QString *app = item.string();
        if (!app || !ComputerPolicy::isBundleId(*app))
            return fail(ComputerError::badRequest(QStringLiteral("apps must be bundle ids.")));
        apps.push_back(*app);
    }

    std::vector<QString> origins;
    if (const ComputerJSON *originsMember = params.member(QStringLiteral("origins")); originsMember && !originsMember->isNull()) {
        const ComputerJSON::Array *list = originsMember->arrayValue();
        if (!list || list->size() > 16)
            return fail(ComputerError::badRequest(QStringLiteral("origins must be a list of at most 16 origins.")));
        for (const ComputerJSON &item : *list) {
            const auto origin = item.string() ? ComputerPolicy::normalizedOrigin(*item.string()) : std::nullopt;
            if (!origin)
                return fail(ComputerError::badRequest(QStringLiteral("Each origin must look like https://example.com.")));
            if (std::find(origins.begin(), origins.end(), *origin) == origins.end())
                origins.push_back(*origin);
        }
    }

    if (const auto &current = m_leases.current(); current && current->taskId != *taskId)
        return fail(ComputerError::busy());

    const std::set<QString> allowed = m_configuration.allowedApps ? m_configuration.allowedApps() : std::set<QString>{};
    for (const QString &app : apps) {
        if (auto checked = ComputerPolicy::checkApp(app, allowed, apps); !checked)
            return fail(checked.error());
    }
    if (const DesktopCondition desktop = m_adapters.system->desktop(); desktop != DesktopCondition::available)
        return fail(ComputerError::unavailable(desktop));
    if (!m_adapters.ax->isTrusted())
        return fail(ComputerError::needsPermission(PermissionKind::accessibility));
    if (!m_adapters.input->canPost())
        return fail(ComputerError::needsPermission(PermissionKind::postEvents));

    std::sort(apps.begin(), apps.end());
    apps.erase(std::unique(apps.begin(), apps.end()), apps.end());
    const auto lease = m_leases.start(*taskId, std::move(apps), std::move(origins), m_adapters.clock->now(), &newLowerUUID);
    if (!lease)
        return fail(lease.error());
    send(BrokerEvent::LeaseChanged{m_leases.summary()});
    return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)},
                  {QStringLiteral("leaseId"), lease->leaseId},
                  {QStringLiteral("state"), rawValue(LeaseState::active)}};
}

ComputerResult<ComputerBroker::Result> ComputerBroker::leasePause(const Params &params)
{
    const auto taskId = leaseTaskId(params);
    if (!taskId)
        return fail(taskId.error());
    if (auto owned = m_leases.owned(*taskId, m_adapters.clock->now(), true); !owned)
        return fail(owned.error());
    m_leases.pause(m_adapters.clock->now());
    send(BrokerEvent::LeaseChanged{m_leases.summary()});
    return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)}, {QStringLiteral("state"), rawValue(LeaseState::paused)}};
}

ComputerResult<ComputerBroker::Result> ComputerBroker::leaseResume(const Params &params)
{
    const auto taskId = leaseTaskId(params);
    if (!taskId)
        return fail(taskId.error());
    if (auto owned = m_leases.owned(*taskId, m_adapters.clock->now(), false); !owned)
        return fail(owned.error());
    if (auto checked = resumeChecks(); !checked)
        return fail(checked.error());
    m_leases.resume(m_adapters.clock->now());
    send(BrokerEvent::LeaseChanged{m_leases.summary()});
    return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)}, {QStringLiteral("state"), rawValue(LeaseState::active)}};
}

ComputerResult<void> ComputerBroker::resumeChecks()
{
    if (const DesktopCondition desktop = m_adapters.system->desktop(); desktop != DesktopCondition::available)
        return fail(ComputerError::unavailable(desktop));
    if (!m_adapters.ax->isTrusted())
        return fail(ComputerError::needsPermission(PermissionKind::accessibility));
    if (!m_adapters.input->canPost())
        return fail(ComputerError::needsPermission(PermissionKind::postEvents));
    return {};
}

ComputerResult<ComputerBroker::Result> ComputerBroker::leaseEnd(const Params &params)
{
    const auto taskId = leaseTaskId(params);
    if (!taskId)
        return fail(taskId.error());
    if (auto reason = params.optionalString(QStringLiteral("reason"), 200); !reason)
        return fail(reason.error());
    if (auto owned = m_leases.owned(*taskId, m_adapters.clock->now(), false); !owned) {
        ComputerError error = owned.error();
        if (error.status() == ComputerStatus::stopped)
            error.fields.insert_or_assign(QStringLiteral("state"), "ended");
        return fail(std::move(error));
    }
    endLease(StopReason::leaseEnd);
    return Result{{QStringLiteral("status"), rawValue(ComputerStatus::done)}, {QStringLiteral("state"), "ended"}};
}

} // namespace marl
