#pragma once

#include "Models/AssistantProvider.h"
#include "Models/ConnectorIntegrationSetup.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace marl {

// Whether the connector has added the application's tools to one assistant.
struct AssistantToolsStatus {
    struct Failed {
        QString message; // the sentence to show
        bool operator==(const Failed &) const = default;
    };
    struct Installed {
        bool operator==(const Installed &) const = default;
    };
    struct Ready {
        bool operator==(const Ready &) const = default;
    };
    struct RestartOpenSessions {
        bool operator==(const RestartOpenSessions &) const = default;
    };
    struct Loading {
        bool operator==(const Loading &) const = default;
    };
    struct NotInstalled {
        bool operator==(const NotInstalled &) const = default;
    };
    using State = std::variant<Failed, Installed, Ready, RestartOpenSessions, Loading, NotInstalled>;

    AssistantProvider provider = AssistantProvider::claude;
    State state = NotInstalled{};

    AssistantProvider id() const { return provider; }
    QString appName() const { return displayName(provider); }

    // One row for Claude Code, then one for Codex; the last entry for an assistant decides.
    static QList<AssistantToolsStatus> rows(const std::optional<QList<ConnectorIntegrationSetup>> &entries,
                                            const QSet<AssistantProvider> &installed);
    static State stateOf(const ConnectorIntegrationSetup &entry, AssistantProvider provider, bool installed);

    bool operator==(const AssistantToolsStatus &) const = default;
};

} // namespace marl
