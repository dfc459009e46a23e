#pragma once

#include "Autostart/LoginItem.h"

#include <QString>

namespace marl {

class AppPaths;
class BundleInfo;

// A login item as an XDG autostart entry: <XDG config>/autostart/<bundle identifier>.desktop,
// written atomically when registered and removed when unregistered.
class AutostartLoginItem final : public LoginItem {
public:
    AutostartLoginItem(QString autostartFolder, QString identifier, QString name, QString executable);
    // The running application's item.
    static AutostartLoginItem forApplication(const AppPaths &paths, const BundleInfo &bundle, const QString &executable);

    bool isRegistered() const override;
    Result<> registerItem() override;
    Result<> unregisterItem() override;

    QString filePath() const;
    // The entry's text.
    QByteArray desktopEntry() const;
    // One argument of an Exec line: quoted, with the characters the entry format reserves escaped.
    static QString execArgument(const QString &argument);

private:
    QString m_folder;
    QString m_identifier;
    QString m_name;
    QString m_executable;
};

} // namespace marl
