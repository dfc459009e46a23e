/*
 * Builds a small git repository with one committed state and one pending change, then answers
 * status, diff and commit requests by running git inside it. prepare() has to succeed first,
 * because it sets the folder that git() runs in, and git() does nothing while that folder is
 * empty. A revision hash ties the requests together: status() hands it out, and diff() and
 * commit() recompute it and refuse when the worktree has moved on. A finished commit stays in
 * m_lastCommit as a receipt, so its diffs and a repeat of its request can still be answered after
 * the revision has changed.
 */
#include "DevWorkspace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSet>

namespace marl {

namespace {

constexpr auto sampleReadme = "# Sample project\n\nA small project the development service made so the workspace panel, its\n"
                              "terminal, the Git review and the local commit can be tried on this computer.\n";
// The committed text of greet.py. prepare() overwrites it after the commit, which gives the diff
// against HEAD its content.
constexpr auto sampleGreeting = "def greet():\n    return \"Hello!\"\n\n\nif __name__ == \"__main__\":\n    print(greet())\n";
// The change the sample task left in the worktree: the greeting takes a name, with a test for it.
constexpr auto changedGreeting = "import sys\n\n\ndef greet(name=\"there\"):\n    return f\"Hello, {name}!\"\n\n\n"
                                 "if __name__ == \"__main__\":\n    print(greet(*sys.argv[1:2]))\n";
// prepare() writes this after the commit and never adds it, so it shows as untracked and
// lineCount() supplies its additions: nine newlines, nine lines.
constexpr auto greetingTest = "from greet import greet\n\n\ndef test_greets_by_name():\n    assert greet(\"Ada\") == \"Hello, Ada!\"\n\n\n"
                              "def test_greets_anyone():\n    assert greet() == \"Hello, there!\"\n";

// Replaces the whole file and succeeds only when each byte was accepted. It makes no folders, so
// the folder of `path` must already exist.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Counts lines as a diff does, where a last line without a newline still counts: "a\nb\n" gives 2,
// and "a\nb" gives 1 + 1 = 2.
int lineCount(const QByteArray &content)
{
    if (content.isEmpty())
        return 0;
    // Empty content has to be answered before this point: it does not end in a newline, so it
    // would count as one line.
    return int(content.count('\n')) + (content.endsWith('\n') ? 0 : 1);
}

} // namespace

bool DevWorkspace::removeScratch(const QString &root, const QString &folder)
{
    // An empty path could resolve to the current directory, so blank names are refused before the
    // file system is asked.
    if (root.trimmed().isEmpty() || folder.trimmed().isEmpty())
        return false;
    const QFileInfo rootInfo(root);
    const QFileInfo info(folder);
    // The link test needs the path as given, since the canonical path below has links already
    // resolved.
    if (!rootInfo.isDir() || info.isSymLink() || !info.isDir())
        return false;
    // canonicalFilePath() resolves links and dots and is empty for a path that does not exist. The
    // parent must then equal the root exactly: with root /b, the folder /b/x passes and /b/x/y
    // does not, its parent being /b/x.
    const QString canonicalRoot = rootInfo.canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    // Directly inside the root (a link in the path cannot carry it elsewhere), never the root itself.
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || canonical == canonicalRoot
        || QFileInfo(canonical).dir().canonicalPath() != canonicalRoot)
        return false;
    // The mark tells a sample apart from any other folder of that name. It must be a real file,
    // not a link to one.
    const QFileInfo marked(canonical + QLatin1Char('/') + QLatin1String(mark));
    if (!marked.isFile() || marked.isSymLink())
        return false;
    // False here can also mean a partial removal, when some entry could not be deleted.
    return QDir(canonical).removeRecursively();
}

