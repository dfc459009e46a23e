#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace marl {

// The desktop's own settings pages and the computer's name as the desktop shows it.
class SystemSettingsPages
{
public:
    virtual ~SystemSettingsPages() = default;
    // Opens the desktop's notification settings; false when no page could be started.
    virtual bool openNotificationSettings() = 0;
    // The computer's pretty name, else its kernel host name; none when neither is known.
    virtual std::optional<QString> computerName() const = 0;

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
    std::optional<QString> computerName() const override;
};

class FakeSystemSettingsPages final : public SystemSettingsPages
{
public:
    bool openNotificationSettings() override
    {
        ++notificationOpens;
        return opens;
    }
    std::optional<QString> computerName() const override { return name; }
    int notificationOpens = 0;
    bool opens = true;
    std::optional<QString> name;
};

} // namespace marl
