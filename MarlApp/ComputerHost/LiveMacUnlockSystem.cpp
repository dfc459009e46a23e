#include "ComputerHost/LiveMacUnlockSystem.h"

#include "ComputerHost/LiveTaskDisplaySystem.h"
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
    parts.screens = std::make_unique<LiveTaskDisplaySystem>();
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

bool LiveMacUnlockSystem::displayOn() { return !m_parts.screens || m_parts.screens->displayOn(); }

void LiveMacUnlockSystem::declareUserActivity()
{
    if (m_parts.screens)
        m_parts.screens->declareUserActivity();
}

} // namespace marl
