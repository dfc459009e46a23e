/*
 * Finds installed code editors through desktop entries and starts one on a worktree folder.
 * installed builds the list, chosen picks one of it, and openWorktree resolves an identifier with
 * locate and launches it through open, or reveals the folder when no editor is given. Identifiers
 * come in two forms: those of the known table, and desktop-file ids, which idFor builds and bareId
 * strips for lookup.
 */
#include "WorkspaceInspector/WorkspaceEditors.h"

#include <algorithm>
#include <map>

#include <QFileInfo>

namespace marl::WorkspaceEditors {

const QList<Known> &known()
{
    // Table order decides the order of installed, and so which editor chosen falls back to. The
    // static list also keeps the pointers from knownFor valid. An empty desktopIds matches
    // nothing, so that editor is neither offered nor located.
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
    // The suffix is 8 characters long: foo.desktop becomes foo, the form in which entry ids are
    // compared here.
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

std::optional<DesktopEntries::Entry> entryWithId(const QString &id, const QStringList &folders)
{
    if (id.isEmpty())
        return std::nullopt;
    for (const DesktopEntries::Entry &entry : DesktopEntries::scan(folders))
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

} // namespace

std::optional<DesktopEntries::Entry> locate(const QString &editorId, const QStringList &folders)
{
    if (const Known *k = knownFor(editorId)) {
        for (const QString &desktopId : k->desktopIds)
            if (auto entry = entryWithId(desktopId, folders))
                return entry;
        // A known identifier is looked up through its desktopIds alone; it is not tried as an
        // entry id itself.
        return std::nullopt;
    }
    return entryWithId(bareId(editorId), folders);
}

QList<Editor> installed(const QString &preferred, const QStringList &folders)
{
    // One scan for every editor asked about: each lookup of its own would read every entry again.
    std::map<QString, DesktopEntries::Entry> entries;
    for (DesktopEntries::Entry &entry : DesktopEntries::scan(folders))
        entries.try_emplace(entry.id, std::move(entry));
    QList<Editor> editors;
    for (const Known &k : known()) {
        if (std::any_of(k.desktopIds.cbegin(), k.desktopIds.cend(), [&entries](const QString &id) { return entries.contains(id); }))
            editors.append(Editor{k.id, k.name});
    }
    if (preferred.isEmpty() || knownFor(preferred))
        return editors;
    // The identifier is kept as stored so that chosen can match it. For foo.desktop the lookup
    // uses foo, which also serves as the name when the entry has none.
    if (const auto entry = entries.find(bareId(preferred)); entry != entries.end())
        editors.append(Editor{preferred, entry->second.name.isEmpty() ? bareId(preferred) : entry->second.name});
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

bool open(const DesktopEntries::Entry &entry, const QString &folder, DetachedProgram::Ended ended)
{
    const std::optional<QStringList> command =
        DesktopEntries::commandLine(entry, DesktopEntries::takesFiles(entry) ? QStringList{folder} : QStringList{});
    if (!command || command->isEmpty())
        return false;
    QStringList arguments = *command;
    const QString program = arguments.takeFirst();
    // An Exec without a file field code takes no file (a terminal would run the folder as a
    // command): it starts in the folder instead.
    return DetachedProgram::start(program, arguments, folder, std::move(ended));
}

std::optional<QString> endedAtOnce(const QString &name, std::optional<int> exitCode, std::chrono::milliseconds ranFor)
{
    // An end without an exit code does not equal 0, so it counts as a failure. Code 1 after 3000
    // ms or exactly 10000 ms gives the sentence; after 10001 ms it gives none, and code 0 never
    // does.
    if (exitCode == 0 || ranFor > atOnce)
        return std::nullopt;
    return QStringLiteral("%1 closed as soon as it started.").arg(name.isEmpty() ? QStringLiteral("The editor") : name);
}

OpenResult openWorktree(const QString &folder, const std::optional<QString> &editorId,
                        const std::optional<DesktopEntries::Entry> &chosen, FolderRevealer &revealer,
                        const QStringList &folders, std::function<void(const QString &)> endedAtOnceSays)
{
    using Kind = OpenResult::Kind;
    if (!QFileInfo(folder).isDir())
        return {Kind::failed, folderUnavailable, false};
    if (!editorId) {
        if (!revealer.available() || !revealer.revealSelected(folder))
            return {Kind::failed, noFileManager, false};
        return {Kind::revealed, std::nullopt, false};
    }
    // An entry handed in by the caller wins over the lookup, which spares a scan of the folders.
    const std::optional<DesktopEntries::Entry> entry = chosen ? chosen : locate(*editorId, folders);
    if (!entry)
        return {Kind::failed, notInstalled, false};
    DetachedProgram::Ended ended;
    if (endedAtOnceSays) {
        // The name is copied into the callback because it can run after this function and its
        // entry are gone.
        ended = [name = entry->name, says = std::move(endedAtOnceSays)](std::optional<int> code, std::chrono::milliseconds ranFor) {
            if (const std::optional<QString> sentence = endedAtOnce(name, code, ranFor))
                says(*sentence);
        };
    }
    // The one failure with recordsFailure set: the earlier returns happen before a launch is
    // tried.
    if (!open(*entry, folder, std::move(ended)))
        return {Kind::failed, couldNotOpen, true};
    return {Kind::opened, std::nullopt, false};
}

} // namespace marl::WorkspaceEditors