std::optional<QString> DevWorkspace::prepare(const QString &root)
{
    // Earlier state is dropped before the first check, so a call that fails leaves isReady() false
    // and no receipt from a previous sample.
    m_folder.clear();
    m_lastCommit.reset();
    if (root.trimmed().isEmpty() || !QDir::isAbsolutePath(root))
        return QStringLiteral("the workspace folder must be an absolute path");
    if (!QDir().mkpath(root))
        return QStringLiteral("%1 could not be made").arg(root);
    const QString folder = QDir(QFileInfo(root).canonicalFilePath()).filePath(QLatin1String(sampleName));
    // exists() follows links and reports false for a dangling one, so links are asked about
    // separately. removeScratch() refuses a link, which then stays in place and ends the call.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
        if (!removeScratch(root, folder))
            return QStringLiteral("%1 is not a sample this service made; it was left as it is").arg(folder);
    }
    if (!QDir().mkpath(folder))
        return QStringLiteral("%1 could not be made").arg(folder);
    // Set before the steps below because git() reads it for its working directory and runs nothing
    // while it is empty.
    m_folder = folder;
    const auto step = [this](const QStringList &arguments) { return git(arguments).exitCode == 0; };
    // The chain stops at the first failing step, and its order matters. The mark lies inside .git,
    // so init must come first, and git does not track it there. The last two writes follow the
    // commit, leaving greet.py modified and test_greet.py untracked.
    const bool made = step({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")})
                      && writeFile(folder + QLatin1Char('/') + QLatin1String(mark), "made by marl-dev-service\n")
                      && writeFile(folder + QStringLiteral("/README.md"), sampleReadme)
                      && writeFile(folder + QStringLiteral("/greet.py"), sampleGreeting)
                      && step({QStringLiteral("add"), QStringLiteral("-A")})
                      && step({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("Start the sample project")})
                      && writeFile(folder + QStringLiteral("/greet.py"), changedGreeting)
                      && writeFile(folder + QStringLiteral("/test_greet.py"), greetingTest);
    if (!made) {
        // Cleared again so that a half-made repository does not count as ready.
        m_folder.clear();
        return QStringLiteral("git could not make the sample repository in %1").arg(folder);
    }
    return std::nullopt;
}

// Runs one git command to its end, blocking the caller. The exit code stays -1 with empty output
// when there is no folder, git cannot start, it crashes or it takes longer than 30 seconds, so
// testing for 0 covers those cases too.
DevWorkspace::Run DevWorkspace::git(const QStringList &arguments) const
{
    Run run;
    if (m_folder.isEmpty())
        return run;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The user's own settings (hooks, signing, aliases) stay out of the sample.
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    // Without a prompt, a command that wants credentials fails at once and does not wait for
    // input.
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_folder);
    // Error text is kept out of `out`, which callers parse or hash byte for byte.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The -c settings must precede the subcommand. The identity is given here because the global
    // configuration, where git usually finds it, is switched off, and a commit needs one.
    // Arguments go to git as a list, with no shell to split or expand them.
    process.start(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Marl Sample"),
                                                     QStringLiteral("-c"), QStringLiteral("user.email=sample@dev.marlworks.com"),
                                                     QStringLiteral("-c"), QStringLiteral("commit.gpgsign=false"),
                                                     QStringLiteral("-c"), QStringLiteral("core.hooksPath=/dev/null")}
                                             + arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    return run;
}

// Empty on a detached HEAD, where symbolic-ref fails quietly because of -q.
QString DevWorkspace::branch() const
{
    const Run run = git({QStringLiteral("symbolic-ref"), QStringLiteral("--short"), QStringLiteral("-q"), QStringLiteral("HEAD")});
    return run.exitCode == 0 ? QString::fromUtf8(run.out).trimmed() : QString();
}

QString DevWorkspace::head() const
{
    return QString::fromUtf8(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).out).trimmed();
}

