#pragma once

#include "Runtime/Waker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

// The desktop's own settings pages and the computer's name as the desktop shows it.
class SystemSettingsPages
{
public:
    virtual ~SystemSettingsPages() = default;
    // Opens the desktop's notification settings; false when no page could be started.
    virtual bool openNotificationSettings() = 0;
    // The desktop has notification settings this can open.
    virtual bool hasNotificationSettings() const = 0;
    // The computer's pretty name, else its kernel host name; none when neither is known. The bus
    // is asked without waiting on the thread.
    virtual QCoro::Task<std::optional<QString>> computerName() const = 0;

    // The program and arguments that open the notification settings of the desktop named by
    // XDG_CURRENT_DESKTOP (a colon-separated list); empty for a desktop without a known page.
    static QStringList notificationSettingsCommand(const QString &currentDesktop);

    // The desktop's pages unless a test installed others.
    static SystemSettingsPages &shared();
    static void use(SystemSettingsPages *pages);
};

// org.freedesktop.hostname1 on the system bus, the kernel's host name, and the desktops' own
// settings programs started detached.
class DesktopSystemSettingsPages final : public SystemSettingsPages
{
public:
    bool openNotificationSettings() override;
    bool hasNotificationSettings() const override;
    QCoro::Task<std::optional<QString>> computerName() const override;
};

class FakeSystemSettingsPages final : public SystemSettingsPages
{
public:
    bool openNotificationSettings() override
    {
        ++notificationOpens;
        return opens;
    }
    bool hasNotificationSettings() const override { return has; }
    QCoro::Task<std::optional<QString>> computerName() const override
    {
        ++nameReads;
        if (const std::shared_ptr<Waker> held = holdName; held && !held->isDone())
            co_await wait(held);
        co_return name;
    }
    // While set and not fired, the name's read waits.
    std::shared_ptr<Waker> holdName;
    mutable int nameReads = 0;
    int notificationOpens = 0;
    bool opens = true;
    bool has = true;
    std::optional<QString> name;
};

} // namespace marl
