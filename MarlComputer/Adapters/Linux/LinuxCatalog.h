#pragma once

#include "Adapters/ComputerPolicy.h"
#include "Apps/DesktopEntries.h"

#include <QStringList>

#include <optional>

namespace marl::LinuxCatalog {

// The installed applications are the desktop entries: the id is the desktop-file id, the name
// the entry's (localised) Name, a browser handles both http and https, and each entry's roles
// say which designed application it stands for (the file manager, the default browser, mail
// clients (mailto), chat clients (InstantMessaging, Chat), terminals (TerminalEmulator),
// settings (Settings), keyrings (Security) and code editors (IDE)).
std::optional<ComputerPolicy::CatalogApp> describe(const DesktopEntries::Entry &entry);
// Whether the entry's program runs the code it is given (interpreter shells, IDEs, code editors):
// every input to it needs approval, as a terminal's does.
bool runsCode(const DesktopEntries::Entry &entry);

struct Environment {
    QStringList folders = DesktopEntries::applicationFolders();
    // The file manager's id (the owner of org.freedesktop.FileManager1, else the inode/directory
    // default) and the default browser's (x-scheme-handler/https); looked up when not given.
    std::optional<QString> fileManager;
    std::optional<QString> defaultBrowser;
    bool lookUpDefaults = true;
};
std::vector<ComputerPolicy::CatalogApp> discover(const std::vector<QString> &queries, const std::vector<QUrl> &registered,
                                                 const Environment &environment = {});

// Makes the desktop entries the computer-control catalog, and builds the first catalog on a
// worker thread so that no reader waits for the scan. The catalog is built again only when an
// applications folder, a mimeapps list or the file manager's bus name changes; calling this
// again while it is installed does nothing.
void install();

// The desktop-file id of the application a process runs: the entry it was launched from
// (GIO_LAUNCHED_DESKTOP_FILE), its systemd scope, its windows' WM_CLASS against the entries'
// StartupWMClass, id or program, or its executable against the entries' programs.
std::optional<QString> appIdOfProcess(qint64 pid, const QStringList &wmClass = {});
// Whether a window of this class is the application's own by its entry's StartupWMClass: one
// process may show several applications (LibreOffice's Calc beside its Writer).
bool isWindowClassOf(const QString &appId, const QStringList &wmClass);
// The application whose entry's StartupWMClass a window of this class is (the first by id).
std::optional<QString> appOfWindowClass(const QStringList &wmClass);
// The same from a systemd unit name ("app-gnome-org.gnome.Nautilus-1234.scope").
std::optional<QString> appIdOfUnit(const QString &unit, const std::function<bool(const QString &)> &known);

// The file manager's id, as the catalog's discovery finds it.
std::optional<QString> fileManagerId(const QStringList &folders = DesktopEntries::applicationFolders());

} // namespace marl::LinuxCatalog
