/*
 * Finds, for each assistant, a command line tool that can be run and the desktop app belonging to
 * it. detect() builds one ordered list of folders from the shell's PATH, well-known locations,
 * npm's prefix and nvm's versions, and takes the first runnable match. When that yields nothing,
 * it looks for a copy that comes with a desktop app. The order of the lists is the order of
 * preference, so moving an entry can change which installation is picked. Nothing is cached
 * between calls.
 */
#include "Connector/AssistantDetector.h"

#include "Apps/DesktopEntries.h"
#include "Connector/ConnectorPaths.h"
#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace marl::AssistantDetector {

namespace {

// Avoids a doubled slash: both "/a" and "/a/" joined with "b" give "/a/b". The second part is
// expected to be relative.
QString join(const QString &a, const QString &b)
{
    return a.endsWith(QLatin1Char('/')) ? a + b : a + QLatin1Char('/') + b;
}

QString executableName(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::claude: return QStringLiteral("claude");
    case AssistantProvider::codex: return QStringLiteral("codex");
    case AssistantProvider::grok: return QStringLiteral("cursor-agent");
    }
    return {};
}

// A path relative to the home folder that detect() tries before any search folder.
std::optional<QString> knownPath(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::claude: return QStringLiteral(".claude/local/claude");
    case AssistantProvider::codex: return std::nullopt;
    case AssistantProvider::grok: return QStringLiteral(".local/bin/cursor-agent");
    }
    return std::nullopt;
}

// Names in a folder; nothing when it cannot be listed.
std::optional<QStringList> list(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    // Hidden and System also bring in dot names and broken links, and the order is arbitrary.
    // Callers filter and sort the names themselves.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

// Accepts a path that stays below the folder it is joined to, judged by its text alone; links are
// not resolved. Empty paths, absolute ones and those over 200 UTF-16 units are refused.
bool isPlainRelativePath(const QString &path)
{
    if (path.isEmpty() || path.size() > 200 || path.startsWith(QLatin1Char('/')))
        return false;
    // Compares whole parts, so "a/../b" is refused while "a..b/c" passes.
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return false;
    }
    for (const char32_t c : path.toUcs4()) {
        if (c < 32 || c == 127)
            return false;
    }
    return true;
}

} // namespace

QStringList desktopIdentifiers(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::claude: return {QStringLiteral("com.anthropic.claudefordesktop")};
    case AssistantProvider::codex: return {QStringLiteral("com.openai.codex"), QStringLiteral("com.openai.chat")};
    case AssistantProvider::grok:
        return {QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("com.anysphere.sand")};
    }
    return {};
}

// Tells whether a is strictly newer than b, which sorts lists newest first. Equal names give
// false, as std::stable_sort requires of its comparison. "v18.2.0" comes before "v9.11.0": after
// the shared "v", the runs "18" and "9" compare as numbers, where plain text order would put "9"
// first.
bool newerVersionName(const QString &a, const QString &b)
{
    // Character by character, except that runs of digits compare by their value.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // isDigit() also accepts digits of other scripts; the limit of 128 keeps to ASCII,
        // matching the loops that measure the runs.
        const bool da = a.at(i).isDigit() && a.at(i).unicode() < 128;
        const bool db = b.at(j).isDigit() && b.at(j).unicode() < 128;
        if (da && db) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).unicode() >= '0' && a.at(ei).unicode() <= '9')
                ++ei;
            while (ej < b.size() && b.at(ej).unicode() >= '0' && b.at(ej).unicode() <= '9')
                ++ej;
            QStringView ra = QStringView(a).sliced(i, ei - i);
            QStringView rb = QStringView(b).sliced(j, ej - j);
            // Leading zeros are dropped down to one digit, so "02" equals "2" and "000" becomes
            // "0" rather than empty.
            while (ra.size() > 1 && ra.front() == u'0')
                ra = ra.sliced(1);
            while (rb.size() > 1 && rb.front() == u'0')
                rb = rb.sliced(1);
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // correctly as text. Nothing is converted to an integer, so long runs cannot overflow.
            if (ra.size() != rb.size())
                return ra.size() > rb.size();
            if (const int c = ra.compare(rb); c != 0)
                return c > 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i).unicode() > b.at(j).unicode();
        ++i;
        ++j;
    }
    // One name is used up here, and the one with more left is newer: "2.1.1" beats "2.1".
    return (a.size() - i) > (b.size() - j);
}

QString claudeDownloads(const QString &home)
{
    return ConnectorPaths::applicationSupport(home) + QStringLiteral("/Claude/claude-code");
}

