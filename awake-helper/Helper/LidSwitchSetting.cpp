#include "Helper/LidSwitchSetting.h"

#include "Helper/HelperLog.h"

#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>

#include <csignal>

namespace marl {

LidSwitchSetting::LidSwitchSetting(QDBusConnection bus, QString folder, QString name, int timeoutMs)
    : m_bus(std::move(bus)), m_folder(std::move(folder)), m_name(std::move(name)), m_timeoutMs(timeoutMs)
{
}

QString LidSwitchSetting::fileName(const AwakeHelperIdentity &identity)
{
    // From the state folder's name: "marl" for production, "marl-dev" for development.
    const QString state = QFileInfo(identity.stateFolder).fileName();
    return QStringLiteral("50-%1-lid-switch.conf").arg(state.isEmpty() ? QStringLiteral("marl") : state);
}

QString LidSwitchSetting::path() const
{
    return QDir(m_folder).filePath(m_name);
}

QByteArray LidSwitchSetting::text()
{
    return "# Placed by Marl's keep-awake helper while a lid-closed hold runs, and taken away after it:\n"
           "# logind honours the helper's lid-switch lock only with this.\n"
           "[Login]\n"
           "LidSwitchIgnoreInhibited=no\n";
}

HelperResult<> LidSwitchSetting::place()
{
    const QString failed = QStringLiteral("The system's lid-switch setting could not be changed.");
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcAwakeHelper).noquote() << "no folder" << m_folder;
        return helperFailure(failed);
    }
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(text()) != text().size()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        || !file.commit()) {
        qCWarning(lcAwakeHelper).noquote() << "could not write" << path() << ":" << file.errorString();
        return helperFailure(failed);
    }
    if (auto told = reload(); !told) {
        if (!QFile::remove(path()))
            qCWarning(lcAwakeHelper).noquote() << "could not remove" << path();
        // A call that failed on its way back may still have reached logind: tell it once more.
        (void)reload();
        return told;
    }
    return {};
}

HelperResult<> LidSwitchSetting::remove()
{
    if (!QFileInfo::exists(path()))
        return {};
    if (!QFile::remove(path())) {
        qCWarning(lcAwakeHelper).noquote() << "could not remove" << path();
        return helperFailure(QStringLiteral("The system's lid-switch setting could not be restored."));
    }
    return reload();
}

HelperResult<> LidSwitchSetting::reload()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                       QStringLiteral("/org/freedesktop/systemd1"),
                                                       QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                       QStringLiteral("KillUnit"));
    call << QStringLiteral("systemd-logind.service") << QStringLiteral("main") << qint32(SIGHUP);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcAwakeHelper).noquote() << "logind was not told to read its settings:" << reply.errorMessage();
        return helperFailure(QStringLiteral("The system's power manager could not be told of the lid-switch setting."));
    }
    return {};
}

} // namespace marl