// Combines three sources: git status for the paths and states, numstat for the line counts of
// tracked files, and the files themselves for untracked ones, which a diff against HEAD leaves
// out.
QList<DevWorkspace::Change> DevWorkspace::changes() const
{
    QList<Change> out;
    // With -z, paths arrive unquoted and end in a NUL, so names with spaces or unusual characters
    // match those from numstat. Listing all untracked files names each file in a new folder, not
    // just the folder.
    const Run status = git({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"), QStringLiteral("--untracked-files=all")});
    const QList<QByteArray> entries = status.out.split('\0');
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray &entry = entries.at(i);
        // An entry is two state letters, a space and a path, so at least four bytes. The empty
        // piece after the final NUL is dropped here.
        if (entry.size() < 4)
            continue;
        // x is the state in the index and y the state in the worktree. " M greet.py" gives a space
        // and 'M', falls through to modified, and its path starts at offset 3.
        const char x = entry.at(0), y = entry.at(1);
        Change c;
        c.path = QString::fromUtf8(entry.mid(3));
        if (x == '?') {
            c.status = QStringLiteral("untracked");
            c.untracked = true;
        } else if (x == 'R' || y == 'R') {
            c.status = QStringLiteral("renamed");
            ++i; // the old name follows
        } else if (x == 'A') {
            c.status = QStringLiteral("added");
        } else if (x == 'D' || y == 'D') {
            c.status = QStringLiteral("deleted");
        } else {
            c.status = QStringLiteral("modified");
        }
        out.append(c);
    }
    const Run numstat = git({QStringLiteral("diff"), QStringLiteral("HEAD"), QStringLiteral("--numstat"), QStringLiteral("-z")});
    for (const QByteArray &line : numstat.out.split('\0')) {
        // Each record is additions, deletions and path, parted by tabs. For the sample's greet.py
        // it is 6, 3 and the name, as only the two blank lines and the "if" line survive the
        // change.
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3)
            continue;
        for (Change &c : out) {
            if (c.path == QString::fromUtf8(parts.at(2))) {
                // numstat prints a dash in place of the counts for a binary file, whose counts
                // then stay unset.
                c.binary = parts.at(0) == "-";
                if (!c.binary) {
                    c.additions = parts.at(0).toInt();
                    c.deletions = parts.at(1).toInt();
                }
            }
        }
    }
    for (Change &c : out) {
        if (!c.untracked)
            continue;
        QFile file(m_folder + QLatin1Char('/') + c.path);
        if (file.open(QIODevice::ReadOnly)) {
            // Reads at most 4 MiB, so a longer file is counted up to there. A NUL byte in that
            // part marks it as binary and leaves the counts unset.
            const QByteArray content = file.read(4 << 20);
            c.binary = content.contains('\0');
            if (!c.binary) {
                c.additions = lineCount(content);
                c.deletions = 0;
            }
        }
    }
    return out;
}

// Hashes the HEAD commit, the full diff against it, and the name and content of each untracked
// file. Editing a file or making a commit therefore gives a new value, while asking twice about an
// unchanged worktree gives the same one.
QString DevWorkspace::revision()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).out);
    hash.addData(git({QStringLiteral("diff"), QStringLiteral("HEAD"), QStringLiteral("--binary")}).out);
    for (const Change &c : changes()) {
        if (!c.untracked)
            continue;
        hash.addData(c.path.toUtf8());
        // The NUL keeps name and content apart, as a path cannot contain one: without it, file "a"
        // holding "bc" would hash like file "ab" holding "c".
        hash.addData(QByteArray(1, '\0'));
        QFile file(m_folder + QLatin1Char('/') + c.path);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.read(16 << 20));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QJsonObject DevWorkspace::status(const QString &checkpointId)
{
    const QList<Change> files = changes();
    QJsonArray list;
    int staged = 0, unstaged = 0, untracked = 0;
    for (const Change &c : files) {
        QJsonObject o{{QStringLiteral("path"), c.path}, {QStringLiteral("status"), c.status}, {QStringLiteral("binary"), c.binary}};
        // This tests whether a count is known, not whether it is zero: an untracked text file
        // still reports 0 deletions, while a binary file has neither key.
        if (c.additions)
            o.insert(QStringLiteral("additions"), *c.additions);
        if (c.deletions)
            o.insert(QStringLiteral("deletions"), *c.deletions);
        list.append(o);
        (c.untracked ? untracked : unstaged) += 1;
    }
    const QString current = branch();
    // On a detached HEAD the reply has a null branch but still names main here, and canCommit is
    // false.
    const QString commitBranch = current.isEmpty() ? QStringLiteral("main") : current;
    QJsonObject out{{QStringLiteral("folder"), m_folder},
                    {QStringLiteral("project"), m_folder},
                    {QStringLiteral("branch"), current.isEmpty() ? QJsonValue() : QJsonValue(current)},
                    {QStringLiteral("commitBranch"), commitBranch},
                    {QStringLiteral("head"), head()},
                    {QStringLiteral("baseCommit"), head()},
                    {QStringLiteral("checkpointId"), checkpointId},
                    {QStringLiteral("revision"), revision()},
                    {QStringLiteral("files"), list},
                    {QStringLiteral("truncated"), false},
                    {QStringLiteral("canCommit"), !files.isEmpty() && !current.isEmpty()},
                    {QStringLiteral("working"), QJsonObject{{QStringLiteral("staged"), staged},
                                                            {QStringLiteral("unstaged"), unstaged},
                                                            {QStringLiteral("untracked"), untracked},
                                                            {QStringLiteral("conflicts"), 0}}}};
    // An empty change list is reported first, even when HEAD is detached as well.
    if (files.isEmpty())
        out.insert(QStringLiteral("reason"), QStringLiteral("There is nothing left to commit."));
    else if (current.isEmpty())
        out.insert(QStringLiteral("reason"), QStringLiteral("Check out a branch to commit."));
    if (m_lastCommit)
        out.insert(QStringLiteral("lastCommit"), *m_lastCommit);
    return out;
}