bool isRunnable(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Directories usually have the execute bit too, where it means they can be entered, so
    // access() alone would accept them. stat() follows links, so a link to a directory is refused
    // as well. For a missing path both calls fail and the answer is false.
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return false;
    return ::access(native.constData(), X_OK) == 0;
}

// Gives the bin folder below the prefix set in the user's .npmrc. With home "/home/u", the line
// "prefix=~/.npm-global" gives "/home/u/.npm-global/bin".
std::optional<QString> npmPrefixBin(const QString &home)
{
    const auto text = files::readAtMost(join(home, QStringLiteral(".npmrc")), 1 << 16);
    if (!text)
        return std::nullopt;
    std::optional<QString> prefix;
    // npm reads the file as ini: the last assignment wins, ";" and "#" start comments.
    for (QString line : QString::fromUtf8(*text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.first(equals).trimmed() != QLatin1String("prefix"))
            continue;
        QString value = line.sliced(equals + 1).trimmed();
        // Strips one matching pair of quotes. The size check keeps a lone quote from matching
        // itself as both ends.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.sliced(1, value.size() - 2);
        // Expands the home folder only at the start of the value. The slices drop "~", "${HOME}"
        // (7 characters) or "$HOME" (5) and keep the slash that follows.
        if (value == QLatin1String("~") || value.startsWith(QLatin1String("~/")))
            value = home + value.sliced(1);
        else if (value.startsWith(QLatin1String("${HOME}")))
            value = home + value.sliced(7);
        else if (value.startsWith(QLatin1String("$HOME")))
            value = home + value.sliced(5);
        prefix = value;
    }
    // Tests only the last assignment: if that is relative, the result is empty even when an
    // earlier line held an absolute path.
    if (!prefix || !prefix->startsWith(QLatin1Char('/')))
        return std::nullopt;
    return join(QDir::cleanPath(*prefix), QStringLiteral("bin"));
}

// Lists the folders to search, best first. The shell's own PATH leads, so the tool found tends to
// be the one the user gets in a terminal.
QStringList searchFolders(const QString &home, const QStringList &shellPath)
{
    QStringList folders;
    const auto add = [&folders](const QString &folder) {
        // A folder that comes up again keeps its first, more preferred place.
        if (!folders.contains(folder))
            folders.append(folder);
    };
    for (const QString &folder : shellPath) {
        // Relative and empty PATH entries depend on the current directory, which need not be the
        // shell's.
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        // fnm puts a link made for that one shell on its PATH, which goes stale with it: the
        // installation it points at is what stays.
        if (folder.contains(QLatin1String("/fnm_multishells/"))) {
            // The canonical path is empty when the link's target no longer exists, and the entry
            // is then left out.
            if (const QString installed = QFileInfo(folder).canonicalFilePath(); !installed.isEmpty())
                add(installed);
            continue;
        }
        add(folder);
    }
    for (const char *rel : {".local/bin", ".npm-global/bin", ".volta/bin", ".asdf/shims", ".local/share/mise/shims",
                            ".bun/bin", "Library/pnpm", ".yarn/bin", ".local/share/pnpm", ".local/share/pnpm/bin",
                            ".local/share/fnm/aliases/default/bin",
                            ".fnm/aliases/default/bin", "bin", ".linuxbrew/bin"})
        add(join(home, QString::fromLatin1(rel)));
    if (auto npm = npmPrefixBin(home))
        add(*npm);
    add(QStringLiteral("/opt/homebrew/bin"));
    add(QStringLiteral("/home/linuxbrew/.linuxbrew/bin"));
    add(QStringLiteral("/usr/local/bin"));
    add(QStringLiteral("/usr/bin"));
    const QString nvm = join(home, QStringLiteral(".nvm/versions/node"));
    if (auto names = list(nvm)) {
        QStringList versions;
        for (const QString &name : *names) {
            if (name.startsWith(QLatin1Char('v')))
                versions.append(name);
        }
        // Sorted before the cut, so the 20 folders kept are the newest ones and the newest is
        // tried first.
        std::stable_sort(versions.begin(), versions.end(), newerVersionName);
        for (qsizetype k = 0; k < std::min<qsizetype>(versions.size(), 20); ++k)
            add(join(join(nvm, versions[k]), QStringLiteral("bin")));
    }
    return folders;
}

QStringList desktopApps(AssistantProvider provider, const AppLookup &findApp)
{
    QStringList apps;
    for (const QString &identifier : desktopIdentifiers(provider)) {
        // An empty findApp falls back to the desktop's own entries; a given one replaces that
        // lookup entirely.
        if (auto app = findApp ? findApp(identifier) : DesktopEntries::applicationFor(identifier))
            apps.append(*app);
    }
    return apps;
}

