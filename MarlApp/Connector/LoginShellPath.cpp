/*
 * Runs a login shell once and keeps the folders of the PATH it exports. start() guards that single
 * read and picks the shell, run() launches it through ProcessRunner, and parse() with cleaned()
 * turns its output into folders. ready() joins the same read by waiting on m_done, which is fired
 * on each outcome that the object lives to see.
 */
#include "Connector/LoginShellPath.h"

#include "Connector/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl {

namespace {

bool isExecutableFile(const QString &path)
{
    // A relative path would depend on the current folder. The stat follows links, and the
    // regular-file test rejects folders, which can pass X_OK too.
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

} // namespace

LoginShellPath::LoginShellPath(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

QString LoginShellPath::userShell()
{
    const QString variable = qEnvironmentVariable("SHELL");
    if (isExecutableFile(variable))
        return variable;
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_shell) {
        const QString shell = QFile::decodeName(entry->pw_shell);
        if (isExecutableFile(shell))
            return shell;
    }
    return {};
}

QStringList LoginShellPath::cleaned(const QString &path)
{
    QStringList folders;
    for (const QString &entry : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A relative entry would be looked up from whatever folder a tool runs in.
        if (!entry.startsWith(QLatin1Char('/')))
            continue;
        if (std::any_of(entry.cbegin(), entry.cend(), [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; }))
            continue;
        // Cleaning comes before the comparison, so "/usr/bin/:bin:/usr/bin:/opt/x" yields /usr/bin
        // and /opt/x.
        const QString folder = QDir::cleanPath(entry);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QStringList LoginShellPath::parse(const QString &output, const QString &marker)
{
    const qsizetype first = output.indexOf(marker);
    if (first < 0)
        return {};
    const qsizetype begin = first + marker.size();
    // Without a closing marker the value may be cut short, so nothing is used.
    const qsizetype end = output.indexOf(marker, begin);
    if (end < 0)
        return {};
    return cleaned(output.mid(begin, end - begin).trimmed());
}

void LoginShellPath::start()
{
    if (m_started)
        return;
    m_started = true;
    const QString shell = m_options.shell.isEmpty() ? userShell() : m_options.shell;
    if (shell.isEmpty()) {
        // Waiters in ready() must resume even when there is no shell to run.
        m_done->fire(0);
        emit finished();
        return;
    }
    run(QPointer<LoginShellPath>(this), shell, m_options);
}

QCoro::Task<> LoginShellPath::ready()
{
    start();
    co_await wait(m_done);
}

QCoro::Task<> LoginShellPath::run(QPointer<LoginShellPath> self, QString shell, Options options)
{
    // Random digits keep text printed by profile files from passing as the marker.
    const QString marker = QStringLiteral("_MARL_PATH_%1_").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    ProcessRunner::Request request;
    request.executable = shell;
    // The way a terminal's shell starts (login and interactive, so both profile and rc files
    // run); printenv reads the exported value whatever the shell's own syntax for lists is.
    request.arguments = {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"),
                         QStringLiteral("echo %1; /usr/bin/printenv PATH; echo %1").arg(marker)};
    // A session of its own has no controlling terminal for the interactive shell to take over.
    request.newSession = true;
    request.directory = QDir::homePath();
    request.timeout = options.timeout;
    request.killAfter = options.killAfter;
    request.pipeGrace = std::chrono::milliseconds(500);
    const auto result = co_await ProcessRunner::run(std::move(request));
    // The object may be destroyed during the wait, hence the static coroutine and the guarded
    // pointer.
    if (!self)
        co_return;
    // The exit status is not consulted; the markers decide. Folders are stored before the waker
    // fires, so waiters see them.
    if (result && !result->timedOut)
        self->m_folders = parse(result->output, marker);
    self->m_done->fire(0);
    emit self->finished();
}

} // namespace marl
