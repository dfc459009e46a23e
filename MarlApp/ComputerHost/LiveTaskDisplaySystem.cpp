#include "ComputerHost/LiveTaskDisplaySystem.h"

#include "Adapters/DesktopState.h"
#include "Adapters/Linux/LiveSystemState.h"
#include "Adapters/Linux/MRLTaskDisplay.h"
#include "Adapters/Linux/X11Windows.h"
#include "AwakeShared/SystemPowerRegistry.h"
#include "Display/LinuxDisplayControl.h"

namespace marl {

LiveTaskDisplaySystem::LiveTaskDisplaySystem(QDBusConnection logind, std::unique_ptr<DisplayControl> wake)
    : m_logind(std::move(logind)), m_wake(std::move(wake))
{
    if (!m_wake)
        m_wake = LinuxDisplayControl::forSession();
}

LiveTaskDisplaySystem::~LiveTaskDisplaySystem() = default;

namespace {

class VirtualDisplay final : public TaskDisplayHandle {
public:
    explicit VirtualDisplay(std::unique_ptr<MRLTaskDisplay> display) : m_display(std::move(display)) {}
    void invalidate() override { m_display->invalidate(); }

private:
    std::unique_ptr<MRLTaskDisplay> m_display;
};

} // namespace

bool LiveTaskDisplaySystem::displayOn()
{
    const bool lidClosed = SystemPowerRegistry::boolean(QStringLiteral("LidClosed"), m_logind).value_or(false);
    std::vector<DesktopState::Display> screens;
    if (const auto x11 = X11Windows::desktop())
        screens = LiveSystemState::displays(*x11);
    return DesktopState::displayOn(lidClosed, screens);
}

void LiveTaskDisplaySystem::declareUserActivity()
{
    if (m_wake)
        m_wake->wake();
}

Result<std::unique_ptr<TaskDisplayHandle>> LiveTaskDisplaySystem::createVirtualDisplay()
{
    auto created = MRLTaskDisplay::createWithError();
    if (!created)
        return failUser(created.error());
    return std::make_unique<VirtualDisplay>(std::move(*created));
}

} // namespace marl
