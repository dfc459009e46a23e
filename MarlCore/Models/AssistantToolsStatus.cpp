#include "Models/AssistantToolsStatus.h"

#include "Runtime/Text.h"

namespace marl {

AssistantToolsStatus::State AssistantToolsStatus::stateOf(const ConnectorIntegrationSetup &entry,
                                                        AssistantProvider provider, bool installed)
{
    const auto yes = [](const std::optional<bool> &b) { return b.value_or(false); };
    if (yes(entry.configured)) {
        if (yes(entry.liveVerified))
            return Ready{};
        if (provider == AssistantProvider::claude)
            return yes(entry.changed) ? State(RestartOpenSessions{}) : State(Ready{});
        if (provider == AssistantProvider::codex && yes(entry.needsReload))
            return entry.error ? State(RestartOpenSessions{}) : State(Loading{});
        return Ready{};
    }
    if (!installed)
        return NotInstalled{};
    const QString error = text::trimmed(entry.error.value_or(QString()));
    if (error.isEmpty())
        return Failed{QStringLiteral("Marl could not add its tools. Try again.")};
    if (error.contains(u"could not be found"))
        return Failed{QStringLiteral("Marl could not find ") + displayName(provider) + QStringLiteral(". Try again.")};
    return Failed{error};
}

QList<AssistantToolsStatus> AssistantToolsStatus::rows(const std::optional<QList<ConnectorIntegrationSetup>> &entries,
                                                       const QSet<AssistantProvider> &installed)
{
    QList<AssistantToolsStatus> rows;
    for (const AssistantProvider provider : {AssistantProvider::claude, AssistantProvider::codex}) {
        const bool isInstalled = installed.contains(provider);
        const ConnectorIntegrationSetup *last = nullptr;
        if (entries) {
            for (auto it = entries->crbegin(); it != entries->crend(); ++it) {
                if (it->provider == rawValue(provider)) {
                    last = &*it;
                    break;
                }
            }
        }
        State s = last ? stateOf(*last, provider, isInstalled)
                       : (isInstalled ? State(Installed{}) : State(NotInstalled{}));
        rows.append(AssistantToolsStatus{provider, std::move(s)});
    }
    return rows;
}

} // namespace marl