std::variant<QJsonObject, DevWorkspace::Refusal> DevWorkspace::diff(const QString &revision, const QString &path)
{
    const Refusal stale{409, QStringLiteral("workspace_review_stale"), QStringLiteral("The worktree changed since this review. Review it again.")};
    QByteArray text;
    // Once committed, the reviewed revision no longer matches the worktree, since HEAD has moved.
    // The receipt keeps it, so the files of that review can still be opened.
    if (m_lastCommit && revision == m_lastCommit->value(u"revision").toString()) {
        // A file of the recorded commit, as it was committed.
        bool listed = false;
        for (const QJsonValue &p : m_lastCommit->value(u"paths").toArray())
            listed = listed || p.toString() == path;
        if (!listed)
            return Refusal{404, QStringLiteral("file_not_found"), QStringLiteral("This file is not part of the commit.")};
        // The empty format drops the commit header and leaves only the patch of this file.
        text = git({QStringLiteral("show"), QStringLiteral("--format="), m_lastCommit->value(u"commit").toString(), QStringLiteral("--"), path}).out;
    } else {
        if (revision != this->revision())
            return stale;
        const QList<Change> files = changes();
        const auto it = std::find_if(files.cbegin(), files.cend(), [&](const Change &c) { return c.path == path; });
        if (it == files.cend())
            return Refusal{404, QStringLiteral("file_not_found"), QStringLiteral("This file has no changes.")};
        // An untracked file is compared with /dev/null, which shows it as wholly added. That form
        // of git diff exits with 1 when it finds differences, so only the output is used here.
        text = it->untracked ? git({QStringLiteral("diff"), QStringLiteral("--no-index"), QStringLiteral("--"), QStringLiteral("/dev/null"), path}).out
                             : git({QStringLiteral("diff"), QStringLiteral("HEAD"), QStringLiteral("--"), path}).out;
    }
    return QJsonObject{{QStringLiteral("revision"), revision},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("diff"), QString::fromUtf8(text)},
                       {QStringLiteral("truncated"), false},
                       {QStringLiteral("binary"), false}};
}

std::variant<QJsonObject, DevWorkspace::Refusal> DevWorkspace::commit(const QJsonObject &request)
{
    const QString requestId = request.value(u"requestId").toString();
    // A replayed request gets the receipt it had.
    if (m_lastCommit && !requestId.isEmpty() && m_lastCommit->value(u"requestId").toString() == requestId)
        return *m_lastCommit;
    const QString revision = request.value(u"revision").toString();
    const QString branch = request.value(u"branch").toString();
    const QString message = request.value(u"message").toString().trimmed();
    QStringList paths;
    for (const QJsonValue &p : request.value(u"paths").toArray())
        paths.append(p.toString());
    if (revision != this->revision())
        return Refusal{409, QStringLiteral("workspace_review_stale"), QStringLiteral("The worktree changed since this review. Review it again.")};
    QSet<QString> changed;
    for (const Change &c : changes())
        changed.insert(c.path);
    // all_of is true for an empty list, so the check below tests for empty paths separately.
    const bool known = std::all_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return changed.contains(p); });
    if (requestId.isEmpty() || message.isEmpty() || paths.isEmpty() || !known || branch != this->branch())
        return Refusal{422, QStringLiteral("workspace_commit_rejected"), QStringLiteral("This commit does not match the worktree.")};
    // The add makes untracked files known to git, which a commit limited to paths requires, and -A
    // also records deletions. Naming the paths again keeps other changes out of the commit.
    if (git(QStringList{QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--")} + paths).exitCode != 0
        || git(QStringList{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message, QStringLiteral("--")} + paths).exitCode != 0)
        return Refusal{500, QStringLiteral("git_failed"), QStringLiteral("Git could not make the commit.")};
    // Written only after both git steps succeed. The revision is the one that was reviewed, while
    // head() already gives the new commit; diff() later reads both, along with the paths.
    m_lastCommit = QJsonObject{{QStringLiteral("requestId"), requestId},
                               {QStringLiteral("revision"), revision},
                               {QStringLiteral("branch"), branch},
                               {QStringLiteral("paths"), QJsonArray::fromStringList(paths)},
                               {QStringLiteral("commit"), head()}};
    return *m_lastCommit;
}

} // namespace marl
