#pragma once

#include <QString>
#include <QStringList>

namespace marl {

// Opens a file manager window on a folder. Only an existing absolute folder is revealed: the path
// comes from the service, so it is never handed to a generic opener that could launch a file.
class FolderRevealer
{
public:
    virtual ~FolderRevealer() = default;
    // Whether the folder was handed to the file manager.
    virtual bool reveal(const QString &folder) = 0;
    // Whether a file manager answers at all; asks the desktop, so callers keep the answer.
    virtual bool available() const { return true; }
    // Opens the file manager with these files selected; false when it was not asked (no file
    // manager that selects items, or a path that is not an existing regular file).
    virtual bool revealItems(const QStringList &files);
    // Opens the folder's parent with the folder itself selected; by default the folder is opened.
    virtual bool revealSelected(const QString &folder) { return reveal(folder); }

    // True for an absolute path naming an existing folder.
    static bool revealable(const QString &folder);
    // True when every path is an absolute path naming an existing regular file (and there is one).
    static bool itemsRevealable(const QStringList &files);

    // The desktop's file manager unless a test installed another.
    static FolderRevealer &shared();
    static void use(FolderRevealer *revealer);
};

// The freedesktop file manager interface on the session bus (ShowFolders, ShowItems).
class FileManagerRevealer : public FolderRevealer
{
public:
    bool reveal(const QString &folder) override;
    // The interface's name is owned on the session bus, or the bus can start its owner.
    bool available() const override;
    bool revealItems(const QStringList &files) override;
    bool revealSelected(const QString &folder) override;
};

} // namespace marl
