#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Installed desktop applications, found by their identifier through the XDG desktop entries
// ("<identifier>.desktop" in the applications folders of the data folders).
namespace marl::DesktopEntries {

// The applications folders, most important first ($XDG_DATA_HOME, then $XDG_DATA_DIRS), with the
// user's and the system's flatpak exports after them.
QStringList applicationFolders();

// The application's install folder when its entry names one ("Path="), else the entry file itself;
// nothing when no entry has that identifier or the entry is hidden.
std::optional<QString> applicationFor(const QString &identifier, const QStringList &folders = applicationFolders());

// The main group of one entry file, as far as applications are concerned. Text that is not UTF-8
// or too long reads as absent.
struct Entry {
    QString id;   // the desktop-file id without ".desktop" ("kde/foo.desktop" is "kde-foo")
    QString path; // the entry file
    QString type;
    QString name;         // localised for the current locale where the entry has it
    QString unlocalisedName;
    QString genericName;
    QString exec;
    QString tryExec;
    QString workingDirectory; // Path=
    QString icon;
    QString startupWMClass;
    QStringList mimeTypes;
    QStringList categories;
    bool noDisplay = false;
    bool hidden = false;
    bool terminal = false;
    bool dbusActivatable = false;
};

// Reads one entry file; nothing when it has no [Desktop Entry] group or cannot be read (it is not a
// regular file, or is larger than an entry ever is).
std::optional<Entry> read(const QString &path, const QString &id);

// The entry files ("*.desktop") of one applications folder as paths relative to it, sorted, from
// at most `depth` levels of folders: the walk goes no deeper (a link to the home folder or the
// root in an applications folder is looked into that far only), and each folder is walked once
// however many links lead to it.
QStringList entryFiles(const QString &root, int depth = 3);
// The folders that walk looks into, relative to the root (which is ""), sorted.
QStringList entryFolders(const QString &root, int depth = 3);

// Every application entry of the folders, the first of an id winning (a hidden or no-display
// entry hides the id's later ones too, so those ids are left out). Entries are looked for at most
// `depth` folders deep; the result is in folder order.
std::vector<Entry> scan(const QStringList &folders = applicationFolders(), int depth = 3);

// The command line of an entry's Exec with its field codes replaced: %f/%u by the first of
// `arguments`, %F/%U by all of them, %i, %c and %k from the entry, %% by "%"; the rest dropped. Each
// argument stays one argument, never shell text. Nothing when the Exec does not parse (unbalanced
// quotes, a bad escape, a field code inside quotes, an empty program).
std::optional<QStringList> commandLine(const Entry &entry, const QStringList &arguments = {});

// The Exec names a field code for files or URLs (%f, %F, %u, %U); without one, commandLine adds
// the arguments at its end.
bool takesFiles(const Entry &entry);

// The program an entry runs (its TryExec, else the first word of its Exec), as a bare name.
QString programName(const Entry &entry);

// The id of the application the user chose for a MIME type (mimeapps.list of the config and data
// folders), else the first installed entry that declares the type; nothing when none.
std::optional<QString> defaultFor(const QString &mimeType, const QStringList &folders = applicationFolders());
// The mimeapps.list files defaultFor reads, most important first, present or not.
QStringList mimeAppsFiles(const QStringList &folders = applicationFolders());

} // namespace marl::DesktopEntries
