#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Installed desktop applications, found by their identifier through the XDG desktop entries
// ("<identifier>.desktop" in the applications folders of the data folders).
namespace marl::DesktopEntries {

// The applications folders, most important first ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
QStringList applicationFolders();

// The application's install folder when its entry names one ("Path="), else the entry file itself;
// nothing when no entry has that identifier or the entry is hidden.
std::optional<QString> applicationFor(const QString &identifier, const QStringList &folders = applicationFolders());

} // namespace marl::DesktopEntries
