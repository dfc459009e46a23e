#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QString>

namespace marl {

// Registers the application as the desktop's handler of its URL scheme ("marl"), so the
// browser's redirect to "marl://auth-callback" starts a copy of the application with the address
// (which forwards it to the running copy): a desktop entry in <XDG data>/applications with
// "MimeType=x-scheme-handler/<scheme>;", made the default with xdg-mime where it exists.
class UrlSchemeHandler {
public:
    UrlSchemeHandler(QString applicationsFolder, QString identifier, QString name, QString executable, QString scheme);
    // The running application's handler of "marl".
    static UrlSchemeHandler forApplication(const QString &identifier, const QString &name, const QString &executable);

    QString filePath() const;
    QByteArray desktopEntry() const;
    // Writes the entry (only when its text changed) and, with `makeDefault`, asks xdg-mime to
    // make it the scheme's default handler.
    Result<> install(bool makeDefault = true) const;

private:
    QString m_folder;
    QString m_identifier;
    QString m_name;
    QString m_executable;
    QString m_scheme;
};

} // namespace marl
