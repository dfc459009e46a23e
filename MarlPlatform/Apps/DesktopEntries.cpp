#include "Apps/DesktopEntries.h"

#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <map>
#include <set>
#include <sys/stat.h>

namespace marl::DesktopEntries {

namespace {

constexpr qint64 maxEntryBytes = 256 * 1024;
constexpr qsizetype maxValueLength = 4096;

// Value-level escapes of the entry format: \s \n \t \r \\ (a list also has \;).
QString unescape(const QString &value, bool list)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        case ';':
            if (list)
                out.append(QStringLiteral("\\;"));
            else
                out.append(u';');
            break;
        default:
            out.append(u'\\');
            out.append(n);
        }
    }
    return out;
}

QStringList splitList(const QString &value)
{
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size() && value[i + 1] == u';') {
            current.append(u';');
            ++i;
        } else if (value[i] == u';') {
            if (!current.isEmpty())
                items.append(current);
            current.clear();
        } else {
            current.append(value[i]);
        }
    }
    if (!current.isEmpty())
        items.append(current);
    return items;
}

// Keys of the [Desktop Entry] group; localised keys kept with their brackets.
std::optional<std::map<QString, QString>> mainGroup(const QString &path)
{
    // Only a regular file, read without waiting and only up to the bound: a named pipe or a link to
    // a device in an entry's place would block the caller or never end.
    const std::optional<QByteArray> bytes = files::readAtMost(path, maxEntryBytes);
    if (!bytes)
        return std::nullopt;
    std::map<QString, QString> keys;
    bool inMain = false;
    bool sawMain = false;
    for (const QByteArray &raw : bytes->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (inMain)
                break;
            inMain = line == "[Desktop Entry]";
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString value = decode(line.mid(eq + 1).trimmed());
        if (decode.hasError() || value.size() > maxValueLength)
            continue;
        keys.try_emplace(QString::fromUtf8(line.left(eq).trimmed()), value);
    }
    if (!sawMain)
        return std::nullopt;
    return keys;
}

QString localised(const std::map<QString, QString> &keys, const QString &key)
{
    const QString locale = QLocale::system().name(); // ll_CC
    for (const QString &variant : {locale, locale.section(u'_', 0, 0)}) {
        if (variant.isEmpty() || variant == u"C")
            continue;
        if (const auto it = keys.find(key + u'[' + variant + u']'); it != keys.end())
            return unescape(it->second, false);
    }
    const auto it = keys.find(key);
    return it == keys.end() ? QString() : unescape(it->second, false);
}

QString plain(const std::map<QString, QString> &keys, const QString &key)
{
    const auto it = keys.find(key);
    return it == keys.end() ? QString() : unescape(it->second, false);
}

bool boolean(const std::map<QString, QString> &keys, const QString &key)
{
    const auto it = keys.find(key);
    return it != keys.end() && it->second == u"true";
}

QStringList list(const std::map<QString, QString> &keys, const QString &key)
{
    const auto it = keys.find(key);
    return it == keys.end() ? QStringList() : splitList(unescape(it->second, true));
}

// The words of an Exec value after the value-level escapes: quoting and its escapes undone, with
// each word's field codes left in place and marked by whether the word was quoted.
struct Word {
    QString text;
    bool quoted = false;
};

std::optional<std::vector<Word>> words(const QString &exec)
{
    std::vector<Word> out;
    Word current;
    bool inWord = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\') {
                if (i + 1 == exec.size())
                    return std::nullopt;
                const QChar n = exec[++i];
                if (n != u'"' && n != u'`' && n != u'$' && n != u'\\')
                    return std::nullopt;
                current.text.append(n);
            } else {
                current.text.append(c);
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                out.push_back(std::move(current));
            current = {};
            inWord = false;
        } else if (c == u'"') {
            inQuotes = true;
            inWord = true;
            current.quoted = true;
        } else if (c == u'\'' || c == u'\\' || c == u'`') {
            // Shell quoting is not the entry format's: such an Exec is not understood.
            return std::nullopt;
        } else {
            current.text.append(c);
            inWord = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inWord)
        out.push_back(std::move(current));
    return out;
}

QString fileArgument(const QString &argument)
{
    const QUrl url(argument);
    if (url.isLocalFile())
        return url.toLocalFile();
    return QDir::isAbsolutePath(argument) ? argument : QString();
}

QString urlArgument(const QString &argument)
{
    if (QDir::isAbsolutePath(argument))
        return QUrl::fromLocalFile(argument).toString(QUrl::FullyEncoded);
    return argument;
}

