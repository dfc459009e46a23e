/*
 * Switches start at login by handing the request to the LoginItem it is given.
 */
#include "Analytics/LaunchAtLogin.h"

#include "Autostart/AutostartLoginItem.h"
#include "Bundle/BundleInfo.h"
#include "Paths/AppPaths.h"

#include <QCoreApplication>

namespace marl::LaunchAtLogin {

Result<> set(bool enabled, LoginItem &item)
{
    return enabled ? item.registerItem() : item.unregisterItem();
}

LoginItem &applicationItem()
{
    // Built on the first call and then shared; applicationFilePath() needs the QCoreApplication to
    // exist by then.
    static AutostartLoginItem item = AutostartLoginItem::forApplication(AppPaths::current(), BundleInfo::main(),
                                                                        QCoreApplication::applicationFilePath());
    return item;
}

} // namespace marl::LaunchAtLogin