std::optional<QString> newestClaudeCode(const QString &folder)
{
    const auto names = list(folder);
    if (!names)
        return std::nullopt;
    // Matches whole names of two to four numbers: "2.1" and "2.1.9" fit, while "2" and
    // "2.1.9-beta" do not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(R"(\d+(\.\d+){1,3})")));
    QStringList versions;
    for (const QString &name : *names) {
        if (pattern.match(name).hasMatch())
            versions.append(name);
    }
    std::stable_sort(versions.begin(), versions.end(), newerVersionName);
    // Goes from the newest version down and stops after 10, so one that is incomplete gives way to
    // the next older one.
    for (qsizetype k = 0; k < std::min<qsizetype>(versions.size(), 10); ++k) {
        const QString versionFolder = join(folder, versions[k]);
        QStringList entries = list(versionFolder).value_or(QStringList());
        // list() returns names in no fixed order; sorting makes the choice among several builds
        // repeatable.
        std::sort(entries.begin(), entries.end());
        for (const QString &entry : entries) {
            if (entry.startsWith(QLatin1Char('.')))
                continue;
            const QString build = join(versionFolder, entry);
            const QString candidate = join(build, QStringLiteral("claude.app/Contents/MacOS/claude"));
            // A build counts only with its ".verified" marker beside the app and a runnable
            // binary. Either one missing moves the search on to the next build.
            if (QFileInfo::exists(join(build, QStringLiteral(".verified"))) && isRunnable(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QString> codexInApp(const QString &app)
{
    const QString cli = join(app, QStringLiteral("Contents/Resources/codex-cli"));
    QString entry = QStringLiteral("bin/codex");
    // The manifest is optional. Without it, or when it is not a JSON object or has no string entry
    // point, the default "bin/codex" stays.
    if (const auto manifest = files::readAtMost(join(cli, QStringLiteral("codex-package.json")), 1 << 20)) {
        const QJsonDocument doc = QJsonDocument::fromJson(*manifest);
        if (doc.isObject()) {
            const QJsonValue point = doc.object().value(QStringLiteral("entrypoint"));
            if (point.isString()) {
                // An entry point that fails the path check ends the search in this app instead of
                // falling back to the default.
                if (!isPlainRelativePath(point.toString()))
                    return std::nullopt;
                entry = point.toString();
            }
        }
    }
    const QString path = join(cli, entry);
    if (isRunnable(path))
        return path;
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> bundledTool(AssistantProvider provider, const QStringList &apps,
                                                       const QString &home)
{
    switch (provider) {
    case AssistantProvider::claude:
        // Looks in the download folder under home whatever apps holds, so the tool is found even
        // when no desktop app was.
        if (auto path = newestClaudeCode(claudeDownloads(home)))
            return std::pair{*path, QStringLiteral("the Claude app")};
        return std::nullopt;
    case AssistantProvider::codex:
        // The first app with a runnable tool wins, and its file name without the last suffix
        // becomes the label: "/x/Name.app" gives "Name".
        for (const QString &app : apps) {
            if (auto path = codexInApp(app))
                return std::pair{*path, QFileInfo(app).completeBaseName()};
        }
        return std::nullopt;
    case AssistantProvider::grok:
        return std::nullopt;
    }
    return std::nullopt;
}

AssistantInstalls detect(const QString &home, const AppLookup &findApp, const QStringList &shellPath)
{
    AssistantInstalls installs;
    const QStringList folders = searchFolders(home, shellPath);
    // Every provider gets an entry, even when nothing was found; its optional fields are then
    // empty.
    for (AssistantProvider provider : allAssistantProviders) {
        QStringList candidates;
        if (auto known = knownPath(provider))
            candidates.append(join(home, *known));
        for (const QString &folder : folders)
            candidates.append(join(folder, executableName(provider)));
        const QStringList apps = desktopApps(provider, findApp);
        AssistantInstall install{provider, std::nullopt, std::nullopt, std::nullopt};
        // Set whether or not a tool turns up, so an app without a command line tool is still
        // reported.
        if (!apps.isEmpty())
            install.desktopApp = apps.first();
        // Files are tested in list order and the search stops at the first runnable one, so later
        // candidates are not touched.
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(), isRunnable);
        if (found != candidates.cend()) {
            // bundledIn stays empty on this branch, which tells a separately installed tool from
            // one that comes with an app.
            install.executable = *found;
        } else if (auto bundled = bundledTool(provider, apps, home)) {
            install.executable = bundled->first;
            install.bundledIn = bundled->second;
        }
        installs.emplace(provider, install);
    }
    return installs;
}

} // namespace marl::AssistantDetector