QStringList mimeAppsValue(const QString &file, const QByteArray &group, const QString &mimeType)
{
    const std::optional<QByteArray> bytes = files::readAtMost(file, maxEntryBytes);
    if (!bytes)
        return {};
    bool inGroup = false;
    for (const QByteArray &raw : bytes->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == group;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inGroup || eq <= 0 || QString::fromUtf8(line.left(eq).trimmed()) != mimeType)
            continue;
        return splitList(QString::fromUtf8(line.mid(eq + 1).trimmed()));
    }
    return {};
}

// One folder of an entry walk and those below it while `levels` remain; each folder (by device
// and inode, links followed) once.
void walk(const QString &root, const QString &relative, int levels, std::set<std::pair<dev_t, ino_t>> &visited, QStringList &out,
          QStringList *folderList)
{
    const QString folder = relative.isEmpty() ? root : root + u'/' + relative;
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || !visited.insert({info.st_dev, info.st_ino}).second)
        return;
    if (folderList)
        folderList->append(relative);
    const QString prefix = relative.isEmpty() ? QString() : relative + u'/';
    QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::NoDotAndDotDot);
    while (files.hasNext()) {
        files.next();
        out.append(prefix + files.fileName());
    }
    if (levels <= 1)
        return;
    QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot);
    while (folders.hasNext()) {
        folders.next();
        walk(root, prefix + folders.fileName(), levels - 1, visited, out, folderList);
    }
}

} // namespace

QStringList entryFiles(const QString &root, int depth)
{
    QStringList out;
    std::set<std::pair<dev_t, ino_t>> visited;
    if (depth > 0)
        walk(QDir::cleanPath(root), QString(), depth, visited, out, nullptr);
    out.sort();
    return out;
}

QStringList entryFolders(const QString &root, int depth)
{
    QStringList files;
    QStringList out;
    std::set<std::pair<dev_t, ino_t>> visited;
    if (depth > 0)
        walk(QDir::cleanPath(root), QString(), depth, visited, files, &out);
    out.sort();
    return out;
}

