#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace marl {

// Registers the application as the desktop's handler of its URL scheme ("marl"), so the
// browser's redirect to "marl://auth-callback" starts a copy of the application with the address
// (which forwards it to the running copy): a desktop entry in <XDG data>/applications with
// "MimeType=x-scheme-handler/<scheme>;", made the default with xdg-mime where it exists.
//
// An installed package brings the same entry (same file name) in a system folder. The user's
// folder is read first and its entry is hidden from menus, so a per-user copy would hide the
// packaged application: where a system entry already runs this executable for the scheme, none is
// written, and one this class wrote before is taken back.
class UrlSchemeHandler {
public:
    UrlSchemeHandler(QString applicationsFolder, QString identifier, QString name, QString executable, QString scheme,
                     QStringList systemFolders = {});
    // The running application's handler of "marl".
    static UrlSchemeHandler forApplication(const QString &identifier, const QString &name, const QString &executable);

    QString filePath() const;
    QByteArray desktopEntry() const;
    // The first system entry of our file name runs this executable for the scheme.
    bool systemEntryHandlesScheme() const;
    // Writes the entry (only when its text changed) unless a system entry serves, and, with
    // `makeDefault`, asks xdg-mime to make the entry the scheme's default handler.
    Result<> install(bool makeDefault = true) const;

private:
    QString m_folder;
    QString m_identifier;
    QString m_name;
    QString m_executable;
    QString m_scheme;
    QStringList m_systemFolders;
};

} // namespace marl
