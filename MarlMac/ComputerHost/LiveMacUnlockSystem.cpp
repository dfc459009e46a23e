#include "ComputerHost/LiveMacUnlockSystem.h"

#include "Display/LinuxDisplayControl.h"
#include "Power/LogindLidSensor.h"
#include "Runtime/Clock.h"
#include "Unlock/DisplayHold.h"
#include "Unlock/LogindSessionLocker.h"
#include "Unlock/PamPasswordCheck.h"
#include "Unlock/ScreenSaverDisplayHold.h"

#include <pwd.h>
#include <unistd.h>

namespace marl {

LiveMacUnlockSystem::LiveMacUnlockSystem(Parts parts) : m_parts(std::move(parts)) {}

LiveMacUnlockSystem::~LiveMacUnlockSystem() = default;

QString LiveMacUnlockSystem::loginName()
{
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

std::unique_ptr<LiveMacUnlockSystem> LiveMacUnlockSystem::forSession()
{
    Parts parts;
    parts.locker = std::make_unique<LogindSessionLocker>(QDBusConnection::systemBus());
    parts.display = std::make_unique<ScreenSaverDisplayHold>(QDBusConnection::sessionBus());
    parts.password = std::make_shared<PamPasswordCheck>();
    parts.displays = LinuxDisplayControl::forSession();
    parts.lid = std::make_unique<LogindLidSensor>(QDBusConnection::systemBus(), Clock::system());
    parts.user = loginName();
    return std::make_unique<LiveMacUnlockSystem>(std::move(parts));
}

bool LiveMacUnlockSystem::requestLock() { return m_parts.locker->lock(); }

bool LiveMacUnlockSystem::requestUnlock() { return m_parts.locker->unlock(); }

bool LiveMacUnlockSystem::isLocked() { return m_parts.locker->isLocked(); }

std::optional<quint32> LiveMacUnlockSystem::holdDisplayAwake() { return m_parts.display->hold(holdReason); }

void LiveMacUnlockSystem::allowDisplaySleep(quint32 cookie) { m_parts.display->release(cookie); }

bool LiveMacUnlockSystem::verify(const QString &password)
{
    // The check is shared so that a worker still running it keeps it alive.
    const std::shared_ptr<PasswordCheck> check = m_parts.password;
    return check->verify(m_parts.user, password);
}

bool LiveMacUnlockSystem::displayOn()
{
    if (!m_parts.displays)
        return true;
    const QList<DisplayInfo> displays = m_parts.displays->onlineDisplays();
    // Without readable connectors (a virtual machine, a nested X server) nothing says the
    // screen is off.
    if (displays.isEmpty())
        return true;
    const bool lidClosed = m_parts.lid && m_parts.lid->read().closed.value_or(false);
    for (const DisplayInfo &display : displays) {
        if (!display.asleep && !(lidClosed && display.builtIn))
            return true;
    }
    return false;
}

void LiveMacUnlockSystem::declareUserActivity()
{
    if (m_parts.displays)
        m_parts.displays->wake();
}

} // namespace marl