QStringList mimeAppsFiles(const QStringList &folders)
{
    QStringList files;
    QStringList desktops;
    for (const QString &d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(d.toLower());
    for (const QString &config : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        for (const QString &d : desktops)
            files.append(config + u'/' + d + QStringLiteral("-mimeapps.list"));
        files.append(config + QStringLiteral("/mimeapps.list"));
    }
    for (const QString &folder : folders) {
        for (const QString &d : desktops)
            files.append(folder + u'/' + d + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

QStringList applicationFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &flatpak : {home + QStringLiteral("/flatpak/exports/share/applications"),
                                   QStringLiteral("/var/lib/flatpak/exports/share/applications")}) {
        if (!folders.contains(flatpak))
            folders.append(flatpak);
    }
    return folders;
}

std::optional<QString> applicationFor(const QString &identifier, const QStringList &folders)
{
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + identifier + QStringLiteral(".desktop");
        if (!QFileInfo::exists(path))
            continue;
        const auto entry = read(path, identifier);
        if (!entry)
            continue;
        // A user's hidden entry hides the system's too.
        if (entry->hidden)
            return std::nullopt;
        if (!entry->workingDirectory.isEmpty() && QFileInfo(entry->workingDirectory).isDir())
            return entry->workingDirectory;
        return path;
    }
    return std::nullopt;
}

std::optional<Entry> read(const QString &path, const QString &id)
{
    const auto keys = mainGroup(path);
    if (!keys)
        return std::nullopt;
    Entry e;
    e.id = id;
    e.path = path;
    e.type = plain(*keys, QStringLiteral("Type"));
    e.name = localised(*keys, QStringLiteral("Name")).trimmed();
    e.unlocalisedName = plain(*keys, QStringLiteral("Name")).trimmed();
    e.genericName = localised(*keys, QStringLiteral("GenericName")).trimmed();
    if (const auto it = keys->find(QStringLiteral("Exec")); it != keys->end())
        e.exec = unescape(it->second, false);
    e.tryExec = plain(*keys, QStringLiteral("TryExec"));
    e.workingDirectory = plain(*keys, QStringLiteral("Path")).trimmed();
    e.icon = plain(*keys, QStringLiteral("Icon"));
    e.startupWMClass = plain(*keys, QStringLiteral("StartupWMClass"));
    e.mimeTypes = list(*keys, QStringLiteral("MimeType"));
    e.categories = list(*keys, QStringLiteral("Categories"));
    e.noDisplay = boolean(*keys, QStringLiteral("NoDisplay"));
    e.hidden = boolean(*keys, QStringLiteral("Hidden"));
    e.terminal = boolean(*keys, QStringLiteral("Terminal"));
    e.dbusActivatable = boolean(*keys, QStringLiteral("DBusActivatable"));
    return e;
}

std::vector<Entry> scan(const QStringList &folders, int depth)
{
    std::vector<Entry> out;
    QSet<QString> seen;
    QSet<QString> seenFolders;
    for (const QString &folder : folders) {
        const QString root = QDir::cleanPath(folder);
        if (seenFolders.contains(root) || !QFileInfo(root).isDir())
            continue;
        seenFolders.insert(root);
        for (const QString &relative : entryFiles(root, depth)) {
            QString id = relative.chopped(8); // ".desktop"
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            auto entry = read(root + u'/' + relative, id);
            if (!entry || entry->hidden || entry->noDisplay || entry->type != u"Application")
                continue;
            if (!entry->tryExec.isEmpty()
                && (QDir::isAbsolutePath(entry->tryExec) ? !QFileInfo(entry->tryExec).isExecutable()
                                                         : QStandardPaths::findExecutable(entry->tryExec).isEmpty()))
                continue;
            out.push_back(std::move(*entry));
        }
    }
    return out;
}

std::optional<QStringList> commandLine(const Entry &entry, const QStringList &arguments)
{
    const auto split = words(entry.exec);
    if (!split || split->empty())
        return std::nullopt;
    QStringList out;
    bool usedArguments = false;
    for (const Word &word : *split) {
        const QString &w = word.text;
        if (!word.quoted && (w == u"%F" || w == u"%U")) {
            for (const QString &a : arguments) {
                const QString value = w == u"%F" ? fileArgument(a) : urlArgument(a);
                if (!value.isEmpty())
                    out.append(value);
            }
            usedArguments = true;
            continue;
        }
        if (!word.quoted && w == u"%i") {
            if (!entry.icon.isEmpty())
                out << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        QString built;
        bool dropped = false;
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (w[i] != u'%') {
                built.append(w[i]);
                continue;
            }
            if (i + 1 == w.size())
                return std::nullopt;
            const QChar code = w[++i];
            if (word.quoted && code != u'%')
                return std::nullopt;
            switch (code.unicode()) {
            case '%': built.append(u'%'); break;
            case 'f':
            case 'u':
                usedArguments = true;
                if (arguments.isEmpty()) {
                    dropped = true;
                } else {
                    const QString value = code == u'f' ? fileArgument(arguments.front()) : urlArgument(arguments.front());
                    dropped = dropped || value.isEmpty();
                    built.append(value);
                }
                break;
            case 'c': built.append(entry.name); break;
            case 'k': built.append(entry.path); break;
            case 'F':
            case 'U':
            case 'i': return std::nullopt; // only as a word of its own
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm': break; // deprecated, dropped
            default: return std::nullopt;
            }
        }
        if (!dropped && (!built.isEmpty() || word.quoted))
            out.append(built);
    }
    if (out.isEmpty() || out.front().isEmpty())
        return std::nullopt;
    if (!usedArguments)
        out.append(arguments);
    return out;
}

bool takesFiles(const Entry &entry)
{
    const auto split = words(entry.exec);
    if (!split)
        return false;
    for (const Word &word : *split) {
        for (qsizetype i = 0; i + 1 < word.text.size(); ++i) {
            if (word.text[i] != u'%')
                continue;
            const QChar code = word.text[++i];
            if (code == u'f' || code == u'F' || code == u'u' || code == u'U')
                return true;
        }
    }
    return false;
}

QString programName(const Entry &entry)
{
    if (!entry.tryExec.isEmpty())
        return QFileInfo(entry.tryExec).fileName();
    const auto split = words(entry.exec);
    if (!split || split->empty())
        return {};
    return QFileInfo(split->front().text).fileName();
}

std::optional<QString> defaultFor(const QString &mimeType, const QStringList &folders)
{
    const auto installed = [&folders](const QString &desktopId) -> bool {
        QString id = desktopId.trimmed();
        if (!id.endsWith(QStringLiteral(".desktop")))
            return false;
        id.chop(8);
        return applicationFor(id, folders).has_value();
    };
    const QStringList files = mimeAppsFiles(folders);
    for (const QByteArray &group : {QByteArrayLiteral("[Default Applications]"), QByteArrayLiteral("[Added Associations]")}) {
        for (const QString &file : files) {
            for (const QString &id : mimeAppsValue(file, group, mimeType)) {
                if (installed(id))
                    return id.trimmed().chopped(8);
            }
        }
    }
    for (const Entry &entry : scan(folders)) {
        if (entry.mimeTypes.contains(mimeType))
            return entry.id;
    }
    return std::nullopt;
}

} // namespace marl::DesktopEntries
