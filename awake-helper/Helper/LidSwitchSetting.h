#pragma once

#include "Helper/HelperCommandError.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

namespace marl {

// logind's lid-switch setting (LidSwitchIgnoreInhibited=no), without which logind ignores the
// helper's lid-switch lock. It changes the lid for every program, so it lies in a runtime folder
// only while a hold needs it; logind reads its settings again on SIGHUP, which systemd's manager
// sends to its main process (restarting logind would end the user's session).
class LidSwitchSetting {
public:
    LidSwitchSetting(QDBusConnection bus, QString folder, int timeoutMs = 20000);

    QString path() const;
    // Writes the setting and tells logind.
    HelperResult<> place();
    // Takes the setting away and tells logind; nothing to do when it is not there.
    HelperResult<> remove();

    static QString fileName() { return QStringLiteral("50-marl-lid-switch.conf"); }
    static QString defaultFolder() { return QStringLiteral("/run/systemd/logind.conf.d"); }
    static QByteArray text();

private:
    HelperResult<> reload();

    QDBusConnection m_bus;
    QString m_folder;
    int m_timeoutMs;
};

} // namespace marl
