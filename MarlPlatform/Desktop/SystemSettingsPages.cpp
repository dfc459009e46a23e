#include "Desktop/SystemSettingsPages.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusReply>
#include <QHostInfo>
#include <QProcess>
#include <QStandardPaths>

#include <QCoroDBusPendingCall>

namespace marl {

namespace {

SystemSettingsPages *installed = nullptr;

} // namespace

QStringList SystemSettingsPages::notificationSettingsCommand(const QString &currentDesktop)
{
    for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString desktop = name.trimmed().toUpper();
        if (desktop == QLatin1String("GNOME") || desktop == QLatin1String("UNITY") || desktop == QLatin1String("BUDGIE"))
            return {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")};
        if (desktop == QLatin1String("KDE"))
            return {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")};
    }
    return {};
}

SystemSettingsPages &SystemSettingsPages::shared()
{
    static DesktopSystemSettingsPages desktop;
    return installed ? *installed : desktop;
}

void SystemSettingsPages::use(SystemSettingsPages *pages)
{
    installed = pages;
}

bool DesktopSystemSettingsPages::hasNotificationSettings() const
{
    const QStringList command = notificationSettingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    return !command.isEmpty() && !QStandardPaths::findExecutable(command.first()).isEmpty();
}

bool DesktopSystemSettingsPages::openNotificationSettings()
{
    QStringList command = notificationSettingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (command.isEmpty())
        return false;
    const QString program = QStandardPaths::findExecutable(command.takeFirst());
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, command);
}

QCoro::Task<std::optional<QString>> DesktopSystemSettingsPages::computerName() const
{
    // One property read with a short limit: the name is a label, not worth a wait.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
        const QDBusMessage reply = co_await bus.asyncCall(get, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QString pretty = reply.arguments().first().value<QDBusVariant>().variant().toString().trimmed();
            if (!pretty.isEmpty())
                co_return pretty;
        }
    }
    const QString kernel = QHostInfo::localHostName().trimmed();
    if (!kernel.isEmpty())
        co_return kernel;
    co_return std::nullopt;
}

} // namespace marl
