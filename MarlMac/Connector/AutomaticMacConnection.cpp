#include "Connector/AutomaticMacConnection.h"

namespace marl {

using namespace AutomaticMacConnectionStates;

bool AutomaticMacConnection::begin(const std::optional<QString> &deviceID, const QDateTime &now)
{
    if (std::holds_alternative<Ready>(m_state)) {
        m_state = Starting{};
        return true;
    }
    if (const auto *waiting = std::get_if<WaitingForPreviousApp>(&m_state)) {
        if (!waiting->deviceID || (deviceID && *deviceID == *waiting->deviceID)) {
            if (now >= waiting->until) {
                m_state = Starting{};
                return true;
            }
            return false;
        }
        m_state = Finished{};
        return false;
    }
    return false;
}

} // namespace marl
