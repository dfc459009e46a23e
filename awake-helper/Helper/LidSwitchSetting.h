#pragma once

#include "AwakeShared/AwakeHelperIdentity.h"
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
    // `name` is the file's in `folder`, one per helper identity (fileName()).
    LidSwitchSetting(QDBusConnection bus, QString folder, QString name, int timeoutMs = 20000);

    QString path() const;
    // Writes the setting and tells logind; a setting logind could not be told of is taken away
    // again, since its next reload would otherwise turn it on with no hold running.
    HelperResult<> place();
    // Takes the setting away and tells logind; nothing to do when it is not there.
    HelperResult<> remove();

    // The production and the development helper each place and take away only their own file, so
    // one starting or stopping never ends the other's hold. The production name is the one
    // installs already know (the package's scripts name it too).
    static QString fileName(const AwakeHelperIdentity &identity);
    static QString defaultFolder() { return QStringLiteral("/run/systemd/logind.conf.d"); }
    static QByteArray text();

private:
    HelperResult<> reload();

    QDBusConnection m_bus;
    QString m_folder;
    QString m_name;
    int m_timeoutMs;
};

} // namespace marl
