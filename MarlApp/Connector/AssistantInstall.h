#pragma once

#include "Models/AssistantProvider.h"

#include <QString>

#include <map>
#include <optional>

namespace marl {

// One coding assistant as found on this computer.
struct AssistantInstall {
    AssistantProvider provider = AssistantProvider::claude;
    std::optional<QString> executable; // absolute path of the tool to start
    std::optional<QString> desktopApp; // the first installed desktop application of this assistant
    std::optional<QString> bundledIn;  // the application whose files hold the executable, as shown to people

    bool operator==(const AssistantInstall &) const = default;
};

using AssistantInstalls = std::map<AssistantProvider, AssistantInstall>;

} // namespace marl
