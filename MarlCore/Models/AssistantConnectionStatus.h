#pragma once

#include "Models/AssistantProvider.h"
#include "Models/MacSession.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace marl {

// One assistant's sessions on this Mac, condensed for the assistants area.
struct AssistantConnectionStatus {
    struct ViewOnly {
        int sessions = 0;
        bool operator==(const ViewOnly &) const = default;
    };
    struct Connected {
        int sessions = 0;
        int working = 0;
        bool operator==(const Connected &) const = default;
    };
    struct Offline {
        bool operator==(const Offline &) const = default;
    };
    struct NotConnected {
        bool operator==(const NotConnected &) const = default;
    };
    using Case = std::variant<ViewOnly, Connected, Offline, NotConnected>;

    Case value = NotConnected{};

    AssistantConnectionStatus() = default;
    AssistantConnectionStatus(Case c) : value(c) {}
    AssistantConnectionStatus(AssistantProvider provider, const std::optional<QString> &deviceId,
                              const QList<MacSession> &sessions, bool connectorConnected);

    QString label() const;
    QString detail() const;
    bool hasVisibleSessions() const;
    bool hasConnectedSessions() const;
    bool isWorking() const;

    bool operator==(const AssistantConnectionStatus &) const = default;
};

} // namespace marl
