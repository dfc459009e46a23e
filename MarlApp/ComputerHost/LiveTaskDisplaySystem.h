#pragma once

#include "ComputerHost/TaskDisplay.h"
#include "Display/DisplayControl.h"

#include <QDBusConnection>

#include <memory>

namespace marl {

// The desktop's displays for a task: on when RandR lists an awake output (DPMS on) that is not the
// built-in panel while logind reports the lid closed (unknown counts as open); woken through DPMS
// and the screen saver's SimulateUserActivity. A virtual display is MRLTaskDisplay's, which no
// Linux desktop can make: that step fails with its sentence, which the user is shown.
class LiveTaskDisplaySystem final : public TaskDisplaySystem {
public:
    // logind on the system bus; `wake` defaults to the session's display control.
    explicit LiveTaskDisplaySystem(QDBusConnection logind = QDBusConnection::systemBus(),
                                   std::unique_ptr<DisplayControl> wake = nullptr);
    ~LiveTaskDisplaySystem() override;

    bool displayOn() override;
    void declareUserActivity() override;
    Result<std::unique_ptr<TaskDisplayHandle>> createVirtualDisplay() override;

private:
    QDBusConnection m_logind;
    std::unique_ptr<DisplayControl> m_wake;
};

} // namespace marl
