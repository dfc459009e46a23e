#pragma once

#include "Connector/ConnectorSetupResult.h"
#include "Connector/ConnectorSetupStage.h"

#include <optional>
#include <variant>

namespace marl {

// What one output line of the set-up script stands for.
namespace ConnectorSetupEvents {

struct Progress {
    ConnectorSetupStage stage;
    bool operator==(const Progress &) const = default;
};
struct ApprovalRequired {
    std::optional<QString> code; // a normalised three-digit number
    std::optional<QString> ownerEmail;
    bool operator==(const ApprovalRequired &) const = default;
};
struct Finished {
    ConnectorSetupResult result;
    bool operator==(const Finished &) const = default;
};
struct Ignored {
    bool operator==(const Ignored &) const = default;
};

} // namespace ConnectorSetupEvents

using ConnectorSetupEvent = std::variant<ConnectorSetupEvents::Progress, ConnectorSetupEvents::ApprovalRequired,
                                         ConnectorSetupEvents::Finished, ConnectorSetupEvents::Ignored>;

} // namespace marl
