#include "WorkspaceInspector/WorkspaceEditors.h"

#include <QFileInfo>
#include <QProcess>

namespace marl::WorkspaceEditors {

const QList<Known> &known()
{
    static const QList<Known> table{
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("Cursor"), {QStringLiteral("cursor")}},
        {QStringLiteral("com.microsoft.VSCode"),
         QStringLiteral("Visual Studio Code"),
         {QStringLiteral("code"), QStringLiteral("com.visualstudio.code")}},
        {QStringLiteral("com.apple.dt.Xcode"), QStringLiteral("Xcode"), {}},
    };
    return table;
}

namespace {

QString bareId(QString id)
{
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

std::optional<DesktopEntries::Entry> entryWithId(const QString &id, const std::vector<DesktopEntries::Entry> &entries)
{
    if (id.isEmpty())
        return std::nullopt;
    for (const DesktopEntries::Entry &entry : entries)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

const Known *knownFor(const QString &id)
{
    for (const Known &k : known())
        if (k.id == id)
            return &k;
    return nullptr;
}

std::optional<DesktopEntries::Entry> locateIn(const QString &editorId, const std::vector<DesktopEntries::Entry> &entries)
{
    if (const Known *k = knownFor(editorId)) {
        for (const QString &desktopId : k->desktopIds)
            if (auto entry = entryWithId(desktopId, entries))
                return entry;
        return std::nullopt;
    }
    return entryWithId(bareId(editorId), entries);
}

} // namespace

std::optional<DesktopEntries::Entry> locate(const QString &editorId, const QStringList &folders)
{
    return locateIn(editorId, DesktopEntries::scan(folders));
}

QList<Editor> installed(const QString &preferred, const QStringList &folders)
{
    // One reading of the folders for every editor asked about.
    const std::vector<DesktopEntries::Entry> entries = DesktopEntries::scan(folders);
    QList<Editor> editors;
    for (const Known &k : known())
        if (locateIn(k.id, entries))
            editors.append(Editor{k.id, k.name});
    if (preferred.isEmpty() || knownFor(preferred))
        return editors;
    if (const auto entry = locateIn(preferred, entries))
        editors.append(Editor{preferred, entry->name.isEmpty() ? bareId(preferred) : entry->name});
    return editors;
}

std::optional<Editor> chosen(const QList<Editor> &editors, const QString &preferred)
{
    for (const Editor &e : editors)
        if (e.id == preferred)
            return e;
    if (editors.isEmpty())
        return std::nullopt;
    return editors.first();
}

QString menuLabel(const std::optional<Editor> &editor)
{
    return editor ? QStringLiteral("Open in ") + editor->name : showInFiles;
}

QString idFor(const DesktopEntries::Entry &entry) { return entry.id + QStringLiteral(".desktop"); }

bool open(const DesktopEntries::Entry &entry, const QString &folder)
{
    const std::optional<QStringList> command = DesktopEntries::commandLine(entry, {folder});
    if (!command || command->isEmpty())
        return false;
    QStringList arguments = *command;
    const QString program = arguments.takeFirst();
    // An Exec without a file field code still gets the folder, as its last argument.
    if (!arguments.contains(folder))
        arguments.append(folder);
    return QProcess::startDetached(program, arguments);
}

OpenResult openWorktree(const QString &folder, const std::optional<QString> &editorId,
                        const std::optional<DesktopEntries::Entry> &chosen, FolderRevealer &revealer,
                        const QStringList &folders)
{
    using Kind = OpenResult::Kind;
    if (!QFileInfo(folder).isDir())
        return {Kind::failed, folderUnavailable, false};
    if (!editorId) {
        if (!revealer.available() || !revealer.revealSelected(folder))
            return {Kind::failed, noFileManager, false};
        return {Kind::revealed, std::nullopt, false};
    }
    const std::optional<DesktopEntries::Entry> entry = chosen ? chosen : locate(*editorId, folders);
    if (!entry)
        return {Kind::failed, notInstalled, false};
    if (!open(*entry, folder))
        return {Kind::failed, couldNotOpen, true};
    return {Kind::opened, std::nullopt, false};
}

} // namespace marl::WorkspaceEditors
